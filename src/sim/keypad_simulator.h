// A QZ keypad on a pseudo-terminal: 120 bytes of memory, a series and a revision character,
// the four commands answered in odd parity, optional wire-time pacing at 9600 bit/s, and
// fault modes that make it misbehave at a chosen request. Tests run it on a thread of their
// own; ktx-qz-sim runs it for an installer who has no keypad at hand.
#pragma once

#include "link/keypad_commands.h"
#include "model/tables.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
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

struct SimulatorOptions {
    Image memory = DefaultImage;
    char series = '1';
    char revision = 'a';
    bool pace = false; // take the wire time of 9600 bit/s for every character, both ways
    // Locations 100 and above take a write only right after this guard write.
    int guardLocation = GuardLocation;
    int guardValue = GuardValue;
    std::vector<Fault> faults;
    QString memoryFile; // load the memory from it at start, write every change back
    QString logFile;    // record every exchange
    QString linkPath;   // also reach the pseudo-terminal through this symbolic link
};

// One request and what was done about it.
struct Exchange {
    int number = 0;
    QByteArray request; // the bytes as they came, parity bits included
    QByteArray reply;   // the bytes sent back
    QString note;       // a fault applied, a parity error, a refused write
};

// The wire time of one character at 9600 bit/s: start bit, 8 data bits, stop bit.
inline constexpr std::chrono::nanoseconds kCharacterTime{10 * 1'000'000'000LL / 9600};

class KeypadSimulator {
public:
    explicit KeypadSimulator(SimulatorOptions options = {});
    ~KeypadSimulator();
    KeypadSimulator(const KeypadSimulator&) = delete;
    KeypadSimulator& operator=(const KeypadSimulator&) = delete;

    // Creates the pseudo-terminal (and loads the memory file). False with a reason on failure.
    bool open(QString* error = nullptr);
    // Answers requests on the calling thread until stop() or a hang-up.
    void run();
    // open() and run() on a thread of the simulator's own.
    bool start(QString* error = nullptr);
    // Ends run() from any thread and waits for the simulator's own thread.
    void stop();

    // The pseudo-terminal's path, such as /dev/pts/4.
    QString portPath() const { return m_path; }

    Image memory() const;
    void setMemory(const Image& memory);
    std::vector<Exchange> exchanges() const;
    int requestCount() const;
    bool hungUp() const { return m_hungUp; }

private:
    using Clock = std::chrono::steady_clock;

    void handleRequest(const QByteArray& raw);
    QByteArray answer(const QByteArray& text, QString& note);
    const Fault* faultAt(int request) const;
    bool sendReply(const QByteArray& reply, Clock::time_point start,
                   std::chrono::milliseconds characterGap);
    bool writeAll(const char* data, int count);
    bool sleepUntil(Clock::time_point when);
    void hangUp();
    void stallLine();
    void persistMemory();
    void record(const Exchange& exchange);
    void closeAll();

    SimulatorOptions m_options;
    QString m_path;
    int m_master = -1;
    int m_slave = -1;         // held open so the line lives between the tool's transactions
    int m_wake[2] = {-1, -1}; // stop() writes here
    std::thread m_thread;
    std::atomic<bool> m_hungUp{false};
    bool m_guardArmed = false;
    Clock::time_point m_started;
    Clock::time_point m_inboundFree;  // when the last character sent to us has come in full
    Clock::time_point m_outboundFree; // when our last character has gone out in full

    mutable std::mutex m_mutex; // guards what follows
    Image m_memory{};
    std::vector<Exchange> m_exchanges;
    int m_requests = 0;
};

} // namespace ktxqz::sim
