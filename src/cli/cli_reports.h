// The commands that show what is kept, and change no keypad: diff (of files, the factory
// defaults or the keypad as read), log (the audit log), history (the backups) and print (the
// report as a PDF).
#pragma once

#include "cli/cli_context.h"

namespace ktxqz::cli {

class ReportCommands final : public CliContext {
public:
    using CliContext::CliContext;

    int diff();
    int log();
    int history();
    int print();

private:
    // A side of diff: a settings file, "defaults" or "keypad" (read as the window's Get).
    int loadSide(const QString& side, Settings& settings);
};

} // namespace ktxqz::cli
