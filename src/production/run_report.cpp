#include "production/run_report.h"

#include "files/file_access.h"

#include <QJsonDocument>
#include <QJsonObject>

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
            status.step,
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
    const FileKind kind = fileKindOf(path);
    if (kind != FileKind::Missing && kind != FileKind::Regular) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    m_format = reportFormatFor(path);
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    const QByteArray header = reportHeader(m_format);
    if (m_file.write(header) != header.size()) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    return true;
}

bool ReportWriter::write(const KeypadStatus& status, QString* error)
{
    const QByteArray line = reportLine(reportRow(status), m_format);
    if (m_file.write(line) != line.size() || !m_file.flush()) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    return true;
}

} // namespace ktxqz::production
