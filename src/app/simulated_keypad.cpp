/*
 * Runs the simulator as a child process and learns its port from the first line it prints. start()
 * launches it, waits for that line and keeps it in m_port; running() holds only while the process
 * runs and the port is known. stop() forgets the port and ends the process, and both the
 * destructor and a start() that gets no line go through it.
 */
#include "app/simulated_keypad.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

namespace ktxqz {

SimulatedKeypad::SimulatedKeypad(QString program) : m_program(std::move(program))
{
    // Its own messages go nowhere: the window says what matters.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_tie.prepare(m_process);
}

SimulatedKeypad::~SimulatedKeypad()
{
    stop();
}

QString SimulatedKeypad::defaultProgram(const QString& executableFolder)
{
    // Installed beside ktx-qz; in the build tree in the simulator's own folder.
    const QDir folder(executableFolder);
    for (const QString& candidate : {folder.filePath(QStringLiteral("ktx-qz-sim")),
                                     folder.filePath(QStringLiteral("../sim/ktx-qz-sim"))}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

bool SimulatedKeypad::running() const
{
    return m_process.state() == QProcess::Running && !m_port.isEmpty();
}

qint64 SimulatedKeypad::processId() const
{
    return m_process.state() == QProcess::NotRunning ? 0 : m_process.processId();
}

bool SimulatedKeypad::start(QString* error)
{
    if (running())
        return true;
    if (m_program.isEmpty()) {
        *error = QStringLiteral("The keypad simulator ktx-qz-sim was not found beside ktx-qz.");
        return false;
    }
    m_process.start(m_program, {});
    if (!m_process.waitForStarted(kStartMilliseconds)) {
        *error = QStringLiteral("The keypad simulator %1 did not start: %2")
                     .arg(m_program, m_process.errorString());
        return false;
    }
    m_tie.started(m_process);
    // Its first line is the pseudo-terminal's path; it comes at once or not at all.
    const QDeadlineTimer deadline(kStartMilliseconds);
    // A read can bring only part of a line, so the wait repeats until a whole line is there, the
    // process ends or the deadline passes; each round waits only for the time left.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running &&
           !deadline.hasExpired())
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    if (line.isEmpty()) {
        stop();
        *error = QStringLiteral("The keypad simulator %1 did not say which port it is on.")
                     .arg(m_program);
        return false;
    }
    m_port = line;
    return true;
}

void SimulatedKeypad::stop()
{
    // Cleared even when the process has already ended by itself, so port() gives no stale path.
    m_port.clear();
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate(); // SIGTERM to the process started here, by its id
    // Each wait has its own limit, so stopping can take up to 3000 + 3000 = 6000 milliseconds.
    if (!m_process.waitForFinished(kStopMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished(kStopMilliseconds);
    }
}

} // namespace ktxqz
