/*
 * Holds the constant tables that drive the command line and answers lookups in them: the options
 * and the commands that take them, the handler behind each command, and the wording of the exit
 * statuses. An option row can carry a setter that stores its value in CliOptions; a command row
 * ends in a handler that builds a command family over those options, the console and the port, and
 * returns that family's int. The two kinds of row meet in CommandSet bit masks, which
 * commandsTaking() turns back into command names. The tables are constexpr and the functions only
 * read them, so calls may come in any order.
 */
#include "cli/cli_table.h"

#include "cli/cli_commands.h"
#include "cli/cli_ports.h"
#include "cli/cli_program.h"
#include "cli/cli_read.h"
#include "cli/cli_report_verify.h"
#include "cli/cli_reports.h"
#include "cli/cli_site.h"
#include "cli/cli_write.h"

#include <QStringList>
#include <array>

namespace ktxqz::cli {

namespace {

// A command's handler: the family of commands it belongs to, over the shared context, and its
// member that runs it.
template <typename Family, int (Family::*command)()>
int run(const CliOptions& options, Console& console, const QString& port)
{
    // The family object is local to the call, so nothing kept in its members carries over from one
    // command to another. Its type must be constructible from these three arguments; SiteCommands
    // meets this by inheriting CliContext's constructors, and a new family can do the same.
    Family family(options, console, port);
    // The member is a template argument, not a run-time value, so each row of kCommands gets its
    // own function while all of them share one plain signature and fit the same column. The member
    // must be public, take nothing, return int and be declared in Family itself: a pointer to a
    // method inherited from a base has the base's type and does not match the template parameter.
    // The int is passed on unchanged.
    return (family.*command)();
}

// Each of these constants is the mask of a single command, named so that the option rows can be
// written as unions. Get is the one command that takes -o, because it is the one that writes a
// settings file; verify and diff also read a keypad but print a comparison.
constexpr CommandSet kGet = commandBit(Command::Get);
// Send is in the masks of --verify, --no-verify and --no-backup because it does all three steps:
// it backs the keypad up, writes it and reads it back.
constexpr CommandSet kSend = commandBit(Command::Send);
// This is the verify command, not the --verify option. The command is absent from that option's
// mask (send, restore and program), so adding kVerify there would let "verify --no-verify"
// through.
constexpr CommandSet kVerify = commandBit(Command::Verify);
// Reset takes --no-backup but neither --verify nor --no-verify: its help promises a backup before
// the reset and no read-back after it.
constexpr CommandSet kReset = commandBit(Command::Reset);
// Restore takes the options of send and two that belong to it alone, --last and --force. A new
// option for writing a keypad usually has to name kSend, kRestore and kProgram together, as
// --verify does.
constexpr CommandSet kRestore = commandBit(Command::Restore);
// Diff takes --undocumented and --json but not --site or --door: it compares files, a keypad or
// the defaults, and its help describes no use of a site folder.
constexpr CommandSet kDiff = commandBit(Command::Diff);
// Print takes --pdf, which no other command does, and --undocumented. It is left out of the JSON
// set, since its result is a PDF.
constexpr CommandSet kPrint = commandBit(Command::Print);
// Program has the most options of its own. It shares --verify, --no-verify and --no-backup with
// send and restore, and --report with fleet, so a change to one of those rows reaches the other
// commands too.
constexpr CommandSet kProgram = commandBit(Command::Program);
// History takes both --site and --door. Its row in kCommands leads to ReportCommands::history() in
// either case; SiteCommands::doorHistory(), which prints a site's journal, has no row of its own.
constexpr CommandSet kHistory = commandBit(Command::History);
// Door appears in the site set alone. It takes its label as an operand ("door show LABEL"), so it
// is absent from the mask of --door, and it has no --json.
constexpr CommandSet kDoor = commandBit(Command::Door);
// Fleet picks its doors with --doors, a list, and so stays out of the mask of the single --door.
// It shares --report with program, which is why that row is not in the group of program's own
// options.
constexpr CommandSet kFleet = commandBit(Command::Fleet);
// The commands that can print their result as JSON. Ports, series and log have no constant of
// their own and are written out as bits here. Get and print are absent because they produce a
// file, and send, reset, restore and door have no JSON form in their help. A command added here
// also needs its JSON described in its own help text in kCommands, since the general text of
// --json gives only the outline.
constexpr CommandSet kJsonCommands = commandBit(Command::Ports) | commandBit(Command::Series) |
                                     kVerify | kDiff | commandBit(Command::Log) | kHistory |
                                     kProgram | kFleet;
// The commands that work in a site folder, and those that name a door (program's doors are its
// values' labels).
constexpr CommandSet kSiteCommands =
    kGet | kSend | kVerify | kReset | kRestore | kHistory | kDoor | kFleet | kProgram;
// This is the site set without door, fleet and program, so a command that accepts --door accepts
// --site as well. The reverse does not hold: "program --site DIR" is in the masks, "program --door
// LABEL" is not. The option does not depend on a site, though: "restore --last --door LABEL"
// without --site looks in the user's own history.
constexpr CommandSet kDoorCommands = kGet | kSend | kVerify | kReset | kRestore | kHistory;

// Ties together option rows that belong to one refusal. --verify and --no-verify share VerifyGroup
// and carry the same label, "--verify or --no-verify". ProgramGroup holds --ports, --values,
// --watch, --count and --fail-fast; its rows are not adjacent, since --report stands between
// --values and --watch. --resume and --operator are also for program alone but are marked Alone.
// The enum is unscoped so that its values can stand in the rows without a cast.
enum RefusalGroup { Alone, VerifyGroup, ProgramGroup };

// The order of the rows is the order of the refusals (the first one found is said) and, for
// the options with a help text, the order of --help's "Options:".
// clang-format off
constexpr std::array<OptionInfo, 28> kOptions = {{
    {"--last", nullptr, nullptr, kRestore, Alone, nullptr, false, nullptr,
     [](CliOptions& o, const QString&) { o.last = true; }},
    {"--pdf", nullptr, "OUT.pdf", kPrint, Alone, "--pdf", false, nullptr,
     [](CliOptions& o, const QString& value) { o.pdf = value; }},
    {"-o", "--output", "FILE", kGet, Alone, "-o", false, nullptr,
     [](CliOptions& o, const QString& value) { o.output = value; }},
    {"--verify", nullptr, nullptr, kSend | kRestore | kProgram, VerifyGroup,
     "--verify or --no-verify", false, nullptr,
     [](CliOptions& o, const QString&) { o.verify = true; }},
    {"--no-verify", nullptr, nullptr, kSend | kRestore | kProgram, VerifyGroup,
     "--verify or --no-verify", false, nullptr,
     [](CliOptions& o, const QString&) { o.verify = false; }},
    {"--no-backup", nullptr, nullptr, kSend | kReset | kRestore | kProgram, Alone, nullptr, false,
     nullptr,
     [](CliOptions& o, const QString&) { o.backup = false; }},
    {"--port", nullptr, "P", kEveryCommand, Alone, "--port", false,
     "the serial port: a name from \"ports\", a device path, or a\n"
     "serial device server's rfc2217://HOST:PORT or socket://HOST:PORT;\n"
     "auto asks the ports for the keypad (as \"ports --probe\") and uses\n"
     "the one that answers; a command that writes refuses two keypads.\n"
     "Only the ports of KTXQZ_PORTS and USB adapters are asked\n",
     [](CliOptions& o, const QString& value) { o.port = value; }},
    {"--probe-all", nullptr, nullptr, kEveryCommand, Alone, nullptr, false,
     "with --port auto or ports --probe: ask the built-in serial ports\n"
     "(a serial console, a modem) too\n",
     [](CliOptions& o, const QString&) { o.probeAll = true; }},
    {"--undocumented", nullptr, nullptr,
     kGet | kSend | kVerify | kReset | kRestore | kDiff | kPrint | kProgram, Alone, nullptr, true,
     "offer and send the undocumented Delvo options (locations 100 to\n"
     "103, and \"Custom Preamble\" at location 060)\n",
     [](CliOptions& o, const QString&) { o.undocumented = true; }},
    {"--quiet", "-q", nullptr, kEveryCommand, Alone, nullptr, true,
     "no progress bar and no notes; results and errors only\n",
     [](CliOptions& o, const QString&) { o.quiet = true; }},
    {"--json", nullptr, nullptr, kJsonCommands, Alone, nullptr, false,
     "results as JSON on standard output (log: one JSON object a line)\n",
     [](CliOptions& o, const QString&) { o.json = true; }},
    {"--help", "-h", nullptr, kEveryCommand, Alone, nullptr, false,
     "this help, or a command's with COMMAND --help\n",
     [](CliOptions& o, const QString&) { o.help = true; }},
    {"--version", nullptr, nullptr, kEveryCommand, Alone, nullptr, false,
     "the version\n",
     [](CliOptions& o, const QString&) { o.version = true; }},
    // Not an option: the parser ends the options at it.
    {"--", nullptr, nullptr, kEveryCommand, Alone, nullptr, false,
     "ends the options: what follows is a command or a file\n",
     nullptr},
    {"--probe", nullptr, nullptr, commandBit(Command::Ports), Alone, nullptr, false, nullptr,
     [](CliOptions& o, const QString&) { o.probe = true; }},
    // --ports and --count are read by program's own rules, from the values given.
    {"--ports", nullptr, "P1,P2,...", kProgram, ProgramGroup, "--ports", false, nullptr,
     nullptr},
    {"--values", nullptr, "CSV", kProgram, ProgramGroup, "--values", false, nullptr,
     [](CliOptions& o, const QString& value) { o.values = value; }},
    {"--report", nullptr, "OUT", kProgram | kFleet, Alone, "--report", false, nullptr,
     [](CliOptions& o, const QString& value) { o.report = value; }},
    {"--watch", nullptr, nullptr, kProgram, ProgramGroup, nullptr, false, nullptr,
     [](CliOptions& o, const QString&) { o.watch = true; }},
    {"--count", nullptr, "N", kProgram, ProgramGroup, "--count", false, nullptr, nullptr},
    {"--fail-fast", nullptr, nullptr, kProgram, ProgramGroup, nullptr, false, nullptr,
     [](CliOptions& o, const QString&) { o.failFast = true; }},
    {"--force", nullptr, nullptr, kRestore, Alone, nullptr, false, nullptr,
     [](CliOptions& o, const QString&) { o.force = true; }},
    {"--site", nullptr, "DIR", kSiteCommands, Alone, "--site", false,
     "the site folder: its doors, every station's journal and backups\n"
     "(see door, fleet and history --door); program takes each row's\n"
     "label as its door\n",
     [](CliOptions& o, const QString& value) { o.site = value; }},
    {"--station", nullptr, "NAME", kSiteCommands, Alone, "--station", false,
     "with --site: this station's name (default: KTXQZ_STATION, else\n"
     "USER@HOST)\n",
     [](CliOptions& o, const QString& value) { o.station = value; }},
    {"--door", nullptr, "LABEL", kDoorCommands, Alone, "--door", false,
     "the door the keypad serves, kept in the backup, the audit log\n"
     "and the site's journal; with --site and no --port, the door's\n"
     "fixed port\n",
     [](CliOptions& o, const QString& value) { o.door = value; }},
    // --doors is read by fleet's own rules.
    {"--doors", nullptr, "A,B,...", kFleet, Alone, "--doors", false, nullptr, nullptr},
    {"--resume", nullptr, nullptr, kProgram, Alone, nullptr, false, nullptr,
     [](CliOptions& o, const QString&) { o.resume = true; }},
    {"--operator", nullptr, "NAME", kProgram, Alone, "--operator", false, nullptr,
     [](CliOptions& o, const QString& value) { o.operatorName = value; }},
}};

// A row holds the command, its name, usage, summary and help, two flags, the least and greatest
// number of operands, and the handler. The first flag is set where the usage demands --port P
// (series, get, send, verify, reset, restore), the second where a keypad is written (send, reset,
// restore, program). Operands include subcommand words: door allows 1 to 3, from "list" to "set
// LABEL FILE", and report needs exactly 2, "verify R". Restore allows 0 because --last can replace
// FILE. The array size must follow the rows: too small does not compile, too large leaves an empty
// row without a handler.
constexpr std::array<CommandInfo, 15> kCommands = {{
    {Command::Ports, "ports", "ports [--json | --probe [--probe-all]]",
     "list the serial ports with their adapters, one a line, in the window's order",
     "Each line holds the port's name and, when the system knows it, its adapter:\n"
     "  ttyUSB0 \u2014 FT232R USB UART (0403:6001)\n"
     "Ports the system does not list (a pseudo-terminal such as the simulator's, a network\n"
     "serial port) are added by KTXQZ_PORTS, a list of paths separated as in PATH.\n"
     "  --json    a JSON array of objects: name, system_location, description, manufacturer,\n"
     "            serial_number, vendor_id, product_id (hexadecimal text or null), extra\n"
     "  --probe   ask the ports of KTXQZ_PORTS (in its order) and the USB adapters for the\n"
     "            keypad's series and revision (nothing else is sent) and print\n"
     "            \"QZ keypad 1a on ttyUSB0\" for each that answers; exit status 3 when none\n"
     "            does. Built-in ports (a serial console, a modem) are not asked: a note\n"
     "            names them\n"
     "  --probe-all   with --probe: ask the built-in ports too, after the others\n",
     false, false, 0, 0,
     run<PortCommands, &PortCommands::ports>},
    {Command::Series, "series", "series --port P [--json]",
     "print the keypad's series and revision, such as 1a",
     "  --json     print {\"port\", \"series\", \"revision\"} as one JSON object\n",
     true, false, 0, 0,
     run<ReadCommands, &ReadCommands::series>},
    {Command::Get, "get", "get --port P [-o FILE]",
     "read the keypad and write a settings file",
     "Writes what the window's Save writes after a Get. Without -o, or with -o -, the file\n"
     "goes to standard output. FILE is written as named (no extension is added) and\n"
     "replaced whole only once everything is written.\n",
     true, false, 0, 0,
     run<ReadCommands, &ReadCommands::get>},
    {Command::Send, "send", "send --port P [--no-backup] [--no-verify] FILE",
     "back up the keypad, send FILE to it and read it back",
     "FILE is loaded over the factory defaults as the window loads it: each value checked\n"
     "against its location's range, lines that cannot be used skipped. Locations 100 and\n"
     "above are sent only with --undocumented. FILE - reads standard input.\n"
     "Before sending, the keypad is read and kept in the history (see restore); when that\n"
     "read fails nothing is written. After sending, every location sent is read back and\n"
     "compared: each difference is printed as for verify, exit status 4. Every send is\n"
     "written to the audit log (see log).\n"
     "  --no-backup   send without reading the keypad first\n"
     "  --no-verify   do not read the keypad back (--verify, the default, is accepted)\n",
     true, true, 1, 1,
     run<WriteCommands, &WriteCommands::send>},
    {Command::Verify, "verify", "verify --port P [--json] FILE",
     "read the keypad and compare it with FILE, writing nothing",
     "Compares the locations send would write (100 and above only with --undocumented)\n"
     "and prints each difference as \"NNN: file V keypad W (caption)\"; exit status 4\n"
     "when there is one. FILE - reads standard input.\n"
     "  --json     print {\"port\", \"file\", \"compared\", \"differences\": [{\"location\",\n"
     "             \"caption\", \"file\", \"keypad\"}]} as one JSON object\n",
     true, false, 1, 1,
     run<ReadCommands, &ReadCommands::verify>},
    {Command::Reset, "reset", "reset --port P [--no-backup]",
     "back up the keypad and reset it to its factory defaults",
     "The keypad is read and kept in the history first; when that read fails nothing is\n"
     "reset. Every reset is written to the audit log.\n"
     "  --no-backup   reset without reading the keypad first\n",
     true, true, 0, 0,
     run<WriteCommands, &WriteCommands::reset>},
    {Command::Restore, "restore", "restore --port P [--no-backup] [--no-verify] [--force] [--door LABEL] --last | FILE",
     "write a backup from the history back to the keypad, byte for byte",
     "--last takes the newest backup taken before a write (send, reset, restore) of a keypad\n"
     "of the same series and revision on the same port; when the newest such backup is of\n"
     "another keypad or port, nothing is written and the backups of this one are listed:\n"
     "name the file to restore. When the newest backup of this keypad cannot be read\n"
     "(damaged), --last writes nothing, says what is wrong and lists the older ones.\n"
     "FILE names a backup (ktx-qz-cli history lists them, and\n"
     "log shows which backup each write made). The bytes the backup recorded are written\n"
     "back at every location, 100 to 103 included (a location that already holds its byte\n"
     "is skipped), and the read-back compares bytes. A backup that is cut off, damaged,\n"
     "whose settings lines disagree with its backup block, or that is not a backup is\n"
     "refused (exit status 2). A backup of an older version (a plain settings file) restores\n"
     "the values it shows, as send does, only when it is whole: every setting named once\n"
     "and nothing after the last. A backup of a keypad of another series is written only\n"
     "with --force (exit status 2 without it); one of another revision is said before\n"
     "writing. Otherwise as send: the keypad is backed up first, read back and compared\n"
     "after, and the restore is written to the audit log.\n"
     "  --force       write a backup of another series all the same\n"
     "With --door LABEL, --last takes the newest backup taken before a write of that door,\n"
     "from every station's backups in the site (--site), or from this history without\n"
     "one; the keypad's series is checked as for a file.\n",
     true, true, 0, 1,
     run<WriteCommands, &WriteCommands::restore>},
    {Command::Diff, "diff", "diff A [B] [--port P] [--json]",
     "the locations where A differs from B, or from the factory defaults",
     "A and B are settings files, \"keypad\" (the keypad on --port, read and not written)\n"
     "or \"defaults\" (the factory defaults); a file called keypad is ./keypad. One line per\n"
     "control whose value differs, with its caption:\n"
     "  Memory024 No. Bits in Site Code: 8 -> 26\n"
     "from A's value to B's, or from the factory default to A's. Lists show their item\n"
     "number and text. The exit status is 0 whether or not they differ.\n"
     "  --json     print {\"from\", \"to\", \"differences\": [{\"location\", \"caption\",\n"
     "             \"from\", \"to\"}]} as one JSON object; lists add \"from_item\", \"to_item\"\n",
     false, false, 1, 2,
     run<ReportCommands, &ReportCommands::diff>},
    {Command::Log, "log", "log [--json]",
     "print the audit log: one entry per send, reset and restore",
     "Each entry: time, action, result (ok, failed, interrupted, verify_failed), user,\n"
     "host, program, port, keypad series, file, backup, and the locations changed with\n"
     "their old and new values; a failed verification lists the locations the keypad does\n"
     "not hold as written. A write whose program ended before it did (killed, a power\n"
     "cut) shows as \"unfinished: the program ended during this write\". Names are shown\n"
     "with control characters and bytes that are not UTF-8 as \\xNN.\n"
     "  --json     print the log as it is kept: one JSON object a line, \"started\" lines\n"
     "             included; a damaged line becomes {\"damaged\": true, \"text\": ...}\n",
     false, false, 0, 0,
     run<ReportCommands, &ReportCommands::log>},
    {Command::History, "history", "history [--json] [--site DIR] [--door LABEL]",
     "list the backups in the history, newest first",
     "One line per backup: time, port, keypad series and revision, why it was taken (read,\n"
     "before send, before reset, before restore) and its file, which restore takes.\n"
     "  --json     print a JSON array of {\"time\", \"port\", \"series\", \"reason\", \"file\",\n"
     "             \"exact\"}; exact is false for backups of an older version\n"
     "With --site DIR, the site's journal from every station instead, oldest first: door\n"
     "(- for none), time, action, result, operator, station, port, keypad, backup, and each\n"
     "location old -> new; --door LABEL keeps that door's entries and leaves the door out\n"
     "of each line; with --json a JSON array of the journal's entries as they are kept.\n",
     false, false, 0, 0,
     run<ReportCommands, &ReportCommands::history>},
    {Command::Print, "print", "print --pdf OUT.pdf [FILE]",
     "the printed report of FILE (or of the defaults) as a one-page PDF",
     "The window's report: A4, margins of 10 mm, Arial 12 pt. Needs no display.\n",
     false, false, 0, 1,
     run<ReportCommands, &ReportCommands::print>},
    {Command::Program, "program",
     "program --ports P1,P2,...|auto [--values CSV] [--report OUT [--resume]] [--watch [--count N]] [--fail-fast] [--no-backup] [--no-verify] [--operator NAME] [--site DIR] [--json] FILE",
     "send FILE to many keypads at once, each with its own values, and report each",
     "Runs what send runs (backup, send, read-back, audit log) on every port at once, one\n"
     "worker per port. --ports auto takes every port where a keypad answers the search of\n"
     "ports --probe. One status line per port while it runs (port, label, step, locations);\n"
     "then a summary on standard output: each keypad passed or failed, with the step that\n"
     "failed and why, and the counts.\n"
     "  --values CSV  one row per keypad: a header naming the columns label (its name in the\n"
     "                report), port (pins the row to a port) and one column per setting\n"
     "                named by its location key as in a settings file (006, 020-023); a\n"
     "                cell holds one value and nothing else: decimal digits, hexadecimal\n"
     "                digits without 0x in the hexadecimal column 040-047, spaces around\n"
     "                them allowed; an empty one keeps FILE's value. A sign, a point,\n"
     "                letters, 0x or a line break is refused. Comma or semicolon, quoted\n"
     "                cells, UTF-8 with or without\n"
     "                a byte-order mark. Rows go to the ports in --ports order unless they\n"
     "                name a port; every port needs a row. Every cell is checked before\n"
     "                anything is written: a bad one is named (row, column, allowed values),\n"
     "                exit status 2\n"
     "  --report OUT  the run's journal, each row written through at once: a first row for\n"
     "                the run (its id, the SHA-256 of FILE and the CSV), a row when a keypad\n"
     "                starts, one when its write begins (with its backup) and one when it\n"
     "                finishes. Columns: time, port, adapter, label, series, result (run,\n"
     "                start, writing, pass, fail), step (backup, send, verify), error,\n"
     "                duration_ms, backup, run, row (of the CSV), operator, version,\n"
     "                backup_sha256, image_sha256, readback_sha256, file_sha256,\n"
     "                values_sha256, chain (SHA-256 over the row before's chain and this\n"
     "                row). The run's end records its rows and last chain in the audit log\n"
     "                (see report verify). JSON lines when OUT ends in .jsonl, CSV with a\n"
     "                header otherwise. OUT that is the CSV or FILE (by any name or link) is\n"
     "                refused. A row the disk cannot take is cut off again: the report ends\n"
     "                after its last whole row, exit status 5\n"
     "  --resume      go on with the run of --report OUT, with the same FILE and CSV (exit\n"
     "                status 2 when either changed since the run began): rows that passed\n"
     "                are not written again; a row whose write had begun is settled first\n"
     "                by reading the keypad on its port: it passes when the keypad holds\n"
     "                the row, is written again when it holds the row's backup or a mix of\n"
     "                the two, and otherwise is reported \"interrupted: the keypad that\n"
     "                took part of it is gone (backup B)\" and goes back to the queue; the\n"
     "                other rows go on as before, in watch mode too\n"
     "  --operator NAME   who runs the run, in every row and in the audit log; by\n"
     "                default the user's login name\n"
     "  --site DIR    each row's label is its keypad's door: kept in the backup (in the\n"
     "                station's backups/STATION of the site), the audit log and an entry of\n"
     "                the station's journal per keypad written\n"
     "  --watch       wait for keypads to be plugged in (on the ports of --ports, or on\n"
     "                every port a search asks, found by the device a name leads to; a\n"
     "                named port not there at the start is said) and program each one\n"
     "                once; its port is\n"
     "                used again only after it was unplugged. Ends at Ctrl-C, at the last\n"
     "                row of the CSV, or after --count N keypads. Rows go to the keypads in\n"
     "                the order they are found, unless a row names its port\n"
     "  --fail-fast   after the first failure no further keypad starts writing; by default\n"
     "                every keypad is tried\n"
     "  --no-backup, --no-verify   as for send\n"
     "  --json        the summary as one JSON object: passed, failed, and keypads (the\n"
     "                report's rows)\n"
     "Two names in --ports that lead to one port (a link and its target, a host by name and\n"
     "by address) are refused as one name given twice is: exit status 1, no port opened.\n"
     "Exit status: 0 every keypad passed, 4 a keypad does not hold what was sent, 3 a keypad\n"
     "could not be reached, 2 FILE, the CSV or the report cannot be used (nothing written),\n"
     "5 the report could not be written to its end (its rows are whole; the summary says\n"
     "what each keypad holds), 130 interrupted: running keypads finish the location in hand,\n"
     "none starts, and the summary says what each holds.\n",
     false, true, 1, 1,
     run<ProgramCommands, &ProgramCommands::program>},
    {Command::Door, "door",
     "door set LABEL FILE [--port P] --site DIR | door show LABEL --site DIR | door list --site DIR",
     "keep, show or list the doors of a site and the configuration each is meant to hold",
     "A door's record is doors/LABEL.ktx_qz in the site folder: a settings file (the window\n"
     "opens it) with the door's fixed port, if it has one, in a block after it.\n"
     "  set LABEL FILE   FILE, loaded over the factory defaults as send loads it, becomes the\n"
     "                   door's intended configuration; --port P fixes the door's port\n"
     "                   (a local name, a device path or rfc2217://HOST:PORT); without\n"
     "                   --port the port the record had is kept. The record is replaced\n"
     "                   whole. LABEL: 1 to 64 letters, digits, spaces, '-', '_' and '.',\n"
     "                   neither starting nor ending with '.' or a space\n"
     "  show LABEL       the door's port and each location whose intended value is not the\n"
     "                   factory default\n"
     "  list             one line per door: its label and its port\n",
     false, false, 1, 3,
     run<SiteCommands, &SiteCommands::door>},
    {Command::Fleet, "fleet", "fleet check --site DIR [--doors A,B,...] [--json] [--report OUT]",
     "read every door's keypad now and compare it with the door's record and the journal",
     "Reads the keypad of each door named (every door with a record when --doors is not\n"
     "given) on the door's fixed port, one worker per port as program runs, never from an\n"
     "earlier read, and prints one line per door with its state:\n"
     "  in sync                  the keypad holds the door's intended configuration\n"
     "  drifted                  it does not: each location, intended -> keypad\n"
     "  changed outside ktx-qz   the keypad differs from what the site's journal last\n"
     "                           recorded for it (a get, verify, send, reset or restore from\n"
     "                           any station) and no entry explains the change: each\n"
     "                           location, recorded -> keypad\n"
     "  unreachable              the keypad could not be read, and why\n"
     "  no intended record       the door has no record, or the record names no port\n"
     "  not checked              Ctrl-C stopped the check before the keypad was read\n"
     "Only the locations the keypad's revision has (100 to 103 included) are compared:\n"
     "nothing there changes by itself, so an unchanged keypad is never reported drifted.\n"
     "Each door read is written to this station's journal as a check (a check explains no\n"
     "change).\n"
     "  --doors A,B,...  the doors to check, by label\n"
     "  --json           {\"doors\": [{\"door\", \"port\", \"state\", \"series\", \"reason\",\n"
     "                   \"drift\": [{\"location\", \"caption\", \"intended\", \"keypad\"}],\n"
     "                   \"outside\": [{\"location\", \"caption\", \"recorded\", \"keypad\"}]}]}\n"
     "  --report OUT     the same rows, JSON lines when OUT ends in .jsonl, CSV otherwise\n"
     "On a terminal, standard error shows the doors done of all while the keypads are read.\n"
     "Ctrl-C stops the check after the exchange in flight: no other door is read, every door\n"
     "is still reported (those not read as not checked, and not in the journal), and the\n"
     "report is written whole.\n"
     "Exit status: 0 every door in sync, 4 a door drifted or changed outside ktx-qz, 3 a\n"
     "door unreachable (before 4), 2 a door without a record (after 4), 130 stopped by\n"
     "Ctrl-C or SIGTERM (before all).\n",
     false, false, 1, 1,
     run<SiteCommands, &SiteCommands::fleet>},
    {Command::Report, "report", "report verify R",
     "check a production run's report against its chain and the audit log",
     "Reads the report R of program --report, checks that each row chains to the one before\n"
     "and that the report holds the rows and last chain each run's end recorded in the audit\n"
     "log. A whole report: what it covers (rows, runs, time span), exit status 0. A row\n"
     "edited, taken out, put in or moved, or rows cut off the end: the first bad row is\n"
     "named, exit status 1. R that is no report: exit status 2. It detects accidents and the\n"
     "edits of anyone who cannot also rewrite the audit log; it proves nothing against\n"
     "someone who can.\n",
     false, false, 2, 2,
     run<ReportVerifyCommands, &ReportVerifyCommands::verify>},
}};
// clang-format on

constexpr std::array<ExitInfo, 7> kExits = {{
    {ExitSuccess, "success", false},
    {ExitUsage, "bad usage", false},
    {ExitFile, "a file that cannot be read or written", false},
    {ExitLink, "the keypad could not be reached or did not answer", true},
    {ExitMismatch, "the keypad does not hold\nwhat was sent or compared", false},
    {ExitReport, "program: the report could not be written to its end", false},
    {ExitInterrupted,
     "interrupted (Ctrl-C): the exchange in flight finished, and what the keypad\n"
     "holds is said",
     true},
}};

} // namespace

// Gives the option rows in table order, which callers must keep because it decides the refusals
// and the help. A caller has to allow for empty columns: "--", --ports, --count and --doors have
// no setter, and many rows have no help text or second name. The short name may be in either
// column, first for -o and second for -q, so both have to be matched. --verify and --no-verify set
// the same field, so the setter called last decides.
std::span<const OptionInfo> optionTable()
{
    // The array converts to a span of constant rows, which drops its size from the type: rows can
    // be added without touching the declaration. The span copies nothing and stays valid, because
    // the table lives as long as the program.
    return kOptions;
}

// Gives the command rows in table order, the same order in which commandsTaking() lists names.
// Moving a row therefore changes the wording of those lists too, not just what a reader of this
// table shows.
std::span<const CommandInfo> commandTable()
{
    // As with the options, this is a view of static storage. Callers may keep the span or a
    // pointer to a row, but can change neither the rows nor their texts.
    return kCommands;
}

// Gives the exit statuses with their wording. Some texts hold line breaks, such as the one of
// ExitMismatch, so code that prints them in columns has to indent the following lines itself. A
// status added to the program needs a row here to be part of this table; nothing in the table
// derives from the handlers.
std::span<const ExitInfo> exitTable()
{
    // The rows are listed by status constant, and a reader should take the status from the row
    // rather than from its position, since nothing here ties the index to the value.
    return kExits;
}

// Names the commands an option belongs to, as a phrase for a sentence. The mask of --last gives
// "restore", that of --report gives "program and fleet", and that of --no-verify gives "send,
// restore and program". The result is empty for an option of every command, and would also be
// empty for a mask that matches no row, so a caller cannot tell these two apart by the text alone.
QString commandsTaking(const OptionInfo& option)
{
    // An option such as --port or --quiet has no limit worth naming, and without this return its
    // phrase would run through the whole command table. The test is for equality with the full
    // mask, so an option that lacks even one command is still spelled out.
    if (option.commands == kEveryCommand)
        return QString();
    // The names are collected first and joined afterwards, because the word "and" can be placed
    // only once it is known which name comes last.
    QStringList names;
    // Walking the table rather than the mask fixes the order of the names, however the mask was
    // written. The mask of --site ends in door, fleet, program, but its phrase reads "get, send,
    // verify, reset, restore, history, program, door and fleet", as the rows stand. A new command
    // shows up in these phrases as soon as it has a row and its bit is in the option's mask.
    for (const CommandInfo& info : kCommands)
        if (option.commands & commandBit(info.command))
            names << QLatin1String(info.name);
    // Covers both one name and none: joining a single entry returns it as it is, and joining an
    // empty list gives an empty string. It also guards the code below, since takeLast() must not
    // be called on an empty list and "and" needs a name on each side.
    if (names.size() < 2)
        return names.join(QString());
    // This has to be a statement of its own before the join. It removes the last name from the
    // list, and inside the expression below the join could be evaluated first and that name would
    // then appear twice.
    const QString last = names.takeLast();
    // At least one name is left here. With two names at the start the join has a single entry and
    // adds no comma, giving "program and fleet"; with three it gives "send, restore" before " and
    // program". No comma is put before "and".
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Finds the row of a command already known by its enum value. The pointer leads into the static
// table, so it stays valid for the whole run and must not be deleted.
const CommandInfo* findCommand(Command command)
{
    // The loop variable must stay a reference: with a copy, the address returned would be that of
    // a local that ends with the iteration. The search compares the enum value and not the
    // position, so the rows need not follow the order of the enum.
    for (const CommandInfo& info : kCommands)
        if (info.command == command)
            return &info;
    // Reached for a value without a row. The compiler does not check that each Command has one, so
    // a command added to the enum alone ends here, and callers have to allow for null.
    return nullptr;
}

// Finds the row of a command by the word the user typed. Null means that the word is no command,
// which is ordinary input here and not a programming error, so the caller has to test the result
// before using it.
const CommandInfo* findCommand(const QString& name)
{
    // The whole name must match, with upper and lower case told apart: "send" is found, while
    // "Send" and "sen" are not. Only the command word itself may be passed, since "door list" as
    // one string matches no row; its second word is an operand. If two rows had the same name the
    // first would win and the second could not be reached by name.
    for (const CommandInfo& info : kCommands)
        if (name == QLatin1String(info.name))
            return &info;
    // An empty name ends here as well, because no row has an empty name.
    return nullptr;
}

} // namespace ktxqz::cli
