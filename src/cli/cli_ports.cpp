/*
 * Lists ports, asks them for a keypad and settles which port a keypad command opens. Both ports
 * --probe and resolvePort with --port auto go through probe, which runs the search, notes the
 * answers and hands back the keypads found. Results go to standard output, notes and errors to
 * standard error. Each command method returns an exit status, and a non-zero one from probe is
 * passed on unchanged. A search can find several keypads; only resolvePort decides whether that is
 * a problem.
 */
#include "cli/cli_ports.h"

#include "model/message_text.h"
#include "ports/port_records.h"

#include <functional>

namespace ktxqz::cli {

namespace {

// Notes each port's answer on standard error as it comes; an interruption ends the search
// before the next port.
class NotingProbeView final : public ProbeView {
public:
    NotingProbeView(std::function<void(const QString&)> note, std::function<bool()> interrupted)
        : m_note(std::move(note)), m_interrupted(std::move(interrupted))
    {
    }
    void probing(int, int, const PortRecord&) override {}
    void answered(const ProbeAnswer& answer) override
    {
        m_note(visibleText(answer.port.name) + QStringLiteral(": ") + probeAnswerText(answer));
    }
    bool cancelled() override { return m_interrupted && m_interrupted(); }

private:
    std::function<void(const QString&)> m_note;
    std::function<bool()> m_interrupted;
};

} // namespace

// keypads is assigned only once the search has run to its end, so an interruption leaves the
// caller's list as it was.
int PortCommands::probe(ProbeUntil until, QList<ProbeAnswer>& keypads)
{
    const QList<PortRecord> ports =
        m_console.listPorts ? m_console.listPorts() : QList<PortRecord>();
    NotingProbeView view([this](const QString& text) { note(text); }, m_console.interrupted);
    // The search opens ports: an interruption waits for the port in hand to be closed.
    if (m_console.catchInterrupts)
        m_console.catchInterrupts();
    const ProbeReport report = probePorts(portsToAsk(ports, m_options.probeAll), until, &view);
    // The flag is asked once more because an interruption can come after the search's last
    // cancelled() call, while the last port is being asked.
    if (report.cancelled || interruptSeen())
        return interrupted(QStringLiteral("Interrupted while looking for the keypad; nothing was "
                                          "written."));
    if (m_console.releaseInterrupts)
        m_console.releaseInterrupts();
    const QString askThemToo = QStringLiteral("--probe-all asks them too");
    keypads = report.keypads();
    if (keypads.isEmpty()) {
        error(noKeypadText(report, askThemToo));
        return ExitLink;
    }
    if (!report.notAsked.isEmpty())
        note(notAskedText(report.notAsked, askThemToo));
    return ExitSuccess;
}

int PortCommands::ports()
{
    if (m_options.probe) {
        QList<ProbeAnswer> keypads;
        if (const int status = probe(ProbeUntil::AllPorts, keypads))
            return status;
        for (const ProbeAnswer& keypad : keypads)
            write(m_console.out, keypadFoundText(keypad) + u'\n');
        return ExitSuccess;
    }
    const QList<PortRecord> ports =
        m_console.listPorts ? m_console.listPorts() : QList<PortRecord>();
    if (m_options.json) {
        write(m_console.out, QString::fromUtf8(portsJson(ports)));
        return ExitSuccess;
    }
    for (const PortRecord& port : ports)
        write(m_console.out, visibleText(portLabel(port)) + u'\n');
    // An empty list is no failure: the note goes to standard error and the status is still
    // success.
    if (ports.isEmpty())
        note(QStringLiteral("No serial ports found."));
    return ExitSuccess;
}

int PortCommands::resolvePort(QString& port)
{
    // Any other name is taken as typed, without asking whether the port exists; the comparison is
    // exact, so Auto would be a port name.
    if (m_options.port != QLatin1String(kAutoPort)) {
        port = m_options.port;
        return ExitSuccess;
    }
    // A command that writes asks every port: with two keypads there, it cannot know which
    // one is meant. One that only reads takes the first keypad that answers.
    const bool writes = writesToKeypad(m_options.command);
    QList<ProbeAnswer> keypads;
    if (const int status = probe(writes ? ProbeUntil::AllPorts : ProbeUntil::FirstKeypad, keypads))
        return status;
    if (writes && keypads.size() > 1) {
        QStringList found;
        for (const ProbeAnswer& keypad : keypads)
            found << keypadFoundText(keypad);
        error(QStringLiteral("%1 keypads answered (%2): name the one to %3 with --port")
                  .arg(keypads.size())
                  .arg(found.join(QStringLiteral("; ")), m_options.commandName));
        return ExitLink;
    }
    // probe succeeds only with at least one keypad in the list, so first() has an entry; a writing
    // command has exactly one here.
    port = keypads.first().port.name;
    note(QStringLiteral("Found ") + keypadFoundText(keypads.first()) + u'.');
    return ExitSuccess;
}

} // namespace ktxqz::cli
