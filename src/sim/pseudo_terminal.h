// The simulator's end of a pseudo-terminal: created raw at 9600 bit/s, reached through an
// optional symbolic link, read and written without blocking, with a wake pipe that ends any
// wait from another thread, and the wire-time pacing of 9600 bit/s when asked for. POSIX.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

namespace ktxqz::sim {

// The wire time of one character at 9600 bit/s: start bit, 8 data bits, stop bit.
inline constexpr std::chrono::nanoseconds kCharacterTime{10 * 1'000'000'000LL / 9600};

class PseudoTerminal {
public:
    using Clock = std::chrono::steady_clock;

    // `paced`: every character takes its wire time, both ways. `linkPath`: also reach the
    // terminal through this symbolic link (removed again on close).
    PseudoTerminal(bool paced, QString linkPath);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the terminal and its link. False with a reason, everything closed again, on
    // failure.
    bool open(QString* error);
    // Closes everything and removes the link.
    void close();
    // The terminal's path, such as /dev/pts/4.
    QString path() const { return m_path; }
    bool isOpen() const { return m_master >= 0; }

    // Waits for what the far end sends: the count of bytes read into `buffer`, or 0 once the
    // line has ended or wake() was called.
    int read(char* buffer, int size);
    // Marks one character read at `now` as come in; when paced, it takes its wire time after
    // the one before it.
    void characterArrived(Clock::time_point now);
    // When the request read so far has come in full: off the wire when paced, now otherwise.
    Clock::time_point requestEnd() const;

    // Writes `bytes` starting at `start`, `gap` between characters, each taking its wire time
    // when paced. False when the line takes nothing for a second or wake() was called.
    bool send(const QByteArray& bytes, Clock::time_point start, std::chrono::milliseconds gap);
    // Writes `bytes` at once.
    bool writeAll(const QByteArray& bytes);

    // The line takes no more characters from the far end.
    void stall();
    // Closes both ends, as a keypad unplugged.
    void hangUp();
    // Ends a wait in read() or send() from any thread.
    void wake();

    // Lets this thread wake from short sleeps within microseconds, for the pacing.
    static void wakePrecisely();

private:
    bool writeAll(const char* data, int count);
    bool sleepUntil(Clock::time_point when);

    bool m_paced;
    QString m_linkPath;
    QString m_path;
    int m_master = -1;
    int m_slave = -1;                 // held open so the line lives between the tool's transactions
    int m_wake[2] = {-1, -1};         // wake() writes here
    Clock::time_point m_inboundFree;  // when the last character sent to us has come in full
    Clock::time_point m_outboundFree; // when our last character has gone out in full
};

} // namespace ktxqz::sim
