// The settings-file reader as a machine that takes the file in pieces of any size, so a file
// is read in large blocks and never held whole, and a line is never kept beyond its limit.
#pragma once

#include "files/settings_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace ktxqz {

class SettingsReader {
public:
    // The longest line the reader keeps. The writer's longest line has 32 characters; the rest
    // of a longer line is skipped up to its line end, so only its first 78 characters count.
    static constexpr int kLineLimit = 78;

    // Loads into the controls of `model` and, through their focus-loss stores, its MemoryImage.
    explicit SettingsReader(SettingsModel& model);
    SettingsReader(const SettingsReader&) = delete;
    SettingsReader& operator=(const SettingsReader&) = delete;

    // Takes the next bytes of the file.
    void feed(QByteArrayView bytes);
    // The file has ended: a last line with no line end after it is used now.
    void finish();
    // Ready for another file into the same controls, as if newly made (the match table of the
    // controls is kept, which is what makes a reader costly to make).
    void restart();
    // True when nothing further in the file can be loaded (its header is missing or wrong):
    // the caller may stop reading.
    bool stopped() const { return m_state == State::Stopped; }

    LoadReport report() const { return m_report; }

private:
    enum class State { SeekingHeader, InHeader, BetweenLines, InLine, Stopped };

    // A memory control as the reader matches and sets it.
    struct Target {
        BoundControl* control = nullptr;
        const ControlRecord* record = nullptr;
        QByteArray key; // the location key as the file writes it: "005", "020-023"
    };

    void useLine();
    const Target* findTarget(QByteArrayView location) const;
    void apply(const Target& target, std::uint64_t number);

    SettingsModel& m_model;
    std::vector<Target> m_targets;
    QByteArray m_header;
    State m_state = State::SeekingHeader;
    int m_headerMatched = 0; // characters of the header matched so far, "[" included
    qint64 m_offset = 0;     // bytes taken so far
    char m_line[kLineLimit] = {};
    int m_lineLength = 0;
    LoadReport m_report;
};

// The number an entry's value text stands for: leading text up to the first allowed digit is
// skipped, then the longest run of digits is read (hexadecimal digits when `hexadecimal`).
// No digits give 0, and so does a decimal run above 9223372036854775807 or a hexadecimal run of
// more than 16 significant digits.
std::uint64_t settingsEntryNumber(QByteArrayView value, bool hexadecimal);

// The number `value` holds when it holds that number and nothing else, as the writer writes a
// value: decimal digits (hexadecimal digits in either letter case when `hexadecimal`, without
// "0x"), leading zeros allowed, spaces or tabs around them. Nothing for a sign, a point,
// letters, "0x", a line break or any other character among the digits, no digits at all, or a
// number too long for settingsEntryNumber() to read. What it gives is what settingsEntryNumber()
// reads from the same text, so a value means one thing wherever it is written.
std::optional<std::uint64_t> settingsValueNumber(QStringView value, bool hexadecimal);

} // namespace ktxqz
