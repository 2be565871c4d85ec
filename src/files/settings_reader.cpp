#include "files/settings_reader.h"

#include "model/binding.h"
#include "model/conversion.h"
#include "model/fields.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ktxqz {

namespace {

// The bytes skipped between lines: space, CR, LF, TAB and VT.
constexpr bool isLineSpace(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v';
}

// Characters of code 32 or less are trimmed from the value text (bytes above 127 are not).
constexpr bool isTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr int digitValue(char c, bool hexadecimal)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hexadecimal && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hexadecimal && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isTrimmed(text[from]))
        ++from;
    while (to > from && isTrimmed(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

} // namespace

std::uint64_t settingsEntryNumber(QByteArrayView value, bool hexadecimal)
{
    QByteArrayView v = trimmed(value);
    while (!v.isEmpty() && digitValue(v.front(), hexadecimal) < 0)
        v = trimmed(v.sliced(1));
    if (v.isEmpty())
        return 0;

    qsizetype run = 0;
    while (run < v.size() && digitValue(v[run], hexadecimal) >= 0)
        ++run;
    qsizetype from = 0;
    while (from < run - 1 && v[from] == '0')
        ++from;
    const qsizetype significant = run - from;
    if (significant > (hexadecimal ? 16 : 19))
        return 0;

    std::uint64_t number = 0;
    for (qsizetype i = from; i < run; ++i)
        number = number * (hexadecimal ? 16 : 10) +
                 static_cast<std::uint64_t>(digitValue(v[i], hexadecimal));
    // Decimal values are read as signed 64-bit numbers; one that does not fit counts as 0.
    constexpr auto kDecimalLimit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!hexadecimal && number > kDecimalLimit)
        return 0;
    return number;
}

std::optional<std::uint64_t> settingsValueNumber(QStringView value, bool hexadecimal)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype from = 0;
    qsizetype to = value.size();
    while (from < to && isBlank(value.at(from)))
        ++from;
    while (to > from && isBlank(value.at(to - 1)))
        --to;
    if (from == to)
        return std::nullopt;
    QByteArray digits;
    bool nonZero = false;
    for (const QChar c : value.sliced(from, to - from)) {
        if (c.unicode() > 127 || digitValue(char(c.unicode()), hexadecimal) < 0)
            return std::nullopt;
        digits += char(c.unicode());
        nonZero = nonZero || c != u'0';
    }
    const std::uint64_t number = settingsEntryNumber(digits, hexadecimal);
    // settingsEntryNumber() reads a number too long for it as 0.
    if (number == 0 && nonZero)
        return std::nullopt;
    return number;
}

SettingsReader::SettingsReader(SettingsModel& model)
    : m_model(model), m_header(settingsFileHeader())
{
    BoundControls& controls = model.controls();
    for (int i = 0; i < controls.count(); ++i) {
        BoundControl& control = controls.at(i);
        const ControlRecord& record = control.record();
        m_targets.push_back({&control, &record, record.key.toLatin1()});
    }
}

void SettingsReader::restart()
{
    m_state = State::SeekingHeader;
    m_headerMatched = 0;
    m_lineLength = 0;
    m_report = LoadReport{};
}

void SettingsReader::feed(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const char* const begin = p;
    const qint64 base = m_offset; // the file position of `begin`
    m_offset += bytes.size();
    while (p < end) {
        switch (m_state) {
        case State::SeekingHeader: {
            // Anything before the first "[" is skipped, but only so far: a header that has not
            // begun within SettingsHeaderReach bytes never will. The file is not a settings
            // file, and endless input without a header ends here.
            const qint64 reach = SettingsHeaderReach - (base + (p - begin));
            if (reach <= 0) {
                m_report.headerOutOfReach = true;
                m_state = State::Stopped;
                return;
            }
            const auto searched = static_cast<std::size_t>(std::min<qint64>(end - p, reach));
            const void* bracket = std::memchr(p, '[', searched);
            if (!bracket) {
                p += searched;
                break;
            }
            p = static_cast<const char*>(bracket) + 1;
            m_headerMatched = 1;
            m_state = State::InHeader;
            break;
        }
        case State::InHeader:
            // The header runs to the first "]" and must match exactly, letter case included.
            // The expected header has its only "]" at its end, so the first byte that differs
            // (an early "]" included) decides that the file is not a settings file.
            for (; p < end; ++p) {
                if (*p != m_header[m_headerMatched]) {
                    m_state = State::Stopped;
                    return;
                }
                if (++m_headerMatched == m_header.size()) {
                    ++p;
                    m_report.headerFound = true;
                    m_state = State::BetweenLines;
                    break;
                }
            }
            break;
        case State::BetweenLines:
            while (p < end && isLineSpace(*p))
                ++p;
            if (p < end) {
                m_lineLength = 0;
                m_state = State::InLine;
            }
            break;
        case State::InLine: {
            const char* const start = p;
            while (p < end && *p != '\r' && *p != '\n')
                ++p;
            const auto keep = std::min<std::ptrdiff_t>(p - start, kLineLimit - m_lineLength);
            std::memcpy(m_line + m_lineLength, start, static_cast<std::size_t>(keep));
            m_lineLength += static_cast<int>(keep);
            if (p < end) {
                // The line end itself is skipped with the spaces that follow it.
                useLine();
                m_state = State::BetweenLines;
            }
            break;
        }
        case State::Stopped:
            return;
        }
    }
}

void SettingsReader::finish()
{
    if (m_state == State::SeekingHeader && m_offset >= SettingsHeaderReach)
        m_report.headerOutOfReach = true;
    if (m_state == State::InLine)
        useLine();
    m_state = State::Stopped;
}

const SettingsReader::Target* SettingsReader::findTarget(QByteArrayView location) const
{
    // The first control whose key begins with the location: "020" finds MemEdit020_023,
    // "005" finds MemList005t1, and "020-023" only the edit over that whole range.
    for (const Target& target : m_targets)
        if (QByteArrayView(target.key).startsWith(location))
            return &target;
    return nullptr;
}

void SettingsReader::useLine()
{
    const QByteArrayView line(m_line, m_lineLength);
    if (line.size() < 9)
        return;
    static constexpr char kPrefix[] = "memory";
    for (int i = 0; i < 6; ++i)
        if (asciiLower(line[i]) != kPrefix[i])
            return;

    // "MemoryNNN" gives the location NNN, "MemoryNNN-MMM" the range NNN-MMM.
    qsizetype locationLength = 3;
    if (line.size() >= 10 && line[9] == '-') {
        if (line.size() < 13)
            return;
        locationLength = 7;
    }
    const Target* target = findTarget(line.sliced(6, locationLength));
    if (!target)
        return;
    const std::uint64_t number =
        settingsEntryNumber(line.sliced(6 + locationLength), target->record->hexadecimal());
    apply(*target, number);
}

void SettingsReader::apply(const Target& target, std::uint64_t number)
{
    BoundControl& control = *target.control;
    const ControlRecord& record = *target.record;
    if (record.isEdit()) {
        if (number < record.minimum || number > record.maximum)
            return;
        // The change guard does not judge a text set here; the focus-loss store takes it.
        ChangeHandlerSwap swap(control);
        control.setText(FormatFieldValue(number, record.hexadecimal()));
        (void)m_model.runExitHandler(control); // a formatted number always reads
    } else {
        if (number >= static_cast<std::uint64_t>(std::max(control.itemCount(), 0)))
            return;
        control.setItemIndex(static_cast<int>(number));
        m_model.runExitHandler(control);
    }
    ++m_report.entriesApplied;
}

} // namespace ktxqz
