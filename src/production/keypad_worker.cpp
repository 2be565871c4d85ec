#include "production/keypad_worker.h"

#include "link/line_factory.h"
#include "link/link_error.h"
#include "link/serial_line.h"
#include "link/transaction_progress.h"
#include "model/digest.h"
#include "model/message_text.h"
#include "session/guarded_write.h"

#include <QElapsedTimer>
#include <QJsonObject>

namespace ktxqz::production {

namespace {

KeypadState stepState(WriteStep step)
{
    switch (step) {
    case WriteStep::Backup:
        return KeypadState::BackingUp;
    case WriteStep::Write:
        return KeypadState::Sending;
    case WriteStep::ReadBack:
        break;
    }
    return KeypadState::Verifying;
}

// A transaction's failure in one line, for the report and the summary. `dropReason`: the
// server ended the connection under it.
QString linkFailureText(const TransactionResult& result, const QString& lineError,
                        const QString& dropReason)
{
    if (!result.started())
        return QStringLiteral("not started");
    if (!dropReason.isEmpty() && result.code() != LinkError::OpenFailed)
        return QStringLiteral("interrupted: ") + dropReason;
    switch (result.code()) {
    case LinkError::OpenFailed:
        return lineError.isEmpty() ? QStringLiteral("the port would not open")
                                   : QStringLiteral("the port would not open: ") + lineError;
    case LinkError::SendFailed:
        return QStringLiteral("a request could not be sent in full");
    case LinkError::ReadFailed:
        if (!result.answered())
            return QStringLiteral("no answer from a keypad");
        return QStringLiteral("the keypad stopped answering after %1 of %2")
            .arg(result.done())
            .arg(result.due());
    case LinkError::Interrupted:
        return QStringLiteral("interrupted");
    case LinkError::None:
        break;
    }
    return QString();
}

// Shows a step's progress in the keypad's status, and stops it when the run says so.
class WorkerProgress final : public TransactionProgress {
public:
    WorkerProgress(ProgramRun& run, int index, bool writing)
        : m_run(run), m_index(index), m_writing(writing)
    {
    }
    void setPosition(int position) override
    {
        // A step starts at 0; the status keeps the last count it reached.
        if (position > 0)
            m_run.update(m_index, [position](KeypadStatus& s) { s.done = position; });
    }
    void setMaximum(int maximum) override
    {
        m_run.update(m_index, [maximum](KeypadStatus& s) { s.due = maximum; });
    }
    bool stopRequested() override { return m_run.mustStop(m_writing); }

private:
    ProgramRun& m_run;
    const int m_index;
    const bool m_writing;
};

class WorkerObserver final : public WriteObserver {
public:
    WorkerObserver(ProgramRun& run, int index) : m_run(run), m_index(index) {}
    std::unique_ptr<TransactionProgress> stepProgress(WriteStep step) override
    {
        if (step != WriteStep::Backup)
            m_writing = true;
        m_run.update(m_index, [step](KeypadStatus& s) {
            s.state = stepState(step);
            s.step = step;
            s.done = 0;
            s.due = 0;
        });
        // The report holds the row with the backup before the first location goes out.
        if (step == WriteStep::Write && m_run.settings().journal)
            m_run.settings().journal(m_run.status(m_index), JournalEvent::Writing);
        return std::make_unique<WorkerProgress>(m_run, m_index, m_writing);
    }
    void concluded(WriteStep, LinkError) override {}
    bool stopRequested() override { return m_run.mustStop(m_writing); }
    void backupKept(const QString& path) override
    {
        const QString digest = QString::fromLatin1(fileSha256(path));
        m_run.update(m_index, [&](KeypadStatus& s) {
            s.backup = path;
            s.backupSha256 = digest;
        });
    }

private:
    ProgramRun& m_run;
    const int m_index;
    bool m_writing = false;
};

} // namespace

KeypadWorker::KeypadWorker(ProgramRun& run, int index, KeypadJob job)
    : m_run(run), m_index(index), m_job(std::move(job)),
      m_thread(QThread::create([this] { work(); }))
{
    m_thread->start();
}

KeypadWorker::~KeypadWorker()
{
    m_thread->wait();
}

namespace {

// A keypad's status once its guarded write has failed: the kind of failure, what the keypad
// holds, and the error in one line.
void describeFailure(KeypadStatus& s, const WriteOutcome& outcome, bool stoppedByUser,
                     const QString& lineError, const QString& dropReason)
{
    using Status = WriteOutcome::Status;
    s.state = KeypadState::Failed;
    s.failure = FailureKind::Unreachable;
    s.holds = keypadHoldsText(outcome);
    switch (outcome.status) {
    case Status::Done:
        break;
    case Status::Interrupted:
        if (stoppedByUser) {
            s.failure = FailureKind::Interrupted;
            s.error = QStringLiteral("interrupted; it holds ") + s.holds;
        } else {
            s.failure = FailureKind::NotStarted;
            s.error = QStringLiteral("not written: another keypad failed (fail-fast); it "
                                     "holds ") +
                      s.holds;
        }
        break;
    case Status::NotStarted:
    case Status::LinkFailed:
        s.error = linkFailureText(outcome.result, lineError, dropReason);
        if (outcome.step != WriteStep::Backup)
            s.error += QStringLiteral("; it holds ") + s.holds;
        break;
    case Status::BackupNotKept:
        s.error = QStringLiteral("the backup could not be kept (%1); nothing was written")
                      .arg(outcome.backupError);
        break;
    case Status::OtherKeypad: // a send restores no backup: never so
        s.error = QStringLiteral("nothing was written");
        break;
    case Status::NoLocations:
        s.error = QStringLiteral("revision %1 has no locations; nothing was written")
                      .arg(QString(QLatin1Char(outcome.revision)));
        break;
    case Status::Mismatch: {
        s.failure = FailureKind::Mismatch;
        QStringList where;
        for (int i : outcome.differing)
            where << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        s.error = QStringLiteral("differs at %1 of %2 locations: %3")
                      .arg(outcome.differing.size())
                      .arg(outcome.compared)
                      .arg(where.join(QStringLiteral(" ")));
        break;
    }
    }
    s.error = visibleText(s.error);
}

} // namespace

namespace {

// What tells the keypad apart in the audit log.
QJsonObject auditIdentity(const KeypadJob& job, const RunIdentity& run)
{
    QJsonObject identity{
        {QStringLiteral("run"), run.id},
        {QStringLiteral("adapter"), visibleText(job.adapter)},
        {QStringLiteral("operator"), visibleText(run.operatorName)},
        {QStringLiteral("version"), run.version},
        {QStringLiteral("image_sha256"), QString::fromLatin1(imageSha256(job.image))}};
    if (job.row > 0) {
        identity.insert(QStringLiteral("row"), job.row);
        identity.insert(QStringLiteral("label"), visibleText(job.label));
    }
    return identity;
}

// The guarded write of the keypad's job.
WriteRequest writeRequest(const KeypadJob& job, const RunSettings& settings)
{
    WriteRequest request;
    request.action = WriteAction::Send;
    request.port = job.port;
    request.program = settings.program;
    request.file = settings.file;
    request.backup = settings.backup;
    request.verify = settings.verify;
    request.undocumented = settings.undocumented;
    request.image = job.image;
    request.reconnectReadBack = true;
    if (!settings.identity.id.isEmpty())
        request.identity = auditIdentity(job, settings.identity);
    if (settings.site) {
        request.station = settings.site->station;
        request.door = job.label;
    }
    return request;
}

// The site and door of the job's keypad: its label is its door.
std::optional<SiteWork> doorWork(const KeypadJob& job, const RunSettings& settings)
{
    if (!settings.site)
        return std::nullopt;
    SiteWork work = *settings.site;
    work.door = job.label;
    work.operatorName = settings.identity.operatorName;
    return work;
}

// Enters the write in the station's journal of the site, when the run has one; each keypad's
// entry goes to a file of its own, so the workers never share one.
std::optional<Failure> enterInJournal(const std::optional<SiteWork>& work,
                                      const RunSettings& settings, const KeypadJob& job,
                                      const WriteRequest& request, const WriteOutcome& outcome)
{
    if (!work)
        return std::nullopt;
    return StationJournal(*work, settings.program, job.port, job.adapter).write(request, outcome);
}

} // namespace

void KeypadWorker::work()
{
    QElapsedTimer clock;
    clock.start();
    const RunSettings& settings = m_run.settings();
    m_run.update(m_index, [this](KeypadStatus& s) {
        s.imageSha256 = QString::fromLatin1(imageSha256(m_job.image));
    });
    if (settings.journal)
        settings.journal(m_run.status(m_index), JournalEvent::Start);
    const std::unique_ptr<SerialLine> line = makeSerialLine(m_job.port);
    WorkerObserver observer(m_run, m_index);
    const std::optional<SiteWork> work = doorWork(m_job, settings);
    GuardedWrite write(*line, observer, work ? siteHistory(*work) : History());
    const WriteRequest request = writeRequest(m_job, settings);
    WriteOutcome outcome = write.run(request);
    // A network keypad whose connection dropped before anything was written is reconnected
    // once: the whole write again, whose getrev and backup identify the keypad anew. A drop
    // while writing is reported, never finished by a retry; one in the read-back is read back
    // once more by the guarded write, which writes nothing again.
    QString reconnected;
    if (outcome.status == WriteOutcome::Status::LinkFailed && outcome.step == WriteStep::Backup &&
        !line->dropReason().isEmpty() && !m_run.mustStop(false)) {
        reconnected = line->dropReason();
        outcome = write.run(request);
    }
    if (!outcome.reconnectedAfter.isEmpty())
        reconnected = outcome.reconnectedAfter + QStringLiteral(" (read back again)");
    const QString lineError = line->errorString();
    const QString dropReason = line->dropReason();
    const bool stoppedByUser = m_run.stopRequested();
    const std::optional<Failure> journalFailure =
        enterInJournal(work, settings, m_job, request, outcome);

    m_run.update(m_index, [&](KeypadStatus& s) {
        using Status = WriteOutcome::Status;
        if (journalFailure)
            s.siteJournalError = journalFailure->reason;
        s.durationMs = clock.elapsed();
        s.finishedAt = QDateTime::currentDateTimeUtc();
        s.series = outcome.series;
        s.step = outcome.step;
        s.backup = outcome.backupPath;
        if (!outcome.backupPath.isEmpty())
            s.backupSha256 = QString::fromLatin1(fileSha256(outcome.backupPath));
        if (outcome.after)
            s.readbackSha256 = QString::fromLatin1(imageSha256(*outcome.after));
        if (outcome.status == Status::Done) {
            s.state = KeypadState::Passed;
            s.step = settings.verify ? WriteStep::ReadBack : WriteStep::Write;
            s.done = outcome.written;
            s.due = outcome.due;
            if (!reconnected.isEmpty())
                s.error = visibleText(QStringLiteral("reconnected once after: ") + reconnected);
            return;
        }
        describeFailure(s, outcome, stoppedByUser, lineError, dropReason);
    });
}

} // namespace ktxqz::production
