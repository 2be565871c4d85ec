#include "app/tmain.h"

#include "about/artwork.h"
#include "app/input_gate.h"
#include "app/port_combo_box.h"
#include "app/port_list.h"
#include "app/simulated_keypad.h"
#include "app/window_keypad.h"
#include "model/conversion.h"
#include "model/message_text.h"
#include "report/report.h"
#include "version/application_identity.h"
#include "widgets/accessible_names.h"
#include "widgets/entry_guard.h"
#include "widgets/form_parts.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

namespace ktxqz {

namespace {

bool isSystemFocusChange(Qt::FocusReason reason)
{
    // Focus that leaves for a popup, a menu or another window comes back to the same control:
    // the control has not been left, so nothing is stored.
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
           reason == Qt::MenuBarFocusReason;
}

} // namespace

void setUpApplication(const QString& version)
{
    applyApplicationIdentity();
    QApplication::setApplicationVersion(version);
    QApplication::setWindowIcon(about::applicationIcon());
    followDesktopTheme();
}

TMain::TMain(const Environment& environment, const CommandLine& commandLine, QWidget* parent)
    : QMainWindow(parent), m_env(environment), m_reportFont(defaultReportFont())
{
    Q_ASSERT(m_env.prompter && m_env.portMemory);
    installAccessibleNames();
    setObjectName(QStringLiteral("Main"));
    setFont(formFont());
    buildWindow();
    buildMenus();
    buildMemoryControls();
    setTabOrders();
    fitToScreen();
    m_model = std::make_unique<SettingsModel>(m_controls);

    m_portList = std::make_unique<PortList>(*m_comPortComboBox, *m_env.portMemory, m_env.listPorts,
                                            [this] { return m_transactionRunning; });
    connect(m_portList.get(), &PortList::filled, this, [this](bool havePort) {
        m_getButton->setEnabled(havePort);
        m_sendButton->setEnabled(havePort);
        m_getSeriesButton->setEnabled(havePort);
        showDoorOfPort();
    });
    WindowKeypad::Parts keypad;
    keypad.progress = {m_commsProgress, m_seriesEdit, m_model.get()};
    keypad.getButton = m_getButton;
    keypad.sendButton = m_sendButton;
    keypad.getSeriesButton = m_getSeriesButton;
    keypad.storeShownValues = [this] { return storeShownValues(); };
    keypad.readPorts = [this] { return m_portList->readPorts(); };
    m_keypad = std::make_unique<WindowKeypad>(*this, std::move(keypad));
    m_pageControl->setCurrentIndex(0);
    m_portList->restore(commandLine.port);
    m_portList->watch(m_env.deviceFolder, m_env.portPollMilliseconds);
    if (m_env.optionMemory) {
        m_options = m_env.optionMemory->load(); // shown, not written back
        setOptions(m_options);
        m_siteFolder = m_env.optionMemory->loadSiteFolder();
        m_doorsByPort = m_env.optionMemory->loadDoors();
        m_doorPort.clear();
        showDoorOfPort();
    }
    m_model->ResetToDefaults();
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    applyCommandLine(commandLine);
    if (commandLine.demo)
        UseSimulatedKeypadClick();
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

QString TMain::comPort() const
{
    return m_portList->current();
}

void TMain::ComPortComboBoxChange(int index)
{
    m_portList->choose(index);
    showDoorOfPort();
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

QString TMain::keypadOn(const QString& port, bool atStart) const
{
    QString name = m_simulated && m_simulated->running() && port == m_simulated->port()
                       ? QStringLiteral("the simulated keypad")
                       : QStringLiteral("the keypad on ") + visibleText(port);
    if (atStart)
        name[0] = name.at(0).toUpper();
    return name;
}

void TMain::closeEvent(QCloseEvent* event)
{
    m_portList->saveChoice();
    if (m_simulated)
        m_simulated->stop();
    // Program Many is a window of its own (kept open would keep the application running); it
    // goes with the main window, a run in it stopped as the window is destroyed.
    if (m_programMany)
        m_programMany->hide();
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
        prompter().showMessage(QString::fromLatin1(kApplicationTitle), error->reason,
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
