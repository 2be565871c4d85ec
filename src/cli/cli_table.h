// The one definition of ktx-qz-cli's command line: its commands, its options and its exit
// statuses. The parser, its refusals ("--x goes with ... only"), --help and the man page are all
// made from these tables, so none of them can name a command or option the others do not.
#pragma once

#include "cli/cli_options.h"

#include <span>

namespace ktxqz::cli {

struct Console;

// A set of commands, one bit per Command.
using CommandSet = unsigned;
constexpr CommandSet commandBit(Command command)
{
    return 1u << static_cast<unsigned>(command);
}
inline constexpr CommandSet kEveryCommand = ~0u;

struct OptionInfo {
    const char* name;      // as refusals name it: "--last", "-o"
    const char* alias;     // another spelling ("--output", "-q"), or nullptr
    const char* valueName; // the value it takes ("P"), or nullptr for a switch
    // The commands that take it; any other refuses it. --port and --probe-all are taken by
    // every command here and have rules of their own in the parser.
    CommandSet commands;
    // Options refused together name each other: "--verify and --no-verify go with ...". 0 for
    // one that is refused alone.
    int refusalGroup;
    // The "given twice" rule: the name it is told under, or nullptr for a switch that may be
    // repeated. Options of one name here are one option given two ways.
    const char* once;
    bool inCommandUsage; // shown after every command's synopsis: "[--quiet]"
    const char* help;    // its entry under "Options:" in --help, or nullptr when only its
                         // commands' help describes it; lines end in '\n'
    void (*set)(CliOptions& options, const QString& value);
};

// Runs a command once its port (for a command that talks to a keypad) is known.
using CommandHandler = int (*)(const CliOptions& options, Console& console, const QString& port);

struct CommandInfo {
    Command command;
    const char* name;
    const char* synopsis;
    const char* summary;
    const char* details; // the rest of the command's --help, after its summary
    bool needsPort;
    // Whether the command changes what a keypad holds. With --port auto such a command runs
    // only when exactly one port has a keypad: it never guesses where to write.
    bool writesToKeypad;
    int minFiles;
    int maxFiles;
    CommandHandler handler;
};

struct ExitInfo {
    ExitCode code;
    // Its words in --help's "Exit status:" paragraph, which breaks its lines where the words
    // hold a '\n' and before a status that starts a line.
    const char* help;
    bool startsLine;
};

std::span<const OptionInfo> optionTable();
std::span<const CommandInfo> commandTable();
std::span<const ExitInfo> exitTable();

// The commands that take `option`, in the command table's order: "verify, diff and log".
// --help and the man page say it from here, so neither keeps a list of its own. Empty for an
// option every command takes.
QString commandsTaking(const OptionInfo& option);

const CommandInfo* findCommand(Command command);
const CommandInfo* findCommand(const QString& name);

} // namespace ktxqz::cli
