/*
 * Turns the arguments into a CommandLine in one pass from left to right. Settings files and the
 * undocumented switch become actions in the order typed; port, demo, help and version are plain
 * fields, and a later --port replaces an earlier one. The pass ends early only when --port comes
 * last with no value. Nothing is loaded, shown or opened here, so acting on the result is left to
 * the caller.
 */
#include "startup/command_line.h"

namespace ktxqz {

namespace {

// Only this switch ignores case. The others must match exactly, so "--Demo" falls through to the
// last branch and counts as a settings file name.
bool isShowUndocumented(const QString& argument)
{
    return argument.toLower() == u"/showundocumented" ||
           argument.toLower() == u"--showundocumented";
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments, bool slashStartsPaths)
{
    CommandLine result;
    bool haveFile = false;
    auto addFile = [&](const QString& name) {
        if (haveFile)
            return;
        haveFile = true;
        result.actions.push_back({StartupAction::Kind::LoadSettingsFile, name});
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Tested before the "/" branch, since "/showundocumented" would otherwise be taken for a
        // path or ignored.
        if (isShowUndocumented(argument)) {
            result.actions.push_back({StartupAction::Kind::ShowUndocumented, {}});
        } else if (argument == u"--help") {
            result.help = true;
        } else if (argument == u"--version") {
            result.version = true;
        } else if (argument == u"--demo") {
            result.demo = true;
        } else if (argument == u"--port") {
            if (i + 1 >= arguments.size()) {
                result.error = QStringLiteral("--port needs a port name");
                return result;
            }
            // Stepping i past the name keeps it from being read again as a settings file on the
            // next turn.
            result.port = arguments.at(++i);
        } else if (argument.startsWith(u"--port=")) {
            result.port = argument.mid(7);
        } else if (argument.startsWith(u'/')) {
            if (slashStartsPaths)
                addFile(argument);
        } else {
            addFile(argument);
        }
    }
    return result;
}

QString commandLineUsage(const QString& program)
{
    return QStringLiteral(
               "Usage: %1 [options] [settings-file]\n"
               "\n"
               "Programs the QZ access-control keypad over a serial port.\n"
               "\n"
               "  settings-file          a .ktx_qz settings file to load at start-up\n"
               "  /showundocumented, --showundocumented\n"
               "                         show the undocumented Delvo options and send them\n"
               "  --port NAME            use the serial port NAME for this run (for example\n"
               "                         /dev/ttyUSB0, or the path the keypad simulator prints)\n"
               "  --demo                 try the tool without a keypad: start the keypad\n"
               "                         simulator and use it for this run\n"
               "  --help                 show this help and exit\n"
               "  --version              show the version and exit\n")
        .arg(program);
}

} // namespace ktxqz
