/*
 * Turns the argument list into a CliOptions and words the usage texts, both driven by the tables
 * of commands, options and exit statuses. parseCliArguments works in two passes over one Parse:
 * readArguments takes options and positional arguments in any order, then checkCommand applies the
 * rules that need the whole command line. A failure does not stop a pass; the first message is
 * kept in the result's error, so the order of the checks decides what the user reads. --help,
 * --version or an error from the first pass skips the second.
 */
#include "cli/cli_options.h"

#include "cli/cli_table.h"
#include "ports/port_records.h"
#include "site/site_folder.h"

#include <QList>
#include <QStringList>
#include <initializer_list>
#include <optional>

namespace ktxqz::cli {

namespace {

// "a, b and c"
QString joinedWithAnd(QStringList names)
{
    // The list must hold at least one name, as takeLast needs one; a single name comes back
    // without an "and".
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// program's own rules: the ports (a list of names or "auto", each once), --count.
template <typename Fail>
void parseProgramOptions(CliOptions& o, const QString& ports, const QString& count, Fail fail)
{
    // Without --count, o.count stays 0, which means no limit; a typed 0 is refused, so it cannot
    // be used to ask for that.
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
    // A,,B splits into A, an empty name and B, and a trailing comma leaves an empty name too; an
    // empty name equals QString() here.
    if (o.ports.contains(QString()))
        fail(QStringLiteral("--ports has an empty name: %1").arg(ports));
    if (o.ports.contains(QLatin1String(kAutoPort)) && o.ports.size() > 1)
        fail(QStringLiteral("--ports takes auto or a list of ports, not both"));
    // Each name is compared with the ones before it, so a pair is met once: in A,B,A the third
    // name fails against the first. kPortNameCase decides whether case counts.
    for (qsizetype i = 0; i < o.ports.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (o.ports.at(i).compare(o.ports.at(j), kPortNameCase) == 0)
                fail(QStringLiteral("--ports names %1 twice").arg(o.ports.at(i)));
}

// The site's rules: --station with --site, door and fleet in a site, the door's words and
// labels, and fleet's --doors (labels, each once).
template <typename Fail> void parseSiteOptions(CliOptions& o, const QString& doors, Fail fail)
{
    const auto checkLabel = [&](const QString& label) {
        if (const QString problem = doorLabelProblem(label); !problem.isEmpty())
            fail(QStringLiteral("%1: %2").arg(problem, label));
    };
    if (!o.station.isEmpty() && o.site.isEmpty())
        fail(QStringLiteral("--station goes with --site"));
    if (!o.door.isEmpty())
        checkLabel(o.door);
    if (o.command == Command::History && !o.door.isEmpty() && o.site.isEmpty())
        fail(QStringLiteral("history --door reads the site's journals: give --site DIR"));
    const QString word = o.files.value(0);
    if (o.command == Command::Door) {
        // The number of words the form takes, its own keyword included: set LABEL FILE is 3, show
        // LABEL 2, list 1, and 0 marks an unknown keyword. The label of set and show is then at
        // index 1, which the size test has made sure exists.
        const qsizetype words = word == u"set" ? 3 : word == u"show" ? 2 : word == u"list" ? 1 : 0;
        if (words == 0 || o.files.size() != words)
            fail(QStringLiteral("door takes set LABEL FILE, show LABEL or list"));
        else if (words > 1)
            checkLabel(o.files.at(1));
        if (!o.port.isEmpty() && word != u"set")
            fail(QStringLiteral("--port goes with door set only"));
    }
    if (o.command == Command::Fleet && (o.files.size() != 1 || word != u"check"))
        fail(QStringLiteral("fleet takes check"));
    if ((o.command == Command::Door || o.command == Command::Fleet) && o.site.isEmpty())
        fail(QStringLiteral("%1 needs --site DIR").arg(o.commandName));
    if (doors.isEmpty())
        return;
    // Labels are trimmed before they are compared, so "A, A" counts as a repeat. The test is
    // exact, so labels that differ in case are two labels.
    for (const QString& label : doors.split(u','))
        if (!o.doors.contains(label.trimmed()))
            o.doors << label.trimmed();
        else
            fail(QStringLiteral("--doors names %1 twice").arg(label.trimmed()));
    for (const QString& label : o.doors)
        checkLabel(label);
}

// What the parser has read so far: the options, the command and the options given, each with
// its row and the value it took.
struct Parse {
    struct Given {
        const OptionInfo* option;
        QString value;
    };

    CliOptions o;
    const CommandInfo* info = nullptr;
    QList<Given> given;
    QStringList givenOnce; // the names the "given twice" rule knows them by
    bool optionsEnded = false;

    // Only the first message is kept, so callers may go on checking after a failure without
    // overwriting what went wrong first.
    void fail(const QString& message)
    {
        if (o.error.isEmpty())
            o.error = message;
    }
    const Given* find(const char* name) const
    {
        for (const Given& g : given)
            if (qstrcmp(g.option->name, name) == 0)
                return &g;
        return nullptr;
    }
    // For options whose value is judged late, such as --ports, --count and --doors. An option not
    // given and one given an empty value both come back empty.
    QString valueOf(const char* name) const
    {
        const Given* g = find(name);
        return g ? g->value : QString();
    }
};

// The option `argument` spells, as "--opt" or, for one that takes a value, "--opt=value"
// (which sets `value`).
const OptionInfo* optionSpelt(const QString& argument, std::optional<QString>& value)
{
    for (const OptionInfo& option : optionTable())
        for (const char* name : {option.name, option.alias}) {
            // "--" sets nothing: readArguments ends the options at it.
            if (!name || (!option.set && !option.valueName))
                continue;
            const QString spelling = QLatin1String(name);
            if (argument == spelling)
                return &option;
            // The = has to follow the whole name, so --ports=A is not taken for --port. Only
            // spellings with two dashes accept this form; -o=FILE does not match -o and ends as an
            // unknown option.
            if (option.valueName && spelling.startsWith(u"--") &&
                argument.startsWith(spelling + u'=')) {
                // --port=COM3 skips the 6 characters of --port and the =, leaving COM3. --port=
                // sets an empty value, which still counts as given, so the next argument is not
                // used up for it.
                value = argument.mid(spelling.size() + 1);
                return &option;
            }
        }
    return nullptr;
}

void takeOption(Parse& p, const OptionInfo& option, const QString& value)
{
    // Each single-value option is given once: a second value is more likely a slip (a port
    // typed twice, an old -o left in a script line) than a wish to override the first.
    if (option.once) {
        const QString name = QLatin1String(option.once);
        if (p.givenOnce.contains(name))
            p.fail(QStringLiteral("%1 given twice").arg(name));
        p.givenOnce << name;
    }
    if (option.set)
        option.set(p.o, value);
    p.given.append({&option, value});
}

void takePositional(Parse& p, const QString& argument)
{
    // The first positional argument is the command; once it is known, the rest are files. Words
    // such as the set of door and the check of fleet land in files too.
    if (p.info) {
        p.o.files << argument;
        return;
    }
    p.info = findCommand(argument);
    if (!p.info) {
        p.fail(QStringLiteral("unknown command %1").arg(argument));
        return;
    }
    p.o.command = p.info->command;
    p.o.commandName = argument;
}

void readArguments(Parse& p, const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (p.optionsEnded) {
            takePositional(p, a);
            continue;
        }
        if (a == u"--") {
            p.optionsEnded = true; // what follows is a command or a file, even if it starts with -
            continue;
        }
        std::optional<QString> value;
        const OptionInfo* option = optionSpelt(a, value);
        if (!option) {
            // A lone - is no option but a name, used for standard input, so it goes on as a
            // positional argument.
            if (a.startsWith(u'-') && a != u"-")
                p.fail(QStringLiteral("unknown option %1").arg(a));
            else
                takePositional(p, a);
            continue;
        }
        if (option->valueName && !value) {
            if (i + 1 >= arguments.size()) {
                p.fail(QStringLiteral("%1 needs a value").arg(a));
                continue;
            }
            // The next argument is the value whatever it looks like, since -o - is a valid pair;
            // moving i past it keeps the loop from reading it again.
            value = arguments.at(++i);
        }
        takeOption(p, *option, value.value_or(QString()));
    }
}

// "--verify and --no-verify go with send, restore and program only"
QString refusal(const OptionInfo& option)
{
    QStringList names;
    // Row addresses are compared, so option must be a reference into optionTable() itself. It then
    // matches itself, which gives joinedWithAnd the one name it needs.
    for (const OptionInfo& other : optionTable())
        if (&other == &option || (option.refusalGroup && other.refusalGroup == option.refusalGroup))
            names << QLatin1String(other.name);
    return QStringLiteral("%1 %2 with %3 only")
        .arg(joinedWithAnd(names), names.size() > 1 ? QStringLiteral("go") : QStringLiteral("goes"),
             commandsTaking(option));
}

// The options given that the command does not take, the first in the table's order.
void refuseOptionsNotTaken(Parse& p)
{
    for (const OptionInfo& option : optionTable())
        if (!(option.commands & commandBit(p.o.command)) && p.find(option.name))
            p.fail(refusal(option));
}

// The rules that hold once the whole command line is read.
void checkCommand(Parse& p)
{
    CliOptions& o = p.o;
    auto fail = [&p](const QString& message) { p.fail(message); };
    // diff reads a keypad only when one of its sides is the keypad.
    const bool needsPort = p.info->needsPort || (o.command == Command::Diff &&
                                                 o.files.contains(QLatin1String(kKeypadSide)));
    parseSiteOptions(o, p.valueOf("--doors"), fail);
    // A door of the site with a fixed port gives the port itself.
    const bool doorGivesPort = !o.door.isEmpty() && !o.site.isEmpty();
    // --port auto passes as a port given; finding the real name is left to
    // PortCommands::resolvePort.
    if (needsPort && o.port.isEmpty() && !doorGivesPort)
        fail(QStringLiteral("%1 needs --port P").arg(o.commandName));
    // With at most one file, last and isEmpty() must agree: --last with no file and a file without
    // --last pass. --last with a file differs (true, false) and gets the first message; neither of
    // them differs (false, true) and gets the second. Two files or more are left to the count
    // check below.
    if (o.command == Command::Restore && o.last != o.files.isEmpty() && o.files.size() <= 1)
        fail(o.last ? QStringLiteral("restore takes --last or a file, not both")
                    : QStringLiteral("restore needs --last or a file"));
    refuseOptionsNotTaken(p);
    if (o.files.size() < p.info->minFiles)
        fail(QStringLiteral("%1 needs a settings file").arg(o.commandName));
    if (o.files.size() > p.info->maxFiles)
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
        parseProgramOptions(o, p.valueOf("--ports"), p.valueOf("--count"), fail);
    if (o.resume && o.report.isEmpty())
        fail(QStringLiteral("--resume needs --report R, the report of the run it goes on with"));
    if (o.command == Command::Report && o.files.value(0) != u"verify")
        fail(QStringLiteral("report takes verify R"));
    // door is left out because parseSiteOptions has already judged its --port. A diff between two
    // files ends here when --port is given, as needsPort is false for it.
    if (!o.port.isEmpty() && !needsPort && o.command != Command::Door)
        fail(o.command == Command::Program
                 ? QStringLiteral("program takes --ports P1,P2,... or --ports auto, not --port")
                 : QStringLiteral("%1 takes no --port").arg(o.commandName));
}

// `text` broken at spaces into lines of at most `width` characters.
QStringList wrapped(const QString& text, qsizetype width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ')) {
        // The 1 is the space before the word. A word longer than width is never cut: it gets a
        // line of its own, since an empty line takes any word.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return lines << line;
}

// "  --port P         the serial port ...": an option's entry under --help's "Options:".
QString optionHelp(const OptionInfo& option)
{
    QString names = QLatin1String(option.name);
    if (option.valueName)
        names += u' ' + QLatin1String(option.valueName);
    if (option.alias)
        names += QStringLiteral(", ") + QLatin1String(option.alias);
    QString text;
    QStringList lines = QString::fromUtf8(option.help).split(u'\n', Qt::SkipEmptyParts);
    const QString takers = commandsTaking(option);
    // 61 characters after the 19 columns of indent fill a line of 80.
    if (!takers.isEmpty())
        lines << wrapped(QStringLiteral("taken by ") + takers, 61);
    // The first line has two spaces and the names padded to 17, the later ones 19 spaces, so the
    // help text lines up in one column as long as the names fit.
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += (i == 0 ? QStringLiteral("  ") + names.leftJustified(17) : QString(19, u' ')) +
                lines.at(i) + u'\n';
    return text;
}

// "Exit status: 0 success, 1 bad usage, ..."
QString exitStatusHelp()
{
    QString text = QStringLiteral("Exit status: ");
    bool first = true;
    for (const ExitInfo& exit : exitTable()) {
        if (!first)
            text += exit.startsLine ? QStringLiteral(",\n") : QStringLiteral(", ");
        first = false;
        text += QString::number(exit.code) + u' ' + QString::fromUtf8(exit.help);
    }
    return text + QStringLiteral(".\n");
}

QString commandUsage(const CommandInfo& info)
{
    QString text = QStringLiteral("Usage: ktx-qz-cli ") + QLatin1String(info.synopsis);
    for (const OptionInfo& option : optionTable())
        if (option.inCommandUsage && (option.commands & commandBit(info.command)))
            text += QStringLiteral(" [%1]").arg(QLatin1String(option.name));
    QString summary = QLatin1String(info.summary);
    summary[0] = summary[0].toUpper();
    text += QStringLiteral("\n\n") + summary + QStringLiteral(".\n");
    // details is read through its pointer, so a command without details needs an empty string
    // there, not null.
    if (*info.details)
        text += u'\n' + QString::fromUtf8(info.details);
    return text;
}

} // namespace

CliOptions parseCliArguments(const QStringList& arguments)
{
    Parse p;
    readArguments(p, arguments);
    // send --help must not be answered with a complaint about a missing port or file, so the rules
    // on the whole command line wait until help and version are ruled out.
    if (p.o.help || p.o.version || !p.o.error.isEmpty())
        return p.o;
    if (!p.info)
        p.fail(QStringLiteral("no command given"));
    else
        checkCommand(p);
    return p.o;
}

// Goes by the command's row alone and sees no arguments, so it cannot tell whether a diff has the
// keypad as a side. A command without a row gives false.
bool talksToKeypad(Command command)
{
    const CommandInfo* info = findCommand(command);
    return info && info->needsPort;
}

bool writesToKeypad(Command command)
{
    const CommandInfo* info = findCommand(command);
    return info && info->writesToKeypad;
}

QString cliUsage(Command command)
{
    if (const CommandInfo* info = findCommand(command))
        return commandUsage(*info);
    QString text = QStringLiteral("Usage: ktx-qz-cli COMMAND [options]\n\n"
                                  "Programs QZ keypads from scripts.\n\nCommands:\n");
    for (const CommandInfo& info : commandTable())
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QLatin1String(info.synopsis), QLatin1String(info.summary));
    text += QStringLiteral("\nOptions:\n");
    for (const OptionInfo& option : optionTable())
        if (option.help)
            text += optionHelp(option);
    text += QStringLiteral(
        "\nsend, reset and restore back the keypad up first into the history folder\n"
        "(the newest 500 reads are kept), and each is written to the audit log.\n"
        "\nEnvironment:\n"
        "  KTXQZ_PORTS      ports to list besides the system's: paths (and network ports)\n"
        "                   separated as in PATH\n\n");
    return text + exitStatusHelp();
}

} // namespace ktxqz::cli
