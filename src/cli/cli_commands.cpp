#include "cli/cli_commands.h"

#include "cli/cli_view.h"
#include "files/file_access.h"
#include "files/settings_file.h"
#include "history/audit_log.h"
#include "history/compare.h"
#include "history/history.h"
#include "link/link_error.h"
#include "link/serial_port_line.h"
#include "link/transactions.h"
#include "model/message_text.h"
#include "model/settings_model.h"
#include "ports/open_failure.h"
#include "ports/port_probe.h"
#include "report/report.h"
#include "session/guarded_write.h"
#include "version/version_info.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace ktxqz::cli {

namespace {

// The most of the audit log that log reads: some hundred thousand writes.
constexpr qint64 kLogSizeLimit = qint64(256) * 1024 * 1024;

// The margins, in millimetres, the window's print dialog starts with.
constexpr char kReportMargin[] = "10";

// "-", and the names by which a Unix process reaches its own standard output: writing to them
// is writing to standard output, wherever that goes (a file, a pipe, a terminal).
bool isStandardOutputName(const QString& name)
{
#ifdef Q_OS_WIN
    return name == u"-";
#else
    return name == u"-" || name == u"/dev/stdout" || name == u"/dev/fd/1" ||
           name == u"/proc/self/fd/1";
#endif
}

QString device()
{
    return QString::fromLatin1(DeviceName);
}

// The settings a command works on: headless controls and the model over them, at the factory
// defaults as the window starts, with the undocumented item offered before any file is read
// when --undocumented asks for it (as "/showundocumented" does in the window).
struct Settings {
    explicit Settings(bool undocumented)
    {
        model.ResetToDefaults();
        if (undocumented)
            model.offerCustomPreamble();
    }
    HeadlessControls controls;
    SettingsModel model{controls};
};

const Conclusion kNothingMore = [](LinkError) {};

class Runner {
public:
    Runner(const CliOptions& options, Console& console) : m_o(options), m_c(console) {}
    int run();

private:
    int ports();
    int probe(ProbeUntil until, QList<ProbeAnswer>& keypads);
    int resolvePort();
    QString openFailureLine(const SerialPortLine& line) const;
    int series();
    int get();
    int send();
    int verify();
    int reset();
    int restore();
    int diff();
    int log();
    int print();

    int load(const QString& path, Settings& settings);
    int loadSide(const QString& side, Settings& settings);
    int history();
    int chooseLast(QString& file);
    WriteRequest writeRequest(WriteAction action) const;
    int guardedWrite(const WriteRequest& request, Settings& settings, const QString& shown);
    int writeStatus(const WriteOutcome& outcome, const WriteRequest& request,
                    const SerialPortLine& line, const QString& shown);
    int readKeypad(Settings& settings, SerialPortLine& line, const QString& label,
                   const QString& unchanged);
    int compareWithKeypad(Settings& settings, SerialPortLine& line, const QString& file,
                          const QString& label);
    void writeJson(const QJsonObject& json)
    {
        write(m_c.out,
              QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) + u'\n');
    }
    int linkFailure(TransactionResult result, const SerialPortLine& line);
    int noLocations(char revision);
    int interrupted(const QString& text);
    bool interruptSeen() const { return m_c.interrupted && m_c.interrupted(); }
    void prepareView(CliTransactionView& view)
    {
        if (m_c.catchInterrupts)
            m_c.catchInterrupts();
        view.setInterruptCheck(m_c.interrupted);
    }
    int sentLocations(char revision) const;

    static void write(QIODevice* to, const QString& text)
    {
        if (to)
            to->write(text.toUtf8());
    }
    void error(const QString& text)
    {
        write(m_c.err, m_c.program + QStringLiteral(": ") + text + u'\n');
    }
    void note(const QString& text)
    {
        if (!m_o.quiet)
            write(m_c.err, text + u'\n');
    }
    QIODevice* progressBar() const { return !m_o.quiet && m_c.errIsTerminal ? m_c.err : nullptr; }
    // A file or port name as a message shows it.
    static QString nameOf(const QString& path)
    {
        return path == u"-" ? QStringLiteral("standard input") : visibleText(path);
    }

    const CliOptions& m_o;
    Console& m_c;
    QString m_port; // the port a keypad command opens: --port, or the one --port auto found
};

int Runner::run()
{
    if (!m_o.error.isEmpty()) {
        // The message may quote an argument, which may hold anything.
        write(m_c.err, m_c.program + QStringLiteral(": ") + visibleText(m_o.error) +
                           QStringLiteral("\n\n") + cliUsage(m_o.command));
        return ExitUsage;
    }
    if (m_o.help) {
        write(m_c.out, cliUsage(m_o.command));
        return ExitSuccess;
    }
    if (m_o.version) {
        // The lines the window's --version and its about box show, from the executable's own
        // version information.
        const about::AboutTexts texts = about::aboutTexts(about::ownVersionInfo());
        write(m_c.out,
              QStringLiteral("%1 %2\n%3\n").arg(m_c.program, texts.version, texts.copyright));
        return ExitSuccess;
    }
    // diff talks to a keypad when one of its sides is "keypad": the parser then asked for --port.
    if (talksToKeypad(m_o.command) || !m_o.port.isEmpty())
        if (const int status = resolvePort())
            return status;
    switch (m_o.command) {
    case Command::Ports:
        return ports();
    case Command::Series:
        return series();
    case Command::Get:
        return get();
    case Command::Send:
        return send();
    case Command::Verify:
        return verify();
    case Command::Reset:
        return reset();
    case Command::Restore:
        return restore();
    case Command::Diff:
        return diff();
    case Command::Log:
        return log();
    case Command::History:
        return history();
    case Command::Print:
        return print();
    case Command::None:
        break;
    }
    return ExitUsage;
}

int Runner::load(const QString& path, Settings& settings)
{
    std::optional<LoadReport> report;
    QString why;
    if (path == u"-" && m_c.in)
        report = loadSettings(*m_c.in, settings.model);
    else
        report = loadSettingsFile(path, settings.model, &why);
    if (!report) {
        error(QStringLiteral("Error opening file '%1' for reading: %2").arg(nameOf(path), why));
        return ExitFile;
    }
    // Endless input (a device, a FIFO, standard input) ends at the size limit; whatever it set
    // is thrown away with these settings.
    if (report->tooLarge) {
        error(QStringLiteral("%1 is larger than a settings file can be (over %2 MiB)")
                  .arg(nameOf(path))
                  .arg(SettingsFileSizeLimit / (1024 * 1024)));
        return ExitFile;
    }
    // The window loads nothing from such a file and says nothing. Here the file would stand
    // for the factory defaults, and send would write them: refuse it instead.
    if (!report->headerFound) {
        error(
            QStringLiteral("%1 is not a QZ keypad settings file: the header %2 is missing%3")
                .arg(nameOf(path), QString::fromLatin1(settingsFileHeader()),
                     report->headerOutOfReach
                         ? QStringLiteral(" from its first %1 KiB").arg(SettingsHeaderReach / 1024)
                         : QString()));
        return ExitFile;
    }
    return ExitSuccess;
}

int Runner::linkFailure(TransactionResult result, const SerialPortLine& line)
{
    // A transaction that did not start was reported by its view; the link adds no message.
    const QString text =
        result.started() ? linkErrorText(result.code(), line.portName()) : QString();
    write(m_c.err, messageBoxText(text) + u'\n');
    if (result.started() && result.code() == LinkError::OpenFailed)
        write(m_c.err, openFailureLine(line) + u'\n');
    return ExitLink;
}

QString Runner::openFailureLine(const SerialPortLine& line) const
{
    return openFailureReason(
        diagnoseOpenFailure(line.portName(), line.openError(), line.errorString(),
                            m_c.listPorts ? m_c.listPorts() : QList<PortRecord>()));
}

int Runner::noLocations(char revision)
{
    // The window goes on with such a keypad (it reads and sends nothing). Here "Read 0
    // locations" with exit status 0 would let a script overwrite its file with values no
    // keypad holds, or believe a keypad was programmed.
    error(QStringLiteral("the %1 on %2 reported revision %3, which has no locations: no "
                         "location was read or written")
              .arg(device(), visibleText(m_port), visibleText(QString(QLatin1Char(revision)))));
    return ExitLink;
}

int Runner::interrupted(const QString& text)
{
    write(m_c.err, text + u'\n');
    return ExitInterrupted;
}

int Runner::sentLocations(char revision) const
{
    int count = 0;
    for (int i = 0; i < kMemorySize; ++i)
        count += sendWritesLocation(i, revision, m_o.undocumented) ? 1 : 0;
    return count;
}

int Runner::ports()
{
    if (m_o.probe) {
        QList<ProbeAnswer> keypads;
        if (const int status = probe(ProbeUntil::AllPorts, keypads))
            return status;
        for (const ProbeAnswer& keypad : keypads)
            write(m_c.out, keypadFoundText(keypad) + u'\n');
        return ExitSuccess;
    }
    const QList<PortRecord> ports = m_c.listPorts ? m_c.listPorts() : QList<PortRecord>();
    if (m_o.json) {
        write(m_c.out, QString::fromUtf8(portsJson(ports)));
        return ExitSuccess;
    }
    for (const PortRecord& port : ports)
        write(m_c.out, visibleText(portLabel(port)) + u'\n');
    if (ports.isEmpty())
        note(QStringLiteral("No serial ports found."));
    return ExitSuccess;
}

// Notes each port's answer on standard error as it comes.
// Notes each port's answer on standard error as it comes; an interruption ends the search
// before the next port.
class NotingProbeView final : public ProbeView {
public:
    NotingProbeView(std::function<void(const QString&)> note, std::function<bool()> interrupted)
        : m_note(std::move(note)), m_interrupted(std::move(interrupted))
    {
    }
    void probing(int, int, const PortRecord&) override {}
    void answered(const ProbeAnswer& answer) override
    {
        m_note(visibleText(answer.port.name) + QStringLiteral(": ") + probeAnswerText(answer));
    }
    bool cancelled() override { return m_interrupted && m_interrupted(); }

private:
    std::function<void(const QString&)> m_note;
    std::function<bool()> m_interrupted;
};

int Runner::probe(ProbeUntil until, QList<ProbeAnswer>& keypads)
{
    const QList<PortRecord> ports = m_c.listPorts ? m_c.listPorts() : QList<PortRecord>();
    NotingProbeView view([this](const QString& text) { note(text); }, m_c.interrupted);
    // The search opens ports: an interruption waits for the port in hand to be closed.
    if (m_c.catchInterrupts)
        m_c.catchInterrupts();
    const ProbeReport report = probePorts(portsToAsk(ports, m_o.probeAll), until, &view);
    if (report.cancelled || interruptSeen())
        return interrupted(QStringLiteral("Interrupted while looking for the keypad; nothing was "
                                          "written."));
    if (m_c.releaseInterrupts)
        m_c.releaseInterrupts();
    const QString askThemToo = QStringLiteral("--probe-all asks them too");
    keypads = report.keypads();
    if (keypads.isEmpty()) {
        error(noKeypadText(report, askThemToo));
        return ExitLink;
    }
    if (!report.notAsked.isEmpty())
        note(notAskedText(report.notAsked, askThemToo));
    return ExitSuccess;
}

int Runner::resolvePort()
{
    if (m_o.port != QLatin1String(kAutoPort)) {
        m_port = m_o.port;
        return ExitSuccess;
    }
    // A command that writes asks every port: with two keypads there, it cannot know which
    // one is meant. One that only reads takes the first keypad that answers.
    const bool writes = writesToKeypad(m_o.command);
    QList<ProbeAnswer> keypads;
    if (const int status = probe(writes ? ProbeUntil::AllPorts : ProbeUntil::FirstKeypad, keypads))
        return status;
    if (writes && keypads.size() > 1) {
        QStringList found;
        for (const ProbeAnswer& keypad : keypads)
            found << keypadFoundText(keypad);
        error(QStringLiteral("%1 keypads answered (%2): name the one to %3 with --port")
                  .arg(keypads.size())
                  .arg(found.join(QStringLiteral("; ")), m_o.commandName));
        return ExitLink;
    }
    m_port = keypads.first().port.name;
    note(QStringLiteral("Found ") + keypadFoundText(keypads.first()) + u'.');
    return ExitSuccess;
}

int Runner::series()
{
    Settings settings(m_o.undocumented);
    SerialPortLine line(m_port);
    CliTransactionView view(nullptr, QString(), m_o.undocumented);
    const auto code = getSeriesAndRevision(line, settings.model, view, kNothingMore);
    if (!code.succeeded())
        return linkFailure(code, line);
    if (m_o.json)
        writeJson(
            {{QStringLiteral("port"), m_port},
             {QStringLiteral("series"), QString(QLatin1Char(settings.model.SeriesChar()))},
             {QStringLiteral("revision"), QString(QLatin1Char(settings.model.RevisionChar()))}});
    else
        write(m_c.out, view.seriesText() + u'\n');
    return ExitSuccess;
}

int Runner::get()
{
    Settings settings(m_o.undocumented);
    SerialPortLine line(m_port);
    TransactionResult code = TransactionResult::notStarted();
    int read = -1;
    int total = 0;
    {
        CliTransactionView view(progressBar(), QStringLiteral("Reading"), m_o.undocumented);
        prepareView(view);
        // What the window's Get does with a complete read: show it in the controls and take
        // it as the working copy. The file is then written from the controls, as Save does.
        code = getSettings(line, settings.model, view, [&](LinkError result) {
            if (result == LinkError::None)
                settings.model.AdoptReadBuffer();
        });
        total = view.progressMaximum();
        read = view.seriesText().isEmpty() ? -1 : view.stoppedAt() < 0 ? total : view.stoppedAt();
    }
    if (code == LinkError::Interrupted || (code.succeeded() && interruptSeen())) {
        const QString unchanged = QStringLiteral("nothing was written and no file changed.");
        return interrupted(
            read < 0
                ? QStringLiteral("Interrupted before the keypad answered; ") + unchanged
                : QStringLiteral("Interrupted: %1 of %2 locations read; ").arg(read).arg(total) +
                      unchanged);
    }
    if (!code.succeeded())
        return linkFailure(code, line);
    if (getProgressMaximum(settings.model.RevisionChar()) == 0)
        return noLocations(settings.model.RevisionChar());
    // Every complete read is kept in the history, as the window's Get keeps it; a history that
    // cannot be written is said and stops nothing.
    QString why;
    if (!keepRead(settings.model.ReadBuffer(), settings.model.SeriesChar(),
                  settings.model.RevisionChar(), m_port, &why))
        error(
            QStringLiteral("the read could not be kept in the history: %1").arg(visibleText(why)));

    const bool toStandardOutput = m_o.output.isEmpty() || isStandardOutputName(m_o.output);
    if (toStandardOutput) {
        const QByteArray bytes = writeSettings(settings.controls);
        if (!m_c.out || m_c.out->write(bytes) != bytes.size()) {
            error(QStringLiteral("Error writing to settings file: standard output: %1")
                      .arg(m_c.out ? m_c.out->errorString() : QString()));
            return ExitFile;
        }
    } else {
        // A FIFO with no reader yet is waited on; Ctrl-C or SIGTERM gives that wait up rather
        // than leaving the tool blocked, so the handler that notes them must be in place.
        if (m_c.catchInterrupts)
            m_c.catchInterrupts();
        switch (
            writeFileBytes(m_o.output, writeSettings(settings.controls), &why, m_c.interrupted)) {
        case WriteResult::Written:
            break;
        case WriteResult::OpenFailed:
            error(QStringLiteral("Error opening file for writing: %1: %2")
                      .arg(nameOf(m_o.output), why));
            return ExitFile;
        case WriteResult::WriteFailed:
            error(QStringLiteral("Error writing to settings file: %1: %2")
                      .arg(nameOf(m_o.output), why));
            return ExitFile;
        case WriteResult::Interrupted:
            // Said as the other interruptions are, but a file error: the keypad was read and
            // kept in the history, only the output was not written.
            write(m_c.err, QStringLiteral("Interrupted while waiting for a reader of %1; nothing "
                                          "was written.\n")
                               .arg(nameOf(m_o.output)));
            return ExitFile;
        }
    }
    note(QStringLiteral("Read %1 locations from the %2 on %3%4.")
             .arg(getProgressMaximum(settings.model.RevisionChar()))
             .arg(device(), visibleText(m_port),
                  toStandardOutput ? QString() : QStringLiteral(" into ") + nameOf(m_o.output)));
    return ExitSuccess;
}

int Runner::send()
{
    const QString file = m_o.files.value(0);
    Settings settings(m_o.undocumented);
    if (const int status = load(file, settings))
        return status;
    WriteRequest request = writeRequest(WriteAction::Send);
    request.file = file;
    return guardedWrite(request, settings, nameOf(file));
}

int Runner::restore()
{
    // The backup is chosen before this restore backs the keypad up in turn.
    QString file = m_o.files.value(0);
    if (m_o.last) {
        if (const int status = chooseLast(file))
            return status;
    }
    const BackupFile backup = readBackupFile(file);
    WriteRequest request = writeRequest(WriteAction::Restore);
    request.file = file;
    switch (backup.kind) {
    case BackupFile::Kind::Refused:
        if (fileKindOf(file) == FileKind::Regular && backup.problem.contains(u"settings file")) {
            // A settings file of the user's own is no backup; say so as for any file.
            break;
        }
        error(QStringLiteral("%1 cannot be restored: %2; nothing was written")
                  .arg(nameOf(file), backup.problem));
        return ExitFile;
    case BackupFile::Kind::Exact: {
        request.exact = backup.backup;
        Settings settings(m_o.undocumented);
        return guardedWrite(request, settings, nameOf(file));
    }
    case BackupFile::Kind::SettingsOnly:
        break;
    }
    // A backup of an older version: a settings file, restored as its values are sent. It
    // records "Custom Preamble" at 060 when the keypad held it: that is put back whether or
    // not --undocumented is given (which still decides about 100 and above).
    Settings settings(true);
    if (const int status = load(file, settings))
        return status;
    if (backup.kind == BackupFile::Kind::Refused) {
        error(QStringLiteral("%1 cannot be restored: %2; nothing was written")
                  .arg(nameOf(file), backup.problem));
        return ExitFile;
    }
    note(QStringLiteral("%1 is a backup of an older version: it restores the values it shows, "
                        "not the exact bytes the keypad held.")
             .arg(nameOf(file)));
    return guardedWrite(request, settings, nameOf(file));
}

int Runner::chooseLast(QString& file)
{
    const History history;
    const QList<HistoryEntry> entries = history.entries();
    if (entries.isEmpty()) {
        error(QStringLiteral("there is no backup in %1 to restore")
                  .arg(visibleText(backupsFolder())));
        return ExitFile;
    }
    // Which keypad is there decides which backup is its last: ask it (the request that
    // changes nothing).
    Settings keypad(false);
    SerialPortLine line(m_port);
    {
        CliTransactionView view(nullptr, QString(), m_o.undocumented);
        prepareView(view);
        const auto code = getSeriesAndRevision(line, keypad.model, view, kNothingMore);
        if (code == LinkError::Interrupted || interruptSeen())
            return interrupted(QStringLiteral("Interrupted before the keypad answered; nothing "
                                              "was written."));
        if (!code.succeeded())
            return linkFailure(code, line);
    }
    const LastBackupChoice choice =
        chooseLastBackup(entries, keypad.model.SeriesChar(), keypad.model.RevisionChar(), m_port);
    if (choice.chosen) {
        file = choice.chosen->path;
        return ExitSuccess;
    }
    const QString here = QStringLiteral("keypad %1 on %2")
                             .arg(visibleText(keypad.model.seriesText()), visibleText(m_port));
    if (!choice.newestOther) {
        error(choice.olderBackupsOnly
                  ? QStringLiteral("there is no backup taken before a write in %1 to restore; "
                                   "backups of an older version are restored by name (see "
                                   "ktx-qz-cli history)")
                        .arg(visibleText(backupsFolder()))
                  : QStringLiteral("there is no backup in %1 to restore")
                        .arg(visibleText(backupsFolder())));
        return ExitFile;
    }
    const KeypadBackup& other = choice.newestOther->file.backup;
    QString text =
        QStringLiteral("the newest backup, %1, is of keypad %2 on %3, not of the %4: name the "
                       "backup to restore")
            .arg(visibleText(choice.newestOther->path), visibleText(keypadText(other)),
                 visibleText(other.port), here);
    if (choice.candidates.isEmpty())
        text += QStringLiteral("; there is no backup of the %1").arg(here);
    else
        text += QStringLiteral("; backups of the %1, newest first:").arg(here);
    error(text);
    for (const HistoryEntry& candidate : choice.candidates)
        write(m_c.err,
              QStringLiteral("  %1 (%2, before a %3)\n")
                  .arg(visibleText(candidate.path), auditTimeText(candidate.file.backup.time),
                       backupReasonName(candidate.file.backup.reason)));
    return ExitFile;
}

WriteRequest Runner::writeRequest(WriteAction action) const
{
    WriteRequest request;
    request.action = action;
    request.port = m_port;
    request.program = m_c.program;
    request.backup = m_o.backup;
    request.verify = m_o.verify;
    request.undocumented = m_o.undocumented;
    return request;
}

// What a guarded write shows on the terminal: a progress bar a step, each headed by what
// the step does, and the interruption check between exchanges.
class CliWriteObserver final : public WriteObserver {
public:
    CliWriteObserver(std::function<std::unique_ptr<TransactionView>(const QString&)> makeView,
                     std::function<bool()> interrupted, std::function<void(const QString&)> kept,
                     WriteAction action)
        : m_makeView(std::move(makeView)), m_interrupted(std::move(interrupted)),
          m_kept(std::move(kept)), m_action(action)
    {
    }
    std::unique_ptr<TransactionView> stepView(WriteStep step) override
    {
        switch (step) {
        case WriteStep::Backup:
            return m_makeView(QStringLiteral("Backing up"));
        case WriteStep::Write:
            return m_makeView(m_action == WriteAction::Reset ? QStringLiteral("Resetting")
                                                             : QStringLiteral("Sending"));
        case WriteStep::ReadBack:
            break;
        }
        return m_makeView(QStringLiteral("Reading back"));
    }
    void concluded(WriteStep, LinkError) override {}
    bool stopRequested() override { return m_interrupted && m_interrupted(); }
    void backupKept(const QString& path) override { m_kept(path); }

private:
    std::function<std::unique_ptr<TransactionView>(const QString&)> m_makeView;
    std::function<bool()> m_interrupted;
    std::function<void(const QString&)> m_kept;
    WriteAction m_action;
};

int Runner::guardedWrite(const WriteRequest& request, Settings& settings, const QString& shown)
{
    SerialPortLine line(m_port);
    CliWriteObserver observer(
        [this](const QString& label) -> std::unique_ptr<TransactionView> {
            auto view =
                std::make_unique<CliTransactionView>(progressBar(), label, m_o.undocumented);
            prepareView(*view);
            return view;
        },
        m_c.interrupted,
        [this](const QString& path) {
            note(QStringLiteral("Backed up the %1 on %2 to %3.")
                     .arg(device(), visibleText(m_port), visibleText(path)));
        },
        request.action);
    GuardedWrite write(line, settings.model, observer);
    const WriteOutcome outcome = write.run(request);
    const int status = writeStatus(outcome, request, line, shown);
    // The write has happened whatever the log does: a log that cannot be written is said, and
    // the exit status stays the write's own.
    if (!outcome.auditError.isEmpty())
        error(QStringLiteral("the audit log could not be written: %1")
                  .arg(visibleText(outcome.auditError)));
    return status;
}

int Runner::writeStatus(const WriteOutcome& outcome, const WriteRequest& request,
                        const SerialPortLine& line, const QString& shown)
{
    using Status = WriteOutcome::Status;
    const bool reset = request.action == WriteAction::Reset;
    const TransactionResult& result = outcome.result;
    // A step that read: how far it came.
    const auto readInterrupted = [&](const QString& unchanged) {
        return interrupted(result.due() == 0
                               ? QStringLiteral("Interrupted before the keypad answered; ") +
                                     unchanged
                               : QStringLiteral("Interrupted: %1 of %2 locations read; ")
                                         .arg(result.done())
                                         .arg(result.due()) +
                                     unchanged);
    };
    if (outcome.step == WriteStep::Backup) {
        switch (outcome.status) {
        case Status::Interrupted:
            if (!outcome.backupPath.isEmpty())
                return interrupted(QStringLiteral("Interrupted after the backup; nothing was "
                                                  "written, the keypad still holds its old "
                                                  "values."));
            return readInterrupted(QStringLiteral("nothing was written."));
        case Status::NoLocations:
            return noLocations(outcome.revision);
        case Status::BackupNotKept:
            error(QStringLiteral("the backup could not be kept, so nothing was written: %1 "
                                 "(--no-backup writes without one)")
                      .arg(visibleText(outcome.backupError)));
            return ExitFile;
        default:
            return linkFailure(result, line);
        }
    }
    if (outcome.step == WriteStep::Write) {
        switch (outcome.status) {
        case Status::Interrupted:
            if (reset)
                return interrupted(
                    result.succeeded()
                        ? QStringLiteral("Interrupted: the reset had been sent; the keypad now "
                                         "holds its factory defaults.")
                        : QStringLiteral("Interrupted: the keypad was not reset; it still holds "
                                         "its old values."));
            return interrupted(sendInterruptedText(
                result.due() == 0 && !result.succeeded() ? -1 : outcome.written, outcome.due));
        case Status::NoLocations:
            return noLocations(outcome.revision);
        case Status::LinkFailed:
        case Status::NotStarted:
            if (reset) {
                write(m_c.err, resetFailedText() + u'\n');
                if (result.code() == LinkError::OpenFailed)
                    write(m_c.err, openFailureLine(line) + u'\n');
                return ExitLink;
            }
            return linkFailure(result, line);
        default:
            break;
        }
    }
    if (reset) {
        note(QStringLiteral("Reset the %1 on %2 to its factory defaults.")
                 .arg(device(), visibleText(m_port)));
        return ExitSuccess;
    }
    note(QStringLiteral("Sent %1 to the %2 on %3 (%4 locations).")
             .arg(shown, device(), visibleText(m_port))
             .arg(outcome.due));
    if (request.exact && outcome.revision != request.exact->revision)
        note(QStringLiteral("The backup is of revision %1 and the keypad reports %2: only the "
                            "locations both have were written.")
                 .arg(visibleText(QString(QLatin1Char(request.exact->revision))),
                      visibleText(QString(QLatin1Char(outcome.revision)))));
    if (outcome.step == WriteStep::ReadBack) {
        switch (outcome.status) {
        case Status::Interrupted:
            return readInterrupted(QStringLiteral("the keypad holds what was sent."));
        case Status::LinkFailed:
        case Status::NotStarted:
        case Status::NoLocations:
            return linkFailure(result, line);
        case Status::Mismatch:
            for (int i : outcome.differing)
                write(m_c.out, verifyLine(i, outcome.image[std::size_t(i)],
                                          (*outcome.after)[std::size_t(i)]) +
                                   u'\n');
            error(QStringLiteral("the %1 on %2 differs from %3 at %4 of %5 locations")
                      .arg(device(), visibleText(m_port), shown)
                      .arg(outcome.differing.size())
                      .arg(outcome.compared));
            return ExitMismatch;
        default:
            note(QStringLiteral("The %1 on %2 holds what %3 says (%4 locations compared).")
                     .arg(device(), visibleText(m_port), shown)
                     .arg(outcome.compared));
            break;
        }
    }
    return ExitSuccess;
}

int Runner::verify()
{
    Settings settings(m_o.undocumented);
    const QString file = m_o.files.value(0);
    if (const int status = load(file, settings))
        return status;
    SerialPortLine line(m_port);
    return compareWithKeypad(settings, line, file, QStringLiteral("Reading"));
}

int Runner::readKeypad(Settings& settings, SerialPortLine& line, const QString& label,
                       const QString& unchanged)
{
    TransactionResult code = TransactionResult::notStarted();
    int read = -1;
    int total = 0;
    {
        // The read goes to ReadBuffer only; MemoryImage keeps what it held.
        CliTransactionView view(progressBar(), label, m_o.undocumented);
        prepareView(view);
        code = getSettings(line, settings.model, view, kNothingMore);
        total = view.progressMaximum();
        read = view.seriesText().isEmpty() ? -1 : view.stoppedAt() < 0 ? total : view.stoppedAt();
    }
    if (code == LinkError::Interrupted || (code.succeeded() && interruptSeen()))
        return interrupted(
            read < 0
                ? QStringLiteral("Interrupted before the keypad answered; ") + unchanged
                : QStringLiteral("Interrupted: %1 of %2 locations read; ").arg(read).arg(total) +
                      unchanged);
    if (!code.succeeded())
        return linkFailure(code, line);
    if (sentLocations(settings.model.RevisionChar()) == 0)
        return noLocations(settings.model.RevisionChar());
    return ExitSuccess;
}

int Runner::compareWithKeypad(Settings& settings, SerialPortLine& line, const QString& file,
                              const QString& label)
{
    if (const int status =
            readKeypad(settings, line, label, QStringLiteral("nothing was written.")))
        return status;

    const char revision = settings.model.RevisionChar();
    const Image& sent = settings.model.MemoryImage();
    const Image& keypad = settings.model.ReadBuffer();
    const QList<int> differing = differingLocations(sent, keypad, revision, m_o.undocumented);
    if (m_o.json) {
        QJsonArray differences;
        for (int i : differing)
            differences.append(
                QJsonObject{{QStringLiteral("location"), locationText(i)},
                            {QStringLiteral("caption"), locationCaption(i)},
                            {QStringLiteral("file"), int(sent[std::size_t(i)])},
                            {QStringLiteral("keypad"), int(keypad[std::size_t(i)])}});
        writeJson({{QStringLiteral("port"), m_port},
                   {QStringLiteral("file"), file},
                   {QStringLiteral("compared"), sentLocations(revision)},
                   {QStringLiteral("differences"), differences}});
    } else {
        for (const QString& text : verifyLines(sent, keypad, revision, m_o.undocumented))
            write(m_c.out, text + u'\n');
    }
    if (!differing.isEmpty()) {
        error(QStringLiteral("the %1 on %2 differs from %3 at %4 of %5 locations")
                  .arg(device(), visibleText(m_port), nameOf(file))
                  .arg(differing.size())
                  .arg(sentLocations(revision)));
        return ExitMismatch;
    }
    note(QStringLiteral("The %1 on %2 holds what %3 says (%4 locations compared).")
             .arg(device(), visibleText(m_port), nameOf(file))
             .arg(sentLocations(revision)));
    return ExitSuccess;
}

int Runner::reset()
{
    // There are no window values to reset instead, so a failure is simply reported.
    Settings settings(m_o.undocumented);
    return guardedWrite(writeRequest(WriteAction::Reset), settings, QString());
}

int Runner::loadSide(const QString& side, Settings& settings)
{
    if (side == QLatin1String(kDefaultsSide))
        return ExitSuccess;
    if (side != QLatin1String(kKeypadSide))
        return load(side, settings);
    // What the window shows after a Get.
    SerialPortLine line(m_port);
    if (const int status = readKeypad(settings, line, QStringLiteral("Reading"),
                                      QStringLiteral("nothing was written.")))
        return status;
    settings.model.AdoptReadBuffer();
    return ExitSuccess;
}

int Runner::diff()
{
    // From A to B, or from the factory defaults to A.
    Settings from(m_o.undocumented);
    Settings to(m_o.undocumented);
    const QString fromName =
        m_o.files.size() == 2 ? m_o.files.at(0) : QString::fromLatin1(kDefaultsSide);
    const QString toName = m_o.files.value(m_o.files.size() == 2 ? 1 : 0);
    if (const int status = loadSide(fromName, from))
        return status;
    if (const int status = loadSide(toName, to))
        return status;
    if (!m_o.json) {
        for (const QString& line : diffLines(from.controls, to.controls))
            write(m_c.out, line + u'\n');
        return ExitSuccess;
    }
    QJsonArray differences;
    for (const Difference& d : controlDifferences(from.controls, to.controls)) {
        QJsonObject entry{{QStringLiteral("location"), d.key},
                          {QStringLiteral("caption"), d.caption},
                          {QStringLiteral("from"), d.before},
                          {QStringLiteral("to"), d.after}};
        if (d.beforeItem >= 0 || d.afterItem >= 0) {
            entry.insert(QStringLiteral("from_item"), d.beforeItem);
            entry.insert(QStringLiteral("to_item"), d.afterItem);
        }
        differences.append(entry);
    }
    writeJson({{QStringLiteral("from"), fromName},
               {QStringLiteral("to"), toName},
               {QStringLiteral("differences"), differences}});
    return ExitSuccess;
}

int Runner::log()
{
    const QString path = auditLogPath();
    QFile file;
    QString why;
    switch (fileKindOf(path)) {
    case FileKind::Missing:
        note(QStringLiteral("Nothing has been written to a keypad yet (no %1).")
                 .arg(visibleText(path)));
        return ExitSuccess;
    case FileKind::Regular:
        break;
    default:
        // A FIFO or a device there might never end.
        error(QStringLiteral("%1 is not a regular file").arg(visibleText(path)));
        return ExitFile;
    }
    if (!openForReading(file, path, &why)) {
        error(
            QStringLiteral("Error opening file '%1' for reading: %2").arg(visibleText(path), why));
        return ExitFile;
    }
    // The log is read whole, up to a bound no log of a keypad's writes comes near.
    const QByteArray bytes = file.read(kLogSizeLimit);
    for (const QJsonObject& entry : auditLogEntries(bytes, !m_o.json)) {
        if (m_o.json) {
            writeJson(entry);
            continue;
        }
        // Names in the log were kept as messages show them; a damaged line may hold anything.
        for (const QString& text : auditEntryText(entry).split(u'\n'))
            write(m_c.out, visibleText(text) + u'\n');
    }
    return ExitSuccess;
}

int Runner::history()
{
    const History history;
    const QList<HistoryEntry> entries = history.entries();
    if (m_o.json) {
        QJsonArray list;
        for (const HistoryEntry& entry : entries) {
            QJsonObject json{{QStringLiteral("file"), visibleText(entry.path)}};
            if (entry.file.kind == BackupFile::Kind::Exact) {
                const KeypadBackup& b = entry.file.backup;
                json.insert(QStringLiteral("time"), auditTimeText(b.time));
                json.insert(QStringLiteral("port"), visibleText(b.port));
                json.insert(QStringLiteral("series"), visibleText(keypadText(b)));
                json.insert(QStringLiteral("reason"), backupReasonName(b.reason));
                json.insert(QStringLiteral("exact"), true);
            } else {
                json.insert(QStringLiteral("exact"), false);
            }
            list.append(json);
        }
        write(m_c.out,
              QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + u'\n');
        return ExitSuccess;
    }
    for (const HistoryEntry& entry : entries) {
        if (entry.file.kind != BackupFile::Kind::Exact) {
            write(m_c.out,
                  QStringLiteral("(older backup: values only)  %1\n").arg(visibleText(entry.path)));
            continue;
        }
        const KeypadBackup& b = entry.file.backup;
        write(m_c.out,
              QStringLiteral("%1  %2  keypad %3  %4  %5\n")
                  .arg(auditTimeText(b.time), visibleText(b.port), visibleText(keypadText(b)),
                       b.reason == BackupReason::Read
                           ? QStringLiteral("read")
                           : QStringLiteral("before %1").arg(backupReasonName(b.reason)),
                       visibleText(entry.path)));
    }
    if (entries.isEmpty())
        note(QStringLiteral("No backups in %1 yet.").arg(visibleText(history.folder())));
    return ExitSuccess;
}

int Runner::print()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        error(QStringLiteral("print needs the graphical part of Qt, which is not running"));
        return ExitFile;
    }
    Settings settings(m_o.undocumented);
    if (!m_o.files.isEmpty())
        if (const int status = load(m_o.files.at(0), settings))
            return status;

    // The PDF is made in memory and then written by the rule every save follows: it replaces
    // a regular file only once complete, goes straight into a device or a FIFO, and is never
    // written over a folder or a socket.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The page the window's printer gives a PDF file: A4, portrait, 10 pt margins, at the
        // printer's high resolution of 1200 dots per inch.
        QPdfWriter writer(&pdf);
        writer.setTitle(reportTitle());
        writer.setCreator(m_c.program);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Point));
        const PageGeometry page = pageGeometryOf(writer);
        QPainter painter;
        if (!painter.begin(&writer)) {
            error(QStringLiteral("Error writing to %1").arg(nameOf(m_o.pdf)));
            return ExitFile;
        }
        paintReport(painter, page, QString::fromLatin1(kReportMargin),
                    QString::fromLatin1(kReportMargin), defaultReportFont(),
                    reportLines(settings.controls));
        painter.end();
    }
    QString why;
    switch (writeFileBytes(m_o.pdf, pdf.data(), &why)) {
    case WriteResult::Written:
        break;
    case WriteResult::OpenFailed:
    case WriteResult::Interrupted: // not asked for: no interruption check is given
        error(QStringLiteral("Error opening file for writing: %1: %2").arg(nameOf(m_o.pdf), why));
        return ExitFile;
    case WriteResult::WriteFailed:
        error(QStringLiteral("Error writing to %1: %2").arg(nameOf(m_o.pdf), why));
        return ExitFile;
    }
    note(QStringLiteral("Wrote the report of %1 to %2.")
             .arg(m_o.files.isEmpty() ? QStringLiteral("the factory defaults")
                                      : nameOf(m_o.files.at(0)),
                  nameOf(m_o.pdf)));
    return ExitSuccess;
}

} // namespace

QString resetFailedText()
{
    return QStringLiteral("Could not reset ") + device() + u'.';
}

QString sendInterruptedText(int written, int total)
{
    if (written < 0)
        return QStringLiteral("Interrupted before the keypad answered; nothing was written, the "
                              "keypad still holds its old values.");
    const QString state = written == 0 ? QStringLiteral("still holds its old values")
                          : written >= total
                              ? QStringLiteral("now holds the new values")
                              : QStringLiteral("now holds a mix of old and new values");
    return QStringLiteral("Interrupted: %1 of %2 locations written; the keypad %3.")
        .arg(written)
        .arg(total)
        .arg(state);
}

int locationsWritten(int exchanges, char revision, bool undocumented)
{
    int written = 0;
    for (int i = 0; i < kMemorySize && exchanges > 0; ++i) {
        if (!sendWritesLocation(i, revision, undocumented))
            continue;
        exchanges -= i < 100 ? 1 : 2; // from 100 on, the guard write went first
        if (exchanges >= 0)
            ++written;
    }
    return written;
}

int runCli(const CliOptions& options, Console& console)
{
    return Runner(options, console).run();
}

} // namespace ktxqz::cli
