// What every command of ktx-qz-cli shares: its options and console, the port it talks to, the
// wording of output, errors and notes, loading a settings file, the wording of a link failure
// and of an interruption, and reading the keypad. Each family of commands (cli_ports,
// cli_read, cli_write, cli_reports) builds on it; cli_commands only dispatches.
#pragma once

#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "link/transactions.h"
#include "model/headless_settings.h"

#include <QString>

class QIODevice;
class QJsonObject;

namespace ktxqz {
class SerialLine;
}

namespace ktxqz::cli {

class CliProgress;

// The settings a command works on: the window's start, with the undocumented item offered
// when --undocumented asks for it.
using Settings = HeadlessSettings;

class CliContext {
public:
    // `port` is the port a keypad command opens: --port, or the one --port auto found.
    CliContext(const CliOptions& options, Console& console, const QString& port = QString())
        : m_options(options), m_console(console), m_port(port)
    {
    }

protected:
    static void write(QIODevice* to, const QString& text);
    // "ktx-qz-cli: text" on standard error.
    void error(const QString& text) const;
    // A line on standard error unless --quiet.
    void note(const QString& text) const;
    // One JSON object as one line on standard output.
    void writeJson(const QJsonObject& json) const;
    // Where a transaction draws its progress bar: standard error when it is a terminal and
    // --quiet is not given; nowhere otherwise.
    QIODevice* progressBar() const;
    // A file or port name as a message shows it.
    static QString nameOf(const QString& path);
    // "QZ keypad", as messages name it.
    static QString device();
    // "-", and the names by which a Unix process reaches its own standard output.
    static bool isStandardOutputName(const QString& name);

    // Loads `path` ("-": standard input) over `settings`; a file that cannot be read or is no
    // settings file is said, ExitFile.
    int load(const QString& path, Settings& settings) const;
    // The message of a failed transaction, with why the port did not open when it did not.
    int linkFailure(TransactionResult result, const SerialLine& line) const;
    QString openFailureLine(const SerialLine& line) const;
    // A keypad whose revision has no locations: nothing to read or write.
    int noLocations(char revision) const;
    int interrupted(const QString& text) const;
    // A read that was interrupted: how far it came, then `unchanged` (what it left as it was).
    int readInterrupted(const TransactionResult& result, const QString& unchanged) const;
    bool interruptSeen() const { return m_console.interrupted && m_console.interrupted(); }
    // From now on an interruption is noted rather than ending the tool; with `progress`, it
    // stops that transaction between exchanges.
    void catchInterrupts(CliProgress* progress = nullptr) const;
    // Reads the keypad into the settings' ReadBuffer, with the series and revision it says;
    // MemoryImage keeps what it held.
    int readKeypad(Settings& settings, SerialLine& line, const QString& label,
                   const QString& unchanged) const;

    const CliOptions& m_options;
    Console& m_console;
    const QString m_port;
};

} // namespace ktxqz::cli
