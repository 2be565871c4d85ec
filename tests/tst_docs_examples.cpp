// The command examples in README.md and docs/*.md run as shown. An example is marked by a line
// `<!-- example -->` (or `<!-- example: exit N -->`) right before its fence:
//   ```sh       the block runs as one bash script (-e, pipefail) and ends with status 0 (or N)
//   ```console  each "$ " line is a command (a line ending in "\" goes on), the lines after it
//               are its standard output; each command ends with 0, the block's last with N.
//               "..." alone on a line stands for any lines, within a line for any text.
// A ```sh or ```console block that runs ktx-qz-cli and cannot run here says why instead:
// `<!-- not run: REASON -->`. Each page runs in a folder of its own, with a home and XDG
// folders there and two simulated keypads at ./door1 and ./door2 (ktx-qz-sim --count 2
// --link door%n); its examples run in page order, so a later one may use an earlier one's file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Carries one marked fence from readPage to runExample, which hands its body to bash through a
// Workspace. For a console block, consoleCommands first splits the body into commands, and
// outputPattern and trimmedLines then compare what is shown with what was printed. The same
// helpers are tested on made-up text by outputRead and marksRead, so a change to the marking or
// matching rules shows there without a simulator. The help link test at the end shares nothing
// with this path but the source folder.
struct Example {
    int line = 0;     // of the fence, counted from 1
    QString kind;     // "sh" or "console"
    QString body;     // the fence's lines, each ending in '\n'
    int exitCode = 0; // what the script, or a console block's last command, ends with
};

// A page's result in both directions: what to run, and what its author still has to mark. Blocks
// marked "not run", and unmarked ones without the tool, land in neither list.
struct Page {
    QList<Example> examples;
    QStringList unmarked; // "line N": blocks that run ktx-qz-cli and say nothing
};

// Group 1 is the whole mark and group 2 the status, which is there only for "example: exit N".
// "not run:" must be followed by some reason; without one the line is no mark, and its block
// counts as unmarked. The pattern is built once and shared, as readPage asks for it on every line
// outside a fence.
const QRegularExpression& markerPattern()
{
    static const QRegularExpression marker(
        QStringLiteral("^<!-- (example(?:: exit (\\d+))?|not run: .+) -->$"));
    return marker;
}

// Walks the page once, remembering a mark only until the next line. A file that cannot be opened
// gives an empty Page.
Page readPage(const QString& path)
{
    QFile file(path);
    Page page;
    if (!file.open(QIODevice::ReadOnly))
        return page;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QString marker;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A block in a list item is indented; its lines lose the fence's indentation.
        const QString line = lines.at(i).trimmed();
        if (markerPattern().match(line).hasMatch()) {
            marker = line;
            continue;
        }
        if (!line.startsWith(QStringLiteral("```"))) {
            // Any line between mark and fence, even a blank one, cancels the mark.
            marker.clear();
            continue;
        }
        // Measured on the raw line, because the trimmed one has lost its indentation.
        const qsizetype indent = lines.at(i).indexOf(u'`');
        Example example{int(i) + 1, line.mid(3).trimmed(), QString(), 0};
        // Leaves i on the closing fence, which the outer loop then steps over; otherwise that
        // fence would be read as the opening of another block. Marks inside a body are thereby not
        // seen. A line loses the fence's indentation only if nothing but white space stands there,
        // so a line indented less keeps all its text. A fence left open runs to the end of the
        // page.
        while (++i < lines.size() && !lines.at(i).trimmed().startsWith(QStringLiteral("```")))
            example.body +=
                lines.at(i).mid(lines.at(i).left(indent).trimmed().isEmpty() ? indent : 0) + u'\n';
        const QRegularExpressionMatch marked = markerPattern().match(marker);
        // A mark serves one fence only, so a second block right after the first needs its own.
        marker.clear();
        const bool runsTool = example.body.contains(QStringLiteral("ktx-qz-cli "));
        if (marked.hasMatch() && marked.captured(1).startsWith(QStringLiteral("example"))) {
            // Without "exit N" group 2 is empty, and toInt() gives 0, the default status.
            example.exitCode = marked.captured(2).toInt();
            // The second branch leaves out fences of other kinds: a synopsis in a plain fence may
            // name the tool without a mark.
            page.examples << example;
        } else if (!marked.hasMatch() && runsTool &&
                   (example.kind == u"sh" || example.kind == u"console")) {
            page.unmarked << QStringLiteral("line %1").arg(example.line);
        }
    }
    return page;
}

// Expected output as a pattern: "..." alone is any lines, "..." in a line any text.
QRegularExpression outputPattern(const QStringList& expected)
{
    // \A and \z tie the pattern to the whole text, so a line too many or too few fails. With no
    // expected lines only empty output matches. Each shown line demands a '\n' after it, which
    // trimmedLines supplies even when the last printed line had none.
    QString pattern = QStringLiteral("\\A");
    for (const QString& line : expected) {
        if (line == u"...") {
            // Takes whole lines, or none: "a", "...", "d" matches "a\nd\n" as well as
            // "a\nb\nc\nd\n".
            pattern += QStringLiteral("(?:[^\\n]*\\n)*");
            continue;
        }
        QStringList parts;
        // The text around each "..." is escaped, so dots and brackets in the page stand for
        // themselves. "file ...: whole" becomes "file " and ": whole" with any text but a line
        // break between them.
        for (const QString& part : line.split(QStringLiteral("...")))
            parts << QRegularExpression::escape(part);
        pattern += parts.join(QStringLiteral("[^\\n]*")) + QStringLiteral("\\n");
    }
    return QRegularExpression(pattern + QStringLiteral("\\z"));
}

// Brings printed text to the form outputPattern expects: no white space at line ends (a '\r' goes
// too), no empty lines at the end, and one closing '\n'. "a  \n\n" gives "a\n", and "\n\n" gives
// an empty string. Empty lines at the start or in the middle stay, so a page must show them.
QString trimmedLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

// A console command without its "$ " prompt, and the lines shown below it up to the next prompt.
struct Command {
    QString text;
    QStringList expected;
};

// Splits a console body at its prompts. Lines before the first prompt belong to no command and are
// dropped.
QList<Command> consoleCommands(const QString& body)
{
    QList<Command> commands;
    bool goesOn = false;
    for (const QString& line : body.split(u'\n')) {
        if (goesOn) {
            // The backslash and the line break both stay in the text, and bash joins the lines
            // itself. This case is tested first, so a continued line that begins with "$ " does
            // not start a new command.
            commands.last().text += u'\n' + line;
            goesOn = line.endsWith(u'\\');
        } else if (line.startsWith(QStringLiteral("$ "))) {
            commands << Command{line.mid(2), {}};
            goesOn = line.endsWith(u'\\');
        } else if (!commands.isEmpty()) {
            commands.last().expected << line;
        }
    }
    // The body ends in '\n', so split() leaves an empty last line; authors may also put blank
    // lines between commands. Both go, matching trimmedLines, which drops the empty lines at the
    // end of the printed text.
    for (Command& command : commands)
        while (!command.expected.isEmpty() && command.expected.last().trimmed().isEmpty())
            command.expected.removeLast();
    return commands;
}

// The folder, environment and simulator shared by the examples of one page. Create it, wait for
// ready(), then call run() as often as needed; files made by one run are there for the next.
class Workspace {
public:
    Workspace()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("home"));
        m_environment = QProcessEnvironment::systemEnvironment();
        const QString home = m_dir.filePath(QStringLiteral("home"));
        // The XDG folders are set along with HOME, as values inherited from the tester's session
        // would otherwise take precedence and lead out of the temporary folder.
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"),
                             home + QStringLiteral("/.local/share"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        m_environment.insert(QStringLiteral("USER"), QStringLiteral("ann"));
        // Settings from the tester's own shell must not reach the examples.
        m_environment.remove(QStringLiteral("KTXQZ_PORTS"));
        m_environment.remove(QStringLiteral("KTXQZ_STATION"));
        // The folders of the built programs come before the inherited PATH, so a plain
        // "ktx-qz-cli" in a page finds the build under test ahead of an installed one.
        m_environment.insert(QStringLiteral("PATH"),
                             QFileInfo(QStringLiteral(KTXQZ_CLI_PATH)).path() + u':' +
                                 QFileInfo(QStringLiteral(KTXQZ_SIM_PATH)).path() + u':' +
                                 m_environment.value(QStringLiteral("PATH")));
        // The relative link names door1 and door2 are made in this folder, where run() also starts
        // bash. It must be set before start().
        m_simulator.setWorkingDirectory(m_dir.path());
        m_simulator.setProcessChannelMode(QProcess::MergedChannels);
        m_simulator.start(QStringLiteral(KTXQZ_SIM_PATH),
                          {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--link"),
                           QStringLiteral("door%n")});
    }
    ~Workspace()
    {
        // The simulator is asked to end first and killed only after 5 s. The last wait reaps a
        // killed process, and returns at once if it has already finished.
        m_simulator.terminate();
        if (!m_simulator.waitForFinished(5000))
            m_simulator.kill();
        m_simulator.waitForFinished(5000);
    }

    // True once both keypads' links are there.
    bool ready()
    {
        // Waits for at most 10 s. exists() follows links, so a link whose target is missing does
        // not count yet.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (QFileInfo::exists(m_dir.filePath(QStringLiteral("door1"))) &&
                QFileInfo::exists(m_dir.filePath(QStringLiteral("door2"))))
                return true;
            // Serves as the pause between looks, and lets QProcess work although no event loop is
            // running here. The output is read only to be thrown away.
            m_simulator.waitForReadyRead(50);
            m_simulator.readAllStandardOutput();
        }
        return false;
    }

    struct Result {
        // -1 stands for a crash or a timeout. A mark can ask only for digits, so it cannot be
        // mistaken for a wanted status.
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs bash to its end in the page's folder, blocking the caller for up to 120 s.
    Result run(const QStringList& bashArguments)
    {
        QProcess bash;
        bash.setWorkingDirectory(m_dir.path());
        bash.setProcessEnvironment(m_environment);
        bash.start(QStringLiteral("bash"), bashArguments);
        // A command that reads standard input gets its end at once instead of waiting for input
        // until the time is up.
        bash.closeWriteChannel();
        if (!bash.waitForFinished(120000)) {
            bash.kill();
            bash.waitForFinished();
            return {-1, QString(), QStringLiteral("did not end within 120 s")};
        }
        return {bash.exitStatus() == QProcess::NormalExit ? bash.exitCode() : -1,
                QString::fromUtf8(bash.readAllStandardOutput()),
                QString::fromUtf8(bash.readAllStandardError())};
    }

private:
    // Declared first and so destroyed last: the folder is removed after the simulator working in
    // it has gone.
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_simulator;
};

// What went wrong with `example`, or an empty string when it ran as shown.
QString runExample(Workspace& workspace, const Example& example)
{
    // A script is judged by its status alone; its output appears only in the message of a failure.
    if (example.kind == u"sh") {
        const auto result =
            workspace.run({QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pipefail"),
                           QStringLiteral("-c"), example.body});
        // The numbers are filled in first and both texts in a single arg() call, so a "%4" within
        // the output is not taken for a place to fill.
        if (result.exitCode != example.exitCode)
            return QStringLiteral("ended with %1, not %2\n%3%4")
                .arg(result.exitCode)
                .arg(example.exitCode)
                .arg(result.out, result.err);
        return QString();
    }
    const QList<Command> commands = consoleCommands(example.body);
    // Without this a block with no prompt would run nothing and pass.
    if (commands.isEmpty())
        return QStringLiteral("no \"$ \" command in it");
    // Each command gets a bash of its own: files last from one to the next, but a changed folder
    // or a shell variable does not. The first fault ends the block.
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const Command& command = commands.at(i);
        // With three commands and "exit 4" the wanted statuses are 0, 0 and 4.
        const int wanted = i + 1 == commands.size() ? example.exitCode : 0;
        const auto result = workspace.run(
            {QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"), command.text});
        if (result.exitCode != wanted)
            return QStringLiteral("%1\nended with %2, not %3\n%4%5")
                .arg(command.text)
                .arg(result.exitCode)
                .arg(wanted)
                .arg(result.out, result.err);
        // Only standard output is compared; the error output is added to the message when the
        // comparison fails.
        const QString out = trimmedLines(result.out);
        if (!outputPattern(command.expected).match(out).hasMatch())
            return QStringLiteral("%1\nprinted:\n%2\nnot as shown:\n%3\n%4")
                .arg(command.text, out, command.expected.join(u'\n'), result.err);
    }
    return QString();
}

} // namespace

class TestDocsExamples : public QObject {
    Q_OBJECT

private slots:
    void examplesRunAsShown_data();
    void examplesRunAsShown();
    void outputRead_data();
    void outputRead();
    void marksRead_data();
    void marksRead();
    void helpLinksStayInHelp_data();
    void helpLinksStayInHelp();
};

// One row for each page, so a failing page does not keep the others from running. Only files
// directly in docs are taken.
void TestDocsExamples::examplesRunAsShown_data()
{
    QTest::addColumn<QString>("path");
    const QDir source(QStringLiteral(KTXQZ_SOURCE_DIR));
    QTest::newRow("README.md") << source.filePath(QStringLiteral("README.md"));
    const QDir docs(source.filePath(QStringLiteral("docs")));
    for (const QString& name : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(QStringLiteral("docs/") + name)) << docs.filePath(name);
}

void TestDocsExamples::examplesRunAsShown()
{
    QFETCH(QString, path);
    const Page page = readPage(path);
    // Comes before the skip, so a page whose only blocks are unmarked fails instead of being
    // skipped.
    QVERIFY2(page.unmarked.isEmpty(),
             qPrintable(QStringLiteral("blocks that run ktx-qz-cli but are marked neither "
                                       "\"example\" nor \"not run: why\": ") +
                        page.unmarked.join(QStringLiteral(", "))));
    if (page.examples.isEmpty())
        QSKIP("no example on this page");
    // Made only once there is something to run. Its destructor stops the simulator also when a
    // QVERIFY below returns early.
    Workspace workspace;
    QVERIFY(workspace.ready());
    for (const Example& example : page.examples) {
        const QString fault = runExample(workspace, example);
        QVERIFY2(
            fault.isEmpty(),
            qPrintable(QStringLiteral("the example at line %1: %2").arg(example.line).arg(fault)));
    }
}

// Output shown against output printed.
void TestDocsExamples::outputRead_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same lines") << "a\nb"
                                << "a\nb\n"
                                << true;
    QTest::newRow("a line more") << "a"
                                 << "a\nb\n"
                                 << false;
    QTest::newRow("a line less") << "a\nb"
                                 << "a\n"
                                 << false;
    QTest::newRow("... for any lines") << "a\n...\nd"
                                       << "a\nb\nc\nd\n"
                                       << true;
    QTest::newRow("... for no line") << "a\n...\nd"
                                     << "a\nd\n"
                                     << true;
    QTest::newRow("... in a line") << "file ...: whole"
                                   << "file x.csv: whole\n"
                                   << true;
    QTest::newRow("... in a line is one line") << "a ... b"
                                               << "a x\ny b\n"
                                               << false;
    QTest::newRow("nothing shown, nothing printed") << ""
                                                    << "" << true;
    QTest::newRow("nothing shown, something printed") << ""
                                                      << "x\n"
                                                      << false;
}

void TestDocsExamples::outputRead()
{
    QFETCH(QString, expected);
    QFETCH(QString, printed);
    QFETCH(bool, matches);
    // split() on an empty string gives one empty line, which would demand a printed blank line;
    // "nothing shown" has to be an empty list.
    const QStringList lines = expected.isEmpty() ? QStringList() : expected.split(u'\n');
    QCOMPARE(outputPattern(lines).match(trimmedLines(printed)).hasMatch(), matches);
}

// Which blocks of a made-up page run, with what status, and which say nothing.
void TestDocsExamples::marksRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("examples"); // "line:kind:exit ..."
    QTest::addColumn<QString>("unmarked");
    QTest::newRow("marked") << "<!-- example -->\n```sh\nktx-qz-cli ports\n```\n"
                            << "2:sh:0"
                            << "";
    QTest::newRow("marked with a status")
        << "<!-- example: exit 4 -->\n```console\n$ ktx-qz-cli verify\n```\n"
        << "2:console:4"
        << "";
    QTest::newRow("not run, with why")
        << "<!-- not run: a real port -->\n```sh\nktx-qz-cli get\n```\n"
        << ""
        << "";
    QTest::newRow("says nothing") << "```sh\nktx-qz-cli get\n```\n"
                                  << ""
                                  << "line 1";
    QTest::newRow("a mark a paragraph away counts not")
        << "<!-- example -->\ntext\n```sh\nktx-qz-cli get\n```\n"
        << ""
        << "line 3";
    QTest::newRow("no ktx-qz-cli, nothing to say") << "```sh\napt install x\n```\n"
                                                   << ""
                                                   << "";
    // The body must lose the two spaces of the list item, or consoleCommands would find no line
    // starting with "$ ".
    QTest::newRow("in a list item")
        << "- a\n  <!-- example -->\n  ```console\n  $ ktx-qz-cli x\n  ```\n"
        << "3:console:0"
        << "";
    QTest::newRow("a synopsis is no example") << "```\nktx-qz-cli get --port P\n```\n"
                                              << ""
                                              << "";
}

void TestDocsExamples::marksRead()
{
    QFETCH(QString, text);
    QFETCH(QString, examples);
    QFETCH(QString, unmarked);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("page.md")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Writes out what is still buffered before readPage opens the file by its name.
    file.close();
    const Page page = readPage(file.fileName());
    QStringList found;
    for (const Example& example : page.examples)
        found
            << QStringLiteral("%1:%2:%3").arg(example.line).arg(example.kind).arg(example.exitCode);
    // Compared as one string, so the order of the blocks counts as well as their number.
    QCOMPARE(found.join(u' '), examples);
    QCOMPARE(page.unmarked.join(QStringLiteral(", ")), unmarked);
}

// F1's pages are all a window user has: each link leads to a page of the help (one the help
// project lists, so the compiled help holds it too) and to an anchor that page has.
void TestDocsExamples::helpLinksStayInHelp_data()
{
    QTest::addColumn<QString>("page");
    const QDir help(QStringLiteral(KTXQZ_SOURCE_DIR "/resources/help"));
    for (const QString& name : help.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << help.filePath(name);
}

void TestDocsExamples::helpLinksStayInHelp()
{
    QFETCH(QString, page);
    const QDir help = QFileInfo(page).dir();
    auto text = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // A file must stand alone on a line of the project, spelled exactly as in the link, to count
    // as listed.
    const QStringList listed = text(help.filePath(QStringLiteral("ktx_qz.hhp"))).split(u'\n');
    // src is checked too, so pictures must be listed just as pages are.
    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    for (const QRegularExpressionMatch& match : link.globalMatch(text(page))) {
        const QString target = match.captured(1);
        // "a.html#x" gives file "a.html" and anchor "x"; "#x" gives an empty file, and the anchor
        // is looked for in the page itself.
        const QString file = target.section(u'#', 0, 0);
        const QString anchor = target.section(u'#', 1);
        const QString path = file.isEmpty() ? page : help.filePath(file);
        // A '/' or ':' rules out subfolders and web addresses, so the help needs neither.
        QVERIFY2(file.isEmpty() || (!file.contains(u'/') && !file.contains(u':') &&
                                    listed.contains(file) && QFileInfo::exists(path)),
                 qPrintable(target + QStringLiteral(": not a page of the help")));
        QVERIFY2(anchor.isEmpty() || text(path).contains(QStringLiteral("id=\"%1\"").arg(anchor)),
                 qPrintable(target + QStringLiteral(": no such anchor")));
    }
}

// No display is needed: the tests use only processes, files and text.
QTEST_GUILESS_MAIN(TestDocsExamples)
#include "tst_docs_examples.moc"
