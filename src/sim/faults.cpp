/*
 * Turns fault descriptions such as "late@3:500" into values and applies them to a simulated
 * keypad's replies. One table supplies the names, default arguments and help, so parsing and help
 * text agree. parseFault builds a Fault, faultAt finds the one due at a request, and shapeReply
 * returns altered bytes together with delays, parity and trailing bytes. Nothing here sends or
 * waits: the caller has to carry those out, and has to handle Stall and Forget itself, as they
 * leave the reply untouched.
 */
#include "sim/faults.h"

#include "link/keypad_commands.h"
#include "sim/keypad_memory.h"

namespace ktxqz::sim {

namespace {

struct FaultName {
    const char* name;
    FaultKind kind;
    int defaultArgument;
    const char* help;
};

// The defaults are repeated by hand in the help texts, for example 1200 for "late", so change both
// together.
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
    // A kind without a row would pass as "silent", so each new FaultKind needs an entry in the
    // table.
    return kFaultNames[0];
}

} // namespace

std::optional<Fault> parseFault(const QString& text, QString* error)
{
    // Returns the empty result itself, so each check can end with `return fail(...)`; `error` may
    // be null.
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
    // In "late@3:500" the part after the colon gives argument 500 and the part before it request
    // 3. A colon with nothing after it is refused, as an empty text is no number.
    const int colon = rest.indexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        fault.argument = rest.mid(colon + 1).toInt(&ok);
        // Negative arguments are refused because faultArgument reads a value below zero as "not
        // given" and would use the default.
        if (!ok || fault.argument < 0)
            return fail(QStringLiteral("the argument is not a whole number"));
        rest = rest.left(colon);
    }
    bool ok = false;
    fault.request = rest.toInt(&ok);
    if (!ok || fault.request < 0)
        return fail(QStringLiteral("the request is not a whole number"));
    // Request 0 comes before any request, so there is no reply yet for the other kinds to alter.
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
    // Drops the newline after the last row.
    text.chop(1);
    return text;
}

QString faultName(FaultKind kind)
{
    return QString::fromLatin1(nameOf(kind).name);
}

int faultArgument(const Fault& fault)
{
    return fault.argument >= 0 ? fault.argument : nameOf(fault.kind).defaultArgument;
}

// The first match wins, so a second fault at the same request has no effect. The pointer goes into
// the vector and is good only while that is unchanged.
const Fault* faultAt(const std::vector<Fault>& faults, int request)
{
    for (const Fault& f : faults)
        if (f.request == request)
            return &f;
    return nullptr;
}

QByteArray staleJunk(int count)
{
    QByteArray junk;
    // Repeats the five characters and stops mid-word if need be: 7 gives "junk", a carriage return
    // and "ju". A count of 0 gives nothing.
    for (int i = 0; i < count; ++i)
        junk += "junk\r"[i % 5];
    return junk;
}

// With no fault the reply passes through unchanged and the other fields keep their defaults.
ShapedReply shapeReply(QByteArray reply, const Fault* fault)
{
    ShapedReply out;
    if (fault) {
        const int argument = faultArgument(*fault);
        switch (fault->kind) {
        case FaultKind::Silent:
            reply.clear();
            break;
        case FaultKind::Late:
            out.delay = std::chrono::milliseconds(argument);
            break;
        case FaultKind::Short:
            reply.chop(1);
            break;
        case FaultKind::NoTerminator:
            // A reply that does not end in a carriage return is left as it is.
            if (reply.endsWith('\r'))
                reply[reply.size() - 1] = '\n';
            break;
        case FaultKind::NotF:
            if (reply == "F")
                reply = "E";
            break;
        case FaultKind::Garbage:
            // Cut to the reply's length, so a one-byte "F" becomes the single byte 0x15.
            reply = QByteArray("\x15~:").left(reply.size());
            break;
        case FaultKind::WrongParity:
            out.oddParity = false;
            break;
        case FaultKind::Stale:
            out.after = staleJunk(argument);
            break;
        case FaultKind::HangUp:
            // Integer division rounds down: of three characters one is sent, and of a lone "F"
            // none, before the line hangs up.
            reply = reply.left(reply.size() / 2);
            out.hangUpAfter = true;
            break;
        case FaultKind::Stall:
            break;
        case FaultKind::Slow:
            out.gap = std::chrono::milliseconds(argument);
            break;
        case FaultKind::Stray:
            out.after = "\r";
            break;
        case FaultKind::Number:
            // The length and digit tests leave replies to other commands alone. The remainder
            // keeps the number to three digits, so 1300 is sent as 300; the default of 300 is more
            // than a byte can hold.
            if (reply.size() == kReadmemReplyLength && allDigits(reply))
                reply = threeDigits(argument % 1000);
            break;
        case FaultKind::Forget:
            break; // the simulator puts the memory back; the reply stays as it was
        }
    }
    out.reply = std::move(reply);
    return out;
}

} // namespace ktxqz::sim
