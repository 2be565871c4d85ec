/*
 * Turns the characters of one request into the characters of its reply, changing the memory image
 * on the way. answer() finds the command and dispatches it, handing writes to setmem(), which
 * leaves the guard flag as the one piece of state, besides the image, that a request passes to a
 * later one. Nothing here locks: KeypadSimulator holds its mutex around each call. The two file
 * functions work on images alone and know nothing of requests.
 */
#include "sim/keypad_memory.h"

#include "model/fields.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>

namespace ktxqz::sim {

// Pads but never cuts: 5 gives "005", while 1234 would stay four digits long.
QByteArray threeDigits(int number)
{
    return QByteArray::number(number).rightJustified(3, '0');
}

// True for empty text too, so the callers check the length first. Signs and spaces fail, which
// toInt() alone would let through.
bool allDigits(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

KeypadMemory::KeypadMemory(const Image& memory, char series, char revision, int guardLocation,
                           int guardValue)
    : m_image(memory), m_series(series), m_revision(revision), m_guardLocation(guardLocation),
      m_guardValue(guardValue)
{
}

Answer KeypadMemory::answer(const QByteArray& request)
{
    Answer out;
    QByteArray text = request;
    text.chop(1); // the carriage return
    // The last "@@@" counts, so noise or a broken-off request ahead of it is dropped:
    // "@@@read@@@getrev" is answered as "getrev".
    const int at = int(text.lastIndexOf("@@@"));
    if (at < 0) {
        out.note = QStringLiteral("not a request, ignored");
        return out;
    }
    const QByteArray command = text.mid(at + 3);
    if (command == "getrev") {
        out.reply = QByteArray() + m_series + m_revision + '\r';
        return out;
    }
    if (command == "initmems") {
        m_image = DefaultImage;
        m_guardArmed = false;
        out.reply = "F";
        out.written = true;
        return out;
    }
    // Seven letters and exactly three digits, so the location lies in 0 to 999 and still needs the
    // check against the memory's size.
    if (command.startsWith("readmem") && command.size() == 10 && allDigits(command.mid(7))) {
        const int location = command.mid(7).toInt();
        if (location >= kMemorySize) {
            out.note = QStringLiteral("no location %1").arg(location);
            out.reply = "000";
            return out;
        }
        out.reply = threeDigits(m_image[static_cast<std::size_t>(location)]);
        return out;
    }
    if (command.startsWith("setmem") && command.size() == 12 && allDigits(command.mid(6)))
        return setmem(command.mid(6, 3).toInt(), command.mid(9, 3).toInt());
    out.note = QStringLiteral("unknown command, ignored");
    return out;
}

Answer KeypadMemory::setmem(int location, int value)
{
    Answer out;
    // Tested ahead of the range checks and never stored: the guard write only arms the flag, and
    // `written` stays false.
    if (location == m_guardLocation && value == m_guardValue) {
        m_guardArmed = true;
        out.reply = "F";
        return out;
    }
    // The guard write opens the undocumented locations for the one setmem that follows it.
    const bool guarded = m_guardArmed;
    // Cleared before the checks below, so a refused setmem uses the guard up as well. A readmem or
    // getrev in between leaves it armed.
    m_guardArmed = false;
    // Three digits reach 999; without this check the cast below would turn 256 into 0.
    if (location >= kMemorySize || value > 255) {
        out.note = QStringLiteral("no location %1 or no byte %2").arg(location).arg(value);
        out.reply = "E";
        return out;
    }
    if (location >= kUndocumentedFrom && !guarded) {
        out.note = QStringLiteral("write to %1 without the guard write, refused").arg(location);
        out.reply = "E";
        return out;
    }
    m_image[static_cast<std::size_t>(location)] = static_cast<std::uint8_t>(value);
    out.reply = "F";
    out.written = true;
    return out;
}

std::optional<Image> readMemoryFile(const QString& path, const Image& base)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    Image memory = base;
    while (!file.atEnd()) {
        // A blank line splits into one empty word and is skipped. When a location is listed twice,
        // the later line wins.
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.size() != 2)
            continue;
        bool okLocation = false;
        bool okValue = false;
        const int location = words[0].toInt(&okLocation);
        const int value = words[1].toInt(&okValue);
        if (okLocation && okValue && location >= 0 && location < kMemorySize && value >= 0 &&
            value <= 255)
            memory[static_cast<std::size_t>(location)] = static_cast<std::uint8_t>(value);
    }
    return memory;
}

void writeMemoryFile(const QString& path, const Image& memory)
{
    // The text goes to a temporary file that replaces the old one only at commit(), so a reader
    // doesn't meet a half-written file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    for (int i = 0; i < kMemorySize; ++i)
        out << QString::number(i).rightJustified(3, u'0') << ' '
            << QString::number(memory[static_cast<std::size_t>(i)]).rightJustified(3, u'0') << '\n';
    // The stream buffers its text; it must reach the file before commit() puts that file in place.
    out.flush();
    file.commit();
}

} // namespace ktxqz::sim
