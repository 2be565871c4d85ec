#include "cli/cli_commands.h"

#include "cli/cli_ports.h"
#include "cli/cli_site.h"
#include "cli/cli_table.h"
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
    // A door of the site with a fixed port gives the port when --port does not.
    CliOptions resolved = options;
    if (talksToKeypad(options.command) && options.port.isEmpty() && !options.door.isEmpty())
        if (const int status = doorPort(options, console, resolved.port))
            return status;
    QString port;
    // door set's --port is the door's fixed port, kept in its record, not opened.
    if (resolved.command != Command::Door &&
        (talksToKeypad(resolved.command) || !resolved.port.isEmpty()))
        if (const int status = PortCommands(resolved, console).resolvePort(port))
            return status;
    if (const CommandInfo* info = findCommand(resolved.command))
        return info->handler(resolved, console, port);
    return ExitUsage;
}

} // namespace ktxqz::cli
