#include "link/transactions.h"

#include "link/framing.h"
#include "link/keypad_commands.h"
#include "link/serial_line.h"
#include "model/fields.h"
#include "model/settings_model.h"

#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <functional>

namespace ktxqz {

namespace {

constexpr int kDrainLimit = 4096;
// The most bytes skipped ahead of a getrev reply on a line that may carry stale bytes: more
// than the longest reply the keypad gives.
constexpr int kMaxStrayBytes = 8;

// The port for one transaction: opened here and closed on every path out; once open, the
// caller is told as it opens and again once it has closed. An open that throws counts as an
// open that failed.
class PortSession {
public:
    PortSession(SerialLine& line, TransactionProgress& progress)
        : m_line(line), m_progress(progress)
    {
        try {
            m_opened = m_line.open();
        } catch (const std::exception&) {
            m_opened = false;
        }
    }
    ~PortSession() { close(); }
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    bool opened() const { return m_opened && m_line.connected(); }
    // Tells the caller the port has opened: false when it gives the transaction up there.
    bool begin()
    {
        m_begun = true;
        return m_progress.portOpened();
    }
    void close()
    {
        m_line.close();
        if (m_begun) {
            m_begun = false;
            m_progress.portClosed();
        }
    }

private:
    SerialLine& m_line;
    TransactionProgress& m_progress;
    bool m_opened = false;
    bool m_begun = false;
};

// How far a get or a write came: the code its exchanges ended with, and the locations read or
// written in full of those due.
struct Tally {
    LinkError code = LinkError::None;
    int done = 0;
    int due = 0;
};

// The start every get and write shares: the bar at 0 with no maximum, the port opened and the
// caller told, the getrev exchange (unless told to stop first) and the caller told what the
// keypad said. After a well-formed reply `exchanges` runs with the keypad's revision, the port
// still open. The port is closed on every path out.
TransactionResult afterGetrev(SerialLine& line, TransactionProgress& progress,
                              const std::function<void(char revision, Tally& tally)>& exchanges)
{
    progress.setPosition(0);
    progress.setMaximum(0);
    PortSession port(line, progress);
    if (!port.opened())
        return TransactionResult(LinkError::OpenFailed, 0, 0);
    if (!port.begin())
        return TransactionResult::notStarted();
    const GetrevReply reply =
        progress.stopRequested() ? GetrevReply{LinkError::Interrupted} : exchangeGetrev(line);
    progress.keypadAnswered(reply);
    Tally tally{reply.code};
    if (reply.code == LinkError::None)
        exchanges(reply.revision, tally);
    port.close();
    const TransactionResult result(tally.code, tally.done, tally.due);
    return reply.code == LinkError::None ? result.withKeypad(reply.series, reply.revision) : result;
}

// One readmem exchange: the request, then three digits of a value up to 255.
LinkError readmem(SerialLine& line, Request<14>& request, int location, std::uint8_t& value)
{
    putDigits(request.data(), kReadmemLocationAt, location);
    char reply[kReadmemReplyLength] = {};
    if (SendWithParity(line, request.data(), int(request.size())) != int(request.size()))
        return LinkError::SendFailed;
    if (ReceiveStripped(line, reply, kReadmemReplyLength) != kReadmemReplyLength)
        return LinkError::ReadFailed;
    const auto read = readmemValue(reply[0], reply[1], reply[2]);
    if (!read)
        return LinkError::ReadFailed;
    value = *read;
    return LinkError::None;
}

// One setmem exchange: the request, then a reply of exactly one "F".
LinkError setmem(SerialLine& line, Request<16>& request, int location, int value)
{
    putDigits(request.data(), kSetmemLocationAt, location);
    putDigits(request.data(), kSetmemValueAt, value);
    if (SendWithParity(line, request.data(), int(request.size())) != int(request.size()))
        return LinkError::SendFailed;
    char reply = 0;
    if (ReceiveStripped(line, &reply, kAckReplyLength) != kAckReplyLength || reply != kAck)
        return LinkError::ReadFailed;
    return LinkError::None;
}

} // namespace

void drainInput(SerialLine& line)
{
    char scratch[64];
    int drained = 0;
    for (int waiting = line.bytesWaiting(); waiting > 0 && drained < kDrainLimit;
         waiting = line.bytesWaiting()) {
        const int n = ReceiveStripped(line, scratch, std::min<int>(waiting, sizeof scratch));
        if (n <= 0)
            break;
        drained += n;
    }
}

GetrevReply exchangeGetrev(SerialLine& line)
{
    drainInput(line);
    Request<10> request = kGetrevRequest;
    if (SendWithParity(line, request.data(), int(request.size())) != int(request.size()))
        return {LinkError::SendFailed};
    char reply[kGetrevReplyLength] = {};
    const int received = ReceiveStripped(line, reply, kGetrevReplyLength);
    const auto wellFormed = [&reply] { return reply[2] == '\r'; };
    // Behind a serial device server, a late reply to a session that ended (an "F") may come
    // ahead of this one: the reply is the first whole one after such bytes, looked for a
    // byte at a time over a few stray bytes, each within the read's own wait.
    for (int stray = 0; received == kGetrevReplyLength && !wellFormed() &&
                        line.mayCarryStaleBytes() && stray < kMaxStrayBytes;
         ++stray) {
        char next = 0;
        if (ReceiveStripped(line, &next, 1) != 1)
            break;
        reply[0] = reply[1];
        reply[1] = reply[2];
        reply[2] = next;
    }
    const bool whole = received == kGetrevReplyLength && wellFormed();
    return {whole ? LinkError::None : LinkError::ReadFailed, received, reply[0], reply[1]};
}

void storeSeriesRevision(const GetrevReply& reply, SettingsModel& model)
{
    if (reply.code == LinkError::None)
        model.setSeriesRevision(reply.series, reply.revision);
    else if (reply.code == LinkError::ReadFailed && reply.received == 0)
        model.setSeriesRevision('1', 'a');
}

LinkError GetSeries(SerialLine& line, SettingsModel& model)
{
    const GetrevReply reply = exchangeGetrev(line);
    storeSeriesRevision(reply, model);
    return reply.code;
}

KeypadRead getSettings(SerialLine& line, TransactionProgress& progress)
{
    KeypadRead read;
    read.result = afterGetrev(line, progress, [&](char revision, Tally& tally) {
        tally.due = getProgressMaximum(revision);
        progress.setMaximum(tally.due);
        Request<14> request = kReadmemTemplate;
        for (int i = 0; i < kMemorySize && tally.code == LinkError::None; ++i) {
            if (!IsLocationPresent(i, revision))
                continue;
            if (progress.stopRequested()) {
                tally.code = LinkError::Interrupted;
                break;
            }
            progress.setPosition(tally.done + 1);
            const auto at = static_cast<std::size_t>(i);
            tally.code = readmem(line, request, i, read.bytes[at]);
            if (tally.code == LinkError::None) {
                read.locations.set(at);
                ++tally.done;
            }
        }
    });
    return read;
}

void storeRead(const KeypadRead& read, SettingsModel& model)
{
    for (int i = 0; i < kMemorySize; ++i)
        if (read.locations.test(std::size_t(i)))
            model.ReadBuffer()[std::size_t(i)] = read.bytes[std::size_t(i)];
    if (read.result.answered())
        model.setSeriesRevision(read.result.series(), read.result.revision());
}

namespace {

// What a write transaction writes: the byte for each location, and whether the location is
// written to a keypad of the revision the getrev exchange reported.
struct WritePlan {
    const Image& image;
    std::function<bool(int location, char revision)> writes;
};

// The send and the restore: the getrev exchange, then one setmem a location in ascending
// order, 100 and above each behind its guard write.
TransactionResult writeMemory(SerialLine& line, TransactionProgress& progress,
                              const WritePlan& plan)
{
    const auto constantRestore = qScopeGuard(
        [&line, constant = line.readTotalConstant()] { line.setReadTotalConstant(constant); });
    line.setReadTotalConstant(kSendReadTotalConstant);
    return afterGetrev(line, progress, [&](char revision, Tally& tally) {
        int exchanges = 0;
        for (int i = 0; i < kMemorySize; ++i) {
            if (!plan.writes(i, revision))
                continue;
            ++tally.due;
            exchanges += writeExchanges(i);
        }
        progress.setMaximum(exchanges);

        Request<16> request = kSetmemTemplate;
        int position = 0;
        for (int i = 0; i < kMemorySize && tally.code == LinkError::None; ++i) {
            if (!plan.writes(i, revision))
                continue;
            // Between locations only: a guard write is never left without its write.
            if (progress.stopRequested()) {
                tally.code = LinkError::Interrupted;
                break;
            }
            if (i >= kUndocumentedFrom) {
                progress.setPosition(++position);
                tally.code = setmem(line, request, GuardLocation, GuardValue);
            }
            if (tally.code == LinkError::None) {
                progress.setPosition(++position);
                tally.code = setmem(line, request, i, plan.image[static_cast<std::size_t>(i)]);
                if (tally.code == LinkError::None)
                    ++tally.done;
            }
        }
    });
}

} // namespace

TransactionResult sendSettings(SerialLine& line, TransactionProgress& progress, const Image& image,
                               bool undocumented)
{
    return writeMemory(line, progress, {image, [undocumented](int i, char revision) {
                                            return sendWritesLocation(i, revision, undocumented);
                                        }});
}

TransactionResult writeImage(SerialLine& line, TransactionProgress& progress, const Image& image,
                             const LocationSet& recorded, const std::optional<Image>& keypadNow)
{
    const auto writes = [&](int i, char revision) {
        const auto at = static_cast<std::size_t>(i);
        return IsLocationPresent(i, revision) && recorded.test(at) &&
               !(keypadNow && (*keypadNow)[at] == image[at]);
    };
    return writeMemory(line, progress, {image, writes});
}

TransactionResult getSeriesAndRevision(SerialLine& line, TransactionProgress& progress)
{
    PortSession port(line, progress);
    if (!port.opened())
        return LinkError::OpenFailed;
    if (!port.begin())
        return TransactionResult::notStarted();
    const GetrevReply reply = exchangeGetrev(line);
    progress.keypadAnswered(reply);
    port.close();
    const TransactionResult result(reply.code);
    return reply.code == LinkError::None ? result.withKeypad(reply.series, reply.revision) : result;
}

TransactionResult getSeriesAndRevision(SerialLine& line)
{
    TransactionProgress quiet;
    return getSeriesAndRevision(line, quiet);
}

TransactionResult resetKeypad(SerialLine& line, TransactionProgress& progress)
{
    PortSession port(line, progress);
    if (!port.opened())
        return LinkError::OpenFailed;
    if (!port.begin())
        return TransactionResult::notStarted();
    progress.setPosition(0);
    progress.setMaximum(2);
    drainInput(line);
    Request<12> request = kInitmemsRequest;
    LinkError code = LinkError::None;
    if (progress.stopRequested()) {
        code = LinkError::Interrupted;
    } else if (SendWithParity(line, request.data(), int(request.size())) != int(request.size())) {
        code = LinkError::SendFailed;
    } else {
        progress.setPosition(1);
        char reply = 0;
        if (ReceiveStripped(line, &reply, kAckReplyLength) != kAckReplyLength || reply != kAck)
            code = LinkError::ReadFailed;
        progress.setPosition(2);
    }
    port.close();
    return code;
}

} // namespace ktxqz
