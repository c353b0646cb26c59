#include "dsp/SmootherBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <type_traits>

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
    restingOnSnapshot = false;
    outsideBiquadClean = false;
    glideFormKnown = false;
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
    unsigned sequence;
    return copyTargets (destination, sequence);
}

int SmootherBank::copyTargets (double* destination, unsigned& sequence) const noexcept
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
        {
            sequence = before;
            return count;
        }
    }

    return 0; // a writer kept changing the set: the caller keeps what it had
}

void SmootherBank::refreshSnapshot() noexcept
{
    // Most blocks publish nothing new: an unchanged (even) sequence means the snapshot holds
    // the latest complete set already.
    if (targetSequence.load (std::memory_order_acquire) == snapshotSequence)
        return;

    std::array<double, maxTargets> fresh;
    unsigned sequence = 0;
    const int count = copyTargets (fresh.data(), sequence);

    if (count > 0)
    {
        restingOnSnapshot = false;
        snapshot = fresh;
        snapshotCount = count;
        snapshotSequence = sequence;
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
    restingOnSnapshot = false;
    outsideBiquadClean = false;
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
    // v - v is exactly 0 for a finite v and NaN otherwise, so one sum per group answers for
    // all of its values without a branch per value.
    double stateTest = 0.0, glideTest = 0.0;
    for (auto v : state)
        stateTest += v - v;
    for (const auto& sm : smoothers)
        glideTest += sm.getCurrentValue() - sm.getCurrentValue();

    const bool stateFinite = stateTest == 0.0;
    const bool glideFinite = glideTest == 0.0;

    if (! stateFinite || ! glideFinite)
        state.fill (0.0);

    if (! glideFinite)
    {
        restingOnSnapshot = false;
        for (size_t i = 0; i < smoothers.size(); ++i)
            smoothers[i].setCurrentValue (i == 0 ? 1.0 : 0.0);
    }
}

void SmootherBank::process (const double* input, double* output, int n)
{
    if (canRunResting())
    {
        SmootherBank* self[] = { this };
        runResting<1> (self, &input, &output, n);
        return;
    }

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

// The five smoothers a biquad's coefficients b0, b1, b2, a1, a2 glide in.
static constexpr int biquadSmoothers[5] = { 0, 1, 2, 4, 5 };

// The closed form needs one factor 0 < r < 1 shared by the biquad's five smoothers.
bool SmootherBank::glideHasClosedForm() noexcept
{
    if (! glideFormKnown)
    {
        glideFormClosed = findClosedForm();
        glideFormKnown = true;
    }

    return glideFormClosed;
}

bool SmootherBank::findClosedForm() noexcept
{
    const double a = smoothers[0].getEffectiveCoefficient();

    for (int k : biquadSmoothers)
        if (smoothers[(size_t) k].getEffectiveCoefficient() != a)
            return false;

    if (! (a > 0.0 && a < 1.0))
        return false;

    if (a != glideCoefficient)
    {
        const double r = 1.0 - a;
        double p = 1.0;
        for (auto& power : glidePowers)
            power = p *= r;
        glideCoefficient = a;
    }

    return true;
}

namespace
{
    // Two channels in one register: a vector type of the compiler (SSE2 on x86-64, NEON on
    // ARM, plain code elsewhere). Every operation works lane by lane with the rounding of the
    // scalar one, so a channel's result does not depend on being paired.
    typedef double DoublePair __attribute__ ((vector_size (2 * sizeof (double))));
    typedef long long MaskPair __attribute__ ((vector_size (2 * sizeof (long long))));

    template <int lanes>
    using Lanes = std::conditional_t<lanes == 1, double, DoublePair>;

    // Per-lane truth: all bits set or clear in a vector, a bool for one lane.
    template <int lanes>
    using LaneMask = std::conditional_t<lanes == 1, bool, MaskPair>;

    template <int lanes>
    Lanes<lanes> splat (double v) noexcept
    {
        if constexpr (lanes == 1)
            return v;
        else
            return DoublePair { v, v };
    }

    template <int lanes>
    Lanes<lanes> gather (const double (&v)[lanes]) noexcept
    {
        if constexpr (lanes == 1)
            return v[0];
        else
            return DoublePair { v[0], v[1] };
    }

    template <int lanes>
    void scatter (Lanes<lanes> v, double (&destination)[lanes]) noexcept
    {
        for (int l = 0; l < lanes; ++l)
        {
            if constexpr (lanes == 1)
                destination[l] = v;
            else
                destination[l] = v[l];
        }
    }

    template <int lanes>
    LaneMask<lanes> allLanes() noexcept
    {
        if constexpr (lanes == 1)
            return true;
        else
            return MaskPair { -1, -1 };
    }

    inline bool notLanes (bool m) noexcept { return ! m; }
    inline MaskPair notLanes (MaskPair m) noexcept { return ~m; }
    inline bool isSet (bool m) noexcept { return m; }
    inline bool isSet (MaskPair m) noexcept { return (m[0] & m[1]) != 0; }
    inline bool laneSet (bool m, int) noexcept { return m; }
    inline bool laneSet (MaskPair m, int lane) noexcept { return m[lane] != 0; }

    inline double magnitude (double v) noexcept { return std::abs (v); }
    inline DoublePair magnitude (DoublePair v) noexcept
    {
        constexpr long long noSign = 0x7fffffffffffffffLL;
        return (DoublePair) ((MaskPair) v & MaskPair { noSign, noSign });
    }

    // Same bits, so +0 and -0 differ (a value that is only equal may not stay put).
    inline bool sameBits (double a, double b) noexcept
    {
        std::uint64_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    }
    inline MaskPair sameBits (DoublePair a, DoublePair b) noexcept
    {
        // Both 32-bit halves equal (SSE2 has no 64-bit integer compare).
        typedef int IntQuad __attribute__ ((vector_size (4 * sizeof (int))));
        const IntQuad halves = (IntQuad) a == (IntQuad) b;
       #if defined (__clang__)
        const IntQuad swapped = __builtin_shufflevector (halves, halves, 1, 0, 3, 2);
       #else
        const IntQuad swapped = __builtin_shuffle (halves, IntQuad { 1, 0, 3, 2 });
       #endif
        return (MaskPair) (halves & swapped);
    }

    // The memories' snap to zero (snapToZero), lane by lane.
    template <typename V>
    V snappedToZero (V s) noexcept
    {
        constexpr double limit = (double) 1e-8f;
        return ((s >= -limit) & (s <= limit)) ? V {} : s;
    }

    // One biquad sample of every channel; the state (s0, s1) carries from sample to sample.
    template <int lanes>
    struct BiquadLanes
    {
        using V = Lanes<lanes>;
        const double* const* in;
        double* const* out;
        V s0, s1;

        void step (int i, V b0, V b1, V b2, V a1, V a2) noexcept
        {
            V x;
            if constexpr (lanes == 1)
                x = in[0][i];
            else
                x = DoublePair { in[0][i], in[1][i] };

            const V y = x * b0 + s0;
            s0 = x * b1 - y * a1 + s1;
            s1 = x * b2 - y * a2;

            if constexpr (lanes == 1)
            {
                out[0][i] = y;
            }
            else
            {
                out[0][i] = y[0];
                out[1][i] = y[1];
            }
        }

        void run (int from, int to, const V (&c)[5]) noexcept
        {
            for (int i = from; i < to; ++i)
                step (i, c[0], c[1], c[2], c[3], c[4]);
        }
    };
}

// Second-order sections of `lanes` banks side by side (one per channel), all with closed-form
// glides of the same factor r = 1 - a.
//
// The distance d to a target after j samples is d r^j. If no coefficient comes within its snap
// distance inside a span (|d| only shrinks), the closed form holds for the whole span; a margin
// keeps rounding from moving the landing sample. A channel where one does takes the smoothers'
// own step, sample by sample, for that span. Once every coefficient of every channel is on its
// target it stays there (the step and the closed form both return the target), so the rest of
// the block runs on the targets.
template <int lanes>
void SmootherBank::runGlidingBiquads (SmootherBank* const* banks, const double* const* targets,
                                      const double* const* in, double* const* out, int n) noexcept
{
    using V = Lanes<lanes>;
    using M = LaneMask<lanes>;
    constexpr int span = glideSpan;

    auto lanesOf = [&] (auto read)
    {
        if constexpr (lanes == 1)
            return (V) read (*banks[0], 0);
        else
            return DoublePair { read (*banks[0], 0), read (*banks[1], 1) };
    };

    V c[5], t[5], snap[5];
    M settled = allLanes<lanes>();

    for (int k = 0; k < 5; ++k)
    {
        const auto smoother = (size_t) biquadSmoothers[k];
        c[k] = lanesOf ([=] (const SmootherBank& b, int) { return b.smoothers[smoother].getCurrentValue(); });
        t[k] = lanesOf ([=] (const SmootherBank&, int l) { return targets[l][k]; });
        snap[k] = lanesOf ([=] (const SmootherBank& b, int) { return b.smoothers[smoother].getSnapDistance(); });
        const V oldTarget = lanesOf ([=] (const SmootherBank& b, int) { return b.smoothers[smoother].getTarget(); });
        settled = settled & (c[k] == t[k]) & (oldTarget == t[k]);
    }

    BiquadLanes<lanes> biquad { in, out,
                                lanesOf ([] (const SmootherBank& b, int) { return b.state[0]; }),
                                lanesOf ([] (const SmootherBank& b, int) { return b.state[1]; }) };
    int i = 0;

    if (! isSet (settled))
    {
        // glideHasClosedForm: every smoother of every lane has this factor and these powers.
        const V a = splat<lanes> (banks[0]->glideCoefficient);
        const auto& p = banks[0]->glidePowers;
        V margin[5];
        for (int k = 0; k < 5; ++k)
            margin[k] = snap[k] * splat<lanes> (1.000001);

        while (i < n)
        {
            const int m = std::min (span, n - i);
            const V last = splat<lanes> (p[(size_t) (m - 1)]);
            V d[5];
            M closedForm = allLanes<lanes>();

            for (int k = 0; k < 5; ++k)
            {
                d[k] = t[k] - c[k];
                closedForm = closedForm & ((d[k] == 0.0) | (magnitude (d[k]) * last > margin[k]));
            }

            auto onTargets = [&]
            {
                M same = sameBits (c[0], t[0]);
                for (int k = 1; k < 5; ++k)
                    same = same & sameBits (c[k], t[k]);
                return same;
            };

            if (isSet (closedForm))
            {
                if (isSet (onTargets()))
                    break;

                V g[5];
                for (int j = 0; j < m; ++j)
                {
                    const V pj = splat<lanes> (p[(size_t) j]);
                    for (int k = 0; k < 5; ++k)
                        g[k] = t[k] - d[k] * pj;

                    biquad.step (i + j, g[0], g[1], g[2], g[3], g[4]);
                }

                for (int k = 0; k < 5; ++k)
                    c[k] = g[k];

                i += m;
                continue;
            }

            // A stepped lane is on its targets from the sample on which all five snapped; a
            // closed-form lane only if it starts the span there.
            const M stepped = notLanes (closedForm);
            const M closedOnTargets = isSet (stepped) ? M {} : closedForm & onTargets();
            bool landed = false;
            int j = 0;

            auto stepSpan = [&] (auto mixed)
            {
                while (j < m && ! landed)
                {
                    M snapped = stepped;
                    for (int k = 0; k < 5; ++k)
                    {
                        V v = c[k] + a * (t[k] - c[k]);
                        const M near = magnitude (t[k] - v) < snap[k];
                        v = near ? t[k] : v;
                        snapped = snapped & near;

                        if constexpr (decltype (mixed)::value)
                            c[k] = closedForm ? t[k] - d[k] * splat<lanes> (p[(size_t) j]) : v;
                        else
                            c[k] = v;
                    }

                    biquad.step (i + j, c[0], c[1], c[2], c[3], c[4]);
                    landed = isSet (snapped | closedOnTargets);
                    ++j;
                }
            };

            if (isSet (stepped))
                stepSpan (std::false_type {});
            else if constexpr (lanes > 1)
                stepSpan (std::true_type {});

            i += j;
            if (landed)
            {
                for (int k = 0; k < 5; ++k)
                    c[k] = t[k];
                break;
            }
        }

        for (int l = 0; l < lanes; ++l)
            for (int k = 0; k < 5; ++k)
            {
                auto& sm = banks[l]->smoothers[(size_t) biquadSmoothers[k]];
                if constexpr (lanes == 1)
                {
                    sm.setCurrentValue (c[k]);
                    sm.setTarget (t[k]);
                }
                else
                {
                    sm.setCurrentValue (c[k][l]);
                    sm.setTarget (t[k][l]);
                }
            }
    }

    biquad.run (i, n, t);

    // What snapToZero, recoverIfNotFinite and isSettled would find, from the values in hand.
    V glideTest = c[0] - c[0];
    M onTargets = c[0] == t[0];
    for (int k = 1; k < 5; ++k)
    {
        glideTest = glideTest + (c[k] - c[k]);
        onTargets = onTargets & (c[k] == t[k]);
    }
    const M glideFinite = glideTest == 0.0;
    const V s0 = snappedToZero (biquad.s0), s1 = snappedToZero (biquad.s1);
    const M stateFinite = (s0 - s0) + (s1 - s1) == 0.0;

    for (int l = 0; l < lanes; ++l)
    {
        if constexpr (lanes == 1)
            banks[l]->finishGlidingBlock (s0, s1, stateFinite, glideFinite, onTargets, targets[l]);
        else
            banks[l]->finishGlidingBlock (s0[l], s1[l], laneSet (stateFinite, l), laneSet (glideFinite, l),
                                          laneSet (onTargets, l), targets[l]);
    }
}

bool SmootherBank::canRunResting() const noexcept
{
    return restingOnSnapshot && ! bypassed && targetSequence.load (std::memory_order_acquire) == snapshotSequence;
}

// Resting biquads: the coefficients are the snapshot's, so none of the glide needs reading.
template <int lanes>
void SmootherBank::runResting (SmootherBank* const* banks, const double* const* in, double* const* out, int n) noexcept
{
    using V = Lanes<lanes>;
    double s0[lanes], s1[lanes], t[5][lanes];

    for (int l = 0; l < lanes; ++l)
    {
        s0[l] = banks[l]->state[0];
        s1[l] = banks[l]->state[1];
        for (int k = 0; k < 5; ++k)
            t[k][l] = banks[l]->snapshot[(size_t) k];
    }

    BiquadLanes<lanes> biquad { in, out, gather<lanes> (s0), gather<lanes> (s1) };
    V target[5];
    for (int k = 0; k < 5; ++k)
        target[k] = gather<lanes> (t[k]);

    for (int i = 0; i < n; ++i)
        biquad.step (i, target[0], target[1], target[2], target[3], target[4]);

    // snapToZero and recoverIfNotFinite: only the two memories the block ran on can have moved;
    // the rest of the state and the glide are as the last full block left them.
    const V snapped0 = snappedToZero (biquad.s0), snapped1 = snappedToZero (biquad.s1);
    const LaneMask<lanes> finite = (snapped0 - snapped0) + (snapped1 - snapped1) == 0.0;
    scatter<lanes> (snapped0, s0);
    scatter<lanes> (snapped1, s1);
    for (int l = 0; l < lanes; ++l)
        banks[l]->keepMemories (s0[l], s1[l], laneSet (finite, l));
}

void SmootherBank::keepMemories (double s0, double s1, bool finite) noexcept
{
    if (finite)
    {
        state[0] = s0;
        state[1] = s1;
    }
    else
    {
        state.fill (0.0);
    }
}

void SmootherBank::takeStartTargets (const double* c) noexcept
{
    if (! std::exchange (startAtTargets, false) || order < 1 || order > 3)
        return;

    // Numerator b0..bo in smoothers 0..o, denominator a1..ao in 4..3+o.
    for (unsigned k = 0; k <= order; ++k)
        smoothers[k].setCurrentValue (c[k]);
    for (unsigned k = 1; k <= order; ++k)
        smoothers[3 + k].setCurrentValue (c[order + k]);
}

void SmootherBank::processPair (SmootherBank& left, SmootherBank& right, double* leftData, double* rightData, int n)
{
    SmootherBank* banks[] = { &left, &right };

    if (left.canRunResting() && right.canRunResting())
    {
        const double* inputs[] = { leftData, rightData };
        double* outputs[] = { leftData, rightData };
        runResting<2> (banks, inputs, outputs, n);
        return;
    }

    processPairFully (left, right, leftData, rightData, n);
}

void SmootherBank::processPairFully (SmootherBank& left, SmootherBank& right, double* leftData, double* rightData, int n)
{
    SmootherBank* banks[] = { &left, &right };

    for (auto* bank : banks)
    {
        bank->refreshSnapshot();
        if ((unsigned) bank->orderFromTargets() != bank->order)
            bank->adoptOrder (0.0);
        bank->takeStartTargets (bank->snapshot.data());
    }

    const bool together = left.order == 2 && right.order == 2 && ! left.bypassed && ! right.bypassed
                          && left.glideHasClosedForm() && right.glideHasClosedForm()
                          && left.glideCoefficient == right.glideCoefficient;

    if (! together)
    {
        left.process (leftData, leftData, n, left.snapshot.data());
        right.process (rightData, rightData, n, right.snapshot.data());
        return;
    }

    const double* targets[] = { left.snapshot.data(), right.snapshot.data() };
    const double* inputs[] = { leftData, rightData };
    double* outputs[] = { leftData, rightData };
    left.restingOnSnapshot = right.restingOnSnapshot = false;
    runGlidingBiquads<2> (banks, targets, inputs, outputs, n);
}

void SmootherBank::process (const double* input, double* output, int n, const double* c)
{
    restingOnSnapshot = false;

    if ((unsigned) orderFromTargets() != order)
        adoptOrder (0.0);

    takeStartTargets (c);

    // Once every glide has reached its target, getNextValue returns the target unchanged:
    // such blocks run on the constant coefficients (same output, far less work).
    if (order == 2 && ! bypassed && glideHasClosedForm())
    {
        SmootherBank* self[] = { this };
        runGlidingBiquads<1> (self, &c, &input, &output, n);   // finishes the block too
        return;
    }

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

    finishBlock (c);
}

void SmootherBank::finishBlock (const double* c) noexcept
{
    snapToZero();
    recoverIfNotFinite();
    restingOnSnapshot = order == 2 && c == snapshot.data() && isSettled (c);
    outsideBiquadClean = true;
}

void SmootherBank::finishGlidingBlock (double s0, double s1, bool stateFinite, bool glideFinite, bool onTargets,
                                       const double* c) noexcept
{
    if (glideFinite && outsideBiquadClean)
    {
        keepMemories (s0, s1, stateFinite);
        restingOnSnapshot = onTargets && c == snapshot.data();
        return;
    }

    state[0] = s0;
    state[1] = s1;
    finishBlock (c);
}
