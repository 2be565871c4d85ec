// The four keypad transactions: get settings, send settings, get series and revision, and
// reset. Each opens the port, exchanges one request and one reply at a time, closes the port
// on every path and returns what it came to and what it read. They run on the calling thread
// and return when done; the caller says what the result means (a message, adopting a read).
#pragma once

#include "link/link_error.h"
#include "link/transaction_progress.h"
#include "model/tables.h"

#include <optional>

namespace ktxqz {

class SerialLine;
class SettingsModel;

// What a transaction came to: the code its exchanges ended with (LinkError::None when they
// succeeded), or "not started" when it was given up before any exchange and nothing was
// concluded. Not starting is neither a success nor a failure of the link: a caller asks
// started() or succeeded() and never takes an absent code for LinkError::None.
class TransactionResult {
public:
    static constexpr TransactionResult notStarted() { return TransactionResult(); }
    constexpr TransactionResult(LinkError code) : m_started(true), m_code(code) {}
    // A get, send or restore also says how far it came: the locations it read or wrote in
    // full (`done`) of those it was to read or write (`due`; 0 until the keypad had said its
    // revision).
    constexpr TransactionResult(LinkError code, int done, int due)
        : m_started(true), m_code(code), m_done(done), m_due(due)
    {
    }

    constexpr bool started() const { return m_started; }
    constexpr bool succeeded() const { return m_started && m_code == LinkError::None; }
    // The code of a transaction that started; LinkError::None for one that did not, which
    // only a caller that has asked started() may use.
    constexpr LinkError code() const { return m_code; }
    constexpr int done() const { return m_done; }
    constexpr int due() const { return m_due; }

    // The series and revision characters of the keypad's well-formed getrev reply in this
    // transaction; answered() is false when there was none (the port did not open, the
    // keypad was silent or garbled, the transaction stopped first, or it was a reset).
    constexpr bool answered() const { return m_series != 0; }
    constexpr char series() const { return m_series; }
    constexpr char revision() const { return m_revision; }
    constexpr TransactionResult withKeypad(char series, char revision) const
    {
        TransactionResult result = *this;
        result.m_series = series;
        result.m_revision = revision;
        return result;
    }

    // Two results are equal when they came to the same code; how far they came is a detail.
    friend constexpr bool operator==(const TransactionResult& a, const TransactionResult& b)
    {
        return a.m_started == b.m_started && a.m_code == b.m_code;
    }

private:
    constexpr TransactionResult() = default;

    bool m_started = false;
    LinkError m_code = LinkError::None;
    int m_done = 0;
    int m_due = 0;
    char m_series = 0;
    char m_revision = 0;
};

// What a getrev exchange came to: LinkError::None for a well-formed reply (two characters and
// a carriage return), with how many bytes came and the reply's characters.
struct GetrevReply {
    LinkError code = LinkError::None;
    int received = 0;
    char series = 0;
    char revision = 0;
};

// The getrev exchange on an open port: discards what is waiting, asks and reads the reply.
// Changes nothing but the line; the one request a keypad answers without changing anything.
GetrevReply exchangeGetrev(SerialLine& line);

// The series and revision characters a getrev exchange leaves in `model`: a well-formed
// reply's; "1" and "a" when no reply came at all; a short or unterminated reply, a request not
// sent or an exchange not begun leave them as they were.
void storeSeriesRevision(const GetrevReply& reply, SettingsModel& model);

// The getrev exchange on an open port, its answer kept in `model` as storeSeriesRevision does.
LinkError GetSeries(SerialLine& line, SettingsModel& model);

// Reads and discards what the line holds, up to a bound so a line that never falls silent
// cannot hold a transaction.
void drainInput(SerialLine& line);

// What a get read: its result (with the keypad's series and revision once it said them), the
// byte of each location it read in full and 0 at every other.
struct KeypadRead {
    TransactionResult result = TransactionResult::notStarted();
    Image bytes{};
    LocationSet locations;
};

// Reads every location the keypad's revision has. Not started when `progress` gave it up as
// the port opened.
KeypadRead getSettings(SerialLine& line, TransactionProgress& progress);

// Puts a read in `model` as a read into its ReadBuffer leaves it: the byte of each location
// read, and the series and revision the keypad said; everything else keeps what it held.
void storeRead(const KeypadRead& read, SettingsModel& model);

// Writes `image` (the window's: its MemoryImage) at every location the keypad's revision has,
// those of kUndocumentedFrom and above only when `undocumented` (the window: while the
// undocumented options are shown), each of those behind a guard write. The line's read
// constant is raised for the transaction and put back on every path.
TransactionResult sendSettings(SerialLine& line, TransactionProgress& progress, const Image& image,
                               bool undocumented);

// Writes `image` back byte for byte, as a restore does: after the getrev exchange, every
// location the keypad's revision has and `recorded` holds, 100 and above each behind its guard
// write, skipping a location whose byte `keypadNow` (a read of this keypad taken just before)
// already holds. The values shown in the window play no part.
TransactionResult writeImage(SerialLine& line, TransactionProgress& progress, const Image& image,
                             const LocationSet& recorded, const std::optional<Image>& keypadNow);

// Asks for the series and revision: the getrev exchange alone. Moves no progress and asks
// nothing of stopping; the answer is in the result.
TransactionResult getSeriesAndRevision(SerialLine& line, TransactionProgress& progress);
TransactionResult getSeriesAndRevision(SerialLine& line);

// Tells the keypad to return to its factory defaults. Always starts.
TransactionResult resetKeypad(SerialLine& line, TransactionProgress& progress);

} // namespace ktxqz
