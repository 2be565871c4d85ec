// ktx-qz-cli's man page is made at build time from its template (resources/man/ktx-qz-cli.1.in)
// and the tables that also make --help, so both list the same commands, options and exit
// statuses by construction. Checked here: the template holds one place for each of them and
// nothing else, the page the build installs is the one made from it, and what the pages say
// about diff.
#include "cli/cli_man_page.h"

#include <QFile>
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

QTEST_GUILESS_MAIN(TestManPage)
#include "tst_man_page.moc"
