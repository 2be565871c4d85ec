// Keypad > Program Many...: the window's production run. The settings to send (the window's
// values or a file), an optional values CSV, the ports (those where a keypad answers ticked by
// Find), Start and Stop, and a table with a row per keypad: its port, label, progress and
// state in words and colour, with the counts of passed and failed above it. A short beep on
// each pass and each failure lets the operator look away. Save Report... writes the CSV the
// command-line tool writes. With a report chosen before Start, the run writes it as its journal
// while it goes on, as the command-line tool's --report does, and Continue a Run... goes on with
// the run of such a report as `program --resume` does. The run and its going on are the
// production layer's; this dialog only shows them.
#pragma once

#include "model/tables.h"
#include "ports/port_records.h"
#include "production/program_run.h"
#include "production/run_report.h"
#include "production/run_resume.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace ktxqz {

class OptionMemory;
class Prompter;

class ProgramManyDialog final : public QDialog {
    Q_OBJECT

public:
    struct Setup {
        // The window's values as they stand (its MemoryImage), asked for when Start is pressed;
        // nothing when the window has a value it cannot take (and has said so).
        std::function<std::optional<Image>()> windowImage;
        bool undocumented = false;
        bool askBuiltIn = false; // Find asks the built-in ports too
        PortSource listPorts;
        Prompter* prompter = nullptr;
        // Options > Site Folder...: each row's label is its door in the site; empty: no site.
        QString siteFolder;
        // Where the operator's name is remembered once asked; without one it is asked once
        // per dialog.
        OptionMemory* options = nullptr;
    };

    ProgramManyDialog(Setup setup, QWidget* parent = nullptr);
    ~ProgramManyDialog() override;

    bool running() const;

public slots:
    void refreshPorts();
    void findKeypads();
    void start();
    void stop();
    void saveReport();
    // Asks for a report and goes on with its run: the rows that passed are left alone, each
    // row in hand is settled first on the port that had it, and the rows left go to the ticked
    // ports.
    void continueRun();
    // Copies the rows picked in the table (the row with the cursor when none is), each as its
    // port, label and state apart by tabs.
    void copyRows();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The dialog's parts: what to send and to which ports (the part that scrolls), the buttons
    // below, and the table of keypads, whose maker gives the row above it (caption and counts).
    QWidget* buildSettingsPart();
    QHBoxLayout* buildButtons();
    QHBoxLayout* buildTable();
    void connectParts();
    // At least `settingsWidth` wide where the screen has the room, beside the window it was
    // opened from.
    void fitAndPlace(int settingsWidth, QWidget* parent);
    void poll();
    void showStatuses();
    // Says above the table what the run sends.
    void showSending(const Image& image, bool withValues);
    void updateButtons();
    // The ports ticked, by name.
    QStringList tickedPorts() const;
    // The image to send, or nothing with the reason said.
    bool settingsImage(Image& image);
    // Starts the run of `jobs` (the rows to write again first) as `identity`.
    void launch(const production::RunIdentity& identity, const Image& base,
                const QList<production::KeypadJob>& jobs, bool withValues);
    // The operator's name: remembered, or asked once (the login name offered); nothing when
    // the question was cancelled.
    std::optional<QString> operatorName();
    // Opens the report chosen (asking before it replaces a file) as the run's journal; true
    // without one, false with the reason said.
    bool beginJournal(const production::RunIdentity& identity);
    // Continue a Run...: the journal of `path` checked against the settings file and values
    // CSV chosen now, the stopped run's end entered in the audit log, and the journal opened to
    // go on; nothing with the reason said.
    std::optional<production::ResumeStart> openResume(const QString& path,
                                                      production::RunIdentity& identity);
    // Continue a Run...: the jobs of the rows left once the rows in hand are settled.
    QList<production::KeypadJob> jobsLeft(const production::RunResume& resume,
                                          const QList<production::KeypadJob>& rewrites,
                                          const Image& base, const production::ValuesTable& table,
                                          const QList<PortRecord>& records);
    // Writes the rows of the keypads that finished to the journal.
    void journalFinished();
    // Enters the journal's end in the audit log and closes it.
    void endJournal();
    // Once a run has ended: the keypads whose write the site's journal could not take.
    void showSiteJournalErrors();
    void refuse(const QString& text);
    // A label whose text is what it says: its text is its accessible name too, and a change is
    // announced.
    static void setInformation(QLabel* label, const QString& text);

    Setup m_setup;
    QRadioButton* m_windowValues = nullptr;
    QRadioButton* m_fileValues = nullptr;
    QLineEdit* m_settingsFile = nullptr;
    QPushButton* m_browseSettings = nullptr;
    QLineEdit* m_valuesFile = nullptr;
    QPushButton* m_browseValues = nullptr;
    QListWidget* m_ports = nullptr;
    QLineEdit* m_reportFile = nullptr;
    QPushButton* m_browseReport = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_sending = nullptr; // what the run sends: a file's name or the window's values
    QTableWidget* m_table = nullptr;
    QTimer* m_timer = nullptr;
    // The journal outlives the run whose workers write to it: the run is ended first.
    std::unique_ptr<production::ReportWriter> m_journal;
    QString m_journalPath;
    QString m_journalFirst; // the id of the journal's first run
    // "PORT: why" for each keypad whose write the site's journal could not take, this run.
    QStringList m_siteJournalErrors;
    QString m_journalError; // why a row could not be written; no further rows are
    QString m_resumeText;   // what Continue a Run... did, shown above the table
    QString m_auditError;   // why the audit log did not take what going on with a run entered
    QString m_operator;
    production::RunIdentity m_identity;
    std::unique_ptr<production::ProgramRun> m_run;
    QList<production::KeypadState> m_shown; // per row, the state last shown
};

} // namespace ktxqz
