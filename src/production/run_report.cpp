#include "production/run_report.h"

#include "files/file_access.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ktxqz::production {

ReportFormat reportFormatFor(const QString& path)
{
    return path.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive) ||
                   path.endsWith(QLatin1String(".ndjson"), Qt::CaseInsensitive)
               ? ReportFormat::JsonLines
               : ReportFormat::Csv;
}

QStringList reportColumns()
{
    return {QStringLiteral("time"),  QStringLiteral("port"),   QStringLiteral("adapter"),
            QStringLiteral("label"), QStringLiteral("series"), QStringLiteral("result"),
            QStringLiteral("step"),  QStringLiteral("error"),  QStringLiteral("duration_ms"),
            QStringLiteral("backup")};
}

QStringList reportRow(const KeypadStatus& status)
{
    return {status.finishedAt.toUTC().toString(Qt::ISODateWithMs),
            status.job.port,
            status.job.adapter,
            status.job.label,
            status.series,
            status.state == KeypadState::Passed ? QStringLiteral("pass") : QStringLiteral("fail"),
            stepText(status.step),
            status.error,
            QString::number(status.durationMs),
            status.backup};
}

namespace {

QByteArray csvCell(QString cell)
{
    // A cell a spreadsheet would read as a formula is kept as text: labels and port names
    // come from outside and must never run as one.
    if (!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front()))
        cell.prepend(u'\'');
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') ||
        cell.contains(u'\r') || cell.contains(u';'))
        cell = u'"' + cell.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return cell.toUtf8();
}

} // namespace

QByteArray reportLine(const QStringList& row, ReportFormat format)
{
    if (format == ReportFormat::JsonLines) {
        const QStringList columns = reportColumns();
        QJsonObject json;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns.at(i) == u"duration_ms")
                json.insert(columns.at(i), row.value(i).toLongLong());
            else
                json.insert(columns.at(i), row.value(i));
        }
        return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
    }
    QByteArray line;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvCell(row.at(i));
    }
    return line + "\r\n";
}

QByteArray reportHeader(ReportFormat format)
{
    return format == ReportFormat::Csv ? reportLine(reportColumns(), format) : QByteArray();
}

bool ReportWriter::open(const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const FileKind kind = fileKindOf(path);
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        return fail(QStringLiteral("%1 is not a regular file").arg(path));
    m_format = reportFormatFor(path);
    // The header goes through a file beside the report that replaces it once complete: a
    // header the disk cannot take leaves no empty report behind, nor an old one emptied.
    const QByteArray header = reportHeader(m_format);
    QString why;
    if (writeFileBytes(path, header, &why) != WriteResult::Written)
        return fail(why);
    const QByteArray encoded = encodeFileName(path);
    if (encoded == path.toUtf8()) {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return fail(m_file.errorString());
    } else {
        // A name with bytes that are not UTF-8 is opened by its own bytes, as the header was
        // written, never by a UTF-8 spelling that names another file.
        std::FILE* stream = std::fopen(encoded.constData(), "ab");
        if (!stream)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        std::setvbuf(stream, nullptr, _IONBF, 0);
        if (!m_file.open(stream, QIODevice::WriteOnly | QIODevice::Append,
                         QFileDevice::AutoCloseHandle)) {
            std::fclose(stream);
            return fail(m_file.errorString());
        }
    }
    m_whole = m_file.size();
    m_rows = 0;
    m_failed = false;
    return true;
}

bool ReportWriter::write(const KeypadStatus& status, QString* error)
{
    const auto fail = [&](const QString& why) {
        // Cut back to the last whole row: a torn row would be read as a keypad's result.
        m_failed = true;
        m_file.resize(m_whole);
        m_file.seek(m_whole);
        if (error)
            *error = why;
        return false;
    };
    if (m_failed)
        return fail(QStringLiteral("an earlier row could not be written"));
    const QByteArray line = reportLine(reportRow(status), m_format);
    qint64 done = 0;
    while (done < line.size()) {
        // A write the system takes only part of is no error to it yet; writing the rest
        // either finishes the row or fails with the system's reason (a full disk).
        m_file.unsetError();
        const qint64 written = m_file.write(line.constData() + done, line.size() - done);
        if (written <= 0)
            return fail(m_file.error() != QFileDevice::NoError
                            ? m_file.errorString()
                            : QStringLiteral("the system took none of the row"));
        done += written;
    }
    if (!m_file.flush())
        return fail(m_file.errorString());
    m_whole += line.size();
    ++m_rows;
    return true;
}

} // namespace ktxqz::production
