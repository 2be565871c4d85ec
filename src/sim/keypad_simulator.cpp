#include "sim/keypad_simulator.h"

#include "model/fields.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <termios.h>
#include <unistd.h>

namespace ktxqz::sim {

namespace {

using namespace std::chrono_literals;

constexpr auto kSpin = 250us; // the last stretch of a pacing wait, spun rather than slept

struct FaultName {
    const char* name;
    FaultKind kind;
    int defaultArgument;
    const char* help;
};

constexpr FaultName kFaultNames[] = {
    {"silent", FaultKind::Silent, 0, "no reply"},
    {"late", FaultKind::Late, 1200, "the reply after ARG ms (1200)"},
    {"short", FaultKind::Short, 0, "the reply without its last character"},
    {"noterm", FaultKind::NoTerminator, 0,
     "getrev answered with a line feed in place of its carriage return"},
    {"notf", FaultKind::NotF, 0, "setmem or initmems answered \"E\" in place of \"F\""},
    {"garbage", FaultKind::Garbage, 0, "a reply of the right length that means nothing"},
    {"parity", FaultKind::WrongParity, 0, "the reply's characters with the wrong parity bit"},
    {"stale", FaultKind::Stale, 5,
     "ARG bytes (5) nobody asked for after the reply; at 0, before the first open"},
    {"hangup", FaultKind::HangUp, 0, "half the reply, then the line hangs up"},
    {"stall", FaultKind::Stall, 0, "the line takes no more characters from this request on"},
    {"slow", FaultKind::Slow, 40, "the reply's characters ARG ms (40) apart"},
    {"stray", FaultKind::Stray, 0, "a carriage return nobody asked for after the reply"},
    {"number", FaultKind::Number, 300, "a readmem answered with ARG (300) as three digits"},
    {"forget", FaultKind::Forget, 0, "a setmem answered \"F\" that leaves the location as it was"},
};

const FaultName& nameOf(FaultKind kind)
{
    for (const FaultName& n : kFaultNames)
        if (n.kind == kind)
            return n;
    return kFaultNames[0];
}

char framed(char c, bool odd)
{
    const auto low = static_cast<unsigned char>(c & 0x7F);
    const bool oddOnes = std::popcount(low) % 2 == 1;
    const bool setBit = odd ? !oddOnes : oddOnes;
    return static_cast<char>(setBit ? (low | 0x80) : low);
}

bool hasOddParity(char c)
{
    return std::popcount(static_cast<unsigned char>(c)) % 2 == 1;
}

QByteArray threeDigits(int number)
{
    return QByteArray::number(number).rightJustified(3, '0');
}

bool allDigits(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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

void setCloseOnExec(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

std::optional<Fault> parseFault(const QString& text, QString* error)
{
    const auto fail = [&](const QString& why) -> std::optional<Fault> {
        if (error)
            *error = QStringLiteral("bad fault \"%1\": %2").arg(text, why);
        return std::nullopt;
    };
    const int at = text.indexOf(u'@');
    if (at < 0)
        return fail(QStringLiteral("write it as KIND@REQUEST or KIND@REQUEST:ARG"));
    const QString kindName = text.left(at).toLower();
    const FaultName* found = nullptr;
    for (const FaultName& n : kFaultNames)
        if (kindName == QLatin1String(n.name))
            found = &n;
    if (!found)
        return fail(QStringLiteral("no fault is called \"%1\"").arg(kindName));

    QString rest = text.mid(at + 1);
    Fault fault;
    fault.kind = found->kind;
    const int colon = rest.indexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        fault.argument = rest.mid(colon + 1).toInt(&ok);
        if (!ok || fault.argument < 0)
            return fail(QStringLiteral("the argument is not a whole number"));
        rest = rest.left(colon);
    }
    bool ok = false;
    fault.request = rest.toInt(&ok);
    if (!ok || fault.request < 0)
        return fail(QStringLiteral("the request is not a whole number"));
    if (fault.request == 0 && fault.kind != FaultKind::Stale && fault.kind != FaultKind::Stall)
        return fail(QStringLiteral("only stale and stall can be at request 0"));
    return fault;
}

QString faultHelp()
{
    QString text;
    for (const FaultName& n : kFaultNames)
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromLatin1(n.name).leftJustified(8), QString::fromLatin1(n.help));
    text.chop(1);
    return text;
}

KeypadSimulator::KeypadSimulator(SimulatorOptions options)
    : m_options(std::move(options)), m_memory(m_options.memory)
{
}

KeypadSimulator::~KeypadSimulator()
{
    stop();
    closeAll();
}

bool KeypadSimulator::open(QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        closeAll();
        return false;
    };
    if (!m_options.memoryFile.isEmpty()) {
        QFile file(m_options.memoryFile);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                return fail(QStringLiteral("cannot read %1").arg(m_options.memoryFile));
            // Lines of "LLL VVV": a location and its byte. Anything else is skipped.
            Image memory = m_options.memory;
            while (!file.atEnd()) {
                const QList<QByteArray> words = file.readLine().simplified().split(' ');
                if (words.size() != 2)
                    continue;
                bool okLocation = false;
                bool okValue = false;
                const int location = words[0].toInt(&okLocation);
                const int value = words[1].toInt(&okValue);
                if (okLocation && okValue && location >= 0 && location < kMemorySize &&
                    value >= 0 && value <= 255)
                    memory[static_cast<std::size_t>(location)] = static_cast<std::uint8_t>(value);
            }
            std::lock_guard lock(m_mutex);
            m_memory = memory;
        }
    }

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail(systemError("posix_openpt"));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(systemError("grantpt"));
    const char* name = ::ptsname(m_master);
    if (!name)
        return fail(systemError("ptsname"));
    m_path = QString::fromLocal8Bit(name);
    // Holding the far end open keeps the line alive between the tool's transactions, so what
    // is sent while the tool's port is closed waits for its next open, as on a real line.
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail(systemError("open"));
    termios settings{};
    if (::tcgetattr(m_slave, &settings) != 0)
        return fail(systemError("tcgetattr"));
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    if (::tcsetattr(m_slave, TCSANOW, &settings) != 0)
        return fail(systemError("tcsetattr"));
    if (::pipe(m_wake) != 0)
        return fail(systemError("pipe"));
    for (int fd : {m_master, m_slave, m_wake[0], m_wake[1]})
        setCloseOnExec(fd);
    setNonBlocking(m_master);
    setNonBlocking(m_wake[0]);
    setNonBlocking(m_wake[1]);

    if (!m_options.linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(m_options.linkPath);
        ::unlink(link.constData());
        if (::symlink(name, link.constData()) != 0)
            return fail(systemError("symlink"));
    }
    if (!m_options.logFile.isEmpty()) {
        QFile log(m_options.logFile);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return fail(QStringLiteral("cannot write %1").arg(m_options.logFile));
    }
    if (!m_options.memoryFile.isEmpty())
        persistMemory();
    m_started = Clock::now();
    m_inboundFree = m_outboundFree = m_started;

    // What is wrong from the start is wrong before anyone can open the line.
    for (const Fault& f : m_options.faults) {
        if (f.request == 0 && f.kind == FaultKind::Stale) {
            QByteArray junk;
            for (int i = 0; i < (f.argument >= 0 ? f.argument : 5); ++i)
                junk += framed("junk\r"[i % 5], true);
            writeAll(junk.constData(), int(junk.size()));
        }
        if (f.request <= 1 && f.kind == FaultKind::Stall)
            stallLine();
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
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
}

void KeypadSimulator::closeAll()
{
    for (int* fd : {&m_master, &m_slave, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    if (!m_options.linkPath.isEmpty())
        ::unlink(QFile::encodeName(m_options.linkPath).constData());
}

Image KeypadSimulator::memory() const
{
    std::lock_guard lock(m_mutex);
    return m_memory;
}

void KeypadSimulator::setMemory(const Image& memory)
{
    std::lock_guard lock(m_mutex);
    m_memory = memory;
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

const Fault* KeypadSimulator::faultAt(int request) const
{
    for (const Fault& f : m_options.faults)
        if (f.request == request)
            return &f;
    return nullptr;
}

bool KeypadSimulator::sleepUntil(Clock::time_point when)
{
    // Long waits (a late reply) watch for stop(); the wire-time pacing, a few milliseconds at
    // a time, sleeps to the exact moment.
    for (;;) {
        const auto left = when - Clock::now();
        if (left <= 0ns)
            return true;
        if (left > 50ms) {
            pollfd wake{m_wake[0], POLLIN, 0};
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(left - 20ms);
            if (::poll(&wake, 1, static_cast<int>(wait.count())) > 0)
                return false;
            continue;
        }
        // Waking from a sleep takes a tenth of a millisecond or more here, which would add up
        // over a transaction; so sleep to just short of the moment and spin the rest.
        if (left > kSpin)
            std::this_thread::sleep_until(when - kSpin);
        while (Clock::now() < when) {
        }
        return true;
    }
}

bool KeypadSimulator::writeAll(const char* data, int count)
{
    while (count > 0) {
        const ssize_t n = ::write(m_master, data, static_cast<size_t>(count));
        if (n > 0) {
            data += n;
            count -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd fds[2] = {{m_master, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, 1000) <= 0 || (fds[1].revents & POLLIN))
            return false; // nobody reads the line, or stop() was called
    }
    return true;
}

bool KeypadSimulator::sendReply(const QByteArray& reply, Clock::time_point start,
                                std::chrono::milliseconds gap)
{
    if (!m_options.pace && gap == 0ms)
        return sleepUntil(start) && writeAll(reply.constData(), int(reply.size()));
    // Each character is written when it would have come in full off the wire, counted from
    // the planned start rather than from when the thread woke, so no lateness adds up.
    Clock::time_point at = std::max(start, m_outboundFree);
    for (int i = 0; i < reply.size(); ++i) {
        if (i > 0)
            at += gap;
        if (m_options.pace)
            at += kCharacterTime;
        if (!sleepUntil(at) || !writeAll(reply.constData() + i, 1))
            return false;
        m_outboundFree = at;
    }
    return true;
}

void KeypadSimulator::hangUp()
{
    m_hungUp = true; // before the line goes, so whoever sees it gone sees why
    ::close(m_master);
    m_master = -1;
    ::close(m_slave);
    m_slave = -1;
}

void KeypadSimulator::stallLine()
{
    ::tcflow(m_slave, TCOOFF);
}

void KeypadSimulator::persistMemory()
{
    if (m_options.memoryFile.isEmpty())
        return;
    const Image memory = this->memory();
    QSaveFile file(m_options.memoryFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    for (int i = 0; i < kMemorySize; ++i)
        out << QString::number(i).rightJustified(3, u'0') << ' '
            << QString::number(memory[static_cast<std::size_t>(i)]).rightJustified(3, u'0') << '\n';
    out.flush();
    file.commit();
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

QByteArray KeypadSimulator::answer(const QByteArray& text, QString& note)
{
    const int at = int(text.lastIndexOf("@@@"));
    if (at < 0) {
        note = QStringLiteral("not a request, ignored");
        return {};
    }
    const QByteArray command = text.mid(at + 3);
    if (command == "getrev")
        return QByteArray() + m_options.series + m_options.revision + '\r';
    if (command == "initmems") {
        setMemory(DefaultImage);
        m_guardArmed = false;
        persistMemory();
        return "F";
    }
    if (command.startsWith("readmem") && command.size() == 10 && allDigits(command.mid(7))) {
        const int location = command.mid(7).toInt();
        if (location >= kMemorySize) {
            note = QStringLiteral("no location %1").arg(location);
            return "000";
        }
        return threeDigits(memory()[static_cast<std::size_t>(location)]);
    }
    if (command.startsWith("setmem") && command.size() == 12 && allDigits(command.mid(6))) {
        const int location = command.mid(6, 3).toInt();
        const int value = command.mid(9, 3).toInt();
        if (location == m_options.guardLocation && value == m_options.guardValue) {
            m_guardArmed = true;
            return "F";
        }
        const bool guarded = m_guardArmed;
        m_guardArmed = false;
        if (location >= kMemorySize || value > 255) {
            note = QStringLiteral("no location %1 or no byte %2").arg(location).arg(value);
            return "E";
        }
        if (location >= kUndocumentedFrom && !guarded) {
            note = QStringLiteral("write to %1 without the guard write, refused").arg(location);
            return "E";
        }
        {
            std::lock_guard lock(m_mutex);
            m_memory[static_cast<std::size_t>(location)] = static_cast<std::uint8_t>(value);
        }
        persistMemory();
        return "F";
    }
    note = QStringLiteral("unknown command, ignored");
    return {};
}

void KeypadSimulator::handleRequest(const QByteArray& raw)
{
    Exchange exchange;
    exchange.request = raw;
    {
        std::lock_guard lock(m_mutex);
        exchange.number = ++m_requests;
    }
    const Fault* fault = faultAt(exchange.number);
    const int argument =
        fault ? (fault->argument >= 0 ? fault->argument : nameOf(fault->kind).defaultArgument) : 0;

    QByteArray reply;
    if (std::all_of(raw.begin(), raw.end(), hasOddParity)) {
        QByteArray text;
        for (char c : raw)
            text += static_cast<char>(c & 0x7F);
        text.chop(1); // the carriage return
        // A keypad that forgets a write answers as if it had kept it.
        const bool forget = fault && fault->kind == FaultKind::Forget;
        const Image before = forget ? memory() : Image{};
        reply = answer(text, exchange.note);
        if (forget && memory() != before) {
            setMemory(before);
            persistMemory();
        }
    } else {
        exchange.note = QStringLiteral("parity error, ignored");
    }

    bool odd = true;
    auto delay = 0ms;
    auto gap = 0ms;
    bool hangUpAfter = false;
    int staleBytes = 0;
    bool strayAfter = false;
    if (fault) {
        const QString name = QString::fromLatin1(nameOf(fault->kind).name);
        exchange.note += (exchange.note.isEmpty() ? QString() : QStringLiteral("; ")) + name;
        switch (fault->kind) {
        case FaultKind::Silent:
            reply.clear();
            break;
        case FaultKind::Late:
            delay = std::chrono::milliseconds(argument);
            break;
        case FaultKind::Short:
            reply.chop(1);
            break;
        case FaultKind::NoTerminator:
            if (reply.endsWith('\r'))
                reply[reply.size() - 1] = '\n';
            break;
        case FaultKind::NotF:
            if (reply == "F")
                reply = "E";
            break;
        case FaultKind::Garbage:
            reply = QByteArray("\x15~:").left(reply.size());
            break;
        case FaultKind::WrongParity:
            odd = false;
            break;
        case FaultKind::Stale:
            staleBytes = argument;
            break;
        case FaultKind::HangUp:
            reply = reply.left(reply.size() / 2);
            hangUpAfter = true;
            break;
        case FaultKind::Stall:
            break;
        case FaultKind::Slow:
            gap = std::chrono::milliseconds(argument);
            break;
        case FaultKind::Stray:
            strayAfter = true;
            break;
        case FaultKind::Number:
            if (reply.size() == kReadmemReplyLength && allDigits(reply))
                reply = threeDigits(argument % 1000);
            break;
        case FaultKind::Forget:
            break;
        }
    }

    QByteArray wire;
    for (char c : reply)
        wire += framed(c, odd);
    exchange.reply = wire;
    record(exchange);

    // A line that stalls at the next request stops taking characters before this reply goes
    // out: once the tool has the reply it writes the next request at once.
    if (const Fault* next = faultAt(exchange.number + 1); next && next->kind == FaultKind::Stall)
        stallLine();

    // A paced reply starts once the request has come in full off the wire.
    const Clock::time_point start = (m_options.pace ? m_inboundFree : Clock::now()) + delay;
    if (!sendReply(wire, start, gap))
        return;
    if (hangUpAfter) {
        hangUp();
        return;
    }
    if (strayAfter)
        sendReply(QByteArray(1, framed('\r', true)), Clock::now(), 0ms);
    if (staleBytes > 0) {
        QByteArray junk;
        for (int i = 0; i < staleBytes; ++i)
            junk += framed("junk\r"[i % 5], true);
        sendReply(junk, Clock::now(), 0ms);
    }
}

void KeypadSimulator::run()
{
#ifdef __linux__
    // Wake from the pacing sleeps within microseconds, not the default 50.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    QByteArray pending;
    char buffer[256];
    while (m_master >= 0) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN)
            break;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        const Clock::time_point now = Clock::now();
        for (ssize_t i = 0; i < n && m_master >= 0; ++i) {
            if (m_options.pace)
                m_inboundFree = std::max(now, m_inboundFree) + kCharacterTime;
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
