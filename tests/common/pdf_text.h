// Reading a printed PDF back with poppler's command-line tools (pdftotext, pdfinfo), which
// scripts/setup installs.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QtTest>

namespace pdf {

// The standard output of `program` run on `arguments`; fails the test when it does not run.
inline QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text lines of the whole document, empty lines and page breaks left out.
inline QStringList textLines(const QString& file)
{
    QStringList lines;
    for (QString line :
         run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).split(u'\n')) {
        line.remove(u'\f');
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

// A field of pdfinfo's report, such as "Pages" or "Title".
inline QString info(const QString& file, const QString& field)
{
    for (const QString& line : run(QStringLiteral("pdfinfo"), {file}).split(u'\n'))
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

// The page size in points, as pdfinfo gives it ("595 x 842 pts (A4)").
inline QSizeF pageSize(const QString& file)
{
    const QStringList parts = info(file, QStringLiteral("Page size")).split(u' ');
    if (parts.size() < 3)
        return {};
    return {parts[0].toDouble(), parts[2].toDouble()};
}

} // namespace pdf
