#include "dsp/stk/DelayL.h"
#include "dsp/stk/SettledSmoother.h"

#include <cmath>

namespace stk
{
DelayL::DelayL (DSPContext& contextToUse, double delayToUse, unsigned long maximumDelay)
    : Filter (contextToUse)
{
    if (delayToUse < 0.0 || maximumDelay == 0)
        context->handleError ("DelayL::DelayL: delay must be >= 0.0, maxDelay must be > 0!", DSPContext::invalidArgument);
    if (delayToUse > (double) maximumDelay)
        context->handleError ("DelayL::DelayL: maxDelay must be > than delay argument!", DSPContext::invalidArgument);

    if ((std::size_t) maximumDelay + 1 > inputs.size())
        inputs.resize ((std::size_t) maximumDelay + 1, 0.0);

    inPoint = 0;
    targetDelay = delayToUse;
    setDelay (delayToUse);
    doNextOut = true;
}

namespace
{
    // The read point a delay gives on the longer rounding ring: its whole sample, and the
    // fraction past it in `fraction`.
    inline unsigned long wholeOnRoundingRing (unsigned long roundingIn, double delayInSamples,
                                              unsigned long roundingLength, double& fraction) noexcept
    {
        const auto ring = (double) roundingLength;
        double p = (double) roundingIn - delayInSamples;
        while (p < 0.0)
            p += ring;
        if (p >= ring)
            p -= ring;

        auto whole = (unsigned long) p;
        if (whole >= roundingLength)
            whole = 0;

        fraction = p - (double) whole;
        return whole;
    }

    // A position moved `steps` on along a ring of `size`; one compare instead of a division
    // for the short moves of a block.
    inline unsigned long aheadOnRing (unsigned long position, std::size_t steps, std::size_t size) noexcept
    {
        if (position < size && steps < size)
        {
            const std::size_t moved = position + steps;
            return (unsigned long) (moved >= size ? moved - size : moved);
        }
        return (unsigned long) ((position + steps) % size);
    }

    // The memory index `back` samples behind the write point, on a ring of `size`.
    inline unsigned long memoryIndexBack (unsigned long in, unsigned long back, unsigned long size) noexcept
    {
        const unsigned long backInRing = back < size ? back : back % size;
        const unsigned long from = in + size - backInRing;
        return from >= size ? from - size : from;
    }
}

DelayL::~DelayL() = default;

void DelayL::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    smoother.prepare (newSpec);
    smoother.setCoefficient ((double) 0.001f);
    clear();
}

void DelayL::setDelay (double newDelay)
{
    const auto n = (double) inputs.size();
    double readPosition;

    if (newDelay + 1.0 > n)
    {
        context->handleError ("DelayL::setDelay: argument too big ... setting to maximum!", DSPContext::rangeWarning);
        delay = n - 1.0;
        readPosition = (double) inPoint + 1.0;
    }
    else if (! (newDelay >= 0.0))
    {
        context->handleError ("DelayL::setDelay: argument less than zero ... setting to zero!", DSPContext::rangeWarning);
        delay = 0.0;
        readPosition = (double) inPoint;
    }
    else if (roundingLength > inputs.size())
    {
        // The position on the longer rounding ring, then the same distance back on this one.
        delay = newDelay;
        const auto whole = wholeOnRoundingRing (roundingInPoint, newDelay, roundingLength, alpha);
        omAlpha = 1.0 - alpha;
        // This runs every sample while the delay glides: the wraps are written as compares
        // (both points lie within their rings) rather than as divisions.
        const unsigned long back = roundingInPoint >= roundingLength ? (roundingInPoint + roundingLength - whole) % roundingLength
                                 : roundingInPoint >= whole ? roundingInPoint - whole
                                 : roundingInPoint + roundingLength - whole;
        outPoint = memoryIndexBack (inPoint, back, (unsigned long) inputs.size());
        doNextOut = true;
        return;
    }
    else
    {
        delay = newDelay;
        readPosition = (double) inPoint - newDelay;
    }

    while (readPosition < 0.0)
        readPosition += n;

    // Wrap the position itself, not only its integer part, so the weights stay within 0..1
    // when the read position lands exactly on the end of the ring.
    if (readPosition >= n)
        readPosition -= n;

    outPoint = (unsigned long) readPosition;
    if (outPoint >= inputs.size())
        outPoint = 0;

    alpha = readPosition - (double) outPoint;
    omAlpha = 1.0 - alpha;
    doNextOut = true;
}

void DelayL::setMaximumDelay (unsigned long maximum)
{
    if ((std::size_t) maximum < inputs.size())
        return;

    if (delay > (double) maximum)
    {
        context->handleError ("DelayL::setMaximumDelay too large.", DSPContext::rangeWarning);
        return;
    }

    inputs.resize ((std::size_t) maximum + 1, 0.0);

    // The read position was wrapped on the old ring size; place it again on the new one.
    setDelay (delay);
}

void DelayL::setRoundingLength (unsigned long length) noexcept
{
    if (length > roundingLength)
    {
        // Until now the position ran on the memory's own ring (or the shorter rounding one).
        if (roundingLength == 0)
            roundingInPoint = inPoint;
        roundingLength = length;
    }
}

void DelayL::setTargetDelay (double newDelay)
{
    targetDelay = newDelay;
    if (! smoothDelay)
        setDelay (newDelay);
}

void DelayL::clear()
{
    Filter::clear();
    nextOutput = 0.0;
    doNextOut = true;
}

double DelayL::glideWithoutSignal (int n) noexcept
{
    // Only the last tick's delay decides where the line reads from.
    GlideSteps glide (smoother, targetDelay);
    double next = delay;
    for (int i = 0; i < n; ++i)
    {
        if (glide.settled())
        {
            // The remaining steps would leave it there.
            next = targetDelay;
            break;
        }
        next = glide.step();
    }
    glide.storeIn (smoother);
    return next;
}

void DelayL::moveWithoutSignal (int n, double lastDelay) noexcept
{
    const std::size_t size = inputs.size();
    const auto move = [&] (std::size_t steps)
    {
        inPoint = aheadOnRing (inPoint, steps, size);
        roundingInPoint = roundingLength > 0 ? aheadOnRing (roundingInPoint, steps, roundingLength) : 0;
    };

    if (smoothDelay)
    {
        move ((std::size_t) n - 1);
        setDelay (lastDelay);
        move (1);
        outPoint = aheadOnRing (outPoint, 1, size);
    }
    else
    {
        move ((std::size_t) n);
        outPoint = aheadOnRing (outPoint, (std::size_t) n, size);
    }
    doNextOut = true;
}

void DelayL::advanceWithoutSignal (int n) noexcept
{
    if (n <= 0)
        return;

    moveWithoutSignal (n, smoothDelay ? glideWithoutSignal (n) : delay);
}

void DelayL::advanceWithoutSignalPair (DelayL& a, DelayL& b, int n) noexcept
{
    if (n <= 0)
        return;

    if (! (a.smoothDelay && b.smoothDelay)
        || ! GlideSteps (a.smoother, a.targetDelay).sameAs (GlideSteps (b.smoother, b.targetDelay)))
    {
        a.advanceWithoutSignal (n);
        b.advanceWithoutSignal (n);
        return;
    }

    // The same glide from the same place: one run serves both lines.
    const double next = a.glideWithoutSignal (n);
    b.smoother.setCurrentValue (a.smoother.getCurrentValue());
    b.smoother.setTarget (a.smoother.getTarget());

    // Rings of the same lengths at the same positions also move alike (for a delay the ring
    // holds: setDelay warns about others, once per line).
    const bool samePlace = a.inputs.size() == b.inputs.size() && a.roundingLength == b.roundingLength
                        && a.inPoint == b.inPoint && a.roundingInPoint == b.roundingInPoint && a.outPoint == b.outPoint
                        && next >= 0.0 && ! (next + 1.0 > (double) a.inputs.size());
    a.moveWithoutSignal (n, next);
    if (! samePlace)
    {
        b.moveWithoutSignal (n, next);
        return;
    }

    b.inPoint = a.inPoint;
    b.roundingInPoint = a.roundingInPoint;
    b.outPoint = a.outPoint;
    b.delay = a.delay;
    b.alpha = a.alpha;
    b.omAlpha = a.omAlpha;
    b.doNextOut = a.doNextOut;
}

void DelayL::tickBlock (double* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const std::size_t size = inputs.size();
    if (! smoothDelay || roundingLength <= size || roundingInPoint >= roundingLength)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = tick (samples[i]);
        return;
    }

    // The gliding read on the longer rounding ring, as setDelay and tickUnsmoothed do it.
    const double ringLength = (double) size;
    double* memory = inputs.data();
    MSmoother glide = smoother;
    const double target = targetDelay;
    const double g = gain;
    unsigned long in = inPoint, roundingIn = roundingInPoint, out = outPoint;
    double d = delay, a = alpha, oneMinusA = omAlpha, y = lastFrame[0];

    for (int i = 0; i < numSamples; ++i)
    {
        const double next = glide.getNextValue (target);
        if (next + 1.0 > ringLength || ! (next >= 0.0))
        {
            // Clamped with a warning: the general path.
            inPoint = in; roundingInPoint = roundingIn; outPoint = out;
            delay = d; alpha = a; omAlpha = oneMinusA;
            setDelay (next);
            samples[i] = y = tickUnsmoothed (samples[i]);
            in = inPoint; roundingIn = roundingInPoint; out = outPoint;
            d = delay; a = alpha; oneMinusA = omAlpha;
            continue;
        }

        d = next;
        const auto whole = wholeOnRoundingRing (roundingIn, next, roundingLength, a);
        oneMinusA = 1.0 - a;
        const unsigned long back = roundingIn >= whole ? roundingIn - whole : roundingIn + roundingLength - whole;
        out = memoryIndexBack (in, back, (unsigned long) size);

        memory[in] = samples[i] * g;
        if (++in == size)
            in = 0;
        if (++roundingIn >= roundingLength)
            roundingIn = 0;

        y = memory[out] * oneMinusA + a * (out + 1 < size ? memory[out + 1] : memory[0]);
        if (++out == size)
            out = 0;
        samples[i] = y;
    }

    smoother = glide;
    inPoint = in;
    roundingInPoint = roundingIn;
    outPoint = out;
    delay = d;
    alpha = a;
    omAlpha = oneMinusA;
    lastFrame[0] = y;
    nextOutput = y;
    doNextOut = true;
}

Frames& DelayL::tick (Frames& frames, unsigned int channel)
{
    const unsigned int step = frames.channels();
    if (channel >= step)
        return frames;

    if (smoothDelay)
        setDelay (smoother.getNextValue (targetDelay));

    double* sample = frames.data() + channel;
    for (std::size_t k = 0; k < frames.frames(); ++k, sample += step)
        *sample = tickUnsmoothed (*sample);

    return frames;
}
} // namespace stk
