#include "app/tmain.h"

#include "about/artwork.h"
#include "app/input_gate.h"
#include "app/port_combo_box.h"
#include "model/binding.h"
#include "model/conversion.h"
#include "report/report.h"
#include "version/application_identity.h"
#include "widgets/entry_guard.h"
#include "widgets/form_parts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileSystemWatcher>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

namespace ktxqz {

namespace {

constexpr int kClientWidth = 599;
constexpr int kClientHeight = 484;
constexpr int kControlWidth = 145;
constexpr int kControlHeight = 21;
constexpr int kRowPitch = 48;
constexpr int kLabelAbove = 16;
// How long the device folder must stay unchanged before the port list is read again.
constexpr int kDeviceSettleMilliseconds = 300;

// The memory lists' face: a narrow cut of the same family, so that the longest item texts
// ("Green & Red LED + Buzzer") show whole in the lists' designed width.
QFont listFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    return font;
}

// The window's buttons never take Enter for themselves.
QPushButton* makeWindowButton(QWidget* parent, const char* name, const QString& caption,
                              QRect place)
{
    QPushButton* button = makeButton(parent, name, caption, place);
    button->setAutoDefault(false);
    return button;
}

bool isSystemFocusChange(Qt::FocusReason reason)
{
    // Focus that leaves for a popup, a menu or another window comes back to the same control:
    // the control has not been left, so nothing is stored.
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
           reason == Qt::MenuBarFocusReason;
}

// Lists with the text field reaching a little further into the frame's padding, so that the
// longest item texts of the layout show whole at the window's font.
class CompactListStyle final : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control == CC_ComboBox && sub == SC_ComboBoxEditField)
            rect.adjust(-3, 0, 3, 0);
        return rect;
    }
};

} // namespace

void setUpApplication(const QString& version)
{
    applyApplicationIdentity();
    QApplication::setApplicationVersion(version);
    QApplication::setWindowIcon(about::applicationIcon());
}

TMain::TMain(const Environment& environment, const CommandLine& commandLine, QWidget* parent)
    : QMainWindow(parent), m_env(environment), m_reportFont(defaultReportFont()),
      m_listStyle(std::make_unique<CompactListStyle>())
{
    Q_ASSERT(m_env.prompter && m_env.portMemory);
    setObjectName(QStringLiteral("Main"));
    setFont(formFont());
    buildWindow();
    buildMenus();
    buildMemoryControls();
    setTabOrders();
    m_model = std::make_unique<SettingsModel>(m_controls);

    restorePort(commandLine.port);
    if (m_env.optionMemory) {
        m_options = m_env.optionMemory->load(); // shown, not written back
        setOptions(m_options);
    }
    m_model->ResetToDefaults();
    applyCommandLine(commandLine);
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
}

TMain::~TMain()
{
    // The port box outlives this body too, and hides its list as it goes: nothing of the
    // window may answer that any more.
    m_comPortComboBox->disconnect(this);
    // The lists outlive this body; let go of the style they borrow before it is freed.
    for (int i = 0; i < m_controls.count(); ++i)
        if (QComboBox* list = m_controls.control(i).list())
            list->setStyle(nullptr);
}

void TMain::buildWindow()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    // A fixed-size window: minimise and close, no maximise.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    m_pageControl = new QTabWidget(client);
    m_pageControl->setObjectName(QStringLiteral("PageControl1"));
    m_pageControl->setGeometry(4, 0, 589, 409);
    m_pageControl->tabBar()->setFixedHeight(20);
    const char* pageNames[] = {"GeneralPage", "WeigandPage", "DelvoPage"};
    const char* pageCaptions[] = {"General", "Weigand", "Delvo"};
    for (int i = 0; i < 3; ++i) {
        m_pages[i] = new QWidget;
        m_pages[i]->setObjectName(QString::fromLatin1(pageNames[i]));
        m_pageControl->addTab(m_pages[i], QString::fromLatin1(pageCaptions[i]));
    }

    QWidget* weigand = m_pages[int(Page::Weigand)];
    m_weigandAdvancedButton =
        makeWindowButton(weigand, "WeigandAdvancedButton", QStringLiteral("Show Advanced Options"),
                         {296, 8, 145, 25});
    connect(m_weigandAdvancedButton, &QPushButton::clicked, this,
            &TMain::WeigandAdvancedButtonClick);
    m_advancedWeigandPanel = new QFrame(weigand);
    m_advancedWeigandPanel->setObjectName(QStringLiteral("AdvancedWeigandPanel"));
    m_advancedWeigandPanel->setGeometry(296, 48, 297, 329);
    m_advancedWeigandPanel->hide();
    makeLabel(m_advancedWeigandPanel, "HexLabel1", QStringLiteral("(Hexadecimal)"), {148, 212});

    m_undocumentedDelvoPanel = new QFrame(m_pages[int(Page::Delvo)]);
    m_undocumentedDelvoPanel->setObjectName(QStringLiteral("UndocumentedDelvoPanel"));
    m_undocumentedDelvoPanel->setGeometry(296, 0, 289, 377);
    m_undocumentedDelvoPanel->hide();

    m_getSeriesButton = makeWindowButton(
        client, "GetSeriesButton", QStringLiteral("G&et Series && Revision"), {132, 454, 113, 25});
    m_getButton = makeWindowButton(
        client, "GetButton", QStringLiteral("&Get settings from QZ keypad"), {272, 454, 153, 25});
    m_sendButton = makeWindowButton(
        client, "SendButton", QStringLiteral("&Send settings to QZ keypad"), {440, 454, 153, 25});
    m_comPortComboBox = new PortComboBox(client);
    m_comPortComboBox->setObjectName(QStringLiteral("ComPortComboBox"));
    m_comPortComboBox->setGeometry(528, 422, 65, 21);
    m_seriesEdit = new QLineEdit(client);
    m_seriesEdit->setObjectName(QStringLiteral("SeriesEdit"));
    m_seriesEdit->setGeometry(80, 456, 45, 21);
    m_seriesEdit->setEnabled(false);
    m_seriesEdit->setFocusPolicy(Qt::NoFocus);
    m_commsProgress = new QProgressBar(client);
    m_commsProgress->setObjectName(QStringLiteral("CommsProgress"));
    m_commsProgress->setGeometry(56, 424, 185, 16);
    m_commsProgress->setRange(0, 0);
    m_commsProgress->setMaximum(100);
    m_commsProgress->setValue(0);
    m_commsProgress->setTextVisible(false);
    m_resetButton = makeWindowButton(
        client, "ResetButton", QStringLiteral("&Reset QZ keypad to defaults"), {272, 416, 153, 25});
    makeLabel(client, "ProgressLabel", QStringLiteral("Progress"), {4, 424});
    makeLabel(client, "COMPortLabel", QStringLiteral("C&OM Port"), {472, 426})
        ->setBuddy(m_comPortComboBox);
    makeLabel(client, "SeriesLabel", QStringLiteral("Current Series"), {4, 458});

    connect(m_getButton, &QPushButton::clicked, this, &TMain::GetButtonClick);
    connect(m_sendButton, &QPushButton::clicked, this, &TMain::SendButtonClick);
    connect(m_getSeriesButton, &QPushButton::clicked, this, &TMain::GetSeriesButtonClick);
    connect(m_resetButton, &QPushButton::clicked, this, &TMain::ResetButtonClick);
    connect(m_comPortComboBox, &QComboBox::activated, this, &TMain::ComPortComboBoxChange);
    connect(m_comPortComboBox, &PortComboBox::aboutToShowPopup, this, &TMain::refreshPorts);
    connect(m_comPortComboBox, &PortComboBox::popupHidden, this, [this] {
        if (m_portsStale)
            refreshPorts();
    });
}

void TMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption,
                          const QKeySequence& shortcut, void (TMain::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        // A dialog opened from the window finds the value being typed stored, whether or not
        // the window system moves the focus out of its edit.
        connect(action, &QAction::triggered, this, [this, handler] {
            if (storeShownValues())
                (this->*handler)();
        });
    };
    auto addSeparator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MainMenu"));
    addItem(file, "LoadSettings", QStringLiteral("&Load Settings"),
            QKeySequence(QStringLiteral("Ctrl+L")), &TMain::LoadSettingsClick);
    addItem(file, "SaveSettings", QStringLiteral("&Save Settings"),
            QKeySequence(QStringLiteral("Ctrl+S")), &TMain::SaveSettingsClick);
    addSeparator(file, "N1");
    addItem(file, "PrintSettings", QStringLiteral("&Print Settings"),
            QKeySequence(QStringLiteral("Ctrl+P")), &TMain::PrintSettingsClick);
    addSeparator(file, "N2");
    addItem(file, "RestoreBackupMenuItem", QStringLiteral("&Restore Backup..."), QKeySequence(),
            &TMain::RestoreBackupClick);
    addSeparator(file, "N4");
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("Exit"));
    exit->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
    connect(exit, &QAction::triggered, this, &TMain::ExitClick);

    QMenu* keypad = bar->addMenu(QStringLiteral("&Keypad"));
    keypad->setObjectName(QStringLiteral("KeypadMenu"));
    addItem(keypad, "FindKeypadMenuItem", QStringLiteral("&Find Keypad..."), QKeySequence(),
            &TMain::FindKeypadClick);
    // Off at every start: a built-in port may be the machine's console or a modem.
    m_askBuiltInPortsAction = keypad->addAction(QStringLiteral("Also Ask &Built-in Serial Ports"));
    m_askBuiltInPortsAction->setObjectName(QStringLiteral("FindKeypadAskBuiltInMenuItem"));
    m_askBuiltInPortsAction->setCheckable(true);
    addItem(keypad, "CompareWithKeypadMenuItem", QStringLiteral("&Compare with Keypad..."),
            QKeySequence(), &TMain::CompareWithKeypadClick);

    // Both off unless the user turns them on, so that Send and Reset exchange with the keypad
    // exactly what they always have.
    QMenu* options = bar->addMenu(QStringLiteral("O&ptions"));
    options->setObjectName(QStringLiteral("OptionsMenu"));
    auto addOption = [this, options](const char* name, const QString& caption) {
        QAction* action = options->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        connect(action, &QAction::toggled, this, [this] {
            setOptions({m_backupAction->isChecked(), m_verifyAction->isChecked()});
        });
        return action;
    };
    m_backupAction = addOption("BackupBeforeWritingMenuItem",
                               QStringLiteral("&Back up the keypad before writing"));
    m_verifyAction =
        addOption("VerifyAfterSendingMenuItem", QStringLiteral("&Verify after sending"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    addItem(help, "HelpContentsMenuItem", QStringLiteral("&Setting Up"), QKeySequence(Qt::Key_F1),
            &TMain::HelpContentsMenuItemClick);
    addSeparator(help, "N3");
    addItem(help, "AboutMenuItem", QStringLiteral("&About"), QKeySequence(),
            &TMain::AboutMenuItemClick);
}

void TMain::buildMemoryControls()
{
    // Keys that type no character (focus moves, Delete) never reach the key filter.
    m_entryGuard = std::make_unique<EntryGuard>(
        EntryGuard::Handlers{
            .enter = [this](QObject* edit) { m_model->MemEditEnter(controlOf(edit)); },
            .keyUpDown = [this](QObject* edit) { m_model->MemEditKeyUpDown(controlOf(edit)); },
            .keyPress =
                [this](QObject* edit, QChar typed) {
                    return m_model->MemEditKeyPress(controlOf(edit), typed);
                },
            .mouseUpDown = [this](QObject* edit) { m_model->MemEditMouseUpDown(controlOf(edit)); },
            .mouseMove = [this](QObject* edit) { m_model->MemEditMouseMove(controlOf(edit)); }},
        QList<int>{Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Delete}, nullptr);
    // Created in the table's order, which is the order every walk over the controls follows.
    for (const ControlRecord& record : controlRecords()) {
        const ControlSpec& design = *record.design;
        QWidget* parent = m_pages[int(design.page)];
        if (design.panel == Panel::AdvancedWeigand)
            parent = m_advancedWeigandPanel;
        else if (design.panel == Panel::UndocumentedDelvo)
            parent = m_undocumentedDelvoPanel;
        const int left = design.panel != Panel::None ? 0 : (design.column == 0 ? 8 : 296);
        const int top = design.row * kRowPitch;
        std::unique_ptr<WidgetControl> control;
        if (record.isList()) {
            auto* list = new QComboBox(parent);
            list->setStyle(m_listStyle.get());
            list->setFont(listFont());
            for (const char* item : design.items)
                list->addItem(QString::fromUtf8(item));
            list->setCurrentIndex(record.designedItemIndex());
            control = std::make_unique<WidgetControl>(record, list);
        } else {
            auto* edit = new QLineEdit(record.designedText(), parent);
            edit->setMouseTracking(true);
            control = std::make_unique<WidgetControl>(record, edit, design.maxLength);
        }
        QWidget* widget = control->widget();
        widget->setObjectName(record.name);
        widget->setGeometry(left, top + kLabelAbove, kControlWidth, kControlHeight);
        widget->installEventFilter(this);
        if (control->edit())
            m_entryGuard->watch(widget);
        makeLabel(parent, design.labelName, QString::fromUtf8(design.caption), {left, top})
            ->setBuddy(widget);
        m_controls.add(std::move(control));
    }
}

void TMain::setTabOrders()
{
    // Within a page the controls follow their locations, a panel's after the page's own.
    std::vector<std::pair<std::pair<int, int>, QWidget*>> order;
    for (int i = 0; i < m_controls.count(); ++i) {
        WidgetControl& control = m_controls.control(i);
        const ControlRecord& record = control.record();
        const int page =
            int(record.design->page) * 2 + (record.design->panel != Panel::None ? 1 : 0);
        order.push_back({{page, record.field().first()}, control.widget()});
    }
    order.push_back({{int(Page::Weigand) * 2, 1000}, m_weigandAdvancedButton});
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    QWidget* previous = m_pageControl;
    for (const auto& entry : order) {
        setTabOrder(previous, entry.second);
        previous = entry.second;
    }
    for (QWidget* next :
         {static_cast<QWidget*>(m_getSeriesButton), static_cast<QWidget*>(m_getButton),
          static_cast<QWidget*>(m_sendButton), static_cast<QWidget*>(m_comPortComboBox),
          static_cast<QWidget*>(m_resetButton)}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

void TMain::setOptions(const WindowOptions& options)
{
    const bool changed = options.backupBeforeWriting != m_options.backupBeforeWriting ||
                         options.verifyAfterSending != m_options.verifyAfterSending;
    m_options = options;
    {
        // The menu shows the options; its own toggles come back here with nothing changed.
        const QSignalBlocker backup(m_backupAction);
        const QSignalBlocker verify(m_verifyAction);
        m_backupAction->setChecked(options.backupBeforeWriting);
        m_verifyAction->setChecked(options.verifyAfterSending);
    }
    if (changed && m_env.optionMemory)
        m_env.optionMemory->save(m_options);
}

void TMain::restorePort(const QString& extraPort)
{
    m_ports = readPorts();
    m_pageControl->setCurrentIndex(0);

    const PortChoice choice = choosePort(namesOf(m_ports), m_env.portMemory->load());
    m_comPort = choice.port;
    m_env.portMemory->save(m_comPort);
    m_portToRemember = m_comPort;

    // A port named on the command line is used for this run; the remembered one stays.
    if (!extraPort.isEmpty()) {
        m_comPort = extraPort;
        // One the system does not list (a pseudo-terminal) is listed for the run; one it
        // lists is an ordinary port, which can go like any other.
        if (!findPort(m_ports, extraPort))
            m_commandLinePort = extraPort;
        m_portFromCommandLine = true;
    }
    fillPortBox();

    // Adapters plugged in or pulled out while the window is open show up without a restart:
    // the system's device folder is watched where there is one, and the list polled where
    // asked. An adapter makes several nodes in a row; the list is read once they have settled.
    if (!m_env.deviceFolder.isEmpty()) {
        m_portsChanged = new QTimer(this);
        m_portsChanged->setSingleShot(true);
        m_portsChanged->setInterval(kDeviceSettleMilliseconds);
        connect(m_portsChanged, &QTimer::timeout, this, &TMain::refreshPorts);
        auto* watcher = new QFileSystemWatcher(QStringList{m_env.deviceFolder}, this);
        connect(watcher, &QFileSystemWatcher::directoryChanged, m_portsChanged,
                qOverload<>(&QTimer::start));
    }
    if (m_env.portPollMilliseconds > 0) {
        m_portPoll = new QTimer(this);
        m_portPoll->setInterval(m_env.portPollMilliseconds);
        connect(m_portPoll, &QTimer::timeout, this, &TMain::refreshPorts);
        m_portPoll->start();
    }
}

QList<PortRecord> TMain::readPorts() const
{
    // The list's order whatever the source gives.
    return sortPorts(m_env.listPorts ? m_env.listPorts() : QList<PortRecord>());
}

void TMain::fillPortBox()
{
    const QSignalBlocker blocker(m_comPortComboBox);
    m_comPortComboBox->clear();
    int selected = -1;
    QString tip;
    for (const PortRecord& port : m_ports) {
        // The item selected at start is the one choosePort() gave; where names ignore case
        // m_comPort may be spelt otherwise than the item.
        if (selected < 0 && QString::compare(port.name, m_comPort, kPortNameCase) == 0) {
            selected = m_comPortComboBox->count();
            tip = portLabel(port);
        }
        m_comPortComboBox->addPort(port.name, portLabel(port), false);
    }
    if (selected < 0 && !m_comPort.isEmpty()) {
        // The selected port is not listed: one named on the command line (a pseudo-terminal,
        // say), or one that went while the window was open. It stays selected, and the box
        // says which it is rather than switching to another port.
        const bool gone = m_comPort != m_commandLinePort;
        tip = gone ? m_comPort + QStringLiteral(" \u2014 not there any more (unplugged?)")
                   : m_comPort;
        selected = m_comPortComboBox->count();
        m_comPortComboBox->addPort(m_comPort, tip, gone);
    }
    m_comPortComboBox->setCurrentIndex(selected);
    m_comPortComboBox->setToolTip(tip);

    const bool havePort = m_comPortComboBox->count() > 0;
    m_getButton->setEnabled(havePort);
    m_sendButton->setEnabled(havePort);
    m_getSeriesButton->setEnabled(havePort);
}

void TMain::refreshPorts()
{
    // Never while the port is in use, nor under the user's eyes while the list is open; the
    // list is read once the transaction has ended or the list has closed.
    if (m_transactionRunning || m_comPortComboBox->view()->isVisible()) {
        m_portsStale = true;
        return;
    }
    m_portsStale = false;
    QList<PortRecord> ports = readPorts();
    if (ports == m_ports)
        return;
    m_ports = std::move(ports);
    if (m_comPort.isEmpty() && !m_ports.isEmpty()) {
        // The first port to appear in a window that had none is chosen as at start.
        m_comPort = choosePort(namesOf(m_ports), m_env.portMemory->load()).port;
        m_portToRemember = m_comPort;
    }
    fillPortBox();
}

void TMain::applyCommandLine(const CommandLine& commandLine)
{
    for (const StartupAction& action : commandLine.actions) {
        if (action.kind == StartupAction::Kind::LoadSettingsFile) {
            LoadSettingsFromFile(action.fileName);
        } else {
            m_model->offerCustomPreamble();
            m_undocumentedDelvoPanel->show();
        }
    }
}

bool TMain::undocumentedVisible() const
{
    return !m_undocumentedDelvoPanel->isHidden();
}

void TMain::ComPortComboBoxChange(int index)
{
    if (index < 0)
        return;
    m_comPort = m_comPortComboBox->itemText(index);
    m_comPortComboBox->setToolTip(m_comPortComboBox->itemData(index, Qt::ToolTipRole).toString());
    m_portToRemember = m_comPort;
    m_portFromCommandLine = false;
}

void TMain::WeigandAdvancedButtonClick()
{
    const bool show = m_advancedWeigandPanel->isHidden();
    m_advancedWeigandPanel->setVisible(show);
    m_weigandAdvancedButton->setText(show ? QStringLiteral("Hide Advanced Options")
                                          : QStringLiteral("Show Advanced Options"));
}

void TMain::ExitClick()
{
    close();
}

void TMain::closeEvent(QCloseEvent* event)
{
    m_env.portMemory->save(m_portFromCommandLine ? m_portToRemember : m_comPort);
    event->accept();
}

void TMain::moveFocusTo(QWidget* target)
{
    QWidget* previous = focusWidget();
    target->setFocus(Qt::OtherFocusReason);
    // Focus changes in a window that is not active send no focus events; store the value of
    // the control that was left all the same.
    if (previous && previous != target && !isActiveWindow())
        if (WidgetControl* control = m_controls.forWidget(previous))
            if (!runExitHandler(*control))
                refuseLeaving(*control, Qt::OtherFocusReason);
}

bool TMain::storeShownValues()
{
    WidgetControl* focused = m_controls.forWidget(focusWidget());
    if (focused && !runExitHandler(*focused))
        return false; // reported; the focus has not left its edit
    // An edit left in a window that was not the active one got no focus events, so a text
    // that does not read can be left behind there: it is reported as its leaving would have.
    for (int i = 0; i < m_controls.count(); ++i) {
        WidgetControl& control = m_controls.control(i);
        if (&control == focused || !control.edit() || control.text().isEmpty() ||
            readFieldText(control.text(), control.record().hexadecimal()))
            continue;
        for (int page = 0; page < 3; ++page)
            if (m_pages[page]->isAncestorOf(control.widget()))
                m_pageControl->setCurrentIndex(page);
        runExitHandler(control);
        refuseLeaving(control, Qt::OtherFocusReason);
        return false;
    }
    return true;
}

bool TMain::runExitHandler(WidgetControl& control)
{
    const auto error = m_model->runExitHandler(control);
    if (error)
        prompter().showMessage(QString::fromLatin1(kApplicationTitle), *error,
                               Prompter::Icon::Error);
    return !error;
}

void TMain::refuseLeaving(WidgetControl& control, Qt::FocusReason reason)
{
    // The edit keeps the focus until its text reads, so that the window never shows a value
    // other than the one it holds and sends. A hidden edit (its page was turned) cannot.
    QWidget* edit = control.widget();
    if (!isVisible() || !edit->isVisible())
        return;
    edit->setFocus(Qt::OtherFocusReason);
    // A click that moved the focus does nothing else: its press is dropped.
    if (reason == Qt::MouseFocusReason)
        new InputGate(this, InputGate::Until::PressHandled);
}

bool TMain::eventFilter(QObject* watched, QEvent* event)
{
    WidgetControl* control = m_controls.forWidget(watched);
    if (!control)
        return QMainWindow::eventFilter(watched, event);

    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (!isSystemFocusChange(reason) && !runExitHandler(*control))
            refuseLeaving(*control, reason);
        return false;
    }
    return false;
}

WidgetControl& TMain::controlOf(const QObject* edit)
{
    WidgetControl* control = m_controls.forWidget(edit);
    Q_ASSERT(control);
    return *control;
}

} // namespace ktxqz
