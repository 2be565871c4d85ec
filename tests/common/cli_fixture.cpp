/*
 * Runs the command-line tool as a child process and builds what those runs work on. Both runners
 * fill a CliRun only after the process has ended, so its initial exit code of -1 marks a run that
 * never started or overran its time. Simulators and memory images come from the helpers in the
 * middle. The CliFolders methods then look under the temporary home for the backups and audit
 * entries a run left behind.
 */
#include "cli_fixture.h"

#include "files/settings_file.h"
#include "keypad_fixture.h"
#include "model/binding.h"
#include "model/conversion.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

using namespace ktxqz;

CliRun runCli(const QStringList& arguments, const QByteArray& input,
              const QProcessEnvironment& environment, const QString& workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(KTXQZ_CLI_PATH), arguments);
    CliRun run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    // Gives the tool end of file on standard input; one that reads to the end would otherwise wait
    // out the 60 s limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

CliRun runCliFor(int seconds, const QStringList& arguments, const QString& inputFile,
                 const QString& shell, const QString& folder)
{
    QProcess process;
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    // With a shell line, `arguments` is not passed on: sh takes the first word after the -c
    // command as $0, so the line itself must hold the arguments.
    if (shell.isEmpty())
        process.start(QStringLiteral(KTXQZ_CLI_PATH), arguments);
    else
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), shell, QStringLiteral(KTXQZ_CLI_PATH)});
    CliRun run;
    if (!process.waitForStarted())
        return run;
    if (inputFile.isEmpty())
        process.closeWriteChannel();
    if (!process.waitForFinished(seconds * 1000)) {
        // The second wait collects the killed process, so it is gone before the caller goes on;
        // whatever it printed is dropped.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

std::unique_ptr<sim::KeypadSimulator> startKeypad(const Image& memory, const QStringList& faults,
                                                  sim::SimulatorOptions options)
{
    // Replaces any memory the caller set in `options`, while the faults below are added to those
    // already there.
    options.memory = memory;
    for (const QString& text : faults)
        options.faults.push_back(*sim::parseFault(text));
    auto keypad = std::make_unique<sim::KeypadSimulator>(options);
    QString error;
    if (!keypad->start(&error)) {
        qWarning("simulator: %s", qPrintable(error));
        return nullptr;
    }
    return keypad;
}

QByteArray settingsFile(const QByteArray& entries)
{
    return settingsFileHeader() + "\n\n" + entries;
}

Image programmedPattern()
{
    HeadlessControls controls;
    SettingsModel model(controls);
    model.offerCustomPreamble();
    for (int i = 0; i < controls.count(); ++i) {
        BoundControl& control = controls.at(i);
        const ControlRecord& r = control.record();
        if (r.isList()) {
            // The modulo wraps a list on its last item to the first: index 3 of 4 items gives (3 +
            // 1) % 4 = 0.
            control.setItemIndex(control.name() == QLatin1String(kCustomPreambleList)
                                     ? 2
                                     : (control.itemIndex() + 1) % control.itemCount());
        } else {
            // Integer division: a range of 0 to 255 gives 0 + 255 / 3 = 85, written in hexadecimal
            // where the record asks for it.
            control.setText(
                FormatFieldValue(r.minimum + (r.maximum - r.minimum) / 3, r.hexadecimal()));
        }
        (void)model.runExitHandler(control);
    }
    return model.MemoryImage();
}

bool samePresent(const Image& a, const Image& b)
{
    for (int i : presentLocations())
        if (a[std::size_t(i)] != b[std::size_t(i)])
            return false;
    return true;
}

QString readMessage(const QString& start)
{
    return start + QStringLiteral(" QZ keypad.\n\nEnsure QZ keypad Series 3 is in program mode "
                                  "and correct COM port is selected.\n");
}

QStringList CliFolders::backups() const
{
    // Bare file names sorted by name, without the folder.
    return QDir(m_home.backupsFolder()).entryList({"*.ktx_qz"}, QDir::Files, QDir::Name);
}

QJsonObject CliFolders::lastAuditEntry() const
{
    QFile log(m_home.auditLog());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = log.readAll().split('\n');
    // Searched from the end because a closing newline leaves an empty last piece: "a\nb\n" splits
    // into "a", "b" and "", and "b" is wanted.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (!line->isEmpty())
            return QJsonDocument::fromJson(*line).object();
    return {};
}

// Replaces an existing file of that name. A failure is only logged, and the full path is returned
// either way.
QString CliFolders::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}
