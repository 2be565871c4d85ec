// The commands about ports: list them, ask them for the keypad, and find the port a keypad
// command opens for --port auto.
#pragma once

#include "cli/cli_context.h"
#include "ports/port_probe.h"

#include <QList>

namespace ktxqz::cli {

class PortCommands final : public CliContext {
public:
    using CliContext::CliContext;

    int ports();
    // The port a keypad command opens: --port as given, or for --port auto the one the
    // keypad answers on. Says why and returns the exit status when there is none.
    int resolvePort(QString& port);
    // Asks the ports for the keypad, noting each answer; ExitLink when none answers.
    int probe(ProbeUntil until, QList<ProbeAnswer>& keypads);
};

} // namespace ktxqz::cli
