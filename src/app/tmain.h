// The main window: three pages of memory controls, the port list, the keypad buttons, the
// progress bar, the series box and the menus. The settings logic lives in SettingsModel and the
// layers below; each handler here only connects a widget to it.
#pragma once

#include "app/widget_controls.h"
#include "link/link_error.h"
#include "model/settings_model.h"
#include "ports/port_probe.h"
#include "ports/port_records.h"
#include "print/print_setup.h"
#include "startup/command_line.h"
#include "startup/port_choice.h"
#include "startup/window_options.h"
#include "widgets/entry_guard.h"
#include "widgets/prompter.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QKeySequence;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStyle;
class QTabWidget;

namespace ktxqz {

class NetworkPortDialog;
class PortComboBox;
class PortList;
class SerialLine;
class SimulatedKeypad;
class WindowKeypad;
struct KeypadBackup;

inline constexpr char kApplicationTitle[] = "KTX-QZ keypad programmer";

// The application's name, organisation, version and icon. It sets no display name: window
// systems append one to the caption of every window ("Error — KTX-QZ keypad programmer"),
// and each of the tool's windows carries exactly its own caption.
void setUpApplication(const QString& version);

class TMain : public QMainWindow {
    Q_OBJECT

public:
    // What the window needs from outside: the dialogs, the memory of the last port, the list
    // of serial ports, the memory of the Options menu and the progress view of Find Keypad.
    // The list is read at start, when it drops down, when something comes or goes in
    // deviceFolder (where the system makes its device nodes; empty: not watched) and every
    // portPollMilliseconds (0: never), but never while a transaction runs. Tests put their
    // own in place of each; without an option memory the options start off and are not
    // remembered.
    struct Environment {
        Prompter* prompter = nullptr;
        PortMemory* portMemory = nullptr;
        PortSource listPorts;
        OptionMemory* optionMemory = nullptr;
        int portPollMilliseconds = 0;
        std::function<std::unique_ptr<ProbeView>(QWidget* parent)> makeProbeView;
        QString deviceFolder;
        // The keypad simulator's executable for Keypad > Use Simulated Keypad and --demo;
        // empty: there is none and the item is off.
        QString simulatorProgram = {};
    };

    TMain(const Environment& environment, const CommandLine& commandLine,
          QWidget* parent = nullptr);
    ~TMain() override;

    SettingsModel& model() { return *m_model; }
    // How Keypad > Add Network Port... runs its dialog (ports removed there are forgotten at
    // once): gives the port name to add, or empty when cancelled. The dialog runs modal unless
    // a test puts its own answer in place.
    void setNetworkPortAsker(std::function<QString(NetworkPortDialog& dialog)> ask)
    {
        m_askNetworkPort = std::move(ask);
    }
    WidgetControls& boundControls() { return m_controls; }
    Prompter& prompter() { return *m_env.prompter; }

    // The port the next keypad transaction opens (empty when the system has none).
    QString comPort() const;
    // Locations 100 and above are sent only while their panel is shown.
    bool undocumentedVisible() const;
    // The keypad on `port` as messages name it: "the keypad on /dev/ttyUSB0", or "the
    // simulated keypad" for the simulator's pseudo-terminal (whose name tells a user nothing).
    // With `atStart` its first letter is a capital.
    QString keypadOn(const QString& port, bool atStart = false) const;

    // Gives `target` the focus. A memory control that loses it stores its value first, as it
    // does on any focus change, even while the window is not the active one.
    void moveFocusTo(QWidget* target);
    // The process id of the simulator Use Simulated Keypad started, 0 when none runs.
    qint64 simulatorProcessId() const;
    // True while a keypad transaction runs; no second one starts from input given meanwhile.
    bool transactionRunning() const { return m_transactionRunning; }

    // The font the report is printed in; chosen with File > Print Settings > Font and kept for
    // the rest of the run.
    QFont& reportFont() { return m_reportFont; }
    // The printer, the margin edits' snapshot and the print dialog's modal steps, kept for the
    // whole run; tests put their own dialogs in place.
    PrintSetup& printSetup() { return m_printSetup; }

    // Loads a settings file into the controls and MemoryImage; reports its own failures.
    void LoadSettingsFromFile(const QString& fileName);

    // The Options menu as it stands.
    const WindowOptions& options() const { return m_options; }
    // Options > Site Folder...: empty without one.
    QString siteFolder() const { return m_siteFolder; }
    // The Door field: the door the keypad on the chosen port serves, as typed (trimmed).
    QString door() const;
    // Remembers `door` as the one last used on `port`; it comes back when `port` is chosen.
    void rememberDoor(const QString& port, const QString& door);
    void setOptions(const WindowOptions& options);

public slots:
    void GetButtonClick();
    void SendButtonClick();
    void GetSeriesButtonClick();
    void ResetButtonClick();
    void LoadSettingsClick();
    void RestoreBackupClick();
    // Options > Site Folder..., Site > Check Doors... and Site > Door History...
    void SiteFolderClick();
    void CheckDoorsClick();
    void DoorHistoryClick();
    void CompareWithKeypadClick();
    void SaveSettingsClick();
    void PrintSettingsClick();
    void ExitClick();
    void HelpContentsMenuItemClick();
    void AboutMenuItemClick();
    void ComPortComboBoxChange(int index);
    void FindKeypadClick();
    void AddNetworkPortClick();
    void ProgramManyClick();
    // Options > Operator...: the name Program Many puts in its report and audit entries.
    void OperatorClick();
    void WeigandAdvancedButtonClick();
    // Keypad > Use Simulated Keypad (and --demo): starts the simulator, lists its port marked
    // as simulated and selects it; the simulator is stopped when the window closes.
    void UseSimulatedKeypadClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when a site folder is chosen; otherwise says so under `caption`.
    bool siteFolderChosen(const QString& caption);
    // The Door field, in the corner of the pages' tabs.
    void buildDoorField();
    // Shows the door last used on the chosen port, once the port has changed.
    void showDoorOfPort();
    // The window's face, built in main_window_layout.cpp.
    void buildWindow();
    void buildPages(QWidget* client);
    void buildBottomRow(QWidget* client);
    // The bottom row's and the pages' accessible names and tool tips.
    void describeWindowControls();
    void buildMenus();
    void buildFileMenu(QMenuBar* bar);
    void buildKeypadMenu(QMenuBar* bar);
    void buildOptionsMenu(QMenuBar* bar);
    void buildSiteMenu(QMenuBar* bar);
    // An item that stores the value being typed, then runs `handler`.
    void addMenuItem(QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& shortcut, void (TMain::*handler)());
    void buildMemoryControls();
    void setTabOrders();
    // Keeps the designed size where the screen has room for it; where it has not (a large
    // scale, a small screen), the client goes into a scroll area and the window takes the room
    // there is.
    void fitToScreen();
    // Stores the value of the memory control that has the focus, as leaving it would, and
    // looks for a text that does not read in the other edits. Such a text is reported, the focus
    // is put (or stays) in its edit and the answer is false: nothing that would act on the
    // stored values may go on.
    bool storeShownValues();
    void applyCommandLine(const CommandLine& commandLine);
    bool runExitHandler(WidgetControl& control);
    void refuseLeaving(WidgetControl& control, Qt::FocusReason reason);
    template <typename Transaction> void runTransaction(Transaction&& transaction);

    // Restores `backup`, chosen as `file`, to the keypad byte for byte, as a transaction.
    void writeBackup(const KeypadBackup& backup, const QString& file);
    // The memory control wrapping `edit`, which the entry guard watches.
    WidgetControl& controlOf(const QObject* edit);

    Environment m_env;
    WidgetControls m_controls;
    std::unique_ptr<SettingsModel> m_model;
    // The memory edits' entry guard; it goes before the model its handlers call.
    std::unique_ptr<EntryGuard> m_entryGuard;
    // The port box's list and the port chosen; gone before the box, so that nothing of it
    // answers the box as the box goes.
    std::unique_ptr<PortList> m_portList;
    std::function<QString(NetworkPortDialog& dialog)> m_askNetworkPort;
    bool m_transactionRunning = false;
    QFont m_reportFont;
    std::unique_ptr<QStyle> m_listStyle;

    // The name of the last save in this run, which the next save offers.
    QString m_lastSettingsSaveName;
    QString m_siteFolder;
    QLineEdit* m_doorEdit = nullptr;
    QMap<QString, QString> m_doorsByPort; // the door last used on each port
    QString m_doorPort;                   // the port the Door field shows the door of
    WindowOptions m_options;
    QAction* m_backupAction = nullptr;
    QAction* m_verifyAction = nullptr;
    // Keypad > Also Ask Built-in Serial Ports: Find Keypad asks every port, not only USB
    // adapters and the ports of KTXQZ_PORTS.
    QAction* m_askBuiltInPortsAction = nullptr;
    // Keypad > Program Many...: one at a time, closed with the window.
    QPointer<QDialog> m_programMany;
    // The simulator started from the Keypad menu or --demo; stopped when the window closes.
    std::unique_ptr<SimulatedKeypad> m_simulated;
    QAction* m_useSimulatedAction = nullptr;
    // The keypad buttons' work: the transactions, the guarded writes and their messages.
    std::unique_ptr<WindowKeypad> m_keypad;
    PrintSetup m_printSetup;

    QTabWidget* m_pageControl = nullptr;
    QWidget* m_pages[3] = {};
    QFrame* m_advancedWeigandPanel = nullptr;
    QFrame* m_undocumentedDelvoPanel = nullptr;
    QPushButton* m_weigandAdvancedButton = nullptr;
    PortComboBox* m_comPortComboBox = nullptr;
    QLineEdit* m_seriesEdit = nullptr;
    QProgressBar* m_commsProgress = nullptr;
    QPushButton* m_getSeriesButton = nullptr;
    QPushButton* m_getButton = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_resetButton = nullptr;
};

} // namespace ktxqz
