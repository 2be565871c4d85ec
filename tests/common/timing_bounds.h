// Upper bounds of the timing checks. A check says which rule ended a wait: its lower bound is
// the rule's own time and stays tight, and its upper bound is what a quiet machine needs. On a
// busy machine the process may be scheduled late, so the upper bound is stretched by a slack
// factor (KTXQZ_TIMING_SLACK, default 2), but never past the time at which a competing rule
// would have ended the wait: a check must still tell the two rules apart.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <limits>

inline double timingSlack()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("KTXQZ_TIMING_SLACK").toDouble(&ok);
    return ok && factor >= 1.0 ? factor : 2.0;
}

// `quiet` stretched by the slack factor, and below `competingRule` (milliseconds).
inline qint64 upperBound(qint64 quiet, qint64 competingRule = std::numeric_limits<qint64>::max())
{
    return std::min(qint64(double(quiet) * timingSlack()), competingRule);
}
