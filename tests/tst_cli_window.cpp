// ktx-qz-cli and the window are interchangeable: get writes the file the window's Save writes
// after a Get, and send puts on the keypad what the window sends once it has loaded the file.
#include "keypad_fixture.h"
#include "temporary_home.h"
#include "test_window.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ktxqz;

namespace {

int runCli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KTXQZ_CLI_PATH), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (process.exitCode() != 0)
        qWarning("ktx-qz-cli: %s", process.readAllStandardError().constData());
    return process.exitCode();
}

std::unique_ptr<sim::KeypadSimulator> startKeypad(const Image& memory)
{
    sim::SimulatorOptions options;
    options.memory = memory;
    auto keypad = std::make_unique<sim::KeypadSimulator>(options);
    return keypad->start() ? std::move(keypad) : nullptr;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QList<QByteArray> requestsOf(const sim::KeypadSimulator& keypad)
{
    QList<QByteArray> requests;
    for (const auto& e : keypad.exchanges())
        requests << e.request;
    return requests;
}

} // namespace

class TestCliWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_home.isValid() && m_dir.isValid()); }
    void getWritesWhatTheWindowSaves_data();
    void getWritesWhatTheWindowSaves();
    void sendSendsWhatTheWindowSends_data() { getWritesWhatTheWindowSaves_data(); }
    void sendSendsWhatTheWindowSends();

private:
    TemporaryHome m_home;
    QTemporaryDir m_dir;
};

void TestCliWindow::getWritesWhatTheWindowSaves_data()
{
    QTest::addColumn<QStringList>("windowArguments");
    QTest::addColumn<QStringList>("cliOptions");
    QTest::newRow("plain") << QStringList{} << QStringList{};
    QTest::newRow("undocumented") << QStringList{"/showundocumented"}
                                  << QStringList{"--undocumented"};
}

void TestCliWindow::getWritesWhatTheWindowSaves()
{
    QFETCH(QStringList, windowArguments);
    QFETCH(QStringList, cliOptions);
    // Bytes no control shows as they are (above a range, matching no list item) and "Custom
    // Preamble", which only the undocumented options offer.
    Image memory = keypadPattern();
    memory[60] = 232;
    auto keypad = startKeypad(memory);
    QVERIFY(keypad);

    TestWindow t;
    t.open(QStringList{"--port", keypad->portPath()} + windowArguments);
    t.window->GetButtonClick();
    const QString saved =
        m_dir.filePath(QStringLiteral("window-%1.ktx_qz").arg(QTest::currentDataTag()));
    t.prompter.fileNames.enqueue(saved);
    t.window->SaveSettingsClick();
    QVERIFY(t.prompter.messages().isEmpty());

    const QString got =
        m_dir.filePath(QStringLiteral("cli-%1.ktx_qz").arg(QTest::currentDataTag()));
    QCOMPARE(runCli(QStringList{"get", "--port", keypad->portPath(), "-o", got} + cliOptions), 0);
    QCOMPARE(contents(got), contents(saved));
    QVERIFY(contents(got).contains("Memory024 = 171\n")); // as read, out of range
}

void TestCliWindow::sendSendsWhatTheWindowSends()
{
    QFETCH(QStringList, windowArguments);
    QFETCH(QStringList, cliOptions);
    QFile file(m_dir.filePath("handwritten.ktx_qz"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("notes first\n[QZ keypad SETTINGS FILES]\r\n"
               "Memory007 = 007\r\n  MEMORY006 = 25 s\nMemory024 = 33\nMemory020 = 7\n"
               "Memory040-047 = 00ff\nMemory060 = 2\nMemory005 = 2\nMemory103 = 9");
    file.close();

    auto forWindow = startKeypad(DefaultImage);
    auto forCli = startKeypad(DefaultImage);
    QVERIFY(forWindow && forCli);
    TestWindow t;
    // The switch before the file, so the window offers "Custom Preamble" before it loads.
    t.open(QStringList{"--port", forWindow->portPath()} + windowArguments +
           QStringList{file.fileName()});
    t.window->SendButtonClick();
    QVERIFY(t.prompter.messages().isEmpty());

    // The window's Send as it is with its options off: no backup before, no read-back after.
    QCOMPARE(runCli(QStringList{"send", "--no-backup", "--no-verify", "--port", forCli->portPath(),
                                file.fileName()} +
                    cliOptions),
             0);
    QCOMPARE(requestsOf(*forCli), requestsOf(*forWindow));
    QCOMPARE(forCli->memory(), forWindow->memory());
}

QTEST_MAIN(TestCliWindow)
#include "tst_cli_window.moc"
