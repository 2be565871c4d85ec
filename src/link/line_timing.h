// The keypad's read rule, shared by every kind of serial line: the waits in whole
// milliseconds, and the loop that gathers a reply until it is complete, the line falls
// silent after its first byte, or the total wait is over.
#pragma once

#include <QDeadlineTimer>
#include <functional>

namespace ktxqz {

// What is left of `deadline` in whole milliseconds, rounded up so a wait never ends early.
qint64 remainingMilliseconds(const QDeadlineTimer& deadline);

// `milliseconds` as the int a QIODevice wait takes, within 0 and 1,000 s.
int waitArgument(qint64 milliseconds);

// Reads up to `count` bytes into `buffer` within `total`, ending kReadInterval ms after the
// last byte once one has come. `take(into, most)` moves what has arrived (at most `most`
// bytes; negative when the line failed); `wait(ms)` waits that long at most for more (false
// when the line failed); `failed()` says whether the line has failed meanwhile.
int readWithKeypadTiming(char* buffer, int count, const QDeadlineTimer& total,
                         const std::function<qint64(char* into, int most)>& take,
                         const std::function<bool(qint64 milliseconds)>& wait,
                         const std::function<bool()>& failed);

} // namespace ktxqz
