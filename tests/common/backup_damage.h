// The damage a backup meets on disk, done to a good backup's file, for the tests of what the
// history, restore and the window make of it. Each kind is named as a table row names it.
#pragma once

#include "file_nodes.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace damage {

// The kinds every table of damage runs through.
inline QStringList kinds()
{
    return {"edited",
            "cut",
            "cut in its settings",
            "emptied",
            "NULs over the block",
            "CRLF",
            "FIFO",
            "folder",
            "header lost",
            "BOM before the block",
            "settings edited",
            "revision 0"};
}

// The bytes of a good backup damaged as `kind` says; FIFO and folder are no bytes (see spoil).
inline QByteArray spoiled(QByteArray bytes, const QString& kind)
{
    const QByteArray header = "[QZ keypad BACKUP]\n";
    const qsizetype block = bytes.indexOf("\n" + header) + 1;
    if (kind == "edited") {
        bytes.replace("Byte024 = ", "Byte024 = 1"); // a digit more: the checksum no longer holds
    } else if (kind == "cut") {
        bytes.chop(30);
    } else if (kind == "cut in its settings") {
        bytes = bytes.left(120);
    } else if (kind == "emptied") {
        bytes.clear();
    } else if (kind == "NULs over the block") {
        bytes = bytes.left(block) + QByteArray(bytes.size() - block, '\0');
    } else if (kind == "CRLF") {
        bytes.replace("\n", "\r\n");
    } else if (kind == "header lost") {
        bytes.remove(block, header.size());
    } else if (kind == "BOM before the block") {
        bytes.insert(block, "\xEF\xBB\xBF");
    } else if (kind == "settings edited") {
        // The first setting's value changed; the block and its checksum left as they were.
        const qsizetype line = bytes.indexOf("\nMemory") + 1;
        const qsizetype end = bytes.indexOf('\n', line);
        bytes[end - 1] = bytes[end - 1] == '1' ? '2' : '1';
    } else if (kind == "revision 0") {
        // A revision no keypad has, with its checksum made anew: only the revision is wrong.
        bytes.replace("\nRevision = a\n", "\nRevision = 0\n");
        const qsizetype checksum = bytes.indexOf("Checksum = sha256:");
        const QByteArray sum =
            QCryptographicHash::hash(bytes.mid(block, checksum - block), QCryptographicHash::Sha256)
                .toHex();
        bytes = bytes.left(checksum) + "Checksum = sha256:" + sum + "\n";
    }
    return bytes;
}

// Damages the backup file at `path` as `kind` says: its bytes, or the file replaced by a FIFO
// or a folder. False when that could not be done.
inline bool spoil(const QString& path, const QString& kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (kind == "FIFO" || kind == "folder")
        return QFile::remove(path) && (kind == "FIFO" ? nodes::makeFifo(path) : QDir().mkdir(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray damaged = spoiled(bytes, kind);
    return file.write(damaged) == damaged.size();
}

} // namespace damage
