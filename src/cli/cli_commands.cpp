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
#include "startup/version_info.h"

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

// What a write to a keypad (send, reset, restore) knows for its audit line and read-back.
struct WriteRecord {
    AuditEntry entry;
    std::optional<Image> before; // the keypad as the backup read it
    char revision = 'a';         // and the revision it reported
};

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
    int sendFile(const QString& file, const QString& action);
    int readKeypad(Settings& settings, SerialPortLine& line, const QString& label,
                   const QString& unchanged);
    int backUp(SerialPortLine& line, WriteRecord& record);
    int compareWithKeypad(Settings& settings, SerialPortLine& line, const QString& file,
                          const QString& label);
    WriteRecord startRecord(const QString& action) const;
    void logWrite(WriteRecord& record);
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
class NotingProbeView final : public ProbeView {
public:
    explicit NotingProbeView(std::function<void(const QString&)> note) : m_note(std::move(note)) {}
    void probing(int, int, const PortRecord&) override {}
    void answered(const ProbeAnswer& answer) override
    {
        m_note(visibleText(answer.port.name) + QStringLiteral(": ") + probeAnswerText(answer));
    }
    bool cancelled() override { return false; }

private:
    std::function<void(const QString&)> m_note;
};

int Runner::probe(ProbeUntil until, QList<ProbeAnswer>& keypads)
{
    const QList<PortRecord> ports = m_c.listPorts ? m_c.listPorts() : QList<PortRecord>();
    NotingProbeView view([this](const QString& text) { note(text); });
    const ProbeReport report = probePorts(probeOrder(ports), until, &view);
    keypads = report.keypads();
    if (keypads.isEmpty()) {
        error(noKeypadText(report));
        return ExitLink;
    }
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
    if (!History().save(settings.model.ReadBuffer(), settings.model.SeriesChar(),
                        settings.model.RevisionChar(), QDateTime::currentDateTimeUtc(), &why))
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
    return sendFile(m_o.files.value(0), QStringLiteral("send"));
}

int Runner::restore()
{
    // The newest backup is chosen before this restore backs the keypad up in turn.
    QString file = m_o.files.value(0);
    if (m_o.last) {
        file = History().newest();
        if (file.isEmpty()) {
            error(QStringLiteral("there is no backup in %1 to restore")
                      .arg(visibleText(backupsFolder())));
            return ExitFile;
        }
    }
    return sendFile(file, QStringLiteral("restore"));
}

WriteRecord Runner::startRecord(const QString& action) const
{
    WriteRecord record;
    record.entry.program = m_c.program;
    record.entry.port = m_port;
    record.entry.action = action;
    return record;
}

void Runner::logWrite(WriteRecord& record)
{
    // The write has happened whatever the log does: a log that cannot be written is said, and
    // the exit status stays the write's own.
    if (const auto why = appendAuditEntry(record.entry))
        error(QStringLiteral("the audit log could not be written: %1").arg(visibleText(*why)));
}

int Runner::backUp(SerialPortLine& line, WriteRecord& record)
{
    Settings keypad(m_o.undocumented);
    if (const int status = readKeypad(keypad, line, QStringLiteral("Backing up"),
                                      QStringLiteral("nothing was written.")))
        return status;
    QString why;
    const auto saved =
        History().save(keypad.model.ReadBuffer(), keypad.model.SeriesChar(),
                       keypad.model.RevisionChar(), QDateTime::currentDateTimeUtc(), &why);
    if (!saved) {
        error(QStringLiteral("the backup could not be kept, so nothing was written: %1 "
                             "(--no-backup writes without one)")
                  .arg(visibleText(why)));
        return ExitFile;
    }
    record.before = keypad.model.ReadBuffer();
    record.revision = keypad.model.RevisionChar();
    record.entry.series = keypad.model.seriesText();
    record.entry.backup = *saved;
    note(QStringLiteral("Backed up the %1 on %2 to %3.")
             .arg(device(), visibleText(m_port), visibleText(*saved)));
    if (interruptSeen())
        return interrupted(
            QStringLiteral("Interrupted after the backup; nothing was written, the keypad still "
                           "holds its old values."));
    return ExitSuccess;
}

int Runner::sendFile(const QString& file, const QString& action)
{
    // A backup records "Custom Preamble" at 060 when the keypad held it; a restore puts it back
    // whether or not --undocumented is given (which still decides about 100 and above).
    const bool restoring = m_o.command == Command::Restore;
    Settings settings(m_o.undocumented || restoring);
    if (const int status = load(file, settings))
        return status;
    SerialPortLine line(m_port);
    WriteRecord record = startRecord(action);
    record.entry.file = file;
    if (m_o.backup)
        if (const int status = backUp(line, record))
            return status;
    TransactionResult code = TransactionResult::notStarted();
    int written = -1;
    {
        CliTransactionView view(progressBar(), QStringLiteral("Sending"), m_o.undocumented);
        prepareView(view);
        code = sendSettings(line, settings.model, view, kNothingMore);
        if (!view.seriesText().isEmpty())
            written = view.stoppedAt() < 0
                          ? sentLocations(settings.model.RevisionChar())
                          : locationsWritten(view.stoppedAt(), settings.model.RevisionChar(),
                                             m_o.undocumented);
        if (!view.seriesText().isEmpty())
            record.entry.series = view.seriesText();
    }
    const char revision = settings.model.RevisionChar();
    const int total = sentLocations(revision);
    if (code == LinkError::Interrupted || (code.succeeded() && interruptSeen())) {
        record.entry.result = AuditEntry::Result::Interrupted;
        logWrite(record);
        return interrupted(sendInterruptedText(written, total));
    }
    if (!code.succeeded()) {
        record.entry.result = AuditEntry::Result::Failed;
        record.entry.errorCode = int(code.code());
        record.entry.errorMessage = linkErrorText(code.code(), line.portName());
        logWrite(record);
        return linkFailure(code, line);
    }
    if (total == 0)
        return noLocations(revision);
    note(QStringLiteral("Sent %1 to the %2 on %3 (%4 locations).")
             .arg(nameOf(file), device(), visibleText(m_port))
             .arg(total));
    int status = ExitSuccess;
    Image after = settings.model.MemoryImage();
    if (m_o.verify) {
        status = compareWithKeypad(settings, line, file, QStringLiteral("Reading back"));
        // A read-back that completed tells what the keypad holds now.
        if (status == ExitSuccess || status == ExitMismatch)
            after = settings.model.ReadBuffer();
    }
    if (record.before)
        record.entry.changes = imageDifferences(*record.before, after, revision, m_o.undocumented);
    logWrite(record);
    return status;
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
    const bool afterSend = m_o.command != Command::Verify;
    if (const int status = readKeypad(settings, line, label,
                                      afterSend ? QStringLiteral("the keypad holds what was sent.")
                                                : QStringLiteral("nothing was written.")))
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
    SerialPortLine line(m_port);
    WriteRecord record = startRecord(QStringLiteral("reset"));
    if (m_o.backup)
        if (const int status = backUp(line, record))
            return status;
    TransactionResult code = TransactionResult::notStarted();
    {
        CliTransactionView view(progressBar(), QStringLiteral("Resetting"), m_o.undocumented);
        prepareView(view);
        // There are no window values to reset instead, so a failure is simply reported.
        code = resetKeypad(line, view, kNothingMore);
    }
    if (record.before && code.succeeded())
        // A reset returns every location, the undocumented ones too, to its factory default.
        record.entry.changes =
            imageDifferences(*record.before, DefaultImage, record.revision, true);
    if (code == LinkError::Interrupted) {
        record.entry.result = AuditEntry::Result::Interrupted;
        logWrite(record);
        return interrupted(QStringLiteral(
            "Interrupted: the keypad was not reset; it still holds its old values."));
    }
    if (!code.succeeded()) {
        record.entry.result = AuditEntry::Result::Failed;
        record.entry.errorCode = int(code.code());
        record.entry.errorMessage = resetFailedText();
        logWrite(record);
        write(m_c.err, resetFailedText() + u'\n');
        if (code.code() == LinkError::OpenFailed)
            write(m_c.err, openFailureLine(line) + u'\n');
        return ExitLink;
    }
    logWrite(record);
    if (interruptSeen())
        return interrupted(QStringLiteral("Interrupted: the reset had been sent; the keypad now "
                                          "holds its factory defaults."));
    note(QStringLiteral("Reset the %1 on %2 to its factory defaults.")
             .arg(device(), visibleText(m_port)));
    return ExitSuccess;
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
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.trimmed().isEmpty())
            continue;
        if (m_o.json) {
            write(m_c.out, QString::fromUtf8(line.endsWith('\n') ? line : line + '\n'));
            continue;
        }
        // Every field may hold what a file name or a keypad put there.
        for (const QString& text : auditLineText(line).split(u'\n'))
            write(m_c.out, visibleText(text) + u'\n');
    }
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
