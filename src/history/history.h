// The keypad history: every complete read of a keypad kept as an ordinary settings file in the
// user's data folder, named by the time of the read and the keypad's series and revision, so
// that nothing the tool has read is lost and every write can be undone. The folder is bounded:
// it keeps the newest HistoryLimit files and removes the oldest of its own files beyond that.
#pragma once

#include "model/tables.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace ktxqz {

// How many reads the history keeps.
inline constexpr int HistoryLimit = 500;

// The folder the window and the command-line tool keep their history and audit log in: the
// application data folder of organisation "Vantrel", application "KTX-QZ" (on Linux
// ~/.local/share/Vantrel/KTX-QZ), which both programs set before they ask.
QString dataFolder();
// dataFolder()/backups.
QString backupsFolder();

// The settings-file bytes of `image` as the window saves them after a Get that read it; the
// undocumented item "Custom Preamble" is offered so that a keypad holding it is kept as it is.
QByteArray imageSettingsBytes(const Image& image);

class History {
public:
    explicit History(QString folder = backupsFolder(), int limit = HistoryLimit);

    QString folder() const { return m_folder; }

    // Saves `image`, read from a keypad of `series` and `revision` at `when`, as a new file
    // and then removes the oldest files beyond the limit. The path of the file, or nothing
    // with the reason in `error`.
    std::optional<QString> save(const Image& image, char series, char revision,
                                const QDateTime& when = QDateTime::currentDateTimeUtc(),
                                QString* error = nullptr) const;

    // The history's own files (names as save gives them), oldest first. Other files in the
    // folder are neither listed nor removed.
    QStringList files() const;
    // The path of the newest file; empty when there is none.
    QString newest() const;

    // The name a read at `when` from a keypad of `series` and `revision` is saved under:
    // "20261216T083817.123Z_1a.ktx_qz", in universal time so that names sort by time. A
    // character that is not a letter or a digit is written as "x" and its two hexadecimal
    // digits: the keypad's reply never makes a path of its own.
    static QString fileName(const QDateTime& when, char series, char revision);

private:
    void trim() const;

    QString m_folder;
    int m_limit;
};

} // namespace ktxqz
