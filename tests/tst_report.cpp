// The printed report without any widget: margins converted exactly, the margin edits' key and
// text rules, the report's lines from a headless control set, and the page painted into a PDF
// file and read back.
#include "model/bound_controls.h"
#include "pdf_text.h"
#include "report/margins.h"
#include "report/report.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace ktxqz;

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void marginConversion_data();
    void marginConversion();
    void marginKeys();

    void reportLinesFollowTheControls();
    void reportPrintedToPdf();
    void hugeFontLosesLinesBelowThePage();

private:
    // Paints the report of `controls` into a PDF file with `font`, margins 10 mm each on a page
    // whose printable area starts 5 mm from each edge. Returns the file's path.
    QString printToPdf(BoundControls& controls, const QFont& font, const QString& name,
                       std::optional<ReportPrint>* print = nullptr);

    QTemporaryDir m_dir;
};

void TestReport::marginConversion_data()
{
    QTest::addColumn<QString>("millimetres");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("units"); // -1: not a margin

    QTest::newRow("10 at 600 dpi less an offset of 50") << "10" << 600 << 50 << 186;
    QTest::newRow("12.7 at 96 dpi is 48, not 47") << "12.7" << 96 << 0 << 48;
    QTest::newRow("25.4 at 96 dpi is 96, not 95") << "25.4" << 96 << 0 << 96;
    QTest::newRow("0 is the printable area's edge") << "0" << 600 << 50 << 0;
    QTest::newRow("below the offset is 0") << "2" << 600 << 50 << 0;
    QTest::newRow("comma as separator") << "12,7" << 96 << 0 << 48;
    QTest::newRow("no digit lost after the thousandths") << "0.2646" << 96 << 0 << 1;
    QTest::newRow("just below a whole unit") << "0.2645" << 96 << 0 << 0;
    QTest::newRow("separator last") << "5." << 600 << 0 << 118;
    QTest::newRow("separator first") << ",5" << 600 << 0 << 11;
    QTest::newRow("largest text at 1200 dpi") << "99999" << 1200 << 167 << 4724195;
    QTest::newRow("too large for an int is held")
        << "99999999999999999999" << 1200 << 0 << std::numeric_limits<int>::max();
    QTest::newRow("empty") << "" << 96 << 0 << -1;
    QTest::newRow("separator alone") << "." << 96 << 0 << -1;
    QTest::newRow("negative") << "-5" << 96 << 0 << -1;
    QTest::newRow("two separators") << "1.2,3" << 96 << 0 << -1;
    QTest::newRow("exponent") << "1e3" << 96 << 0 << -1;
    QTest::newRow("space") << " 5" << 96 << 0 << -1;
    QTest::newRow("letters") << "abc" << 96 << 0 << -1;
}

void TestReport::marginConversion()
{
    QFETCH(QString, millimetres);
    QFETCH(int, dpi);
    QFETCH(int, offset);
    QFETCH(int, units);
    QCOMPARE(isMarginText(millimetres), units >= 0);
    QCOMPARE(marginDeviceUnits(millimetres, dpi, offset).value_or(-1), units);
}

void TestReport::marginKeys()
{
    for (const char16_t c : u"0123456789.,\b")
        if (c != 0)
            QVERIFY2(isMarginKey(QChar(c)), qPrintable(QString(QChar(c))));
    // Letters, signs, spaces, and the control characters of Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z, Ctrl+A.
    for (const char16_t c : u"aZe-+ \x03\x16\x18\x1a\x01")
        if (c != 0)
            QVERIFY2(!isMarginKey(QChar(c)), qPrintable(QString::number(c)));
}

void TestReport::reportLinesFollowTheControls()
{
    HeadlessControls controls;
    controls.find("MemList000")->setItemIndex(7);
    controls.find("MemEdit007")->setText("007");    // an edit's text as it stands
    controls.find("MemList060t5")->setItemIndex(9); // no selection
    const QStringList lines = reportLines(controls);

    QCOMPARE(lines.size(), 2 + 28);
    QCOMPARE(lines[0], "QZ keypad Settings");
    QCOMPARE(lines[1], "");
    for (int i = 0; i < controls.count(); ++i) {
        const QString name = controls.at(i).name();
        QVERIFY2(lines[2 + i].startsWith("Memory " + name.mid(7, 3)), qPrintable(lines[2 + i]));
    }
    QCOMPARE(lines[2], "Memory 000 = 7");
    QVERIFY(lines.contains("Memory 006 = 10"));
    QVERIFY(lines.contains("Memory 007 = 007"));
    QVERIFY(lines.contains("Memory 020-023 = 1"));
    QVERIFY(lines.contains("Memory 040-047 = FFFFFFFFFFFFFFFF"));
    QVERIFY(lines.contains("Memory 005 = 0")); // a translated list by its item index
    QVERIFY(lines.contains("Memory 060 = -1"));
    QCOMPARE(lines.last(), "Memory 101 = 62");
}

QString TestReport::printToPdf(BoundControls& controls, const QFont& font, const QString& name,
                               std::optional<ReportPrint>* print)
{
    const QString file = m_dir.filePath(name);
    QPdfWriter writer(file);
    writer.setTitle(reportTitle());
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    const PageGeometry page = pageGeometryOf(writer);
    QPainter painter(&writer);
    const auto result = paintReport(painter, page, "10", "10", font, reportLines(controls));
    painter.end();
    if (print)
        *print = result;
    const QString shots = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        QFile::remove(shots + u'/' + name);
        QFile::copy(file, shots + u'/' + name);
    }
    return file;
}

void TestReport::reportPrintedToPdf()
{
    HeadlessControls controls;
    controls.find("MemList002")->setItemIndex(6);
    std::optional<ReportPrint> print;
    const QString file = printToPdf(controls, defaultReportFont(), "report.pdf", &print);

    QStringList expected = reportLines(controls);
    expected.removeAll(QString());
    QCOMPARE(pdf::textLines(file), expected);
    QVERIFY(expected.contains("Memory 002 = 6"));
    QCOMPARE(pdf::info(file, "Pages"), "1");
    QVERIFY(print && print->linesPrinted == 30);

    // The title's top-left corner stands 10 mm from the paper's edges (28.35 points), the
    // printable area's 5 mm taken off the margins.
    const QString boxes = pdf::run("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
    const QRegularExpression firstWord(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)")re");
    const auto match = firstWord.match(boxes);
    QVERIFY(match.hasMatch());
    QVERIFY2(qAbs(match.captured(1).toDouble() - 28.35) < 1.0, qPrintable(match.captured(1)));
    QVERIFY2(qAbs(match.captured(2).toDouble() - 28.35) < 2.0, qPrintable(match.captured(2)));
}

void TestReport::hugeFontLosesLinesBelowThePage()
{
    HeadlessControls controls;
    QFont huge = defaultReportFont();
    huge.setPointSize(100);
    std::optional<ReportPrint> print;
    const QString file = printToPdf(controls, huge, "huge.pdf", &print);

    QVERIFY(print);
    const int entries = print->linesPrinted - 2;
    QVERIFY2(entries > 0 && entries < 28, qPrintable(QString::number(entries)));
    const QStringList lines = pdf::textLines(file);
    QVERIFY(lines.first().startsWith("QZ keypad"));
    // Lines wider than the page are cut at its edge; each one still begins with its location.
    QCOMPARE(lines.size(), 1 + entries);
    for (int i = 0; i < entries; ++i)
        QVERIFY2(lines[1 + i].startsWith("Memory " + controls.at(i).name().mid(7, 3)),
                 qPrintable(lines[1 + i]));
    QCOMPARE(pdf::info(file, "Pages"), "1");
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
