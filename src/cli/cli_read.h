// The commands that read the keypad and write nothing to it: series, get and verify.
#pragma once

#include "cli/cli_context.h"

namespace ktxqz::cli {

class ReadCommands final : public CliContext {
public:
    using CliContext::CliContext;

    int series();
    int get();
    int verify();

private:
    // Reads the keypad and prints where it differs from what `settings` would send.
    int compareWithKeypad(Settings& settings, SerialLine& line, const QString& file,
                          const QString& label);
};

} // namespace ktxqz::cli
