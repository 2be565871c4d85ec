/*
 * Reads from a keypad to tell its series and revision, to save its settings, or to compare them
 * with a settings file. Each command makes its own serial line for the port, runs a transaction on
 * it and deals with failure before it uses what was read. get() sorts out the result itself, while
 * verify() loads the file first and leaves the read to readKeypad() inside compareWithKeypad().
 * Complete reads are entered in the journal before any output is written, so a failed output does
 * not lose the entry.
 */
#include "cli/cli_read.h"

#include "cli/cli_progress.h"
#include "cli/cli_site.h"
#include "files/file_access.h"
#include "files/settings_file.h"
#include "history/compare.h"
#include "link/line_factory.h"
#include "model/binding.h"
#include "model/fields.h"
#include "model/message_text.h"
#include "session/guarded_write.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ktxqz::cli {

int ReadCommands::series()
{
    // The owner keeps the line alive until the command returns; `line` only refers to it, and
    // linkFailure() still needs it after the transaction.
    const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(m_port);
    SerialLine& line = *lineOwner;
    const TransactionResult result = getSeriesAndRevision(line);
    if (!result.succeeded())
        return linkFailure(result, line);
    // QLatin1Char turns any byte into the one character of the same value, so an odd answer from
    // the keypad still gives a string of length 1.
    const QString series(QLatin1Char(result.series()));
    const QString revision(QLatin1Char(result.revision()));
    if (m_options.json)
        // Names as every --json output and the log write them: a byte that is not UTF-8, or a
        // control character, as \xNN (never a lone surrogate JSON readers reject).
        writeJson({{QStringLiteral("port"), visibleText(m_port)},
                   {QStringLiteral("series"), visibleText(series)},
                   {QStringLiteral("revision"), visibleText(revision)}});
    else
        write(m_console.out, series + revision + u'\n');
    return ExitSuccess;
}

int ReadCommands::get()
{
    const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(m_port);
    SerialLine& line = *lineOwner;
    // Declared outside the block because the bytes are needed after the progress bar has gone.
    KeypadRead read;
    {
        // The block ends the bar's life right after the read: its destructor clears the line, so
        // the messages below start on a clean one.
        CliProgress progress(progressBar(), QStringLiteral("Reading"));
        catchInterrupts(&progress);
        read = getSettings(line, progress);
    }
    const TransactionResult& result = read.result;
    // Tested before the general failure, or an interruption would be told as a link error. The
    // second half catches an interrupt that came too late to stop the transaction: the read
    // succeeded, but still nothing is kept or saved.
    if (result == LinkError::Interrupted || (result.succeeded() && interruptSeen()))
        return readInterrupted(result, QStringLiteral("nothing was written and no file changed."));
    if (!result.succeeded())
        return linkFailure(result, line);
    // A successful read with no locations due has nothing to save, so it reaches neither the
    // history, the journal nor the output.
    if (result.due() == 0)
        return noLocations(result.revision());
    // Every complete read is kept in the history, as the window's Get keeps it; a history that
    // cannot be written is said and stops nothing.
    QString why;
    const std::optional<QString> kept =
        keepRead(read.bytes, result.series(), result.revision(), m_port, &why,
                 historyFor(m_options), m_options.door);
    if (!kept)
        error(
            QStringLiteral("the read could not be kept in the history: %1").arg(visibleText(why)));
    // The journal entry is made even when the history could not take the read; its last value is
    // then an empty string.
    CliJournal(m_options, m_console, m_port)
        .read(QStringLiteral("get"), QStringLiteral("ok"), result.series(), result.revision(),
              read.bytes, read.locations, kept.value_or(QString()));

    // The file is written from what was read, as the window's Save writes what a Get showed.
    const QByteArray bytes = writeSettings(read.bytes, m_options.undocumented);
    const bool toStandardOutput =
        m_options.output.isEmpty() || isStandardOutputName(m_options.output);
    if (toStandardOutput) {
        // Anything but the full size is an error, which covers a short write as well as the -1
        // that QIODevice gives on failure.
        if (!m_console.out || m_console.out->write(bytes) != bytes.size()) {
            error(QStringLiteral("Error writing to settings file: standard output: %1")
                      .arg(m_console.out ? m_console.out->errorString() : QString()));
            return ExitFile;
        }
    } else {
        // A FIFO with no reader yet is waited on; Ctrl-C or SIGTERM gives that wait up rather
        // than leaving the tool blocked, so the handler that notes them must be in place.
        if (m_console.catchInterrupts)
            m_console.catchInterrupts();
        // The interrupt check is passed in so that the wait for a reader can be given up. `why` is
        // used again here for the file's own error.
        switch (writeFileBytes(m_options.output, bytes, &why, m_console.interrupted)) {
        case WriteResult::Written:
            break;
        case WriteResult::OpenFailed:
            error(QStringLiteral("Error opening file for writing: %1: %2")
                      .arg(nameOf(m_options.output), why));
            return ExitFile;
        case WriteResult::WriteFailed:
            error(QStringLiteral("Error writing to settings file: %1: %2")
                      .arg(nameOf(m_options.output), why));
            return ExitFile;
        case WriteResult::Interrupted:
            // Said as the other interruptions are, but a file error: the keypad was read and
            // kept in the history, only the output was not written.
            write(m_console.err,
                  QStringLiteral("Interrupted while waiting for a reader of %1; nothing "
                                 "was written.\n")
                      .arg(nameOf(m_options.output)));
            return ExitFile;
        }
    }
    note(QStringLiteral("Read %1 locations from the %2 on %3%4.")
             .arg(result.due())
             .arg(device(), visibleText(m_port),
                  toStandardOutput ? QString()
                                   : QStringLiteral(" into ") + nameOf(m_options.output)));
    return ExitSuccess;
}

int ReadCommands::verify()
{
    Settings settings(m_options.undocumented);
    const QString file = m_options.files.value(0);
    // Loaded before the line is made, so a bad file ends the command without any exchange with the
    // keypad.
    if (const int status = load(file, settings))
        return status;
    const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(m_port);
    SerialLine& line = *lineOwner;
    return compareWithKeypad(settings, line, file, QStringLiteral("Reading"));
}

// `settings` must already hold the file's values. The read goes into the model's read buffer
// beside them, so both sides can be compared afterwards.
int ReadCommands::compareWithKeypad(Settings& settings, SerialLine& line, const QString& file,
                                    const QString& label)
{
    if (const int status =
            readKeypad(settings, line, label, QStringLiteral("nothing was written.")))
        return status;

    // Taken once the read has succeeded. Together with the undocumented option it decides which
    // locations count, and the count, the comparison and the journal entry all use the same
    // choice.
    const char revision = settings.model.RevisionChar();
    const auto compared = int(sendLocations(revision, m_options.undocumented).count());
    const Image& sent = settings.model.MemoryImage();
    const Image& keypad = settings.model.ReadBuffer();
    const QList<int> differing = differingLocations(sent, keypad, revision, m_options.undocumented);
    // Entered for a match and for a difference alike, before the result is shown.
    CliJournal(m_options, m_console, m_port)
        .read(QStringLiteral("verify"),
              differing.isEmpty() ? QStringLiteral("ok") : QStringLiteral("differs"),
              settings.model.SeriesChar(), revision, keypad,
              sendLocations(revision, m_options.undocumented));
    if (m_options.json) {
        QJsonArray differences;
        for (int i : differing)
            differences.append(
                QJsonObject{{QStringLiteral("location"), locationText(i)},
                            {QStringLiteral("caption"), locationCaption(i)},
                            {QStringLiteral("file"), int(sent[std::size_t(i)])},
                            {QStringLiteral("keypad"), int(keypad[std::size_t(i)])}});
        // The list of differences is present even when it is empty, so a script can test its
        // length without looking for the key first.
        writeJson({{QStringLiteral("port"), visibleText(m_port)},
                   {QStringLiteral("file"), visibleText(file)},
                   {QStringLiteral("compared"), compared},
                   {QStringLiteral("differences"), differences}});
    } else {
        for (const QString& text : verifyLines(sent, keypad, revision, m_options.undocumented))
            write(m_console.out, text + u'\n');
    }
    // Reached after JSON and plain output alike, so the exit status tells the result without the
    // output being read. With 3 of 100 locations differing, the error says 3 of 100 and
    // ExitMismatch is returned.
    if (!differing.isEmpty()) {
        error(QStringLiteral("the %1 on %2 differs from %3 at %4 of %5 locations")
                  .arg(device(), visibleText(m_port), nameOf(file))
                  .arg(differing.size())
                  .arg(compared));
        return ExitMismatch;
    }
    note(QStringLiteral("The %1 on %2 holds what %3 says (%4 locations compared).")
             .arg(device(), visibleText(m_port), nameOf(file))
             .arg(compared));
    return ExitSuccess;
}

} // namespace ktxqz::cli
