// The jobs of a production run: which keypad gets what. The command-line tool's one-shot run,
// its watch mode and the window's Program Many all make their jobs here, so a keypad's adapter,
// label, row and image are worked out one way.
#pragma once

#include "ports/port_records.h"
#include "production/program_run.h"
#include "production/values_csv.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ktxqz::production {

// The adapter as the report names it: its serial number, USB vendor and product id ("0403:6001")
// and description, where `records` know the port; host:port for a network port; empty
// otherwise.
QString adapterOf(const QString& port, const QList<PortRecord>& records);

// The job of the keypad on `port`: `base` (the settings' MemoryImage) with `row` of `table`
// over it, or `base` alone without a row.
KeypadJob makeJob(const QString& port, const QList<PortRecord>& records, const Image& base,
                  const ValuesTable* table, const ValuesRow* row, bool undocumented);

// The ports that get a row when `table` has fewer rows than `ports` (a run gone on with): those
// a row names, and of the others as many as there are rows that name none, in their order.
QStringList portsWithRows(const QStringList& ports, const ValuesTable& table);

// The jobs of `ports`, in their order, each with its row of `table` (assignRows) when there is
// a table. Nothing, with why in `error`, when the rows cannot be given out; `unused` receives
// how many rows were left over.
std::optional<QList<KeypadJob>> makeJobs(const QStringList& ports, const QList<PortRecord>& records,
                                         const Image& base, const ValuesTable* table,
                                         bool undocumented, QString* error, int* unused = nullptr);

} // namespace ktxqz::production
