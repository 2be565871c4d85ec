// The main window's face: the client area with its three pages and panels, the keypad buttons,
// the port box, the progress bar and series box, the menus, the memory controls in the table's
// order and the tab order through them. The handlers these widgets call are in the other
// tmain*.cpp files.
#include "app/port_combo_box.h"
#include "app/tmain.h"
#include "model/binding.h"
#include "widgets/accessible_names.h"
#include "widgets/dialog_placement.h"
#include "widgets/entry_guard.h"
#include "widgets/form_parts.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace ktxqz {

namespace {

constexpr int kClientWidth = 599;
constexpr int kClientHeight = 484;
constexpr int kControlWidth = 145;
constexpr int kControlHeight = 21;
constexpr int kRowPitch = 48;
constexpr int kLabelAbove = 16;
// Where the pages end and the row of buttons below them begins, in the client.
constexpr int kPagesPartHeight = 412;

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

void addSeparator(QMenu* menu, const char* name)
{
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

// The pages turn from anywhere in the window, not only from inside the pages (the page
// control's own keys): the focus rests on a bottom button or the port box after every Get and
// Send.
void addPageTurningKeys(QWidget* window, QTabWidget* pages)
{
    auto turnPages = [window, pages](std::initializer_list<QKeySequence> keys, int step) {
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, window);
            shortcut->setContext(Qt::WindowShortcut);
            const auto turn = [pages, step] {
                const int count = pages->count();
                pages->setCurrentIndex((pages->currentIndex() + step + count) % count);
            };
            // Shift+Tab arrives as Backtab or as Tab with Shift: two spellings of one key may
            // both match, which Qt reports as ambiguous; either way the page turns once.
            QObject::connect(shortcut, &QShortcut::activated, window, turn);
            QObject::connect(shortcut, &QShortcut::activatedAmbiguously, window, turn);
        }
    };
    turnPages({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    turnPages({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
               QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
              -1);
}

} // namespace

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

    buildPages(client);
    buildBottomRow(client);
    buildDoorField();
    describeWindowControls();

    connect(m_getButton, &QPushButton::clicked, this, &TMain::GetButtonClick);
    connect(m_sendButton, &QPushButton::clicked, this, &TMain::SendButtonClick);
    connect(m_getSeriesButton, &QPushButton::clicked, this, &TMain::GetSeriesButtonClick);
    connect(m_resetButton, &QPushButton::clicked, this, &TMain::ResetButtonClick);
    // The port list (app/port_list.h) reads the ports when the box drops down.
    connect(m_comPortComboBox, &QComboBox::activated, this, &TMain::ComPortComboBoxChange);
}

void TMain::buildPages(QWidget* client)
{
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
    m_advancedWeigandPanel->setGeometry(296, 48, 289, 329); // within the page
    m_advancedWeigandPanel->hide();
    makeLabel(m_advancedWeigandPanel, "HexLabel1", QStringLiteral("(Hexadecimal)"), {148, 212});

    m_undocumentedDelvoPanel = new QFrame(m_pages[int(Page::Delvo)]);
    m_undocumentedDelvoPanel->setObjectName(QStringLiteral("UndocumentedDelvoPanel"));
    m_undocumentedDelvoPanel->setGeometry(296, 0, 289, 377);
    m_undocumentedDelvoPanel->hide();
}

void TMain::buildBottomRow(QWidget* client)
{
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
    // The only place Get Series & Revision shows its answer: disabled, yet readable.
    showReadableWhenDisabled(m_seriesEdit);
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
}

void TMain::describeWindowControls()
{
    nameControl(m_seriesEdit, QStringLiteral("Current series and revision"), {},
                QStringLiteral("The series and revision the keypad last reported"));
    nameControl(m_commsProgress, QStringLiteral("Progress of the keypad transaction"));
    nameControl(m_comPortComboBox, QStringLiteral("COM Port"),
                QStringLiteral("The serial port the keypad is on"));
    nameControl(m_pageControl, QStringLiteral("Settings pages"));
    m_getSeriesButton->setToolTip(QStringLiteral("Ask the keypad for its series and revision"));
    m_getButton->setToolTip(QStringLiteral("Read every setting from the keypad"));
    m_sendButton->setToolTip(QStringLiteral("Write the settings shown to the keypad"));
    m_resetButton->setToolTip(QStringLiteral("Put the keypad back to its factory settings"));
    m_weigandAdvancedButton->setToolTip(
        QStringLiteral("Show or hide the Weigand settings most keypads never need"));
}

void TMain::fitToScreen()
{
    const QScreen* shownOn = screen();
    if (!shownOn)
        return;
    const QSize room = windowRoom(*shownOn);
    const QSize designed = sizeHint();
    if (designed.width() <= room.width() && designed.height() <= room.height())
        return;
    // The designed layout stays as it is, cut in two: the pages scroll in a scroll area as
    // large as the screen allows, and the row below them (progress, Reset, the port box, the
    // series box and Get and Send, where every Get and Send leaves the focus) stays in view
    // beneath it. Where the screen is also too narrow, the row moves sideways with the pages.
    QWidget* client = takeCentralWidget();
    auto* pagesPart = new QWidget;
    pagesPart->setObjectName(QStringLiteral("PagesPart"));
    pagesPart->setFixedSize(kClientWidth, kPagesPartHeight);
    auto* bottomPart = new QWidget;
    bottomPart->setObjectName(QStringLiteral("BottomRow"));
    bottomPart->setFixedSize(kClientWidth, kClientHeight - kPagesPartHeight);
    const QList<QWidget*> parts = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* part : parts) {
        const QPoint at = part->pos();
        const bool page = part == m_pageControl;
        part->setParent(page ? pagesPart : bottomPart);
        part->move(page ? at : at - QPoint(0, kPagesPartHeight));
        part->show();
    }
    delete client;
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("ClientScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(pagesPart);
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* bottomScroller = new QScrollArea;
    bottomScroller->setObjectName(QStringLiteral("BottomRowScroller"));
    bottomScroller->setFrameShape(QFrame::NoFrame);
    bottomScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bottomScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bottomScroller->setWidget(bottomPart);
    bottomScroller->setFocusPolicy(Qt::NoFocus);
    bottomScroller->setFixedHeight(bottomPart->height());
    // Sideways, the row and the pages move as one.
    connect(scroller->horizontalScrollBar(), &QScrollBar::valueChanged,
            bottomScroller->horizontalScrollBar(), &QScrollBar::setValue);
    connect(bottomScroller->horizontalScrollBar(), &QScrollBar::valueChanged,
            scroller->horizontalScrollBar(), &QScrollBar::setValue);
    auto* split = new QWidget;
    split->setObjectName(QStringLiteral("Client"));
    auto* rows = new QVBoxLayout(split);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(scroller, 1);
    rows->addWidget(bottomScroller, 0);
    setCentralWidget(split);
    setTabOrders(); // the parts moved to new parents keep the window's order
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Room for the bar that scrolls the way the screen is short, so that the other way needs
    // none where the screen has the room.
    const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
    QSize wanted = designed;
    if (designed.height() > room.height())
        wanted.rwidth() += bar;
    if (designed.width() > room.width())
        wanted.rheight() += bar;
    setMaximumSize(wanted);
    resize(wanted.boundedTo(room));
    keepFocusInView(scroller);
    keepFocusInView(bottomScroller);
}

void TMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    buildFileMenu(bar);
    buildKeypadMenu(bar);
    buildOptionsMenu(bar);
    buildSiteMenu(bar);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    addMenuItem(help, "HelpContentsMenuItem", QStringLiteral("&Setting Up"),
                QKeySequence(Qt::Key_F1), &TMain::HelpContentsMenuItemClick);
    addSeparator(help, "N3");
    addMenuItem(help, "AboutMenuItem", QStringLiteral("&About"), QKeySequence(),
                &TMain::AboutMenuItemClick);

    addPageTurningKeys(this, m_pageControl);
}

void TMain::addMenuItem(QMenu* menu, const char* name, const QString& caption,
                        const QKeySequence& shortcut, void (TMain::*handler)())
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    // A dialog opened from the window finds the value being typed stored, whether or not the
    // window system moves the focus out of its edit.
    connect(action, &QAction::triggered, this, [this, handler] {
        if (storeShownValues())
            (this->*handler)();
    });
}

void TMain::buildFileMenu(QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MainMenu"));
    addMenuItem(file, "LoadSettings", QStringLiteral("&Load Settings"),
                QKeySequence(QStringLiteral("Ctrl+L")), &TMain::LoadSettingsClick);
    addMenuItem(file, "SaveSettings", QStringLiteral("&Save Settings"),
                QKeySequence(QStringLiteral("Ctrl+S")), &TMain::SaveSettingsClick);
    addSeparator(file, "N1");
    addMenuItem(file, "PrintSettings", QStringLiteral("&Print Settings"),
                QKeySequence(QStringLiteral("Ctrl+P")), &TMain::PrintSettingsClick);
    addSeparator(file, "N2");
    addMenuItem(file, "RestoreBackupMenuItem", QStringLiteral("&Restore Backup..."),
                QKeySequence(QStringLiteral("Ctrl+R")), &TMain::RestoreBackupClick);
    addSeparator(file, "N4");
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("Exit"));
    exit->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
    connect(exit, &QAction::triggered, this, &TMain::ExitClick);
}

void TMain::buildKeypadMenu(QMenuBar* bar)
{
    QMenu* keypad = bar->addMenu(QStringLiteral("&Keypad"));
    keypad->setObjectName(QStringLiteral("KeypadMenu"));
    addMenuItem(keypad, "FindKeypadMenuItem", QStringLiteral("&Find Keypad..."),
                QKeySequence(QStringLiteral("Ctrl+F")), &TMain::FindKeypadClick);
    // Off at every start: a built-in port may be the machine's console or a modem.
    m_askBuiltInPortsAction = keypad->addAction(QStringLiteral("Also Ask &Built-in Serial Ports"));
    m_askBuiltInPortsAction->setObjectName(QStringLiteral("FindKeypadAskBuiltInMenuItem"));
    m_askBuiltInPortsAction->setCheckable(true);
    addMenuItem(keypad, "CompareWithKeypadMenuItem", QStringLiteral("&Compare with Keypad..."),
                QKeySequence(QStringLiteral("Ctrl+K")), &TMain::CompareWithKeypadClick);
    addMenuItem(keypad, "AddNetworkPortMenuItem", QStringLiteral("Add &Network Port..."),
                QKeySequence(), &TMain::AddNetworkPortClick);
    addMenuItem(keypad, "ProgramManyMenuItem", QStringLiteral("Program &Many..."), QKeySequence(),
                &TMain::ProgramManyClick);
    m_useSimulatedAction = keypad->addAction(QStringLiteral("&Use Simulated Keypad"));
    m_useSimulatedAction->setObjectName(QStringLiteral("UseSimulatedKeypadMenuItem"));
    m_useSimulatedAction->setEnabled(!m_env.simulatorProgram.isEmpty());
    connect(m_useSimulatedAction, &QAction::triggered, this, &TMain::UseSimulatedKeypadClick);
}

void TMain::buildOptionsMenu(QMenuBar* bar)
{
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
    options->addSeparator();
    addMenuItem(options, "SiteFolderMenuItem", QStringLiteral("Site &Folder..."), QKeySequence(),
                &TMain::SiteFolderClick);
    addMenuItem(options, "OperatorMenuItem", QStringLiteral("&Operator..."), QKeySequence(),
                &TMain::OperatorClick);
}

void TMain::buildSiteMenu(QMenuBar* bar)
{
    QMenu* site = bar->addMenu(QStringLiteral("Si&te"));
    site->setObjectName(QStringLiteral("SiteMenu"));
    addMenuItem(site, "CheckDoorsMenuItem", QStringLiteral("&Check Doors..."), QKeySequence(),
                &TMain::CheckDoorsClick);
    addMenuItem(site, "DoorHistoryMenuItem", QStringLiteral("Door &History..."), QKeySequence(),
                &TMain::DoorHistoryClick);
}

void TMain::buildMemoryControls()
{
    m_listStyle = std::make_unique<CompactListStyle>();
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
        // Read by its setting, from the same record the window and files use; the range or
        // choices and the location are what a person hovering or listening asks next.
        nameControl(widget, record.caption, record.description(), record.description());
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

} // namespace ktxqz
