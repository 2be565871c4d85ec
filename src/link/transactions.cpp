#include "link/transactions.h"

#include "link/framing.h"
#include "link/keypad_commands.h"
#include "link/serial_line.h"
#include "model/fields.h"
#include "model/settings_model.h"

#include <algorithm>
#include <exception>

namespace ktxqz {

namespace {

constexpr int kUndocumentedFrom = 100;
constexpr int kDrainLimit = 4096;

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

// Puts the progress bar back to 0 on every path out.
class ProgressReset {
public:
    explicit ProgressReset(TransactionView& view) : m_view(view) {}
    ~ProgressReset() { m_view.setProgressPosition(0); }
    ProgressReset(const ProgressReset&) = delete;
    ProgressReset& operator=(const ProgressReset&) = delete;

private:
    TransactionView& m_view;
};

// Puts the line's read constant back on every path out.
class ReadConstantRestore {
public:
    ReadConstantRestore(SerialLine& line, int value) : m_line(line), m_value(value) {}
    ~ReadConstantRestore() { m_line.setReadTotalConstant(m_value); }
    ReadConstantRestore(const ReadConstantRestore&) = delete;
    ReadConstantRestore& operator=(const ReadConstantRestore&) = delete;

private:
    SerialLine& m_line;
    int m_value;
};

// One setmem exchange: the request, then a reply of exactly one "F".
LinkError setmem(SerialLine& line, Request<16>& request, int location, int value)
{
    putDigits(request.data(), kSetmemLocationAt, location);
    putDigits(request.data(), kSetmemValueAt, value);
    if (SendWithParity(line, request.data(), int(request.size())) != int(request.size()))
        return leSendFailed;
    char reply = 0;
    if (ReceiveStripped(line, &reply, kAckReplyLength) != kAckReplyLength || reply != kAck)
        return leReadFailed;
    return leNone;
}

void showSeries(TransactionView& view, const SettingsModel& model, LinkError code)
{
    if (code != leNone) {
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

LinkError GetSeries(SerialLine& line, SettingsModel& model)
{
    drainInput(line);
    Request<10> request = kGetrevRequest;
    if (SendWithParity(line, request.data(), int(request.size())) != int(request.size()))
        return leSendFailed;
    char reply[kGetrevReplyLength] = {};
    const int received = ReceiveStripped(line, reply, kGetrevReplyLength);
    if (received == 0) {
        model.setSeriesRevision('1', 'a');
        return leReadFailed;
    }
    if (received < kGetrevReplyLength || reply[2] != '\r')
        return leReadFailed;
    model.setSeriesRevision(reply[0], reply[1]);
    return leNone;
}

int getProgressMaximum(char revision)
{
    int count = 0;
    for (int i = 0; i < kMemorySize; ++i)
        count += IsLocationPresent(i, revision) ? 1 : 0;
    return count;
}

bool sendWritesLocation(int location, char revision, bool undocumentedVisible)
{
    return IsLocationPresent(location, revision) &&
           (location < kUndocumentedFrom || undocumentedVisible);
}

int sendProgressMaximum(char revision, bool undocumentedVisible)
{
    int count = 0;
    for (int i = 0; i < kMemorySize; ++i) {
        if (sendWritesLocation(i, revision, undocumentedVisible))
            count += i < kUndocumentedFrom ? 1 : 2; // from 100 on, the guard write too
    }
    return count;
}

std::optional<LinkError> getSettings(SerialLine& line, SettingsModel& model, TransactionView& view,
                                     const Conclusion& conclude)
{
    LinkError code = leNone;
    ProgressReset progressReset(view);
    view.setProgressPosition(0);
    view.setProgressMaximum(0);
    {
        PortSession port(line);
        if (!port.opened())
            code = leOpenFailed;
        if (port.opened()) {
            WaitCursor wait(view);
            if (!view.focusButton(KeypadButton::Get))
                return std::nullopt;
            code = view.stopRequested() ? leInterrupted : GetSeries(line, model);
            showSeries(view, model, code);
            const char revision = model.RevisionChar();
            if (code == leNone)
                view.setProgressMaximum(getProgressMaximum(revision));

            Request<14> request = kReadmemTemplate;
            int position = 0;
            for (int i = 0; i < kMemorySize && code == leNone; ++i) {
                if (!IsLocationPresent(i, revision))
                    continue;
                if (view.stopRequested()) {
                    code = leInterrupted;
                    break;
                }
                view.setProgressPosition(++position);
                view.repaintProgress();
                putDigits(request.data(), kReadmemLocationAt, i);
                char reply[kReadmemReplyLength] = {};
                if (SendWithParity(line, request.data(), int(request.size())) !=
                    int(request.size()))
                    code = leSendFailed;
                else if (ReceiveStripped(line, reply, kReadmemReplyLength) != kReadmemReplyLength)
                    code = leReadFailed;
                else if (const auto value = readmemValue(reply[0], reply[1], reply[2]))
                    model.ReadBuffer()[static_cast<std::size_t>(i)] = *value;
                else
                    code = leReadFailed;
            }
            port.close();
        }
    }
    conclude(code);
    return code;
}

std::optional<LinkError> sendSettings(SerialLine& line, SettingsModel& model, TransactionView& view,
                                      const Conclusion& conclude)
{
    ReadConstantRestore constantRestore(line, line.readTotalConstant());
    line.setReadTotalConstant(kSendReadTotalConstant);
    LinkError code = leNone;
    ProgressReset progressReset(view);
    view.setProgressPosition(0);
    view.setProgressMaximum(0);
    {
        PortSession port(line);
        if (!port.opened())
            code = leOpenFailed;
        if (port.opened()) {
            WaitCursor wait(view);
            if (!view.focusButton(KeypadButton::Send))
                return std::nullopt;
            code = view.stopRequested() ? leInterrupted : GetSeries(line, model);
            showSeries(view, model, code);
            const char revision = model.RevisionChar();
            const bool undocumented = view.undocumentedVisible();
            if (code == leNone)
                view.setProgressMaximum(sendProgressMaximum(revision, undocumented));

            Request<16> request = kSetmemTemplate;
            int position = 0;
            for (int i = 0; i < kMemorySize && code == leNone; ++i) {
                if (!sendWritesLocation(i, revision, undocumented))
                    continue;
                // Between locations only: a guard write is never left without its write.
                if (view.stopRequested()) {
                    code = leInterrupted;
                    break;
                }
                if (i >= kUndocumentedFrom) {
                    view.setProgressPosition(++position);
                    view.repaintProgress();
                    code = setmem(line, request, GuardLocation, GuardValue);
                }
                if (code == leNone) {
                    view.setProgressPosition(++position);
                    view.repaintProgress();
                    code =
                        setmem(line, request, i, model.MemoryImage()[static_cast<std::size_t>(i)]);
                }
            }
            port.close();
        }
    }
    conclude(code);
    return code;
}

std::optional<LinkError> getSeriesAndRevision(SerialLine& line, SettingsModel& model,
                                              TransactionView& view, const Conclusion& conclude)
{
    if (!view.focusButton(KeypadButton::GetSeries))
        return std::nullopt;
    LinkError code = leNone;
    {
        PortSession port(line);
        if (!port.opened())
            code = leOpenFailed;
        if (port.opened()) {
            code = GetSeries(line, model);
            port.close();
        }
    }
    view.setSeriesText(code == leNone ? model.seriesText() : QString());
    conclude(code);
    return code;
}

LinkError resetKeypad(SerialLine& line, TransactionView& view, const Conclusion& conclude)
{
    LinkError code = leNone;
    ProgressReset progressReset(view);
    {
        PortSession port(line);
        if (!port.opened())
            code = leOpenFailed;
        if (port.opened()) {
            view.setProgressPosition(0);
            view.setProgressMaximum(2);
            drainInput(line);
            Request<12> request = kInitmemsRequest;
            if (view.stopRequested()) {
                code = leInterrupted;
            } else if (SendWithParity(line, request.data(), int(request.size())) !=
                       int(request.size())) {
                code = leSendFailed;
            } else {
                view.setProgressPosition(1);
                char reply = 0;
                if (ReceiveStripped(line, &reply, kAckReplyLength) != kAckReplyLength ||
                    reply != kAck)
                    code = leReadFailed;
                view.setProgressPosition(2);
            }
            port.close();
        }
    }
    conclude(code);
    return code;
}

} // namespace ktxqz
