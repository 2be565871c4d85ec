#include "cli/cli_context.h"

#include "cli/cli_progress.h"
#include "files/file_access.h"
#include "files/settings_file.h"
#include "link/line_factory.h"
#include "link/link_error.h"
#include "model/fields.h"
#include "model/message_text.h"
#include "ports/open_failure.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

namespace ktxqz::cli {

void CliContext::write(QIODevice* to, const QString& text)
{
    if (to)
        to->write(text.toUtf8());
}

void CliContext::error(const QString& text) const
{
    write(m_console.err, m_console.program + QStringLiteral(": ") + text + u'\n');
}

void CliContext::note(const QString& text) const
{
    if (!m_options.quiet)
        write(m_console.err, text + u'\n');
}

void CliContext::writeJson(const QJsonObject& json) const
{
    write(m_console.out,
          QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) + u'\n');
}

QIODevice* CliContext::progressBar() const
{
    return !m_options.quiet && m_console.errIsTerminal ? m_console.err : nullptr;
}

QString CliContext::nameOf(const QString& path)
{
    return path == u"-" ? QStringLiteral("standard input") : visibleText(path);
}

QString CliContext::device()
{
    return QString::fromLatin1(DeviceName);
}

// Writing to these names is writing to standard output, wherever that goes (a file, a pipe, a
// terminal).
bool CliContext::isStandardOutputName(const QString& name)
{
#ifdef Q_OS_WIN
    return name == u"-";
#else
    return name == u"-" || name == u"/dev/stdout" || name == u"/dev/fd/1" ||
           name == u"/proc/self/fd/1";
#endif
}

int CliContext::load(const QString& path, Settings& settings) const
{
    std::optional<LoadReport> report;
    QString why;
    if (path == u"-" && m_console.in)
        report = loadSettings(*m_console.in, settings.model);
    else
        report = loadSettingsFile(path, settings.model, &why);
    switch (const SettingsFitness fitness = settingsFitness(report)) {
    case SettingsFitness::Fit:
        return ExitSuccess;
    case SettingsFitness::Unreadable:
        error(QStringLiteral("Error opening file '%1' for reading: %2").arg(nameOf(path), why));
        return ExitFile;
    case SettingsFitness::TooLarge:
        // Endless input (a device, a FIFO, standard input) ends at the size limit; whatever it
        // set is thrown away with these settings.
        error(QStringLiteral("%1 is larger than a settings file can be (over %2 MiB)")
                  .arg(nameOf(path))
                  .arg(SettingsFileSizeLimit / (1024 * 1024)));
        return ExitFile;
    case SettingsFitness::HeaderOutOfReach:
    case SettingsFitness::HeaderMissing:
        // The window loads nothing from such a file and says nothing. Here the file would
        // stand for the factory defaults, and send would write them: refuse it instead.
        error(
            QStringLiteral("%1 is not a QZ keypad settings file: the header %2 is missing%3")
                .arg(nameOf(path), QString::fromLatin1(settingsFileHeader()),
                     fitness == SettingsFitness::HeaderOutOfReach
                         ? QStringLiteral(" from its first %1 KiB").arg(SettingsHeaderReach / 1024)
                         : QString()));
        return ExitFile;
    }
    return ExitFile;
}

int CliContext::linkFailure(TransactionResult result, const SerialLine& line) const
{
    // A transaction that did not start was reported by its view; the link adds no message.
    const QString text =
        result.started() ? linkErrorText(result.code(), line.portName()) : QString();
    write(m_console.err, messageBoxText(text) + u'\n');
    if (result.started() && result.code() == LinkError::OpenFailed)
        write(m_console.err, openFailureLine(line) + u'\n');
    // A server that ended the connection is its own reason, not a keypad out of program mode.
    else if (result.started() && !line.dropReason().isEmpty())
        write(m_console.err, visibleText(line.dropReason()) + QStringLiteral(".\n"));
    return ExitLink;
}

QString CliContext::openFailureLine(const SerialLine& line) const
{
    return openFailureReason(diagnoseOpenFailure(line, m_console.listPorts ? m_console.listPorts()
                                                                           : QList<PortRecord>()));
}

int CliContext::noLocations(char revision) const
{
    // The window goes on with such a keypad (it reads and sends nothing). Here "Read 0
    // locations" with exit status 0 would let a script overwrite its file with values no
    // keypad holds, or believe a keypad was programmed.
    error(QStringLiteral("the %1 on %2 reported revision %3, which has no locations: no "
                         "location was read or written")
              .arg(device(), visibleText(m_port), visibleText(QString(QLatin1Char(revision)))));
    return ExitLink;
}

int CliContext::interrupted(const QString& text) const
{
    write(m_console.err, text + u'\n');
    return ExitInterrupted;
}

int CliContext::readInterrupted(const TransactionResult& result, const QString& unchanged) const
{
    return interrupted(!result.answered()
                           ? QStringLiteral("Interrupted before the keypad answered; ") + unchanged
                           : QStringLiteral("Interrupted: %1 of %2 locations read; ")
                                     .arg(result.done())
                                     .arg(result.due()) +
                                 unchanged);
}

void CliContext::catchInterrupts(CliProgress* progress) const
{
    if (m_console.catchInterrupts)
        m_console.catchInterrupts();
    if (progress)
        progress->setInterruptCheck(m_console.interrupted);
}

int CliContext::readKeypad(Settings& settings, SerialLine& line, const QString& label,
                           const QString& unchanged) const
{
    KeypadRead read;
    {
        CliProgress progress(progressBar(), label);
        catchInterrupts(&progress);
        read = getSettings(line, progress);
    }
    // The read goes to ReadBuffer only; MemoryImage keeps what it held.
    storeRead(read, settings.model);
    const TransactionResult& result = read.result;
    if (result == LinkError::Interrupted || (result.succeeded() && interruptSeen()))
        return readInterrupted(result, unchanged);
    if (!result.succeeded())
        return linkFailure(result, line);
    if (sendLocations(result.revision(), m_options.undocumented).none())
        return noLocations(result.revision());
    return ExitSuccess;
}

} // namespace ktxqz::cli
