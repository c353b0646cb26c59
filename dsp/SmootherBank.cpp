#include "dsp/SmootherBank.h"

#include <algorithm>
#include <cmath>
#include <utility>

SmootherBank::SmootherBank()
{
    for (auto& t : targets)
        t.store (0.0, std::memory_order_relaxed);

    targets[0].store (1.0, std::memory_order_relaxed);
    snapshot[0] = 1.0;
    reset();
}

void SmootherBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& s : smoothers)
        s.prepare (spec);

    smoothers[0].setCurrentValue (1.0);
    for (size_t i = 1; i < smoothers.size(); ++i)
        smoothers[i].setCurrentValue (0.0);

    reset();
    startAtTargets = true;
}

void SmootherBank::setTargets (double b0, double b1, double b2, double a0, double a1, double a2)
{
    const double scale = a0 == 0.0 ? 0.0 : 1.0 / a0;
    const double values[] = { b0 * scale, b1 * scale, b2 * scale, a1 * scale, a2 * scale };

    targetSequence.fetch_add (1, std::memory_order_relaxed); // odd: a set is being written
    std::atomic_thread_fence (std::memory_order_release);

    for (size_t i = 0; i < 5; ++i)
        targets[i].store (values[i], std::memory_order_relaxed);
    targetCount.store (5, std::memory_order_relaxed);

    targetSequence.fetch_add (1, std::memory_order_release);
}

int SmootherBank::copyTargets (double* destination) const noexcept
{
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const unsigned before = targetSequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;

        const int count = std::clamp (targetCount.load (std::memory_order_relaxed), 1, maxTargets);
        for (int i = 0; i < count; ++i)
            destination[i] = targets[(size_t) i].load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);
        if (targetSequence.load (std::memory_order_relaxed) == before)
            return count;
    }

    return 0; // a writer kept changing the set: the caller keeps what it had
}

void SmootherBank::refreshSnapshot() noexcept
{
    std::array<double, maxTargets> fresh;
    const int count = copyTargets (fresh.data());

    if (count > 0)
    {
        snapshot = fresh;
        snapshotCount = count;
    }
}

int SmootherBank::orderFromTargets() const noexcept
{
    return std::clamp ((snapshotCount - 1) / 2, 0, maxOrder);
}

void SmootherBank::reset (double value)
{
    refreshSnapshot();
    adoptOrder (value);
}

void SmootherBank::adoptOrder (double value) noexcept
{
    // The state memory is sized for the largest order once, so an order change never allocates.
    order = (unsigned) orderFromTargets();
    std::fill (state.begin(), state.begin() + order, value);
}

void SmootherBank::snapToZero() noexcept
{
    constexpr double limit = (double) 1e-8f;

    for (auto& s : state)
        if (s >= -limit && s <= limit)
            s = 0.0;
}

void SmootherBank::recoverIfNotFinite() noexcept
{
    bool stateFinite = true;
    for (auto v : state)
        stateFinite = stateFinite && std::isfinite (v);

    bool glideFinite = true;
    for (const auto& sm : smoothers)
        glideFinite = glideFinite && std::isfinite (sm.getCurrentValue());

    if (! stateFinite || ! glideFinite)
        state.fill (0.0);

    if (! glideFinite)
        for (size_t i = 0; i < smoothers.size(); ++i)
            smoothers[i].setCurrentValue (i == 0 ? 1.0 : 0.0);
}

void SmootherBank::process (const double* input, double* output, int n)
{
    refreshSnapshot();
    process (input, output, n, snapshot.data());
}

bool SmootherBank::isSettled (const double* c) const noexcept
{
    const unsigned o = order;
    auto same = [&] (int smoother, int coefficient)
    {
        const auto& sm = smoothers[(size_t) smoother];
        return sm.getCurrentValue() == c[coefficient] && sm.getTarget() == c[coefficient];
    };

    // Numerator b0..bo in smoothers 0..o, denominator a1..ao in smoothers 4..3+o.
    for (unsigned k = 0; k <= o; ++k)
        if (! same ((int) k, (int) k))
            return false;

    for (unsigned k = 1; k <= o; ++k)
        if (! same (3 + (int) k, (int) (o + k)))
            return false;

    return true;
}

// Orders 1 to 3: numerator b0..bo glide in smoothers 0..o, denominator a1..ao in 4..3+o.
template <typename NextCoefficient>
void SmootherBank::runBiquadOrder (const double* input, double* output, int n, const double* c,
                                   NextCoefficient next) noexcept
{
    auto& s = state;
    auto& m = smoothers;

    switch (order)
    {
        case 1:
            for (int i = 0; i < n; ++i)
            {
                const double b0 = next (m[0], c[0]);
                const double b1 = next (m[1], c[1]);
                const double a1 = next (m[4], c[2]);
                const double x = input[i];
                const double y = x * b0 + s[0];
                output[i] = bypassed ? x : y;
                s[0] = x * b1 - y * a1;
            }
            break;

        case 2:
            for (int i = 0; i < n; ++i)
            {
                const double b0 = next (m[0], c[0]);
                const double b1 = next (m[1], c[1]);
                const double b2 = next (m[2], c[2]);
                const double a1 = next (m[4], c[3]);
                const double a2 = next (m[5], c[4]);
                const double x = input[i];
                const double y = x * b0 + s[0];
                output[i] = bypassed ? x : y;
                s[0] = x * b1 - y * a1 + s[1];
                s[1] = x * b2 - y * a2;
            }
            break;

        default:
            for (int i = 0; i < n; ++i)
            {
                const double b0 = next (m[0], c[0]);
                const double b1 = next (m[1], c[1]);
                const double b2 = next (m[2], c[2]);
                const double b3 = next (m[3], c[3]);
                const double a1 = next (m[4], c[4]);
                const double a2 = next (m[5], c[5]);
                const double a3 = next (m[6], c[6]);
                const double x = input[i];
                const double y = x * b0 + s[0];
                output[i] = bypassed ? x : y;
                s[0] = x * b1 - y * a1 + s[1];
                s[1] = x * b2 - y * a2 + s[2];
                s[2] = x * b3 - y * a3;
            }
            break;
    }
}

void SmootherBank::process (const double* input, double* output, int n, const double* c)
{
    if ((unsigned) orderFromTargets() != order)
        adoptOrder (0.0);

    if (std::exchange (startAtTargets, false) && order >= 1 && order <= 3)
    {
        // Numerator b0..bo in smoothers 0..o, denominator a1..ao in 4..3+o.
        for (unsigned k = 0; k <= order; ++k)
            smoothers[k].setCurrentValue (c[k]);
        for (unsigned k = 1; k <= order; ++k)
            smoothers[3 + k].setCurrentValue (c[order + k]);
    }

    // Once every glide has reached its target, getNextValue returns the target unchanged:
    // such blocks run on the constant coefficients (same output, far less work).
    if (order >= 1 && order <= 3)
    {
        if (isSettled (c))
            runBiquadOrder (input, output, n, c, [] (MSmoother&, double target) { return target; });
        else
            runBiquadOrder (input, output, n, c, [] (MSmoother& sm, double target) { return sm.getNextValue (target); });
    }
    else
    {
        // Unsmoothed general form.
        auto& s = state;
        const unsigned o = order;
        for (int i = 0; i < n; ++i)
        {
            const double x = input[i];
            const double y = o == 0 ? x * c[0] : x * c[0] + s[0];
            output[i] = bypassed ? x : y;

            if (o > 0)
            {
                for (unsigned k = 0; k + 1 < o; ++k)
                    s[k] = x * c[k + 1] - y * c[k + o + 1] + s[k + 1];
                s[o - 1] = x * c[o] - y * c[2 * o];
            }
        }
    }

    snapToZero();
    recoverIfNotFinite();
}
