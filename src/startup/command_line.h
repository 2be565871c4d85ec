// The tool's command line: a settings file to load at start-up, the switch that shows the
// undocumented options, and the usual --port, --help and --version.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace ktxqz {

struct StartupAction {
    enum class Kind { LoadSettingsFile, ShowUndocumented };
    Kind kind;
    QString fileName; // LoadSettingsFile only
    bool operator==(const StartupAction&) const = default;
};

struct CommandLine {
    std::vector<StartupAction> actions; // in the order they take effect
    QString port;                       // --port NAME; empty when not given
    bool demo = false;                  // --demo: start on the simulated keypad
    bool help = false;
    bool version = false;
    QString error; // a usage error (an option that needs a value and has none)
};

// Reads the arguments after the program's own name. Where paths begin with "/" (every platform
// but Windows) an argument beginning with "/" that is not a known option names a settings file;
// on Windows it is ignored. Only the first settings file counts.
CommandLine parseCommandLine(const QStringList& arguments, bool slashStartsPaths);

// Usage text for --help.
QString commandLineUsage(const QString& program);

} // namespace ktxqz
