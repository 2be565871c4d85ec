/*
 * Gathers a reply by alternating the caller's take and wait against two deadlines, the total and
 * the gap since the last byte.
 */
#include "link/line_timing.h"

#include "link/serial_line.h"

#include <algorithm>

namespace ktxqz {

qint64 remainingMilliseconds(const QDeadlineTimer& deadline)
{
    const qint64 nanoseconds = deadline.remainingTimeNSecs();
    // With 1,000,001 ns left this gives 2 ms; rounding down would turn a last fraction into 0,
    // which ends the read.
    return nanoseconds <= 0 ? 0 : (nanoseconds + 999'999) / 1'000'000;
}

int waitArgument(qint64 milliseconds)
{
    return static_cast<int>(std::clamp<qint64>(milliseconds, 0, 1'000'000));
}

int readWithKeypadTiming(char* buffer, int count, const QDeadlineTimer& total,
                         const std::function<qint64(char* into, int most)>& take,
                         const std::function<bool(qint64 milliseconds)>& wait,
                         const std::function<bool()>& failed)
{
    // Forever is the latest deadline there is, so total alone bounds the wait for the first byte.
    QDeadlineTimer gap(QDeadlineTimer::Forever);
    int received = 0;
    for (;;) {
        const qint64 n = take(buffer + received, count - received);
        if (n < 0)
            break;
        if (n > 0) {
            received += static_cast<int>(n);
            gap = QDeadlineTimer(kReadInterval, Qt::PreciseTimer);
        }
        if (received >= count || failed())
            break;
        const QDeadlineTimer& until = gap.deadlineNSecs() < total.deadlineNSecs() ? gap : total;
        const qint64 left = remainingMilliseconds(until);
        // Tested only after a take, so bytes that have already arrived are collected even when
        // total has run out.
        if (left == 0)
            break;
        if (!wait(left))
            break;
    }
    return received;
}

} // namespace ktxqz
