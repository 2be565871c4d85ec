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

// The port for one transaction: opened here, closed on every path out. An open that throws
// counts as an open that failed.
class PortSession {
public:
    explicit PortSession(SerialLine& line) : m_line(line)
    {
        try {
            m_opened = m_line.open();
        } catch (const std::exception&) {
            m_opened = false;
        }
    }
    ~PortSession() { m_line.close(); }
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    bool opened() const { return m_opened && m_line.connected(); }
    void close() { m_line.close(); }

private:
    SerialLine& m_line;
    bool m_opened = false;
};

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

void showSeries(TransactionView& view, const SettingsModel& model, LinkError code)
{
    if (code != LinkError::None) {
        view.setSeriesText(QString());
        return;
    }
    view.setSeriesText(model.seriesText());
    view.repaintSeries();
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

LinkError GetSeries(SerialLine& line, SettingsModel& model)
{
    const GetrevReply reply = exchangeGetrev(line);
    if (reply.code == LinkError::SendFailed)
        return reply.code;
    if (reply.received == 0) {
        model.setSeriesRevision('1', 'a');
        return LinkError::ReadFailed;
    }
    if (reply.code == LinkError::None)
        model.setSeriesRevision(reply.series, reply.revision);
    return reply.code;
}

TransactionResult getSettings(SerialLine& line, SettingsModel& model, TransactionView& view,
                              const Conclusion& conclude)
{
    LinkError code = LinkError::None;
    int done = 0;
    int due = 0;
    char series = 0;
    char revision = 0;
    // The progress bar goes back to 0 on every path out.
    const auto progressReset = qScopeGuard([&view] { view.setProgressPosition(0); });
    view.setProgressPosition(0);
    view.setProgressMaximum(0);
    {
        PortSession port(line);
        if (!port.opened())
            code = LinkError::OpenFailed;
        if (port.opened()) {
            WaitCursor wait(view);
            if (!view.focusButton(KeypadButton::Get))
                return TransactionResult::notStarted();
            code = view.stopRequested() ? LinkError::Interrupted : GetSeries(line, model);
            showSeries(view, model, code);
            if (code == LinkError::None) {
                series = model.SeriesChar();
                revision = model.RevisionChar();
            }
            if (code == LinkError::None) {
                due = getProgressMaximum(revision);
                view.setProgressMaximum(due);
            }

            Request<14> request = kReadmemTemplate;
            int position = 0;
            for (int i = 0; i < kMemorySize && code == LinkError::None; ++i) {
                if (!IsLocationPresent(i, revision))
                    continue;
                if (view.stopRequested()) {
                    code = LinkError::Interrupted;
                    break;
                }
                view.setProgressPosition(++position);
                view.repaintProgress();
                putDigits(request.data(), kReadmemLocationAt, i);
                char reply[kReadmemReplyLength] = {};
                if (SendWithParity(line, request.data(), int(request.size())) !=
                    int(request.size()))
                    code = LinkError::SendFailed;
                else if (ReceiveStripped(line, reply, kReadmemReplyLength) != kReadmemReplyLength)
                    code = LinkError::ReadFailed;
                else if (const auto value = readmemValue(reply[0], reply[1], reply[2])) {
                    model.ReadBuffer()[static_cast<std::size_t>(i)] = *value;
                    ++done;
                } else
                    code = LinkError::ReadFailed;
            }
            port.close();
        }
    }
    conclude(code);
    return TransactionResult(code, done, due).withKeypad(series, revision);
}

namespace {

// What a write transaction writes: the byte for each location, and whether the location is
// written to a keypad of the revision the getrev exchange reported.
struct WritePlan {
    const Image& image;
    std::function<bool(int location, char revision)> writes;
    std::optional<KeypadButton> button; // the button whose focus stores a value being typed
};

// The send and the restore: the getrev exchange, then one setmem a location in ascending
// order, 100 and above each behind its guard write.
TransactionResult writeMemory(SerialLine& line, SettingsModel& model, TransactionView& view,
                              const WritePlan& plan, const Conclusion& conclude)
{
    const auto constantRestore = qScopeGuard(
        [&line, constant = line.readTotalConstant()] { line.setReadTotalConstant(constant); });
    line.setReadTotalConstant(kSendReadTotalConstant);
    LinkError code = LinkError::None;
    int done = 0;
    int due = 0;
    char series = 0;
    char revision = 0;
    // The progress bar goes back to 0 on every path out.
    const auto progressReset = qScopeGuard([&view] { view.setProgressPosition(0); });
    view.setProgressPosition(0);
    view.setProgressMaximum(0);
    {
        PortSession port(line);
        if (!port.opened())
            code = LinkError::OpenFailed;
        if (port.opened()) {
            WaitCursor wait(view);
            if (plan.button && !view.focusButton(*plan.button))
                return TransactionResult::notStarted();
            code = view.stopRequested() ? LinkError::Interrupted : GetSeries(line, model);
            showSeries(view, model, code);
            if (code == LinkError::None) {
                series = model.SeriesChar();
                revision = model.RevisionChar();
            }
            int exchanges = 0;
            if (code == LinkError::None) {
                for (int i = 0; i < kMemorySize; ++i) {
                    if (!plan.writes(i, revision))
                        continue;
                    ++due;
                    exchanges += writeExchanges(i);
                }
                view.setProgressMaximum(exchanges);
            }

            Request<16> request = kSetmemTemplate;
            int position = 0;
            for (int i = 0; i < kMemorySize && code == LinkError::None; ++i) {
                if (!plan.writes(i, revision))
                    continue;
                // Between locations only: a guard write is never left without its write.
                if (view.stopRequested()) {
                    code = LinkError::Interrupted;
                    break;
                }
                if (i >= kUndocumentedFrom) {
                    view.setProgressPosition(++position);
                    view.repaintProgress();
                    code = setmem(line, request, GuardLocation, GuardValue);
                }
                if (code == LinkError::None) {
                    view.setProgressPosition(++position);
                    view.repaintProgress();
                    code = setmem(line, request, i, plan.image[static_cast<std::size_t>(i)]);
                    if (code == LinkError::None)
                        ++done;
                }
            }
            port.close();
        }
    }
    conclude(code);
    return TransactionResult(code, done, due).withKeypad(series, revision);
}

} // namespace

TransactionResult sendSettings(SerialLine& line, SettingsModel& model, TransactionView& view,
                               const Image& image, bool undocumented, const Conclusion& conclude)
{
    return writeMemory(line, model, view,
                       {image,
                        [undocumented](int i, char revision) {
                            return sendWritesLocation(i, revision, undocumented);
                        },
                        KeypadButton::Send},
                       conclude);
}

TransactionResult writeImage(SerialLine& line, SettingsModel& model, TransactionView& view,
                             const Image& image, const LocationSet& recorded,
                             const std::optional<Image>& keypadNow, const Conclusion& conclude)
{
    const auto writes = [&](int i, char revision) {
        const auto at = static_cast<std::size_t>(i);
        return IsLocationPresent(i, revision) && recorded.test(at) &&
               !(keypadNow && (*keypadNow)[at] == image[at]);
    };
    return writeMemory(line, model, view, {image, writes, std::nullopt}, conclude);
}

TransactionResult getSeriesAndRevision(SerialLine& line, SettingsModel& model,
                                       TransactionView& view, const Conclusion& conclude)
{
    if (!view.focusButton(KeypadButton::GetSeries))
        return TransactionResult::notStarted();
    LinkError code = LinkError::None;
    {
        PortSession port(line);
        if (!port.opened())
            code = LinkError::OpenFailed;
        if (port.opened()) {
            code = GetSeries(line, model);
            port.close();
        }
    }
    view.setSeriesText(code == LinkError::None ? model.seriesText() : QString());
    conclude(code);
    const TransactionResult result(code);
    return code == LinkError::None ? result.withKeypad(model.SeriesChar(), model.RevisionChar())
                                   : result;
}

TransactionResult resetKeypad(SerialLine& line, TransactionView& view, const Conclusion& conclude)
{
    LinkError code = LinkError::None;
    // The progress bar goes back to 0 on every path out.
    const auto progressReset = qScopeGuard([&view] { view.setProgressPosition(0); });
    {
        PortSession port(line);
        if (!port.opened())
            code = LinkError::OpenFailed;
        if (port.opened()) {
            view.setProgressPosition(0);
            view.setProgressMaximum(2);
            drainInput(line);
            Request<12> request = kInitmemsRequest;
            if (view.stopRequested()) {
                code = LinkError::Interrupted;
            } else if (SendWithParity(line, request.data(), int(request.size())) !=
                       int(request.size())) {
                code = LinkError::SendFailed;
            } else {
                view.setProgressPosition(1);
                char reply = 0;
                if (ReceiveStripped(line, &reply, kAckReplyLength) != kAckReplyLength ||
                    reply != kAck)
                    code = LinkError::ReadFailed;
                view.setProgressPosition(2);
            }
            port.close();
        }
    }
    conclude(code);
    return code;
}

} // namespace ktxqz
