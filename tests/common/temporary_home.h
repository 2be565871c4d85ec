// A home, data and configuration folder of the test's own: the tool's history, audit log and
// remembered settings land in a temporary folder, never in the real user's. The environment is
// set for the test process and every program it starts.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

struct TemporaryHome {
    QTemporaryDir dir;

    TemporaryHome()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    }
    bool isValid() const { return dir.isValid(); }

    // Where both programs keep their history and audit log under this home.
    QString dataFolder() const { return dir.filePath(QStringLiteral("data/Vantrel/KTX-QZ")); }
    QString backupsFolder() const { return dataFolder() + QStringLiteral("/backups"); }
    QString auditLog() const { return dataFolder() + QStringLiteral("/audit.jsonl"); }
};
