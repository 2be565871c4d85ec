// The simulated keypad's memory and what it answers to one request: getrev, readmem, setmem
// (with the guard write that opens locations of 100 and above) and initmems. No line and no
// timing here, so it can be driven byte for byte without a pseudo-terminal.
#pragma once

#include "link/keypad_commands.h"
#include "model/tables.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace ktxqz::sim {

// `number` as three decimal digits, as the keypad writes numbers.
QByteArray threeDigits(int number);
// True when every character of `text` is a decimal digit.
bool allDigits(const QByteArray& text);

// What the keypad does about one request.
struct Answer {
    QByteArray reply;     // the reply's characters, parity bits not yet set; empty: none
    QString note;         // why a request was refused or ignored
    bool written = false; // the memory was written (and may have changed)
};

class KeypadMemory {
public:
    explicit KeypadMemory(const Image& memory = DefaultImage, char series = '1',
                          char revision = 'a', int guardLocation = GuardLocation,
                          int guardValue = GuardValue);

    // Answers one request: its characters without parity bits, ending in its carriage return,
    // such as "@@@readmem005\r".
    Answer answer(const QByteArray& request);

    const Image& image() const { return m_image; }
    void setImage(const Image& image) { m_image = image; }
    // True right after the guard write: the next setmem may write 100 and above.
    bool guardArmed() const { return m_guardArmed; }

private:
    Answer setmem(int location, int value);

    Image m_image;
    char m_series;
    char m_revision;
    int m_guardLocation;
    int m_guardValue;
    bool m_guardArmed = false;
};

// The memory file: lines of "LLL VVV", a location and its byte. Reads it over `base` (lines
// that are not a location and a byte are skipped); nothing when it cannot be read.
std::optional<Image> readMemoryFile(const QString& path, const Image& base);
// Writes every location to it, replacing it whole; a failure is let pass.
void writeMemoryFile(const QString& path, const Image& memory);

} // namespace ktxqz::sim
