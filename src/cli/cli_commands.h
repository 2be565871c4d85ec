// The commands of ktx-qz-cli. Each wires the tool's own layers together: the settings model
// over headless controls, the settings-file reader and writer, the keypad transactions over a
// real serial line, the guarded write, and the report. Nothing here repeats what those layers
// do. runCli dispatches to the families of commands (cli_ports, cli_read, cli_write,
// cli_reports) over their shared context (cli_context).
#pragma once

#include "cli/cli_options.h"
#include "ports/port_records.h"

#include <QStringList>
#include <functional>

class QIODevice;

namespace ktxqz::cli {

// What a command reads and writes besides its files.
struct Console {
    QIODevice* in = nullptr;  // standard input, for the file name "-"
    QIODevice* out = nullptr; // results: port names, the series, a settings file, differences
    QIODevice* err = nullptr; // errors, notes and the progress bar
    bool errIsTerminal = false;
    PortSource listPorts; // the ports to offer, in the window's order (availablePorts())
    QString program = QStringLiteral("ktx-qz-cli");
    // Called once just before a command opens the port to change the keypad or read it: from
    // then on an interruption (Ctrl-C, SIGTERM) no longer ends the process but is noted, and
    // `interrupted` says so. The transaction then stops after the exchange in flight.
    std::function<void()> catchInterrupts;
    std::function<bool()> interrupted;
    // Called when the ports a search opened are closed again and nothing is open: an
    // interruption ends the tool at once again, as before catchInterrupts.
    std::function<void()> releaseInterrupts;
};

// Runs what `options` ask for and returns the exit status (ExitCode). "print" needs a
// QGuiApplication; everything else a QCoreApplication.
int runCli(const CliOptions& options, Console& console);

} // namespace ktxqz::cli
