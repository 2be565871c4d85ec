// The simulator's fault modes: their names and arguments as written on the command line
// (KIND@N[:ARG]), and what each does to the reply it applies to.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace ktxqz::sim {

enum class FaultKind {
    Silent,       // no reply
    Late,         // the reply after a delay (argument: ms, 1200 unless given)
    Short,        // the reply without its last character
    NoTerminator, // getrev answered with a line feed where its carriage return belongs
    NotF,         // setmem or initmems answered "E"
    Garbage,      // a reply of the right length that means nothing
    WrongParity,  // the reply's characters with even parity
    Stale,        // after the reply (or at start for request 0), bytes nobody asked for
                  // (argument: how many, 5 unless given)
    HangUp,       // half the reply, then the line hangs up
    Stall,        // from this request on the line takes no more characters
    Slow,         // the reply's characters far apart (argument: ms between them, 40 unless given)
    Stray,        // one carriage return after the reply, as from a noisy line
    Number,       // a readmem answered with the argument as three digits (300 unless given)
    Forget,       // a setmem answered "F" that leaves the location as it was
};

struct Fault {
    FaultKind kind = FaultKind::Silent;
    int request = 1;   // the request it applies to, counting from 1; 0 means at start
    int argument = -1; // -1: the kind's default
};

// Reads a fault written as KIND@N or KIND@N:ARG, such as "late@3:700" or "hangup@20".
std::optional<Fault> parseFault(const QString& text, QString* error = nullptr);
// The fault kinds and what each does, for --help.
QString faultHelp();
// The kind's name as written on the command line, such as "late".
QString faultName(FaultKind kind);
// The fault's argument, or its kind's default when none was given.
int faultArgument(const Fault& fault);
// The first of `faults` that applies to `request`, or null.
const Fault* faultAt(const std::vector<Fault>& faults, int request);

// The bytes nobody asked for that a stale fault sends: `count` characters of "junk\r" repeated,
// parity bits not yet set.
QByteArray staleJunk(int count);

// A reply as a fault has shaped it, and what goes on the line around it.
struct ShapedReply {
    QByteArray reply;                   // the characters to send, parity bits not yet set
    bool oddParity = true;              // false: send them with even parity
    std::chrono::milliseconds delay{0}; // before the first character
    std::chrono::milliseconds gap{0};   // between characters
    bool hangUpAfter = false;           // the line hangs up once the reply is out
    QByteArray after; // characters sent with odd parity after the reply, unasked for
};

// What `fault` (null: none) does to `reply`, the keypad's answer to one request.
ShapedReply shapeReply(QByteArray reply, const Fault* fault);

} // namespace ktxqz::sim
