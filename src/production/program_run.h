// A production run: many keypads programmed at once, each by a worker of its own (its own
// thread, its own serial line, its own settings model) running the one guarded write. The run
// keeps every keypad's state where the command-line tool and the window read it, stops them
// all on request (each running keypad finishes the location in hand, none starts), and with
// fail-fast lets no keypad begin writing once one has failed.
#pragma once

#include "model/tables.h"
#include "production/exit_status.h"
#include "session/guarded_write.h"
#include "site/station_journal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ktxqz::production {

class KeypadWorker;

// One keypad to program: where, what it is called and what it gets.
struct KeypadJob {
    QString port;
    QString adapter; // the adapter's serial number and description where the system has them
    QString label;   // from the values CSV; empty without one
    int row = 0;     // the CSV row, from 1; 0 without a values CSV
    Image image{};   // what the keypad gets (its MemoryImage)
};

enum class KeypadState { Waiting, BackingUp, Sending, Verifying, Passed, Failed };

struct KeypadStatus;

// The moments a keypad's worker tells the report of, before it goes on: it starts (nothing
// sent yet), and its write begins (the backup kept, no location written yet).
enum class JournalEvent { Start, Writing };

// Who runs a run and with what: the same in every row of its report and in the audit log.
struct RunIdentity {
    QString id; // the run's own: 32 hexadecimal digits
    QString operatorName;
    QString version;
    QString fileSha256;   // of the settings file's bytes
    QString valuesSha256; // of the values CSV's bytes; empty without one
    QString resumes;      // the run this one continues; empty for a new one
};

struct RunSettings {
    QString program = QStringLiteral("ktx-qz-cli"); // for the audit log
    QString file;                                   // the settings file, for the audit log
    bool backup = true;
    bool verify = true;
    bool undocumented = false;
    bool failFast = false;
    RunIdentity identity;
    // Called on the keypad's worker thread at each JournalEvent, and the worker goes on only
    // once it has returned: the report holds the row before anything is written to the keypad.
    std::function<void(const KeypadStatus&, JournalEvent)> journal;
    // In a site folder (its `door` unused): each keypad's label is its door, kept in the backup
    // and the audit log; the backups go to the station's folder of the site and each write is
    // an entry of the station's journal.
    std::optional<SiteWork> site;
};

// Why a keypad failed, which decides the run's exit status.
enum class FailureKind {
    None,
    Unreachable, // the port did not open, the keypad did not answer or answered wrongly (ExitLink)
    Mismatch,    // written, but the read-back differs (ExitMismatch)
    Interrupted, // stopped by the user (ExitInterrupted)
    NotStarted,  // fail-fast: left alone after another keypad failed
};

struct KeypadStatus {
    KeypadJob job;
    KeypadState state = KeypadState::Waiting;
    int done = 0; // locations (or exchanges) done in the step in hand
    int due = 0;
    QString series;                     // "1a", once the keypad has said
    WriteStep step = WriteStep::Backup; // the step in hand, or the one that failed
    QString error;                      // why it failed, one line
    QString backup;                     // the backup file
    QString holds;                      // a failed keypad: what it holds now, in words
    QString backupSha256;               // of the backup file
    QString imageSha256;                // of the image the keypad is to hold
    QString readbackSha256;             // of the bytes read back; empty without a read-back
    QString siteJournalError;           // why the site's journal could not take the write
    qint64 durationMs = 0;
    QDateTime finishedAt;
    FailureKind failure = FailureKind::None;
    bool finished() const { return state == KeypadState::Passed || state == KeypadState::Failed; }
};

// A step as the summary and the report name it: "backup", "send", "verify".
QString stepText(WriteStep step);

// "waiting", "backing up", "sending 12/35", "verifying", "passed", "failed: reason".
QString stateText(const KeypadStatus& status);

class ProgramRun {
public:
    explicit ProgramRun(RunSettings settings);
    ~ProgramRun(); // stops the workers still running and waits for them
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts the keypad's worker at once; returns its index. After a stop, or with fail-fast
    // after a failure, the keypad is recorded as not started instead.
    int add(KeypadJob job);
    // Every running keypad finishes the location in hand and stops; none starts.
    void requestStop();
    bool stopRequested() const;

    QList<KeypadStatus> statuses() const;
    KeypadStatus status(int index) const;
    int count() const;
    bool allFinished() const;
    // Waits up to `milliseconds` for any keypad's state to change; true when one did.
    bool waitForChange(int milliseconds);
    // The keypads that finished since the last call, in the order they finished.
    QList<int> takeFinished();

    // The exit status the command-line tool gives for the keypads so far: ExitSuccess all
    // passed, ExitInterrupted stopped by the user, ExitMismatch any keypad differs, ExitLink
    // any other failure.
    ExitCode exitStatus() const;

    const RunSettings& settings() const { return m_settings; }

    // For the workers: change a keypad's status under the lock and wake the waiters.
    template <typename Change> void update(int index, Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            change(m_statuses[std::size_t(index)]);
            noteFinishedLocked(index);
            ++m_changes;
        }
        m_changed.notify_all();
    }
    // Whether the worker of `index` must stop before its next exchange. `writing`: its write
    // has begun, which fail-fast lets finish.
    bool mustStop(bool writing) const;

private:
    void noteFinishedLocked(int index);

    const RunSettings m_settings;
    mutable std::mutex m_mutex; // guards what follows
    std::condition_variable m_changed;
    std::vector<KeypadStatus> m_statuses;
    std::vector<bool> m_reported; // taken by takeFinished()
    QList<int> m_finishedOrder;
    quint64 m_changes = 0;
    bool m_stop = false;
    bool m_failed = false; // a keypad has failed (for fail-fast)
    std::vector<std::unique_ptr<KeypadWorker>> m_workers;
};

} // namespace ktxqz::production
