#include "sim/keypad_simulator.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <bit>

namespace ktxqz::sim {

namespace {

using namespace std::chrono_literals;

char framed(char c, bool odd)
{
    const auto low = static_cast<unsigned char>(c & 0x7F);
    const bool oddOnes = std::popcount(low) % 2 == 1;
    const bool setBit = odd ? !oddOnes : oddOnes;
    return static_cast<char>(setBit ? (low | 0x80) : low);
}

// The characters with their parity bits set, odd or even.
QByteArray framed(const QByteArray& characters, bool odd)
{
    QByteArray wire;
    for (char c : characters)
        wire += framed(c, odd);
    return wire;
}

bool hasOddParity(char c)
{
    return std::popcount(static_cast<unsigned char>(c)) % 2 == 1;
}

QString printable(const QByteArray& bytes)
{
    QString text;
    for (char raw : bytes) {
        const char c = static_cast<char>(raw & 0x7F);
        if (c == '\r')
            text += QStringLiteral("\\r");
        else if (c == '\n')
            text += QStringLiteral("\\n");
        else if (c < 32 || c == 127)
            text += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            text += QChar::fromLatin1(c);
    }
    return text;
}

} // namespace

KeypadSimulator::KeypadSimulator(SimulatorOptions options)
    : m_options(std::move(options)), m_terminal(m_options.pace, m_options.linkPath),
      m_memory(m_options.memory, m_options.series, m_options.revision, m_options.guardLocation,
               m_options.guardValue)
{
}

KeypadSimulator::~KeypadSimulator()
{
    stop(); // the terminal closes (and its link goes) after the answering thread has ended
}

bool KeypadSimulator::open(QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        m_terminal.close();
        return false;
    };
    if (!m_options.memoryFile.isEmpty() && QFile::exists(m_options.memoryFile)) {
        const std::optional<Image> memory = readMemoryFile(m_options.memoryFile, m_options.memory);
        if (!memory)
            return fail(QStringLiteral("cannot read %1").arg(m_options.memoryFile));
        setMemory(*memory);
    }
    if (QString why; !m_terminal.open(&why))
        return fail(why);
    if (!m_options.logFile.isEmpty()) {
        QFile log(m_options.logFile);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return fail(QStringLiteral("cannot write %1").arg(m_options.logFile));
    }
    persistMemory();
    m_started = Clock::now();

    // What is wrong from the start is wrong before anyone can open the line.
    for (const Fault& f : m_options.faults) {
        if (f.request == 0 && f.kind == FaultKind::Stale)
            m_terminal.writeAll(framed(staleJunk(faultArgument(f)), true));
        if (f.request <= 1 && f.kind == FaultKind::Stall)
            m_terminal.stall();
    }
    return true;
}

bool KeypadSimulator::start(QString* error)
{
    if (!open(error))
        return false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void KeypadSimulator::stop()
{
    m_terminal.wake();
    if (m_thread.joinable())
        m_thread.join();
}

Image KeypadSimulator::memory() const
{
    std::lock_guard lock(m_mutex);
    return m_memory.image();
}

void KeypadSimulator::setMemory(const Image& memory)
{
    std::lock_guard lock(m_mutex);
    m_memory.setImage(memory);
}

std::vector<Exchange> KeypadSimulator::exchanges() const
{
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

int KeypadSimulator::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void KeypadSimulator::persistMemory()
{
    if (!m_options.memoryFile.isEmpty())
        writeMemoryFile(m_options.memoryFile, memory());
}

void KeypadSimulator::record(const Exchange& exchange)
{
    {
        std::lock_guard lock(m_mutex);
        m_exchanges.push_back(exchange);
    }
    if (m_options.logFile.isEmpty())
        return;
    QFile log(m_options.logFile);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const double at = std::chrono::duration<double, std::milli>(Clock::now() - m_started).count();
    QTextStream out(&log);
    out << QStringLiteral("%1 %2 ms  in %3 \"%4\"  out %5 \"%6\"")
               .arg(exchange.number, 4, 10, QLatin1Char('0'))
               .arg(at, 9, 'f', 1)
               .arg(QString::fromLatin1(exchange.request.toHex(' ')).toUpper(),
                    printable(exchange.request),
                    QString::fromLatin1(exchange.reply.toHex(' ')).toUpper(),
                    printable(exchange.reply));
    if (!exchange.note.isEmpty())
        out << "  [" << exchange.note << ']';
    out << '\n';
}

void KeypadSimulator::adoptMemoryFile()
{
    // The file is the keypad's memory as seen from outside: an edit of it (a change made
    // without the programming tool) holds from the next request on. Lines it lacks (a file
    // caught while being rewritten) keep what the memory holds.
    if (m_options.memoryFile.isEmpty() || !QFile::exists(m_options.memoryFile))
        return;
    const Image held = memory();
    const std::optional<Image> file = readMemoryFile(m_options.memoryFile, held);
    if (file && *file != held)
        setMemory(*file);
}

void KeypadSimulator::handleRequest(const QByteArray& raw)
{
    adoptMemoryFile();
    Exchange exchange;
    exchange.request = raw;
    {
        std::lock_guard lock(m_mutex);
        exchange.number = ++m_requests;
    }
    const Fault* fault = faultAt(m_options.faults, exchange.number);

    QByteArray reply;
    if (std::all_of(raw.begin(), raw.end(), hasOddParity)) {
        QByteArray text;
        for (char c : raw)
            text += static_cast<char>(c & 0x7F);
        bool written = false;
        {
            std::lock_guard lock(m_mutex);
            // A keypad that forgets a write answers as if it had kept it.
            const Image before = m_memory.image();
            Answer answer = m_memory.answer(text);
            if (fault && fault->kind == FaultKind::Forget)
                m_memory.setImage(before);
            reply = answer.reply;
            exchange.note = answer.note;
            written = answer.written;
        }
        if (written)
            persistMemory();
    } else {
        exchange.note = QStringLiteral("parity error, ignored");
    }

    if (fault)
        exchange.note +=
            (exchange.note.isEmpty() ? QString() : QStringLiteral("; ")) + faultName(fault->kind);
    const ShapedReply shaped = shapeReply(reply, fault);
    exchange.reply = framed(shaped.reply, shaped.oddParity);
    record(exchange);

    // A line that stalls at the next request stops taking characters before this reply goes
    // out: once the tool has the reply it writes the next request at once.
    if (const Fault* next = faultAt(m_options.faults, exchange.number + 1);
        next && next->kind == FaultKind::Stall)
        m_terminal.stall();

    // A paced reply starts once the request has come in full off the wire.
    if (!m_terminal.send(exchange.reply, m_terminal.requestEnd() + shaped.delay, shaped.gap))
        return;
    if (shaped.hangUpAfter) {
        m_hungUp = true; // before the line goes, so whoever sees it gone sees why
        m_terminal.hangUp();
        return;
    }
    if (!shaped.after.isEmpty())
        m_terminal.send(framed(shaped.after, true), Clock::now(), 0ms);
}

void KeypadSimulator::run()
{
    PseudoTerminal::wakePrecisely();
    QByteArray pending;
    char buffer[256];
    for (;;) {
        const int n = m_terminal.read(buffer, int(sizeof buffer));
        if (n <= 0)
            break;
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < n && m_terminal.isOpen(); ++i) {
            m_terminal.characterArrived(now);
            pending += buffer[i];
            if ((buffer[i] & 0x7F) == '\r') {
                handleRequest(pending);
                pending.clear();
            } else if (pending.size() > 64) {
                pending.remove(0, pending.size() - 64); // noise with no end; keep the tail
            }
        }
    }
}

} // namespace ktxqz::sim
