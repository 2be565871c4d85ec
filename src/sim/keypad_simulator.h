// A QZ keypad on a pseudo-terminal: 120 bytes of memory, a series and a revision character,
// the four commands answered in odd parity, optional wire-time pacing at 9600 bit/s, and
// fault modes that make it misbehave at a chosen request. Tests run it on a thread of their
// own; ktx-qz-sim runs it for an installer who has no keypad at hand. It puts together the
// keypad's memory (what each request is answered), the fault modes (how the answer is spoilt)
// and the pseudo-terminal (the line, its timing and pacing), and keeps the record of exchanges.
#pragma once

#include "link/keypad_commands.h"
#include "model/tables.h"
#include "sim/faults.h"
#include "sim/keypad_memory.h"
#include "sim/pseudo_terminal.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace ktxqz::sim {

struct SimulatorOptions {
    Image memory = DefaultImage;
    char series = '1';
    char revision = 'a';
    bool pace = false; // take the wire time of 9600 bit/s for every character, both ways
    // Locations 100 and above take a write only right after this guard write.
    int guardLocation = GuardLocation;
    int guardValue = GuardValue;
    std::vector<Fault> faults;
    // Load the memory from it at start, write every change back, and take an edit of it made
    // while running from the next request on.
    QString memoryFile;
    QString logFile;  // record every exchange
    QString linkPath; // also reach the pseudo-terminal through this symbolic link
};

// One request and what was done about it.
struct Exchange {
    int number = 0;
    QByteArray request; // the bytes as they came, parity bits included
    QByteArray reply;   // the bytes sent back
    QString note;       // a fault applied, a parity error, a refused write
};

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
    QString portPath() const { return m_terminal.path(); }

    Image memory() const;
    void setMemory(const Image& memory);
    std::vector<Exchange> exchanges() const;
    int requestCount() const;
    bool hungUp() const { return m_hungUp; }

private:
    using Clock = PseudoTerminal::Clock;

    void adoptMemoryFile();
    void handleRequest(const QByteArray& raw);
    void persistMemory();
    void record(const Exchange& exchange);

    const SimulatorOptions m_options;
    PseudoTerminal m_terminal;
    std::thread m_thread;
    std::atomic<bool> m_hungUp{false};
    Clock::time_point m_started;

    mutable std::mutex m_mutex; // guards what follows
    KeypadMemory m_memory;
    std::vector<Exchange> m_exchanges;
    int m_requests = 0;
};

} // namespace ktxqz::sim
