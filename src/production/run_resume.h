// Going on with a production run that stopped part-way: its report read back as the journal
// and held against the settings file and values CSV given now, the rows it had in hand settled
// by one read of the keypad on the port that had each, and the run's ends entered in the audit
// log. The command-line tool's `program --resume` and the window's Continue a Run... both go on
// with a run here, so a run continues the same way from either.
#pragma once

#include "ports/port_records.h"
#include "production/program_run.h"
#include "production/run_journal.h"
#include "production/values_csv.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ktxqz::production {

class ReportWriter;

// A new run: a new id, who runs it, the tool's version and the SHA-256 of the settings file and
// the values CSV as they are now (none for an empty name or "-": standard input leaves no bytes
// to hash again, and such a run cannot be continued).
RunIdentity newRunIdentity(const QString& operatorName, const QString& version, const QString& file,
                           const QString& values);

// A stopped run's journal and what it says of each row.
struct ResumeStart {
    Journal journal;
    ResumePlan plan;
};

// Reads the report at `report` and checks that its run can go on with `identity`'s settings file
// and values CSV (named `fileName` and `valuesName` in what it says, `valuesName` empty when no
// values CSV is given now). Nothing when it cannot, with why in `error`; `giveValues` is what
// the user is told when the run had a values CSV and none is given now.
std::optional<ResumeStart> startResume(const QString& report, const RunIdentity& identity,
                                       const QString& fileName, const QString& valuesName,
                                       const QString& giveValues, QString* error);

// What going on with a run did, for the summary.
struct ResumeTally {
    bool resumed = false;
    QString journal;   // the first run's id
    QString run;       // the run gone on with
    int skipped = 0;   // rows passed before
    int heldRow = 0;   // in hand, and the read found the row: passed
    int logged = 0;    // in hand, and the audit log holds its write as verified: passed
    int rewritten = 0; // in hand, holding the backup or a mix: written again
    int gone = 0;      // in hand, another keypad there now: queued again
    int left = 0;      // rows still to be written once settled
};

// "Resumed run ...: 3 rows skipped as done; 1 in hand settled (...); 4 rows left."
QString resumeSummary(const ResumeTally& tally);

class RunResume {
public:
    struct Setup {
        QString program; // for the audit log
        RunIdentity identity;
        bool undocumented = false;
        // The audit log could not take a settled row's entry: why.
        std::function<void(const QString&)> auditFailed;
        // The report could not take a settled row: why; no further row is written to it.
        std::function<void(const QString&)> reportFailed;
    };
    explicit RunResume(Setup setup);

    // Settles each row `plan` has in hand by a read of the keypad on its port, enters it in the
    // audit log and (when there is one) the report, gives the rows to be written again as
    // `rewrites` (each on the port that had it), and leaves in `table` only the rows still to be
    // written. `records` name the ports' adapters.
    void settleInHand(const ResumePlan& plan, const Image& base, ValuesTable& table,
                      const QList<PortRecord>& records, ReportWriter* report,
                      QList<KeypadJob>& rewrites);

    const ResumeTally& tally() const { return m_tally; }
    // The ports whose keypad is still the one whose row passed (found by a read), or failed:
    // they take no new row until their keypad is unplugged.
    const QStringList& donePorts() const { return m_donePorts; }
    // The rows settled passed or gone, as their report rows say.
    const QList<KeypadStatus>& settled() const { return m_settled; }

private:
    std::optional<KeypadStatus> settleRow(const RowInHand& inHand, const KeypadJob& job);
    void findKeypadsDone(const ResumePlan& plan, const Image& base, const ValuesTable& table,
                         const QList<PortRecord>& records);
    void recordSettled(const KeypadStatus& status);

    Setup m_setup;
    ResumeTally m_tally;
    QStringList m_donePorts;
    QSet<QString> m_verifiedWrites; // the audit log's verified writes, "run/row"
    QList<KeypadStatus> m_settled;
};

// Enters a report's end in the audit log: its journal (the first run's id), the run, the rows
// the report holds and the last one's chain. Why, when the log could not take it.
std::optional<QString> recordReportEnd(const QString& program, const QString& report,
                                       const QString& journal, const QString& run, int rows,
                                       const QByteArray& chain);

} // namespace ktxqz::production
