/*
 * Works out what each keypad of a run receives. makeJobs first gives out the table's rows, then
 * has makeJob combine each port with its row, its adapter text and the base image. portsWithRows
 * can shorten the port list beforehand when rows are few.
 */
#include "production/keypad_jobs.h"

#include "link/network_address.h"

namespace ktxqz::production {

QString adapterOf(const QString& port, const QList<PortRecord>& records)
{
    // A network keypad is told apart by the server it sits behind.
    if (const auto address = parseNetworkPort(port)) {
        // Brackets keep an IPv6 host apart from the port number: host ::1 with port 4000 gives
        // [::1]:4000.
        const QString host =
            address->host.contains(u':') ? u'[' + address->host + u']' : address->host;
        return QStringLiteral("%1:%2").arg(host).arg(address->port);
    }
    const auto record = findPort(records, port);
    if (!record)
        return QString();
    QStringList parts;
    if (!record->serialNumber.isEmpty())
        parts << record->serialNumber;
    if (record->vendorId && record->productId)
        parts << QStringLiteral("%1:%2")
                     .arg(*record->vendorId, 4, 16, QLatin1Char('0'))
                     .arg(*record->productId, 4, 16, QLatin1Char('0'));
    if (!record->description.isEmpty())
        parts << record->description;
    return parts.join(u' ');
}

KeypadJob makeJob(const QString& port, const QList<PortRecord>& records, const Image& base,
                  const ValuesTable* table, const ValuesRow* row, bool undocumented)
{
    KeypadJob job;
    job.port = port;
    job.adapter = adapterOf(port, records);
    job.image = base;
    // Without both table and row, label and row number keep their defaults and the image stays the
    // base.
    if (table && row) {
        job.label = row->label;
        job.row = row->number;
        job.image = rowImage(base, *table, *row, undocumented);
    }
    return job;
}

QStringList portsWithRows(const QStringList& ports, const ValuesTable& table)
{
    QStringList named;
    int unnamed = 0;
    for (const ValuesRow& row : table.rows) {
        if (row.port.isEmpty())
            ++unnamed;
        else
            named << row.port;
    }
    QStringList kept;
    for (const QString& port : ports) {
        // A named port uses up no unnamed row. For ports A, B, C, one row naming C and one naming
        // none, A and C are kept.
        if (named.contains(port))
            kept << port;
        else if (unnamed > 0) {
            kept << port;
            --unnamed;
        }
    }
    return kept;
}

std::optional<QList<KeypadJob>> makeJobs(const QStringList& ports, const QList<PortRecord>& records,
                                         const Image& base, const ValuesTable* table,
                                         bool undocumented, QString* error, int* unused)
{
    // Null entries make plain base jobs when there is no table; unused is then left untouched.
    QList<const ValuesRow*> rowOf(ports.size(), nullptr);
    if (table) {
        // One failed assignment yields no jobs at all, not a partial list.
        const auto assigned = assignRows(ports, *table, error, unused);
        if (!assigned)
            return std::nullopt;
        rowOf = *assigned;
    }
    QList<KeypadJob> jobs;
    for (qsizetype i = 0; i < ports.size(); ++i)
        jobs << makeJob(ports.at(i), records, base, table, rowOf.at(i), undocumented);
    return jobs;
}

} // namespace ktxqz::production
