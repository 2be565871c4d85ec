// The installed tree: cmake --install into a temporary prefix puts the three executables (and
// nothing else) in bin/, the help pages in the data folder, the desktop entry, the icon and the
// man page where they belong, and the installed executables run on their own, the command-line
// tool against the installed simulator.
#include "temporary_home.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A result that starts out as a failure: exitCode stays -1 until a program has ended normally, so
// a check against 0 also catches one that never started, crashed or ran out of time.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends and returns both output streams with the exit code. If there is no
// normal end, the reason goes to the test log as a warning and the returned texts are empty.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The window starts its graphical side before it reads --version.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    // The wait also returns false when the program could not be started. After two minutes without
    // an end the test gives up, and the QProcess destructor kills the child on return.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning("%s did not finish: %s", qPrintable(program), qPrintable(process.errorString()));
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

// Qt Test runs initTestCase first and skips the other slots if it fails, so each of them can rely
// on a filled prefix.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void binHoldsOnlyExecutables();
    void desktopEntry();
    void versionsAgree();
    void cliAgainstInstalledSimulator();

private:
    QString installed(const QString& relative) const { return m_prefix.filePath(relative); }

    // Built with the test object, so it is in place before any slot starts a program.
    TemporaryHome m_home; // what the programs keep (history, settings) lands there
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_prefix.isValid());
    const Run install =
        run(QStringLiteral(KTXQZ_CMAKE),
            {"--install", QStringLiteral(KTXQZ_BUILD_DIR), "--prefix", m_prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("file");
    // Compared both ways: a data file installed with an execute bit fails just as a program
    // without one does.
    QTest::addColumn<bool>("executable");
    QTest::newRow("window") << "bin/ktx-qz" << true;
    QTest::newRow("command-line tool") << "bin/ktx-qz-cli" << true;
    QTest::newRow("simulator") << "bin/ktx-qz-sim" << true;
    // Where the installed window's help looks: the data folder, found from bin/.
    QTest::newRow("help pages") << "share/ktx-qz/help/index.html" << false;
    QTest::newRow("help style") << "share/ktx-qz/help/help.css" << false;
    QTest::newRow("desktop entry") << "share/applications/ktx-qz.desktop" << false;
    QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/ktx-qz.svg" << false;
    QTest::newRow("man page") << "share/man/man1/ktx-qz-cli.1.gz" << false;
}

void TestInstall::installedFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, executable);
    const QFileInfo info(installed(file));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QCOMPARE(info.isExecutable(), executable);
    if (file.endsWith(".gz")) {
        // Unpacks to standard output and leaves the installed file as it is. Without gzip on the
        // PATH the exit code is -1 and the row fails.
        const Run page = run("gzip", {"-dc", info.filePath()});
        QCOMPARE(page.exitCode, 0);
        QVERIFY(page.out.startsWith(".TH KTX-QZ-CLI 1 "));
    }
}

void TestInstall::binHoldsOnlyExecutables()
{
    // Subdirectories are listed too, and sorting by name gives the comparison a fixed order. A
    // missing bin/ gives an empty list, which fails.
    const QStringList entries =
        QDir(installed("bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(entries, QStringList({"ktx-qz", "ktx-qz-cli", "ktx-qz-sim"}));
}

void TestInstall::desktopEntry()
{
    const QString entry = installed("share/applications/ktx-qz.desktop");
    const Run validate = run("desktop-file-validate", {entry});
    QCOMPARE(validate.exitCode, 0);
    // The validator can print warnings and still exit with 0, so its output must be empty as well.
    QCOMPARE(validate.out + validate.err, QString());
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // It starts the installed window and shows the installed icon.
    QVERIFY(text.contains("\nExec=ktx-qz %f\n"));
    // The line breaks on both sides pin the whole line: "Icon=ktx-qz.svg" would not match.
    QVERIFY(text.contains("\nIcon=ktx-qz\n"));
}

void TestInstall::versionsAgree()
{
    const Run window = run(installed("bin/ktx-qz"), {"--version"});
    const Run cli = run(installed("bin/ktx-qz-cli"), {"--version"});
    QCOMPARE(window.exitCode, 0);
    QCOMPARE(cli.exitCode, 0);
    QVERIFY2(cli.out.startsWith("ktx-qz-cli Version "), qPrintable(cli.out));
    // Cutting each program's own name, 10 and 6 characters, leaves " Version ..." from both, which
    // must match to the last character.
    QCOMPARE(cli.out.mid(QStringLiteral("ktx-qz-cli").size()),
             window.out.mid(QStringLiteral("ktx-qz").size()));

    const Run simulator = run(installed("bin/ktx-qz-sim"), {"--help"});
    QCOMPARE(simulator.exitCode, 0);
    QVERIFY(simulator.out.contains("pseudo-terminal"));
}

void TestInstall::cliAgainstInstalledSimulator()
{
    // Not started through run(), which would wait for its end: the simulator has to stay up while
    // the tool talks to it. If a check fails early, the destructor kills it.
    QProcess simulator;
    simulator.start(installed("bin/ktx-qz-sim"), QStringList{});
    QVERIFY(simulator.waitForStarted());
    // Waits for a complete line, so the port path can't be read half written.
    QTRY_VERIFY(simulator.canReadLine());
    const QString port = QString::fromUtf8(simulator.readLine()).trimmed();

    const QString cli = installed("bin/ktx-qz-cli");
    const Run series = run(cli, {"series", "--port", port});
    QCOMPARE(series.exitCode, 0);
    QCOMPARE(series.out, "1a\n");

    // Lies in the prefix itself, outside bin/, and is removed with it.
    const QString file = m_prefix.filePath("keypad.ktx_qz");
    QCOMPARE(run(cli, {"get", "--port", port, "-o", file, "--quiet"}).exitCode, 0);
    const Run diff = run(cli, {"diff", file});
    QCOMPARE(diff.exitCode, 0);
    QCOMPARE(diff.out, QString()); // a keypad at its factory defaults

    simulator.terminate();
    QVERIFY(simulator.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
