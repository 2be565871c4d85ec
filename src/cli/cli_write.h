// The commands that change what the keypad holds: send, reset and restore. Each runs the one
// guarded write (backup, write, read-back, audit log) and words its outcome.
#pragma once

#include "cli/cli_context.h"
#include "session/guarded_write.h"

namespace ktxqz::cli {

class WriteCommands final : public CliContext {
public:
    using CliContext::CliContext;

    int send();
    int reset();
    int restore();

private:
    // The backup `restore --last` takes for the keypad on the port, asked for its series.
    int chooseLast(QString& file);
    WriteRequest writeRequest(WriteAction action) const;
    int guardedWrite(const WriteRequest& request, Settings& settings, const QString& shown);
    int writeStatus(const WriteOutcome& outcome, const WriteRequest& request,
                    const SerialLine& line, const QString& shown);
};

} // namespace ktxqz::cli
