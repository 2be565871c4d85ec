#include "cli/cli_commands.h"

#include "cli/cli_ports.h"
#include "cli/cli_program.h"
#include "cli/cli_read.h"
#include "cli/cli_reports.h"
#include "cli/cli_write.h"
#include "model/message_text.h"
#include "version/version_info.h"

#include <QIODevice>

namespace ktxqz::cli {

namespace {

void write(QIODevice* to, const QString& text)
{
    if (to)
        to->write(text.toUtf8());
}

} // namespace

int runCli(const CliOptions& options, Console& console)
{
    if (!options.error.isEmpty()) {
        // The message may quote an argument, which may hold anything.
        write(console.err, console.program + QStringLiteral(": ") + visibleText(options.error) +
                               QStringLiteral("\n\n") + cliUsage(options.command));
        return ExitUsage;
    }
    if (options.help) {
        write(console.out, cliUsage(options.command));
        return ExitSuccess;
    }
    if (options.version) {
        // The lines the window's --version and its about box show, from the executable's own
        // version information.
        const about::AboutTexts texts = about::aboutTexts(about::ownVersionInfo());
        write(console.out,
              QStringLiteral("%1 %2\n%3\n").arg(console.program, texts.version, texts.copyright));
        return ExitSuccess;
    }
    // diff talks to a keypad when one of its sides is "keypad": the parser then asked for --port.
    QString port;
    if (talksToKeypad(options.command) || !options.port.isEmpty())
        if (const int status = PortCommands(options, console).resolvePort(port))
            return status;
    switch (options.command) {
    case Command::Ports:
        return PortCommands(options, console).ports();
    case Command::Series:
        return ReadCommands(options, console, port).series();
    case Command::Get:
        return ReadCommands(options, console, port).get();
    case Command::Verify:
        return ReadCommands(options, console, port).verify();
    case Command::Send:
        return WriteCommands(options, console, port).send();
    case Command::Reset:
        return WriteCommands(options, console, port).reset();
    case Command::Restore:
        return WriteCommands(options, console, port).restore();
    case Command::Diff:
        return ReportCommands(options, console, port).diff();
    case Command::Log:
        return ReportCommands(options, console).log();
    case Command::History:
        return ReportCommands(options, console).history();
    case Command::Print:
        return ReportCommands(options, console).print();
    case Command::Program:
        return ProgramCommands(options, console).program();
    case Command::None:
        break;
    }
    return ExitUsage;
}

} // namespace ktxqz::cli
