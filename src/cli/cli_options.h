// The command line of ktx-qz-cli: one command, its options and its files.
#pragma once

#include "production/exit_status.h"

#include <QString>
#include <QStringList>

namespace ktxqz::cli {

enum class Command {
    None,
    Ports,
    Series,
    Get,
    Send,
    Verify,
    Reset,
    Restore,
    Diff,
    Log,
    History,
    Print,
    Program,
    Door,
    Fleet,
    Report
};

struct CliOptions {
    Command command = Command::None;
    QString commandName;
    QString port;              // --port P ("auto": the port the keypad answers on)
    QString output;            // get -o FILE ("-" or empty: standard output)
    QString pdf;               // print --pdf OUT.pdf
    QStringList files;         // the command's file arguments
    bool verify = true;        // send, restore: read back and compare (--no-verify: not)
    bool backup = true;        // send, reset, restore: back up first (--no-backup: not)
    bool last = false;         // restore --last
    bool force = false;        // restore --force: a backup of another series all the same
    bool json = false;         // ports, series, verify, diff, log, history: --json
    bool probe = false;        // ports --probe
    bool probeAll = false;     // --probe-all: the search asks built-in ports too
    bool undocumented = false; // --undocumented
    bool quiet = false;        // --quiet
    bool help = false;         // --help, for the tool or for the command
    bool version = false;      // --version
    // program: the ports (--ports, "auto" or names separated by commas), the values CSV,
    // the report, watch mode, how many keypads it takes, fail-fast.
    QStringList ports;
    QString values;
    QString report;
    bool watch = false;
    int count = 0; // --count N; 0: no limit
    bool failFast = false;
    // The site folder (--site), the station's name (--station), the door a keypad command
    // works on (--door) and the doors fleet check reads (--doors, names separated by commas).
    QString site;
    QString station;
    QString door;
    QStringList doors;
    bool resume = false;  // --resume: go on with the run of --report
    QString operatorName; // --operator NAME; empty: the user's login name
    QString error;        // a usage error; empty when the command line is sound
};

CliOptions parseCliArguments(const QStringList& arguments);

// The names diff takes for a side that is no file: the keypad on --port, the factory defaults.
inline constexpr char kKeypadSide[] = "keypad";
inline constexpr char kDefaultsSide[] = "defaults";
// The --port value that has the tool find the keypad's port itself.
inline constexpr char kAutoPort[] = "auto";

// Whether `command` talks to a keypad (and so takes --port, "auto" included).
bool talksToKeypad(Command command);
// Whether `command` changes what the keypad holds. With --port auto such a command runs only
// when exactly one port has a keypad: it never guesses where to write.
bool writesToKeypad(Command command);

// The usage of the tool, or of one command when `command` is not None.
QString cliUsage(Command command = Command::None);

} // namespace ktxqz::cli
