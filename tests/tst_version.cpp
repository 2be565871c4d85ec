// The version and copyright lines of the about box: the version record the build embeds in an
// executable, finding it again in the file, and the trimming of trailing zero groups; and the
// names both programs give Qt.
#include "version/about_settings.h"
#include "version/application_identity.h"
#include "version/version_info.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ktxqz::about;

using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

class TestVersion : public QObject {
    Q_OBJECT

private slots:
    void linesFromExecutable_data();
    void linesFromExecutable();
    void recordAmongOtherBytes();
    void ownExecutable();
    void versionOption();
    void applicationIdentity();
};

namespace {

const QString designedVersion = QString::fromLatin1(kDesignedVersion);
const QString designedCopyright = QString::fromLatin1(kDesignedCopyright);
const QByteArray filler(3000, '\x90');

// Writes an executable-like file: some bytes, then `record`, then some more.
QString writeExecutable(const QTemporaryDir& dir, const QByteArray& record)
{
    const QString path = dir.filePath(QStringLiteral("program"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(filler +
               QByteArray("\x7f"
                          "ELF text @(#) and more") +
               record + filler);
    return path;
}

} // namespace

void TestVersion::linesFromExecutable_data()
{
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<OptionalText>("fileVersion");
    QTest::addColumn<OptionalText>("copyright");
    QTest::addColumn<QString>("versionLine");
    QTest::addColumn<QString>("copyrightLine");

    const OptionalText none;
    const OptionalText mine = QStringLiteral("Copyright (c) 2031 Someone");
    auto row = [&](const char* name, const char* version, const char* expected) {
        QTest::newRow(name) << true << OptionalText(QString::fromLatin1(version)) << mine
                            << QString::fromLatin1(expected) << *mine;
    };
    row("1.2.0.0 loses two groups", "1.2.0.0", "Version 1.2");
    row("1.2.3.0 loses one", "1.2.3.0", "Version 1.2.3");
    row("1.0.0.0 loses only two", "1.0.0.0", "Version 1.0");
    row("2.0", "2.0", "Version 2");
    row("1.2.0.1 whole", "1.2.0.1", "Version 1.2.0.1");
    row("3.00 whole", "3.00", "Version 3.00");
    row("no dot", "7", "Version 7");
    row("0 without a dot stays", "0", "Version 0");
    row("trailing dot stays", "4.", "Version 4.");
    row("five groups lose two", "1.0.0.0.0", "Version 1.0.0");
    row("empty value", "", "Version ");

    QTest::newRow("no information")
        << false << none << none << designedVersion << designedCopyright;
    QTest::newRow("no file version") << true << none << mine << QString() << *mine;
    QTest::newRow("no copyright") << true << OptionalText(QStringLiteral("1.2.0.0")) << none
                                  << "Version 1.2" << designedCopyright;
    QTest::newRow("no values at all") << true << none << none << QString() << designedCopyright;
    QTest::newRow("copyright beyond ASCII")
        << true << OptionalText(QStringLiteral("5.1.0.0"))
        << OptionalText(QStringLiteral("Copyright \u00a9 2030 Vantrel Ltd")) << "Version 5.1"
        << QStringLiteral("Copyright \u00a9 2030 Vantrel Ltd");
}

void TestVersion::linesFromExecutable()
{
    QFETCH(bool, hasRecord);
    QFETCH(OptionalText, fileVersion);
    QFETCH(OptionalText, copyright);
    QFETCH(QString, versionLine);
    QFETCH(QString, copyrightLine);

    QTemporaryDir dir;
    const QByteArray record = hasRecord ? makeVersionRecord({fileVersion, copyright}) : "";
    const QString path = writeExecutable(dir, record);
    QVERIFY(!path.isEmpty());

    const std::optional<VersionInfo> info = readVersionInfo(path);
    QCOMPARE(info.has_value(), hasRecord);
    if (info)
        QCOMPARE(*info, (VersionInfo{fileVersion, copyright}));
    const AboutTexts texts = aboutTexts(info);
    QCOMPARE(texts.version, versionLine);
    QCOMPARE(texts.copyright, copyrightLine);
}

void TestVersion::recordAmongOtherBytes()
{
    const QByteArray good = makeVersionRecord({QStringLiteral("1.2.0.0"), QStringLiteral("C")});
    const QByteArray marker = good.left(good.indexOf('\0') + 1);

    // A marker whose pairs never end is passed over for the whole record after it.
    QByteArray bytes = marker + "FileVersion" + QByteArray(5000, 'x') + '\0' + good;
    QCOMPARE(parseVersionRecord(bytes)->fileVersion, QStringLiteral("1.2.0.0"));
    // A record cut short by the end of the file is no record.
    QVERIFY(!parseVersionRecord(good.chopped(1)));
    QVERIFY(!parseVersionRecord(marker));
    // Names the about box does not use are skipped; the first of a repeated name counts.
    bytes = marker + "ProductName" + '\0' + "KTX QZ" + '\0' + "FileVersion" + '\0' + "2.0" + '\0' +
            "FileVersion" + '\0' + "9.9" + '\0' + '\0';
    QCOMPARE(*parseVersionRecord(bytes), (VersionInfo{QStringLiteral("2.0"), std::nullopt}));
    // A file that cannot be read carries no information.
    QVERIFY(!readVersionInfo(QStringLiteral("/nonexistent/ktx-qz")));
}

void TestVersion::ownExecutable()
{
    // The build put the project version, in four groups, and the copyright line into this test
    // as it does into ktx-qz.
    const std::optional<VersionInfo> info = ownVersionInfo();
    QVERIFY(info.has_value());
    QVERIFY(info->fileVersion.has_value());
    QCOMPARE(info->fileVersion->split(u'.').size(), 4);
    QVERIFY(info->fileVersion->startsWith(QStringLiteral(KTXQZ_PROJECT_VERSION)));
    QCOMPARE(info->copyright, QStringLiteral(KTXQZ_COPYRIGHT_LINE));
}

void TestVersion::versionOption()
{
    // ktx-qz --version prints the lines its about box shows, on a machine without a display too.
    const QString program = QStringLiteral(KTXQZ_EXECUTABLE);
    const AboutTexts texts = aboutTexts(readVersionInfo(program));
    QVERIFY(texts.version.startsWith(QStringLiteral("Version ")));
    QVERIFY(texts.version != designedVersion);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
             QStringLiteral("ktx-qz %1\n%2\n").arg(texts.version, texts.copyright));
}

void TestVersion::applicationIdentity()
{
    // The names under which the window remembers its port and both programs keep their history.
    ktxqz::applyApplicationIdentity();
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Vantrel"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("KTX-QZ"));
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
