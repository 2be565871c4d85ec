#include "cli/cli_options.h"

#include "ports/port_records.h"

#include <QStringList>
#include <array>
#include <initializer_list>
#include <optional>

namespace ktxqz::cli {

namespace {

// The options that belong to some commands only: each command's row below says which it
// takes, and the parser refuses the others.
enum TakenOption : unsigned {
    TakesNone = 0,
    TakesLast = 1u << 0,    // --last
    TakesPdf = 1u << 1,     // --pdf
    TakesOutput = 1u << 2,  // -o, --output
    TakesVerify = 1u << 3,  // --verify, --no-verify
    TakesBackup = 1u << 4,  // --no-backup
    TakesJson = 1u << 5,    // --json
    TakesProbe = 1u << 6,   // --probe
    TakesProgram = 1u << 7, // --ports, --values, --report, --watch, --count, --fail-fast
    TakesForce = 1u << 8,   // --force
};

// How a refusal names an option: "<names> <verb> with send and restore only".
struct OptionRule {
    TakenOption option;
    const char* names;
    const char* verb;
};

constexpr std::array<OptionRule, 9> kOptionRules = {{
    {TakesLast, "--last", "goes"},
    {TakesPdf, "--pdf", "goes"},
    {TakesOutput, "-o", "goes"},
    {TakesVerify, "--verify and --no-verify", "go"},
    {TakesBackup, "--no-backup", "goes"},
    {TakesJson, "--json", "goes"},
    {TakesProbe, "--probe", "goes"},
    {TakesProgram, "--ports, --values, --report, --watch, --count and --fail-fast", "go"},
    {TakesForce, "--force", "goes"},
}};

struct CommandInfo {
    Command command;
    const char* name;
    const char* synopsis;
    const char* summary;
    const char* details; // the rest of the command's --help, after its summary
    bool needsPort;
    int minFiles;
    int maxFiles;
    unsigned takes; // TakenOption flags
};

// clang-format off
constexpr std::array<CommandInfo, 12> kCommands = {{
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
     false, 0, 0, TakesJson | TakesProbe},
    {Command::Series, "series", "series --port P [--json]",
     "print the keypad's series and revision, such as 1a",
     "  --json     print {\"port\", \"series\", \"revision\"} as one JSON object\n",
     true, 0, 0, TakesJson},
    {Command::Get, "get", "get --port P [-o FILE]",
     "read the keypad and write a settings file",
     "Writes what the window's Save writes after a Get. Without -o, or with -o -, the file\n"
     "goes to standard output. FILE is written as named (no extension is added) and\n"
     "replaced whole only once everything is written.\n",
     true, 0, 0, TakesOutput},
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
     true, 1, 1, TakesVerify | TakesBackup},
    {Command::Verify, "verify", "verify --port P [--json] FILE",
     "read the keypad and compare it with FILE, writing nothing",
     "Compares the locations send would write (100 and above only with --undocumented)\n"
     "and prints each difference as \"NNN: file V keypad W (caption)\"; exit status 4\n"
     "when there is one. FILE - reads standard input.\n"
     "  --json     print {\"port\", \"file\", \"compared\", \"differences\": [{\"location\",\n"
     "             \"caption\", \"file\", \"keypad\"}]} as one JSON object\n",
     true, 1, 1, TakesJson},
    {Command::Reset, "reset", "reset --port P [--no-backup]",
     "back up the keypad and reset it to its factory defaults",
     "The keypad is read and kept in the history first; when that read fails nothing is\n"
     "reset. Every reset is written to the audit log.\n"
     "  --no-backup   reset without reading the keypad first\n",
     true, 0, 0, TakesBackup},
    {Command::Restore, "restore", "restore --port P [--no-backup] [--no-verify] [--force] --last | FILE",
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
     "  --force       write a backup of another series all the same\n",
     true, 0, 1, TakesLast | TakesVerify | TakesBackup | TakesForce},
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
     false, 1, 2, TakesJson},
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
     false, 0, 0, TakesJson},
    {Command::History, "history", "history [--json]",
     "list the backups in the history, newest first",
     "One line per backup: time, port, keypad series and revision, why it was taken (read,\n"
     "before send, before reset, before restore) and its file, which restore takes.\n"
     "  --json     print a JSON array of {\"time\", \"port\", \"series\", \"reason\", \"file\",\n"
     "             \"exact\"}; exact is false for backups of an older version\n",
     false, 0, 0, TakesJson},
    {Command::Print, "print", "print --pdf OUT.pdf [FILE]",
     "the printed report of FILE (or of the defaults) as a one-page PDF",
     "The window's report: A4, margins of 10 mm, Arial 12 pt. Needs no display.\n",
     false, 0, 1, TakesPdf},
    {Command::Program, "program",
     "program --ports P1,P2,...|auto [--values CSV] [--report OUT] [--watch [--count N]] [--fail-fast] [--no-backup] [--no-verify] [--json] FILE",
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
     "  --report OUT  one row per keypad as it finishes, written through at once: time,\n"
     "                port, adapter, label, series, result (pass, fail), step (backup, send,\n"
     "                verify), error, duration_ms, backup. JSON lines when OUT ends in\n"
     "                .jsonl, CSV with a header otherwise. OUT that is the CSV or FILE (by\n"
     "                any name or link) is refused. A row the disk cannot take is cut off\n"
     "                again: the report ends after its last whole row, exit status 5\n"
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
     false, 1, 1, TakesProgram | TakesVerify | TakesBackup | TakesJson},
}};
// clang-format on

const CommandInfo* findCommand(Command command)
{
    for (const CommandInfo& info : kCommands)
        if (info.command == command)
            return &info;
    return nullptr;
}

const CommandInfo* findCommand(const QString& name)
{
    for (const CommandInfo& info : kCommands)
        if (name == QLatin1String(info.name))
            return &info;
    return nullptr;
}

// The options that stand alone and set one switch.
struct Flag {
    const char16_t* name;
    bool CliOptions::*value;
};

constexpr std::array<Flag, 13> kFlags = {{
    {u"--help", &CliOptions::help},
    {u"-h", &CliOptions::help},
    {u"--version", &CliOptions::version},
    {u"--undocumented", &CliOptions::undocumented},
    {u"--quiet", &CliOptions::quiet},
    {u"-q", &CliOptions::quiet},
    {u"--last", &CliOptions::last},
    {u"--json", &CliOptions::json},
    {u"--probe", &CliOptions::probe},
    {u"--probe-all", &CliOptions::probeAll},
    {u"--watch", &CliOptions::watch},
    {u"--fail-fast", &CliOptions::failFast},
    {u"--force", &CliOptions::force},
}};

std::optional<bool CliOptions::*> flagNamed(const QString& argument)
{
    for (const Flag& flag : kFlags)
        if (argument == QStringView(flag.name))
            return flag.value;
    return std::nullopt;
}

// "ports, series and verify": the commands that take `option`, in the table's order.
QString commandsTaking(TakenOption option)
{
    QStringList names;
    for (const CommandInfo& info : kCommands)
        if (info.takes & option)
            names << QLatin1String(info.name);
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// program's own rules: the ports (a list of names or "auto", each once), --count.
template <typename Fail>
void parseProgramOptions(CliOptions& o, const QString& ports, const QString& count, Fail fail)
{
    if (!count.isEmpty()) {
        bool ok = false;
        o.count = count.toInt(&ok);
        if (!ok || o.count < 1)
            fail(QStringLiteral("--count takes a number of keypads from 1: %1").arg(count));
        if (!o.watch)
            fail(QStringLiteral("--count goes with --watch only"));
    }
    if (ports.isEmpty()) {
        // Watch mode watches every port a search asks unless told which.
        if (o.watch)
            o.ports << QLatin1String(kAutoPort);
        else
            fail(QStringLiteral("program needs --ports P1,P2,... or --ports auto"));
        return;
    }
    for (const QString& port : ports.split(u','))
        o.ports << port.trimmed();
    if (o.ports.contains(QString()))
        fail(QStringLiteral("--ports has an empty name: %1").arg(ports));
    if (o.ports.contains(QLatin1String(kAutoPort)) && o.ports.size() > 1)
        fail(QStringLiteral("--ports takes auto or a list of ports, not both"));
    for (qsizetype i = 0; i < o.ports.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (o.ports.at(i).compare(o.ports.at(j), kPortNameCase) == 0)
                fail(QStringLiteral("--ports names %1 twice").arg(o.ports.at(i)));
}

} // namespace

CliOptions parseCliArguments(const QStringList& arguments)
{
    CliOptions o;
    const CommandInfo* info = nullptr;
    auto fail = [&o](const QString& message) {
        if (o.error.isEmpty())
            o.error = message;
    };

    // Each single-value option is given once: a second value is more likely a slip (a port
    // typed twice, an old -o left in a script line) than a wish to override the first.
    QStringList given;
    auto once = [&](const QString& option, QString& target, const QString& value) {
        if (given.contains(option))
            fail(QStringLiteral("%1 given twice").arg(option));
        given << option;
        target = value;
    };
    QString ports;
    QString count;
    bool optionsEnded = false;
    bool verifyGiven = false;
    bool backupGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Options that take a value, as "--opt value" or "--opt=value", under any of `names`.
        auto value = [&](std::initializer_list<const char16_t*> names, QString& target) {
            const QString option = QString::fromUtf16(*names.begin());
            for (const char16_t* name : names) {
                const QString spelling = QString::fromUtf16(name);
                if (a == spelling) {
                    if (i + 1 >= arguments.size())
                        fail(QStringLiteral("%1 needs a value").arg(a));
                    else
                        once(option, target, arguments.at(++i));
                    return true;
                }
                if (spelling.startsWith(u"--") && a.startsWith(spelling + u'=')) {
                    once(option, target, a.mid(spelling.size() + 1));
                    return true;
                }
            }
            return false;
        };
        auto positional = [&] {
            if (!info) {
                info = findCommand(a);
                if (!info)
                    fail(QStringLiteral("unknown command %1").arg(a));
                else {
                    o.command = info->command;
                    o.commandName = a;
                }
            } else {
                o.files << a;
            }
        };

        if (optionsEnded) {
            positional();
        } else if (a == u"--") {
            optionsEnded = true; // what follows is a command or a file, even if it starts with -
        } else if (const auto flag = flagNamed(a)) {
            o.*(*flag) = true;
        } else if (a == u"--verify" || a == u"--no-verify") {
            if (given.contains(QStringLiteral("--verify")))
                fail(QStringLiteral("--verify or --no-verify given twice"));
            given << QStringLiteral("--verify");
            verifyGiven = true;
            o.verify = a == u"--verify";
        } else if (a == u"--no-backup") {
            o.backup = false;
            backupGiven = true;
        } else if (value({u"--port"}, o.port) || value({u"--pdf"}, o.pdf) ||
                   value({u"-o", u"--output"}, o.output) || value({u"--ports"}, ports) ||
                   value({u"--values"}, o.values) || value({u"--report"}, o.report) ||
                   value({u"--count"}, count)) {
        } else if (a.startsWith(u'-') && a != u"-") {
            fail(QStringLiteral("unknown option %1").arg(a));
        } else {
            positional();
        }
    }

    if (o.help || o.version || !o.error.isEmpty())
        return o;
    if (!info) {
        fail(QStringLiteral("no command given"));
        return o;
    }
    // diff reads a keypad only when one of its sides is the keypad.
    const bool needsPort = info->needsPort || (o.command == Command::Diff &&
                                               o.files.contains(QLatin1String(kKeypadSide)));
    if (needsPort && o.port.isEmpty())
        fail(QStringLiteral("%1 needs --port P").arg(o.commandName));
    if (o.command == Command::Restore && o.last != o.files.isEmpty() && o.files.size() <= 1)
        fail(o.last ? QStringLiteral("restore takes --last or a file, not both")
                    : QStringLiteral("restore needs --last or a file"));
    // Options the command does not take.
    const unsigned taken = (o.last ? TakesLast : 0u) | (!o.pdf.isEmpty() ? TakesPdf : 0u) |
                           (!o.output.isEmpty() ? TakesOutput : 0u) |
                           (verifyGiven ? TakesVerify : 0u) | (backupGiven ? TakesBackup : 0u) |
                           (o.json ? TakesJson : 0u) | (o.probe ? TakesProbe : 0u) |
                           (o.force ? TakesForce : 0u) |
                           (given.contains(QStringLiteral("--ports")) || !o.values.isEmpty() ||
                                    !o.report.isEmpty() || o.watch || !count.isEmpty() || o.failFast
                                ? TakesProgram
                                : 0u);
    for (const OptionRule& rule : kOptionRules)
        if ((taken & rule.option) && !(info->takes & rule.option))
            fail(QStringLiteral("%1 %2 with %3 only")
                     .arg(QLatin1String(rule.names), QLatin1String(rule.verb),
                          commandsTaking(rule.option)));
    if (o.files.size() < info->minFiles)
        fail(QStringLiteral("%1 needs a settings file").arg(o.commandName));
    if (o.files.size() > info->maxFiles)
        fail(QStringLiteral("too many files for %1: %2").arg(o.commandName, o.files.join(u' ')));
    if (o.command == Command::Print && o.pdf.isEmpty())
        fail(QStringLiteral("print needs --pdf OUT.pdf"));
    if (o.command == Command::Print && o.pdf == u"-")
        fail(QStringLiteral("print writes its PDF to a file: give --pdf OUT.pdf"));
    if (o.probeAll && !(o.probe || needsPort || o.command == Command::Program))
        fail(QStringLiteral("--probe-all goes with ports --probe and with --port auto"));
    if (o.json && o.probe)
        fail(QStringLiteral("ports takes --json or --probe, not both"));
    if (o.command == Command::Program)
        parseProgramOptions(o, ports, count, fail);
    if (!o.port.isEmpty() && !needsPort)
        fail(o.command == Command::Program
                 ? QStringLiteral("program takes --ports P1,P2,... or --ports auto, not --port")
                 : QStringLiteral("%1 takes no --port").arg(o.commandName));
    return o;
}

bool talksToKeypad(Command command)
{
    const CommandInfo* info = findCommand(command);
    return info && info->needsPort;
}

bool writesToKeypad(Command command)
{
    return command == Command::Send || command == Command::Reset || command == Command::Restore;
}

QString cliUsage(Command command)
{
    if (const CommandInfo* info = findCommand(command)) {
        QString text = QStringLiteral("Usage: ktx-qz-cli %1 [--undocumented] [--quiet]\n\n")
                           .arg(QLatin1String(info->synopsis));
        QString summary = QLatin1String(info->summary);
        summary[0] = summary[0].toUpper();
        text += summary + QStringLiteral(".\n");
        if (*info->details)
            text += u'\n' + QString::fromUtf8(info->details);
        return text;
    }
    QString text = QStringLiteral("Usage: ktx-qz-cli COMMAND [options]\n\n"
                                  "Programs QZ keypads from scripts.\n\nCommands:\n");
    for (const CommandInfo& info : kCommands)
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QLatin1String(info.synopsis), QLatin1String(info.summary));
    text += QStringLiteral(
        "\nOptions:\n"
        "  --port P         the serial port: a name from \"ports\", a device path, or a\n"
        "                   serial device server's rfc2217://HOST:PORT or socket://HOST:PORT;\n"
        "                   auto asks the ports for the keypad (as \"ports --probe\") and uses\n"
        "                   the one that answers; a command that writes refuses two keypads.\n"
        "                   Only the ports of KTXQZ_PORTS and USB adapters are asked\n"
        "  --probe-all      with --port auto or ports --probe: ask the built-in serial ports\n"
        "                   (a serial console, a modem) too\n"
        "  --undocumented   offer and send the undocumented Delvo options (locations 100 to\n"
        "                   103, and \"Custom Preamble\" at location 060)\n"
        "  --quiet, -q      no progress bar and no notes; results and errors only\n"
        "  --json           results as JSON (ports, series, verify, diff, log, history,\n"
        "                   program)\n"
        "  --help, -h       this help, or a command's with COMMAND --help\n"
        "  --version        the version\n"
        "  --               ends the options: what follows is a command or a file\n"
        "\nsend, reset and restore back the keypad up first into the history folder\n"
        "(the newest 500 reads are kept), and each is written to the audit log.\n"
        "\nEnvironment:\n"
        "  KTXQZ_PORTS      ports to list besides the system's: paths (and network ports)\n"
        "                   separated as in PATH\n"
        "\nExit status: 0 success, 1 bad usage, 2 a file that cannot be read or written,\n"
        "3 the keypad could not be reached or did not answer, 4 the keypad does not hold\n"
        "what was sent or compared, 5 program: the report could not be written to its end,\n"
        "130 interrupted (Ctrl-C): the exchange in flight finished, and what the keypad\n"
        "holds is said.\n");
    return text;
}

} // namespace ktxqz::cli
