// The four keypad transactions: get settings, send settings, get series and revision, and
// reset. Each opens the port, exchanges one request and one reply at a time, closes the port
// on every path, restores the cursor and reports through its conclusion. They run on the
// calling thread and return when done.
#pragma once

#include "link/link_error.h"
#include "link/transaction_view.h"
#include "model/tables.h"

#include <functional>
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

// What the caller adds once the port is closed and the cursor is back: the message of a
// failure, adopting a completed read, the reset's question. It runs before the progress bar
// returns to 0.
using Conclusion = std::function<void(LinkError code)>;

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

// The getrev exchange on an open port: discards what is waiting, asks, and on a well-formed
// reply keeps the series and revision characters in the model. No reply at all puts them back
// to "1" and "a"; a short or unterminated one leaves them as they were.
LinkError GetSeries(SerialLine& line, SettingsModel& model);

// Reads and discards what the line holds, up to a bound so a line that never falls silent
// cannot hold a transaction.
void drainInput(SerialLine& line);

// Reads every location the keypad's revision has into ReadBuffer. The conclusion gets
// LinkError::None when ReadBuffer holds a complete read. Not started when the transaction was given
// up before any exchange because a value being edited did not read (the view has reported it); the
// conclusion is not called then.
TransactionResult getSettings(SerialLine& line, SettingsModel& model, TransactionView& view,
                              const Conclusion& conclude);

// Writes `image` (the window's: its MemoryImage) at every location the keypad's revision has,
// those of kUndocumentedFrom and above only when `undocumented` (the window: while the
// undocumented options are shown), each of those behind a guard write. Changes no image. The
// line's read constant is raised for the transaction and put back on every path.
TransactionResult sendSettings(SerialLine& line, SettingsModel& model, TransactionView& view,
                               const Image& image, bool undocumented, const Conclusion& conclude);

// Writes `image` back byte for byte, as a restore does: after the getrev exchange, every
// location the keypad's revision has and `recorded` holds, 100 and above each behind its guard
// write, skipping a location whose byte `keypadNow` (a read of this keypad taken just before)
// already holds. The values shown in the window play no part. Changes no image.
TransactionResult writeImage(SerialLine& line, SettingsModel& model, TransactionView& view,
                             const Image& image, const LocationSet& recorded,
                             const std::optional<Image>& keypadNow, const Conclusion& conclude);

// Asks for the series and revision and shows them in the series box (empty after a failure).
// Leaves the cursor and the progress bar alone.
TransactionResult getSeriesAndRevision(SerialLine& line, SettingsModel& model,
                                       TransactionView& view, const Conclusion& conclude);

// Tells the keypad to return to its factory defaults. The conclusion decides what the
// window's values do (the caller's question, ResetToDefaults). Always starts.
TransactionResult resetKeypad(SerialLine& line, TransactionView& view, const Conclusion& conclude);

} // namespace ktxqz
