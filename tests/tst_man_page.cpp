// ktx-qz-cli's man page is made at build time from its template (resources/man/ktx-qz-cli.1.in)
// and the tables that also make --help, so both list the same commands, options and exit
// statuses by construction. Checked here: the template holds one place for each of them and
// nothing else, the page the build installs is the one made from it, and what the pages say
// about diff.
#include "cli/cli_man_page.h"
#include "cli/cli_options.h"
#include "cli/cli_table.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

namespace {

// A line of roff as the reader sees it, near enough to find words in: a font macro (.B, .BR,
// .BI, ...) loses its name and the quotes around its arguments, font changes (\fB, \fR, ...)
// and special characters (\(em, ...) go, and \- is a hyphen.
QString plainText(QString line)
{
    static const QRegularExpression fontMacro(QStringLiteral("^\\.(?:B|I|BI|BR|IB|IR|RB|RI)\\s"));
    static const QRegularExpression fontChange(QStringLiteral("\\\\f[BIRP]"));
    static const QRegularExpression special(QStringLiteral("\\\\\\(.."));
    if (fontMacro.match(line).hasMatch())
        line = line.mid(line.indexOf(u' ') + 1).remove(u'"');
    line.remove(fontChange).remove(special);
    line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    line.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
    return line;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestManPage : public QObject {
    Q_OBJECT

private slots:
    void builtFromTheTemplate();
    void templateFaults_data();
    void templateFaults();
    void diffShownAsASendSeesIt_data();
    void diffShownAsASendSeesIt();
    void optionsNameTheCommandsThatTakeThem();
    void exitStatusesSaidAlike();
    void logJsonIsALinePerEntry_data();
    void logJsonIsALinePerEntry();
};

void TestManPage::builtFromTheTemplate()
{
    const QString manTemplate = readText(QStringLiteral(KTXQZ_MAN_TEMPLATE));
    QVERIFY(!manTemplate.isEmpty());
    QString error;
    const QString page = ktxqz::cli::manPage(manTemplate, &error);
    QCOMPARE(error, QString());
    QVERIFY(page.startsWith(QStringLiteral(".TH KTX-QZ-CLI 1 ")));
    QVERIFY(!page.contains(QStringLiteral(".\\\" @")));
    QCOMPARE(readText(QStringLiteral(KTXQZ_MAN_PAGE)), page);
}

void TestManPage::templateFaults_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");

    QTest::newRow("a command without its entry") << ".\\\" @command log\n"
                                                 << ""
                                                 << "no marker @command log";
    QTest::newRow("an option of --help without its entry") << ".\\\" @option --json\n"
                                                           << ""
                                                           << "no marker @option --json";
    QTest::newRow("an exit status without its entry") << ".\\\" @exit 5\n"
                                                      << ""
                                                      << "no marker @exit 5";
    QTest::newRow("no synopsis") << ".\\\" @synopsis\n"
                                 << ""
                                 << "no marker @synopsis";
    QTest::newRow("a command the tool does not have")
        << ".\\\" @command log\n"
        << ".\\\" @command log\n.\\\" @command flash\n"
        << "the marker @command flash names nothing";
    QTest::newRow("a command's entry twice")
        << ".\\\" @command get\n"
        << ".\\\" @command get\n.\\\" @command get\n"
        << "the marker @command get names nothing, or is given twice";
    // Options that only their commands' help describes have no entry of their own.
    QTest::newRow("an option --help does not list")
        << ".\\\" @option --json\n"
        << ".\\\" @option --json\n.\\\" @option --force\n"
        << "the marker @option --force names nothing";
}

void TestManPage::templateFaults()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    QString manTemplate = readText(QStringLiteral(KTXQZ_MAN_TEMPLATE));
    QVERIFY(manTemplate.contains(from));
    manTemplate.replace(from, to);
    QString why;
    QCOMPARE(ktxqz::cli::manPage(manTemplate, &why), QString());
    QVERIFY2(why.contains(error), qPrintable(why));
}

void TestManPage::diffShownAsASendSeesIt_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("README") << QStringLiteral(KTXQZ_README);
    QTest::newRow("command-line help page") << QStringLiteral(KTXQZ_COMMAND_LINE_HELP);
    QTest::newRow("man page") << QStringLiteral(KTXQZ_MAN_PAGE);
}

void TestManPage::diffShownAsASendSeesIt()
{
    // diff A B goes from A's value to B's, so what a send of a file would change is
    // diff keypad FILE; each page says so, with the lines it prints.
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        text += plainText(line) + u'\n';
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    QVERIFY(text.contains(QStringLiteral("diff keypad site.ktx_qz --port")));
    QVERIFY(!text.contains(QStringLiteral("diff site.ktx_qz keypad --port")));
    QVERIFY(text.contains(QStringLiteral("Memory006 Key press timeout: 10 -> 30")));
}

// The man page as text to read: each roff line made plain, and its paragraphs' line breaks
// as spaces.
QString plainPage()
{
    QString text;
    for (const QString& line : readText(QStringLiteral(KTXQZ_MAN_PAGE)).split(u'\n')) {
        if (line.startsWith(QStringLiteral(".SH ")))
            text += line.mid(4) + u' ';
        else if (!line.startsWith(u'.') || plainText(line) != line)
            text += plainText(line) + u' ';
    }
    return text.simplified();
}

// A command line of `command` that the parser takes, to which an option is then added.
QStringList soundCommandLine(const QString& command)
{
    static const QHash<QString, QStringList> rest = {
        {"series", {"--port", "p"}},
        {"get", {"--port", "p"}},
        {"send", {"--port", "p", "f"}},
        {"verify", {"--port", "p", "f"}},
        {"reset", {"--port", "p"}},
        {"restore", {"--port", "p", "--last"}},
        {"diff", {"a"}},
        {"print", {"--pdf", "o.pdf"}},
        {"program", {"--ports", "p", "f"}},
        {"door", {"list", "--site", "s"}},
        {"fleet", {"check", "--site", "s"}},
        {"report", {"verify", "r"}},
    };
    return QStringList{command} + rest.value(command);
}

// "verify, diff and log" as the names in it.
QStringList namesIn(QString list)
{
    list = list.simplified().replace(QStringLiteral(" and "), QStringLiteral(", "));
    return list.split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

// The commands that take an option are those the parser takes it with; --help's entry of the
// option and the man page's name just those.
void TestManPage::optionsNameTheCommandsThatTakeThem()
{
    using namespace ktxqz::cli;
    const QString help = cliUsage();
    const QString page = plainPage();
    const qsizetype helpOptions = help.indexOf(QStringLiteral("Options:"));
    const qsizetype pageOptions = page.indexOf(QStringLiteral("OPTIONS"));
    for (const ktxqz::cli::OptionInfo& option : ktxqz::cli::optionTable()) {
        if (!option.help || option.commands == ktxqz::cli::kEveryCommand)
            continue;
        const QString name = QLatin1String(option.name);
        QStringList taking;
        for (const ktxqz::cli::CommandInfo& command : ktxqz::cli::commandTable()) {
            QStringList arguments = soundCommandLine(QLatin1String(command.name));
            QVERIFY2(parseCliArguments(arguments).error.isEmpty(), command.name);
            arguments << name;
            if (option.valueName)
                arguments << QStringLiteral("x");
            // --station means nothing without --site (a rule of its own).
            if (name == u"--station" && !arguments.contains(QStringLiteral("--site")))
                arguments << QStringLiteral("--site") << QStringLiteral("s");
            // Refused as "--json goes with ports, ... only"; other rules ("--station goes with
            // --site") are no refusal of the command.
            static const QRegularExpression refused(QStringLiteral(" goes with [a-z, ]+ only$"));
            if (!refused.match(parseCliArguments(arguments).error).hasMatch())
                taking << QLatin1String(command.name);
        }
        // Its lines go on indented under the option's entry.
        static const QRegularExpression helpList(
            QStringLiteral("taken by ((?:[a-z, ]|\\n {19})+)"));
        const QRegularExpressionMatch inHelp =
            helpList.match(help, help.indexOf(name + u' ', helpOptions));
        QVERIFY2(inHelp.hasMatch(), qPrintable(name));
        QVERIFY2(namesIn(inHelp.captured(1)) == taking,
                 qPrintable(name + QStringLiteral(" in --help: ") + inHelp.captured(1)));
        static const QRegularExpression pageList(QStringLiteral("Taken by ([a-z, ]+)\\."));
        const QRegularExpressionMatch inPage =
            pageList.match(page, page.indexOf(name + u' ', pageOptions));
        QVERIFY2(inPage.hasMatch(), qPrintable(name));
        QVERIFY2(namesIn(inPage.captured(1)) == taking,
                 qPrintable(name + QStringLiteral(" in the man page: ") + inPage.captured(1)));
    }
}

// Each exit status in --help's paragraph and the man page's EXIT STATUS, in the same words.
void TestManPage::exitStatusesSaidAlike()
{
    using namespace ktxqz::cli;
    const QString help = cliUsage();
    const QString helpStatuses =
        help.mid(help.lastIndexOf(QStringLiteral("Exit status:"))).simplified();
    const QString page = plainPage();
    const QString pageStatuses = page.mid(page.indexOf(QStringLiteral("EXIT STATUS")));
    for (const ktxqz::cli::ExitInfo& exit : ktxqz::cli::exitTable()) {
        const QString words = QString::fromUtf8(exit.help).simplified();
        QVERIFY2(helpStatuses.contains(QStringLiteral("%1 %2").arg(exit.code).arg(words)),
                 qPrintable(words));
        QVERIFY2(pageStatuses.contains(QStringLiteral("%1 %2").arg(exit.code).arg(words),
                                       Qt::CaseInsensitive),
                 qPrintable(words));
    }
}

// log --json prints one JSON object a line, and each description of --json says so.
void TestManPage::logJsonIsALinePerEntry_data()
{
    using namespace ktxqz::cli;
    QTest::addColumn<QString>("text");
    QTest::newRow("--help") << cliUsage().simplified();
    QTest::newRow("log --help") << cliUsage(Command::Log).simplified();
    const QString page = plainPage();
    QTest::newRow("man page, --json")
        << page.mid(page.indexOf(QStringLiteral("--json Taken by")), 500);
    QString helpPage = readText(QStringLiteral(KTXQZ_COMMAND_LINE_HELP));
    helpPage.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QTest::newRow("command-line help page") << helpPage.simplified();
}

void TestManPage::logJsonIsALinePerEntry()
{
    QFETCH(QString, text);
    QVERIFY2(text.contains(QStringLiteral("one JSON object a line")), qPrintable(text.left(300)));
}

QTEST_GUILESS_MAIN(TestManPage)
#include "tst_man_page.moc"
