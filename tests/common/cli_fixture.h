// What the tests of ktx-qz-cli share: running the executable (KTXQZ_CLI_PATH) and collecting
// its exit status and output, keypad simulators to run it against, the settings files and
// memory patterns they send, and a temporary home and folder with the history's backups and
// the audit log under it.
#pragma once

#include "model/tables.h"
#include "sim/keypad_simulator.h"
#include "temporary_home.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

CliRun runCli(const QStringList& arguments, const QByteArray& input = {},
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
              const QString& workingDirectory = {});

// Runs the tool with standard input read from `inputFile`, or through a shell command line
// (`shell`: $0 is the tool) where arguments must keep bytes a QString cannot hold. A run that
// has not ended after `seconds` is killed and reported with exit code -1.
CliRun runCliFor(int seconds, const QStringList& arguments, const QString& inputFile = {},
                 const QString& shell = {}, const QString& folder = {});

std::unique_ptr<ktxqz::sim::KeypadSimulator>
startKeypad(const ktxqz::Image& memory = ktxqz::DefaultImage, const QStringList& faults = {},
            ktxqz::sim::SimulatorOptions options = {});

QByteArray settingsFile(const QByteArray& entries);

// A memory every control shows as it stands, differing from the factory defaults at every
// location a keypad has: each list on its next item ("Custom Preamble" at 060), each edit a
// third of the way into its range.
ktxqz::Image programmedPattern();

// Whether the two memories agree at the locations a keypad of revision "a" has.
bool samePresent(const ktxqz::Image& a, const ktxqz::Image& b);

QString readMessage(const QString& start);

// The test's own home (so the tool's history and audit log) and a folder for its files. A test
// class takes it as a second base, after QObject.
class CliFolders {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList backups() const;
    // The last line of the audit log as JSON.
    QJsonObject lastAuditEntry() const;
    QString write(const QString& name, const QByteArray& bytes) const;

    TemporaryHome m_home; // first: the tool's data folder is set before anything runs
    QTemporaryDir m_dir;
};
