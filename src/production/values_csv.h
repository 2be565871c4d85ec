// The values CSV of a production run: one row per keypad, a header naming the columns. "label"
// names the keypad in the report, "port" pins a row to a port, and every other column is a
// setting named by its location key as a settings file names it ("006", "020-023"). A cell
// holds one value as a settings file writes it (settingsValueNumber: digits, hexadecimal ones in
// a hexadecimal column, spaces around them) and nothing else; an empty cell keeps the settings
// file's value. Every cell is read and checked here, once, before anything is written anywhere,
// and a row carries the numbers read, never the text.
#pragma once

#include "model/tables.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace ktxqz::production {

// One setting's column: its header as written and the location key it names.
struct ValueColumn {
    int index = 0; // the column's place in the file, from 0
    QString key;   // "020-023"
};

struct ValuesRow {
    int number = 0; // the row's number among the data rows, from 1
    int line = 0;   // the file line it starts on, from 1 (the header is line 1)
    QString label;
    QString port;
    // One per ValuesTable::columns, in their order: the value its setting takes, or nothing
    // for an empty cell, which keeps the settings file's value.
    QList<std::optional<std::uint64_t>> values;
};

struct ValuesTable {
    QList<ValueColumn> columns;
    QList<ValuesRow> rows;
};

// Splits CSV text into records of cells: UTF-8 with or without a byte-order mark, comma or
// semicolon (whichever the header line uses more), quoted cells with "" for a quote and line
// breaks inside quotes. Lines with nothing on them are skipped; `lines` receives each record's
// first line number.
std::optional<QList<QStringList>> splitCsv(QByteArrayView bytes, QString* error,
                                           QList<int>* lines = nullptr);

// Reads and checks a values CSV: the header's columns are known location keys (each once; 100
// and above only with `undocumented`), and every cell is a value its setting allows. The error
// names the row, the column and the allowed values.
std::optional<ValuesTable> readValuesCsv(QByteArrayView bytes, bool undocumented, QString* error);

// Reads the values CSV at `path` (a regular file of at most 16 MiB) as readValuesCsv does.
std::optional<ValuesTable> readValuesFile(const QString& path, bool undocumented, QString* error);

// The row each of `ports` gets: rows that name their port go there, the others to the
// remaining ports in order. Nothing, with why, when a row names a port not in `ports`, two rows
// name one port, or a port is left without a row (a keypad with per-keypad values must never
// get the settings file alone, or another keypad's row). `unused` receives how many rows were
// left over.
std::optional<QList<const ValuesRow*>> assignRows(const QStringList& ports,
                                                  const ValuesTable& table, QString* error,
                                                  int* unused = nullptr);

// What a keypad gets from `row`: `base` (the settings file's MemoryImage) with each of the
// row's values stored on its setting's field, as the setting's control stores it. A column of
// the undocumented locations is stored only when `undocumented`.
Image rowImage(const Image& base, const ValuesTable& table, const ValuesRow& row,
               bool undocumented);

} // namespace ktxqz::production
