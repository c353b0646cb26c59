#pragma once

#include <cmath>
#include <cstring>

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

/** MSmoother::getNextValue (target) on a local copy of a smoother's state, the same
    operations in the same order, kept in registers for a run of steps. */
struct GlideSteps
{
    GlideSteps (const MSmoother& smoother, double newTarget) noexcept
        : current (smoother.getCurrentValue()), coefficient (smoother.getEffectiveCoefficient()),
          snapDistance (smoother.getSnapDistance()), target (newTarget), targetFinite (std::isfinite (newTarget))
    {
    }

    // isSettledOn for the local state.
    bool settled() const noexcept
    {
        return current == target && std::signbit (current) == std::signbit (target) && targetFinite;
    }

    double step() noexcept
    {
        current = current + coefficient * (target - current);
        if (std::abs (target - current) < snapDistance)
            current = target;
        return current;
    }

    // Up to n steps, left off once settled (the steps after that change nothing).
    void run (int n) noexcept
    {
        for (int i = 0; i < n && ! settled(); ++i)
            step();
    }

    void storeIn (MSmoother& smoother) const noexcept
    {
        smoother.setCurrentValue (current);
        smoother.setTarget (target);
    }

    // Same bits everywhere: the same steps give the same values.
    bool sameAs (const GlideSteps& other) const noexcept
    {
        return sameBits (current, other.current) && sameBits (coefficient, other.coefficient)
            && sameBits (snapDistance, other.snapDistance) && sameBits (target, other.target);
    }

    static bool sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    double current;
    const double coefficient, snapDistance, target;
    const bool targetFinite;
};
} // namespace stk
