// The commands that change what the keypad holds: send, reset and restore. Each runs the one
// guarded write (backup, write, read-back, audit log) and words its outcome.
#pragma once

#include "cli/cli_context.h"
#include "session/guarded_write.h"

#include <optional>

namespace ktxqz {
struct LastBackupChoice;
}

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
    // restore --last --door: the door's newest backup taken before a write, from any station.
    int chooseLastOfDoor(QString& file);
    // No backup of the keypad `here` could be chosen: why, and the candidates to name instead.
    int refuseChoice(const LastBackupChoice& choice, const QString& here);
    WriteRequest writeRequest(WriteAction action) const;
    int guardedWrite(const WriteRequest& request, Settings& settings, const QString& shown);
    // The exit status of a guarded write, its outcome said: the step it stopped at, or what
    // it sent and what the read-back found.
    int writeStatus(const WriteOutcome& outcome, const WriteRequest& request,
                    const SerialLine& line, const QString& shown);
    int backupStepStatus(const WriteOutcome& outcome, const WriteRequest& request,
                         const SerialLine& line, const QString& shown);
    // The status of a write that stopped in its write step; nothing when the write went through.
    std::optional<int> writeStepStatus(const WriteOutcome& outcome, const WriteRequest& request,
                                       const SerialLine& line);
    int readBackStepStatus(const WriteOutcome& outcome, const SerialLine& line,
                           const QString& shown);
};

} // namespace ktxqz::cli
