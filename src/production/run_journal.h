// A production run's report read back as its journal: which rows of the values CSV are done,
// which were in a keypad's hands when the run stopped (and where, with which backup), whether
// every row still chains to the one before, and how a keypad read on resume settles the row
// it had in hand.
#pragma once

#include "model/tables.h"
#include "production/run_report.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace ktxqz::production {

struct Journal {
    ReportFormat format = ReportFormat::Csv;
    QList<QStringList> rows; // every row after the CSV header, one text per report column
    QList<int> lines;        // the file line each row starts on, from 1
    qint64 wholeSize = 0;    // where the last whole row ends (a row a kill cut off is left out)
};

// Reads the report at `path`: nothing, with why, when it is not a report of this tool's runs.
std::optional<Journal> readJournal(const QString& path, QString* error);

// The first row (from 1) whose chain does not follow from the rows before it; 0 when every
// row does.
int firstBrokenRow(const Journal& journal);
// The chain of the report's first `rows` rows: the chain cell of its row `rows`.
QByteArray chainAfter(const Journal& journal, int rows);

// A row of the values CSV whose write had begun when the run stopped: no end row after its
// "writing" row.
struct RowInHand {
    int row = 0; // of the values CSV
    QString run; // the run whose write it was
    QString port;
    QString label;
    QString backup; // the backup kept before the write; empty with --no-backup
};

struct ResumePlan {
    QString journal; // the first run's id: every run of the report carries on this one
    QString lastRun;
    QString fileSha256;
    QString valuesSha256;
    QSet<int> passed;        // rows whose last end row says pass
    QList<RowInHand> inHand; // rows whose write had begun and not ended
    // The ports whose last row ended a keypad (pass or fail): that keypad may still be plugged
    // in, and must not be taken for a new one.
    struct PortEnd {
        QString port;
        int row = 0; // of the values CSV
        bool passed = false;
    };
    QList<PortEnd> portEnds;
};

// What the journal says of each row; nothing, with why, when it has no run row first.
std::optional<ResumePlan> planResume(const Journal& journal, QString* error);

// What a keypad read on resume holds of the row it had in hand.
enum class Settlement {
    HoldsRow, // the row's image at every location compared: the row passes
    Rewrite,  // the backup's bytes, or a mix of the backup and the row: the row is written again
    Gone,     // neither: another keypad is there now
};
// Compares `read` with the row's `image` and the `backup` (without one only the row counts) at
// the locations `compared`.
Settlement settle(const Image& read, const Image& image, const std::optional<Image>& backup,
                  const LocationSet& compared);

// One read of the keypad on `port`, and what it holds of the row: the settlement (Gone when no
// keypad answers), the series it said and the bytes read.
struct SettleRead {
    Settlement settlement = Settlement::Gone;
    QString series;
    std::optional<Image> read;
};
SettleRead readAndSettle(const QString& port, const Image& image,
                         const std::optional<Image>& backup, bool undocumented);

// What a report covers once its chain is checked.
struct JournalSpan {
    int rows = 0;
    QStringList runs; // their ids, in order
    QDateTime from;
    QDateTime to;
};
JournalSpan journalSpan(const Journal& journal);

// A run's end as the audit log recorded it: the report's rows then and the last one's chain.
struct RecordedEnd {
    int rows = 0;
    QByteArray chain;
};

// Checks the journal's chain and holds it against the ends the audit log recorded for it
// (oldest first): 0 when whole, or the first row found wrong with why in `why`.
int checkJournal(const Journal& journal, const QList<RecordedEnd>& ends, QString* why);

} // namespace ktxqz::production
