// ktx-qz-cli's --help and its man page (resources/man/ktx-qz-cli.1, the page the build
// compresses and installs) describe the same tool: every command, option and exit status one
// lists the other lists too, and each command takes the same options in both. --help is read
// from the built executable as a user sees it; the man page from its roff text.
#include "temporary_home.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

using Entries = QSet<QString>;

// The options named in `text`: words such as --port, -o, --probe-all and the bare "--",
// without the brackets, bars, quotes and punctuation around them.
Entries optionWords(const QString& text)
{
    static const QRegularExpression option(QStringLiteral("^(--|--?[A-Za-z][A-Za-z0-9-]*)$"));
    Entries options;
    for (QString word :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        while (!word.isEmpty() && QStringView(u"[](){}|,.;:\"'").contains(word.front()))
            word.remove(0, 1);
        while (!word.isEmpty() && QStringView(u"[](){}|,.;:\"'").contains(word.back()))
            word.chop(1);
        if (option.match(word).hasMatch())
            options << word;
    }
    return options;
}

// What --help lists: each command with the options of its usage line, the general options, and
// the exit statuses.
struct HelpLists {
    QMap<QString, Entries> commands;
    Entries options;
    Entries exitStatuses;
};

// Commands and options are the lines indented by two spaces under "Commands:" and "Options:"
// (their descriptions are indented further); an option line names the option, its value and
// any other spelling of it before the first gap of two spaces. The exit statuses are the
// numbers that open the paragraph "Exit status:" and follow each of its commas.
HelpLists parseHelp(const QString& help)
{
    static const QRegularExpression entry(QStringLiteral("^  (\\S.*)$"));
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    static const QRegularExpression status(QStringLiteral("(?:^|,)\\s*(\\d+)\\s"));
    HelpLists lists;
    QString section;
    QString exitText;
    for (const QString& line : help.split(u'\n')) {
        if (line.startsWith(u"Exit status:"))
            section = QStringLiteral("Exit status:");
        else if (!line.isEmpty() && !line.front().isSpace() && line.endsWith(u':'))
            section = line;
        else if (line.isEmpty() && section == u"Exit status:")
            section.clear();

        const QRegularExpressionMatch match = entry.match(line);
        if (section == u"Exit status:") {
            exitText += u' ' + line.mid(line.startsWith(u"Exit status:") ? 12 : 0);
        } else if (section == u"Commands:" && match.hasMatch()) {
            const QString usage = match.captured(1);
            const QString command = usage.section(u' ', 0, 0);
            lists.commands[command] = optionWords(usage.section(u' ', 1));
        } else if (section == u"Options:" && match.hasMatch() && line.at(2) == u'-') {
            lists.options += optionWords(match.captured(1).split(gap).first());
        }
    }
    for (auto it = status.globalMatch(exitText.trimmed()); it.hasNext();)
        lists.exitStatuses << it.next().captured(1);
    return lists;
}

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

// What the man page lists: the commands with their options in SYNOPSIS (one a group ended by
// .br) and in the tags of COMMANDS (the line after each .TP), the options in the tags of
// OPTIONS, the exit statuses in the tags of EXIT STATUS, and every option the OPTIONS section
// names anywhere.
struct ManLists {
    QMap<QString, Entries> synopsis;
    QMap<QString, Entries> commands;
    Entries options;
    Entries optionsNamed;
    Entries exitStatuses;
};

ManLists parseManPage(const QString& page)
{
    ManLists lists;
    QString section;
    QString synopsisGroup;
    bool tagNext = false;
    auto endSynopsisGroup = [&] {
        const QStringList words = synopsisGroup.simplified().split(u' ');
        if (words.size() >= 2 && words.first() == u"ktx-qz-cli")
            lists.synopsis[words.at(1)] = optionWords(words.mid(2).join(u' '));
        synopsisGroup.clear();
    };
    for (const QString& line : page.split(u'\n')) {
        if (line.startsWith(u".SH")) {
            if (section == u"SYNOPSIS")
                endSynopsisGroup();
            section = line.mid(3).remove(u'"').trimmed();
            continue;
        }
        if (line.startsWith(u".\\\""))
            continue; // a comment
        if (line.startsWith(u".TP")) {
            tagNext = true;
            continue;
        }
        const QString text = plainText(line);
        const bool tag = tagNext;
        tagNext = false;
        if (section == u"SYNOPSIS") {
            if (line.startsWith(u".br"))
                endSynopsisGroup();
            else
                synopsisGroup += u' ' + text;
        } else if (section == u"COMMANDS" && tag) {
            lists.commands[text.section(u' ', 0, 0)] = optionWords(text.section(u' ', 1));
        } else if (section == u"OPTIONS") {
            if (tag)
                lists.options += optionWords(text);
            lists.optionsNamed += optionWords(text);
        } else if (section == u"EXIT STATUS" && tag) {
            lists.exitStatuses << text.trimmed();
        }
    }
    return lists;
}

Entries keys(const QMap<QString, Entries>& map)
{
    const QStringList names = map.keys();
    return Entries(names.cbegin(), names.cend());
}

QStringList sorted(const Entries& entries)
{
    QStringList list(entries.cbegin(), entries.cend());
    list.sort();
    return list;
}

} // namespace

class TestManPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listedInBoth_data();
    void listedInBoth();
    void diffShownAsASendSeesIt_data();
    void diffShownAsASendSeesIt();

private:
    TemporaryHome m_home; // ktx-qz-cli runs with a home of the test's own
    HelpLists m_help;
    ManLists m_man;
};

void TestManPage::initTestCase()
{
    QVERIFY(m_home.isValid());
    QProcess cli;
    cli.start(QStringLiteral(KTXQZ_CLI_PATH), {QStringLiteral("--help")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    m_help = parseHelp(QString::fromUtf8(cli.readAllStandardOutput()));

    QFile page(QStringLiteral(KTXQZ_MAN_PAGE));
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    m_man = parseManPage(QString::fromUtf8(page.readAll()));

    // Lists that were not found at all would agree with anything.
    QVERIFY(m_help.commands.size() >= 10);
    QVERIFY(m_help.options.size() >= 5);
    QVERIFY(m_help.exitStatuses.size() >= 5);
    QVERIFY(m_man.synopsis.size() >= 10);
    QVERIFY(m_man.commands.size() >= 10);
    QVERIFY(m_man.options.size() >= 5);
    QVERIFY(m_man.exitStatuses.size() >= 5);
}

void TestManPage::listedInBoth_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listedIn");

    auto row = [](const QString& name, const Entries& entries, const Entries& listedIn) {
        QTest::newRow(qPrintable(name)) << sorted(entries) << sorted(listedIn);
    };
    row("--help's commands in SYNOPSIS", keys(m_help.commands), keys(m_man.synopsis));
    row("SYNOPSIS's commands in --help", keys(m_man.synopsis), keys(m_help.commands));
    row("--help's commands in COMMANDS", keys(m_help.commands), keys(m_man.commands));
    row("COMMANDS's commands in --help", keys(m_man.commands), keys(m_help.commands));
    row("--help's options in OPTIONS", m_help.options, m_man.optionsNamed);
    row("OPTIONS's options in --help", m_man.options, m_help.options);
    row("--help's exit statuses in EXIT STATUS", m_help.exitStatuses, m_man.exitStatuses);
    row("EXIT STATUS's exit statuses in --help", m_man.exitStatuses, m_help.exitStatuses);

    // Each command's options, both ways, against its synopsis and its entry in COMMANDS.
    for (auto it = m_help.commands.cbegin(); it != m_help.commands.cend(); ++it) {
        const QString& command = it.key();
        row(command + QStringLiteral(": --help's options in SYNOPSIS"), it.value(),
            m_man.synopsis.value(command));
        row(command + QStringLiteral(": SYNOPSIS's options in --help"),
            m_man.synopsis.value(command), it.value());
        row(command + QStringLiteral(": --help's options in COMMANDS"), it.value(),
            m_man.commands.value(command));
        row(command + QStringLiteral(": COMMANDS's options in --help"),
            m_man.commands.value(command), it.value());
    }
}

void TestManPage::listedInBoth()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listedIn);

    QStringList missing;
    for (const QString& entry : entries)
        if (!listedIn.contains(entry))
            missing << entry;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: %1 (listed there: %2)")
                                               .arg(missing.join(u' '), listedIn.join(u' '))));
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
