#pragma once

#include <cmath>

#include "dsp/MSmoother.h"

namespace stk
{
/** True when a smoother sits exactly on a finite target (sign of zero included): further
    getNextValue (target) calls leave it there, so a run of them can be left out. */
inline bool isSettledOn (const MSmoother& smoother, double target) noexcept
{
    const double current = smoother.getCurrentValue();
    return current == target && std::signbit (current) == std::signbit (target) && std::isfinite (target);
}
} // namespace stk
