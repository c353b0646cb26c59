/*
 * Runs a companded, modulated delay: a sample is scaled, divided by its own envelope, low-passed,
 * shaped, delayed, smoothed, multiplied by its envelope, high-passed, fed back and mixed.
 * process() does this one sample at a time and defines the arithmetic. BlockRun repeats the same
 * steps on local copies for blocks without noise, processPair() runs two delays in vector lanes,
 * and the silent path moves only glides, oscillator and noise position. Those versions must change
 * together, or the sound shifts when the path does. Setters pass values through atomics, and
 * prepare() has to size the lines for the real rate before audio runs.
 */
#include "dsp/stk/BBDelay.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "dsp/stk/SettledSmoother.h"

namespace stk
{

namespace
{
    // The input is multiplied by this and the output divided by it, so it sets how hard the
    // level-dependent stages are driven, not the loudness: at mix 0 the input comes back unchanged
    // apart from rounding.
    constexpr double inputScale = 0.30000001192092896;      // 0.3f
    // At depth 1 an oscillator value of -1 shortens the delay to 0.3 of its base length and +1
    // stretches it to 1.7.
    constexpr double modulationSwing = 0.699999988079071;   // 0.7f

    // Fixed coefficients of the chip's filters, designed once for 44.1 kHz.
    const std::vector<double> antiAliasB { 2.808162654240159e-05, 0.0032426018495955006, 0.012293584052552252,
                                           0.01781338547909389, 0.011916614276706006, 0.0035167456678036435,
                                           0.0003410959923962533, 6.65645917792087e-06 };
    // These terms sum to about 0.04916, the same as the numerator above, so the gain at 0 Hz is 1
    // and the filter does not shift the level the compressor set.
    const std::vector<double> antiAliasA { 1.0, 0.2700248547651125, -2.3521012158481653, -0.4762425278249445,
                                           1.8582518032024018, 0.3078982162978644, -0.4814563958537805,
                                           -0.07721597509005941 };
    // Numerator and denominator both sum to about 0.15651, again a gain of 1 at 0 Hz.
    const std::vector<double> reconstructionAB { 0.0005151601331843709, 0.030418215224448347, 0.06752981661722374,
                                                 0.04770540623300939, 0.01033396947561468, 1.106873510238544e-05 };
    const std::vector<double> reconstructionAA { 1.0, -0.6330030906668338, -1.1645664309142019, 0.7652950860778727,
                                                 0.3377612775125676, -0.14897208486870764 };
    const std::vector<double> reconstructionBB { 0.014402961508220614, 0.1237417037352146, 0.013226140504812323 };
    // The sum is about 0.15133 against 0.15137 for the numerator, a gain of roughly 1.0002 at 0
    // Hz.
    const std::vector<double> reconstructionBA { 1.0, -1.756724927511374, 0.9080592120760752 };
}

BBDelay::BBDelay (DSPContext& ctx)
    : context (ctx),
      noise (ctx),
      lfo (ctx),
      highPass (ctx),
      delayTimeLowPass (ctx)
{
    // 18 s at 44.1 kHz is 793800 samples; reset() at the end of the constructor works the limit
    // out again from sampleRate.
    maximumDelay = std::floor (18.0 * 44100.0);
    smoothedDelayTime = maximumDelay;

    // The noise filter is prepared again with the real spec; this only makes it safe to run.
    noiseFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    noiseFilter.setCutoffFrequency (100.0);
    noiseFilter.setResonance (0.707);
    // One channel is enough, because process() runs this filter on channel 0.
    noiseFilter.prepare ({ 44100.0, 512, 1 });

    // Comes last because it loads the fixed filter coefficients, sizes both lines and stores the
    // default settings, without which process() has nothing to run on.
    reset();
}

void BBDelay::setFeedback (double f)
{
    // The range is symmetrical, so a negative argument is kept and gives inverted repeats.
    f = juce::jlimit (-maxFeedbackArgument, maxFeedbackArgument, f);
    // process() multiplies the stored value by 2.5, so an argument of 0.8 is held as 0.2 and ends
    // up as a loop factor of 0.5.
    feedback.store (0.25 * f, std::memory_order_relaxed);
}

void BBDelay::setModulationRate (float hz)
{
    // The rate has to be stored before the flag. The release store below publishes it, so an audio
    // thread that sees the flag with acquire also sees the new rate.
    modulationRate.store (hz, std::memory_order_relaxed);
    // The audio thread owns the oscillator; it picks the new step up at its next sample.
    modulationRateChanged.store (true, std::memory_order_release);
}

void BBDelay::setSmootherSnapFactor (double factor)
{
    // The settled shortcuts of the block paths need a snap distance above 0, since without one a
    // smoother sitting on its target is still stepped sample by sample.
    depthSmoother.setSnapFactor (factor);
    shaperMixSmoother.setSnapFactor (factor);
    feedbackSmoother.setSnapFactor (factor);
    delayTimeSmoother.setSnapFactor (factor);
}

size_t BBDelay::getDelayMemoryBytes() const
{
    return mainLine.getMemoryBytes() + feedbackLine.getMemoryBytes();
}

void BBDelay::sizeLines()
{
    // Room for the memory and the interpolation's second sample; never past the clamp.
    const double held = juce::jmin (maximumDelay, std::ceil (memorySeconds * sampleRate));
    // Both lines are read at the same length, so they get the same room. With 0.5 s of memory at
    // 48 kHz held is 24000 and the lines get 24001; the 18 s clamp would step in at 864000.
    for (auto* line : { &mainLine, &feedbackLine })
        line->setMaximumLength ((size_t) held + 1);
}

// Soft, uneven curve x - x²/8 - x³/18 + 1/8. An input of 0.5 gives about 0.587 and -0.5 about
// -0.399, which adds even harmonics. Zero input gives 0.125, so the line carries a constant offset
// even in silence, and the output high-pass takes it out again.
float BBDelay::shape (float x) noexcept
{
    constexpr float k1 = 0.125f;
    constexpr float k2 = (float) 0.05555555555555555;

    if (x > 1.0f)
        return 1.0f - k1 - k2;
    if (x < -1.0f)
        return -1.0f - k1 + k2;
    return x - k1 * x * x - k2 * x * x * x + k1;
}

void BBDelay::applyFixedCoefficients()
{
    // The number of terms in each pair has to match the filter orders that FilterRun and LaneIir
    // use: 8, 6, 3 and 2 for the envelopes.
    antiAliasFilter.setCoefficients (antiAliasB, antiAliasA);
    reconstructionFilterA.setCoefficients (reconstructionAB, reconstructionAA);
    reconstructionFilterB.setCoefficients (reconstructionBB, reconstructionBA);

    // Envelope followers: one-pole low-pass of about 8.2 ms at the rate of the last reset.
    const double period = (float) (1.0 / sampleRate);
    // One step is y = g * x + (1 - g) * y, which settles on x itself. At 44.1 kHz the period is
    // about 22.7 microseconds, so g is about 0.00276.
    const double g = period / (period + 0.0082);
    compressorEnvelope.clear();
    expanderEnvelope.clear();
    compressorEnvelope.setCoefficients ({ g, 0.0 }, { 1.0, g - 1.0 });
    expanderEnvelope.setCoefficients ({ g, 0.0 }, { 1.0, g - 1.0 });
}

void BBDelay::computeOnePoleCoefficients()
{
    // The rate comes from the context rather than from sampleRate, so the context must already
    // hold its rate when reset() or prepare() is called.
    const double rate = context.sampleRate / (double) context.rateDivisor;
    // exp (-2 * pi * f / rate) with f = 50 Hz: about 0.9929 at 44.1 kHz. This is the weight of the
    // old state, so a value nearer 1 means a lower corner.
    highPass.setCoefficient ((float) std::exp (-100.0 * juce::MathConstants<double>::pi / rate));
    // The same formula with f = 2 Hz, about 0.99972 at 44.1 kHz, a time constant near 80 ms for
    // the delay-time glide.
    delayTimeLowPass.setCoefficient (std::exp (-4.0 * juce::MathConstants<double>::pi / rate));
}

// Goes back to default settings as well as clearing the audio state, so whatever the setters
// stored before is lost and the owner has to set it again. The four smoothers are not touched
// here.
void BBDelay::reset()
{
    resetState();
    shaperMix.store (1.0, std::memory_order_relaxed);
    modulationDepth.store (0.0, std::memory_order_relaxed);
    modulationRate.store (1.0, std::memory_order_relaxed);
    // The default rate goes straight into the oscillator two lines down, so no change is left for
    // the audio thread to pick up.
    modulationRateChanged.store (false, std::memory_order_relaxed);
    lfo.reset();
    lfo.setFrequency (1.0);
    mix.store (0.5, std::memory_order_relaxed);
    // The stored form of setFeedback (0.8).
    feedback.store (0.2, std::memory_order_relaxed);

    // Must precede sizeLines(), which caps the line length with this value.
    maximumDelay = std::floor (18.0 * sampleRate);
    smoothedDelayTime = maximumDelay;

    sizeLines();

    applyFixedCoefficients();

    // Until the owner sets a delay time the line runs at the 18 s clamp.
    delayTime.store (smoothedDelayTime, std::memory_order_relaxed);

    delayTimeLowPass.reset();
    computeOnePoleCoefficients();
}

// Adapts the delay to a new rate and memory length but keeps the user settings in the atomics,
// unlike reset(). It resizes the lines, so it must not run while a block is being processed.
void BBDelay::prepare (const juce::dsp::ProcessSpec& spec, double newMemorySeconds)
{
    sampleRate = spec.sampleRate;
    maximumDelay = std::floor (18.0 * sampleRate);
    memorySeconds = newMemorySeconds;
    sizeLines();

    // Cleared before the rate is read: a setter that lands between the two raises the flag again
    // and its rate is picked up later, whereas the opposite order could drop it.
    modulationRateChanged.store (false, std::memory_order_relaxed);
    lfo.setFrequency (modulationRate.load (std::memory_order_relaxed));
    computeOnePoleCoefficients();

    noiseFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    noiseFilter.setCutoffFrequency (100.0);
    noiseFilter.setResonance (0.707);
    // The spec needs at least one channel, since process() uses channel 0.
    noiseFilter.prepare (spec);

    // Growing clears the memories, but a re-prepare at the same or a lower rate does not:
    // clear everything, so audio from before the stop never comes back as stale echoes and
    // nothing decays on from the last run.
    resetState();

    for (auto* s : { &depthSmoother, &shaperMixSmoother, &feedbackSmoother, &delayTimeSmoother })
    {
        s->prepare (spec);
        // A stored coefficient above 0 replaces the one the smoother's own prepare() left, so it
        // has to be applied after that call. Zero or below keeps the smoother's own.
        if (smootherCoefficient > 0.0f)
            s->setCoefficient (smootherCoefficient);
    }

    // These three start on their targets, so playback does not open with a sweep from old values.
    shaperMixSmoother.setCurrentValue (shaperMix.load (std::memory_order_relaxed));
    feedbackSmoother.setCurrentValue (feedback.load (std::memory_order_relaxed));
    delayTimeSmoother.setCurrentValue (delayTime.load (std::memory_order_relaxed));
}

// Clears the audio memories, filter histories and last signals but leaves settings, smoothers,
// delay-time glide and oscillator alone. That lets recoverIfNotFinite() drop bad audio without the
// delay time jumping.
void BBDelay::resetState()
{
    mainLine.clear();
    feedbackLine.clear();

    antiAliasFilter.clear();
    reconstructionFilterA.clear();
    reconstructionFilterB.clear();
    compressorEnvelope.clear();
    expanderEnvelope.clear();

    scaledInput = 0.0;
    highPassOutput = 0.0;
    // The compressor measures the previous compressed sample, so 1 gives the first envelope step
    // something to work on: at 44.1 kHz the first divisor is about 0.0128 instead of the floor of
    // 0.0101.
    compressedSignal = 1.0;
    delayInput = 0.0;
    delayOutput = 0.0;
    expandedSignal = 0.0;
    feedbackSignal = 0.0;
    // process() limits this to -0.99 before the noise stage reads it.
    lastOutput = -101.0;

    highPass.reset();
    noiseFilter.reset();
    // True holds only because both lines were cleared above; the first non-zero sample out of the
    // main line ends it until the next clear.
    silentSinceClear = true;
}

// Returns true if it had to clear the state. A NaN or infinity in the feedback path or a recursive
// filter feeds itself and would otherwise never leave.
bool BBDelay::recoverIfNotFinite()
{
    // These values sit along the loop from compressor to output, so a bad number circulating there
    // shows up in at least one of them without scanning the delay memories.
    const bool finite = std::isfinite (compressedSignal) && std::isfinite (feedbackSignal)
                     && std::isfinite (lastOutput) && std::isfinite (expandedSignal)
                     && std::isfinite (delayInput) && std::isfinite (highPass.getState());
    if (finite)
        return false;

    resetState();
    return true;
}

// One sample through the full chain. The compressor works from the previous sample's compressed
// and feedback signals, which is what lets the loop be computed without solving for the current
// output.
double BBDelay::process (double in)
{
    const double minTime = minimumDelayTime;
    const double maxTime = maximumDelayTime;

    // 1. Delay time, smoothed and clamped.
    smoothedDelayTime = juce::jlimit (minTime, maxTime,
                                      delayTimeSmoother.getNextValue (delayTime.load (std::memory_order_relaxed)));

    // 3. Input scaling.
    scaledInput = inputScale * in;

    // 4. Compressor.
    const double envelope = compressorEnvelope.tick (std::abs (compressedSignal));
    // Dividing by its own envelope gives roughly a square root. A constant numerator of 0.15
    // settles near 0.382 and 0.0015 near 0.034, so a 40 dB drop becomes about 21 dB. The floor
    // keeps the divisor at 0.0101 or more, a gain of at most about 99.
    const double compressed = (0.5 * scaledInput + feedbackSignal) / (juce::jmax (envelope, 0.0001) + 0.01);
    compressedSignal = compressed;

    // 5. Anti-alias filter.
    const double filtered = antiAliasFilter.tick (compressed);

    // 6-7. LFO and the delay-time glide.
    if (modulationRateChanged.load (std::memory_order_acquire)
        && modulationRateChanged.exchange (false, std::memory_order_acq_rel))
        lfo.setFrequency (modulationRate.load (std::memory_order_relaxed));
    // Ticks even at depth 0, so the phase keeps running and does not depend on when modulation is
    // turned up. The block and silent paths use skip() to match this.
    const double lfoValue = lfo.tick();
    // A second smoothing stage after the smoother. Moving a read position bends the pitch, so a
    // step in the delay time becomes a gradual bend rather than a click.
    const double glidedTime = delayTimeLowPass.process (smoothedDelayTime);

    // 8-10. Signal-dependent noise. The generator draws every sample, so the sequence
    // does not depend on when the noise is on; the filter and the gain only run while it is.
    lastOutput = juce::jlimit (-0.99, 0.99, lastOutput);
    // Drawn before the switch is tested; moving it inside the branch would make the sequence
    // depend on the switch and break the match with noise.skip() in the block paths.
    const double white = noise.tick();
    float noiseSample = 0.0f;
    if (noiseSwitch.load (std::memory_order_relaxed) != 0.0)
    {
        if (! noiseFilterRunning)
        {
            // The filter stood still while the noise was off, so its old state is dropped before
            // it starts again.
            noiseFilter.reset();
            noiseFilterRunning = true;
        }
        const float level = noiseLevel.load (std::memory_order_relaxed);
        // The power is worked out only when the level moves. -20 dB gives a gain of 0.1.
        if (level != noiseGainLevel)
        {
            noiseGain = std::pow (10.0f, level / 20.0f);
            noiseGainLevel = level;
        }
        // The noise is scaled by the unscaled input times the previous output, so it vanishes when
        // either is zero and is loudest when both are.
        const double shapedNoise = noiseFilter.processSample (0, (double) (float) (noiseGain * white * in * lastOutput));
        noiseSample = (float) shapedNoise * 160.0f;
    }
    else
    {
        noiseFilterRunning = false;
    }

    // 11-13. Shaper, blended with the clean signal.
    const float shaperAmount = (float) shaperMixSmoother.getNextValue (shaperMix.load (std::memory_order_relaxed));
    const float clean = (float) filtered;
    const float shaped = shape (clean);
    // Amount 1 gives the shaped signal and 0 the filtered one. The noise is scaled by the same
    // amount, so it also disappears at 0. The result is rounded to single precision before it
    // enters the line.
    delayInput = (float) ((shaped + noiseSample) * shaperAmount + (1.0f - shaperAmount) * clean);

    // 14. Modulated delay length, applied to both lines.
    const float baseLength = (float) (juce::jlimit (minTime, maxTime, glidedTime) * sampleRate);
    const double depth = depthSmoother.getNextValue (modulationDepth.load (std::memory_order_relaxed));
    // The swing is proportional to the base length. For 0.3 s at 44.1 kHz the base is 13230; depth
    // 0.5 with an oscillator value of 1 adds 4630.5, giving 17860.5 samples.
    float length = (float) (baseLength + depth * (baseLength * lfoValue) * modulationSwing);
    // At least one sample, so a read never catches up with the sample being written, and at most
    // the 18 s limit.
    length = juce::jmax (1.0f, juce::jmin ((float) maximumDelay, length));
    currentDelayLength = length;

    // 15-16. Delay and reconstruction.
    double y = mainLine.tick (delayInput, length);
    delayOutput = y;
    // Sticky: once a non-zero sample has come out, later zeros do not make it true again.
    silentSinceClear = silentSinceClear && y == 0.0;
    y = reconstructionFilterB.tick (reconstructionFilterA.tick (y));

    // 17. Expander.
    y = expanderEnvelope.tick (std::abs (y)) * y;
    // Multiplying the signal by its own envelope roughly squares the level and so undoes the
    // compressor: the 0.382 from the example there becomes about 0.146, close to the original
    // 0.15.
    expandedSignal = y;

    // 18. Output high-pass.
    const float highPassed = highPass.process ((float) y);
    highPassOutput = highPassed;

    // 19. Feedback.
    const double f = feedbackSmoother.getNextValue (feedback.load (std::memory_order_relaxed));
    // Taken before the high-pass and the mix, so the mix control does not alter how long repeats
    // last. A stored 0.2 becomes 0.5, the same weight the compressor gives the scaled input.
    feedbackSignal = f * 2.5 * y;
    // With the second line on, a repeat passes through two delays per trip: echoes come after
    // about one length, then three, then five. While it is off the line is not run and keeps its
    // contents.
    if (feedbackDelayEnabled.load (std::memory_order_relaxed))
        feedbackSignal = feedbackLine.tick (feedbackSignal, length);

    // 20. Mix, back at input scale.
    const double m = mix.load (std::memory_order_relaxed);
    const double out = (1.0 - m) * scaledInput + m * highPassOutput;
    lastOutput = out / inputScale;
    return lastOutput;
}

namespace
{
    // MSmoother::getNextValue on a local copy; once it sits on its target (with a snap distance
    // above 0) every step gives the target's bits, so the steps are left out.
    struct LocalGlide
    {
        // Whether the glide is settled is decided once, here. One that arrives in mid-block goes
        // on stepping, which gives the same values and merely costs time.
        LocalGlide (const MSmoother& smoother, double newTarget) noexcept
            : current (smoother.getCurrentValue()), coefficient (smoother.getEffectiveCoefficient()),
              snapDistance (smoother.getSnapDistance()), target (newTarget),
              settled (current == newTarget && snapDistance > 0.0)
        {
            // 0.0 and -0.0 compare equal, so the copy makes sure the target's own bits are used,
            // as a real step would.
            if (settled)
                current = newTarget;
        }

        double next() noexcept
        {
            if (settled)
                return current;

            // Covers a fixed share of the remaining distance: from 0 to 1 with a coefficient of
            // 0.1 the values are 0.1, 0.19, 0.271.
            current = current + coefficient * (target - current);
            // Without this the approach could go on creeping towards the target and never be
            // recognised as settled.
            if (std::abs (target - current) < snapDistance)
                current = target;
            return current;
        }

        void storeIn (MSmoother& smoother) const noexcept
        {
            smoother.setCurrentValue (current);
            smoother.setTarget (target);
        }

        double current, coefficient, snapDistance, target;
        bool settled;
    };
}

namespace
{
    // One double per line; each operation acts on each lane exactly as the scalar code does.
    using Lanes = double __attribute__ ((vector_size (16)));
    using LaneBits = long long __attribute__ ((vector_size (16)));

    Lanes absLanes (Lanes v) noexcept
    {
        // Clears the sign bit of each lane, which is what std::abs does to a double, including
        // -0.0.
        const LaneBits magnitude = { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL };
        return (Lanes) ((LaneBits) v & magnitude);
    }

    // juce::jlimit and juce::jmax, lane by lane.
    Lanes limitLanes (Lanes lower, Lanes upper, Lanes v) noexcept  { return v < lower ? lower : (upper < v ? upper : v); }
    // The order of the comparison matters for NaN: a comparison with NaN is false, so the first
    // operand is returned, as in the scalar version.
    Lanes maxLanes (Lanes a, Lanes b) noexcept                     { return a < b ? b : a; }
    Lanes broadcast (double x) noexcept                            { return Lanes { x, x }; }

    // Two FixedIir of the same order side by side, summed in the same order.
    template <std::size_t N>
    struct LaneIir
    {
        // The first filter goes into lane 0 and the second into lane 1. Coefficients are read from
        // both, so the two need the same order but not the same coefficients.
        LaneIir (const FixedIir<N>& a, const FixedIir<N>& b) noexcept
        {
            for (std::size_t i = 0; i < N; ++i)
            {
                num[i] = Lanes { a.getNumerator (i), b.getNumerator (i) };
                negDen[i] = Lanes { a.getNegatedDenominator (i), b.getNegatedDenominator (i) };
                x[i] = Lanes { a.getInputHistory (i), b.getInputHistory (i) };
                y[i] = Lanes { a.getOutputHistory (i), b.getOutputHistory (i) };
            }
        }

        // Sums from the oldest term to the newest and shifts the history in the same pass.
        // Floating-point addition depends on order, so rearranging the terms would change the last
        // bits against the scalar filter.
        Lanes tick (Lanes input) noexcept
        {
            Lanes out = broadcast (0.0);
            x[0] = input;
            for (std::size_t i = N - 1; i > 0; --i)
            {
                out += num[i] * x[i];
                // After the loop x[1] holds the current input, ready to be the previous input on
                // the next call, when x[0] is overwritten.
                x[i] = x[i - 1];
            }
            out += num[0] * x[0];

            // Stops at 2 because y[0] is not part of the sum: the newest past output lives in y[1]
            // and is handled below. For N = 2 the loop does not run at all.
            for (std::size_t i = N - 1; i > 1; --i)
            {
                out += negDen[i] * y[i];
                y[i] = y[i - 1];
            }
            out += negDen[1] * y[1];
            y[1] = out;
            return out;
        }

        void storeIn (FixedIir<N>& a, FixedIir<N>& b) const noexcept
        {
            for (std::size_t i = 0; i < N; ++i)
            {
                a.setHistory (i, x[i][0], y[i][0]);
                b.setHistory (i, x[i][1], y[i][1]);
            }
        }

        Lanes num[N], negDen[N], x[N], y[N];
    };

    // Two LocalGlide steps side by side.
    struct LaneGlide
    {
        LaneGlide (const LocalGlide& a, const LocalGlide& b) noexcept
            : current { a.current, b.current }, coefficient { a.coefficient, b.coefficient },
              snapDistance { a.snapDistance, b.snapDistance }, target { a.target, b.target } {}

        Lanes next() noexcept
        {
            // Has no settled test, as one lane may rest while the other moves. A resting lane adds
            // coefficient * 0 and is then snapped to its target, so its value stays put.
            current = current + coefficient * (target - current);
            current = absLanes (target - current) < snapDistance ? target : current;
            return current;
        }

        // Only the position has changed; the LocalGlide still holds its target and passes both on
        // in its own storeIn().
        void storeIn (LocalGlide& a, LocalGlide& b) const noexcept
        {
            a.current = current[0];
            b.current = current[1];
        }

        Lanes current, coefficient, snapDistance, target;
    };
}

// The five fixed filters of a line copied into locals for a block's loop; only their
// histories go back (the coefficients never change while a block runs).
struct BBDelay::FilterRun
{
    explicit FilterRun (const BBDelay& owner) noexcept
        : antiAlias (owner.antiAliasFilter),
          reconstructionA (owner.reconstructionFilterA),
          reconstructionB (owner.reconstructionFilterB),
          compressorEnvelope (owner.compressorEnvelope),
          expanderEnvelope (owner.expanderEnvelope)
    {
    }

    // Has to follow the sample loop: without it the next block would start from the histories of
    // the previous one and click.
    void storeIn (BBDelay& owner) const noexcept
    {
        owner.antiAliasFilter.copyHistoryFrom (antiAlias);
        owner.reconstructionFilterA.copyHistoryFrom (reconstructionA);
        owner.reconstructionFilterB.copyHistoryFrom (reconstructionB);
        owner.compressorEnvelope.copyHistoryFrom (compressorEnvelope);
        owner.expanderEnvelope.copyHistoryFrom (expanderEnvelope);
    }

    FixedIir<8> antiAlias;
    FixedIir<6> reconstructionA;
    FixedIir<3> reconstructionB;
    FixedIir<2> compressorEnvelope;
    FixedIir<2> expanderEnvelope;
};

// The steps of process() with the settings read once and the state in locals, written back
// by finish() (the filters by FilterRun, or by the paired loop straight from the lines).
// Only for blocks with the noise off (process() keeps the noise branch).
struct BBDelay::BlockRun
{
    // A setting changed during the block takes effect at the next one, whereas process() reads the
    // atomics for each sample.
    explicit BlockRun (BBDelay& owner) noexcept
        : line (owner),
          minTime (owner.minimumDelayTime),
          maxTime (owner.maximumDelayTime),
          rate (owner.sampleRate),
          longest ((float) owner.maximumDelay),
          mixAmount (owner.mix.load (std::memory_order_relaxed)),
          feedbackThroughLine (owner.feedbackDelayEnabled.load (std::memory_order_relaxed)),
          time (owner.delayTimeSmoother, owner.delayTime.load (std::memory_order_relaxed)),
          shaperAmount (owner.shaperMixSmoother, owner.shaperMix.load (std::memory_order_relaxed)),
          depth (owner.depthSmoother, owner.modulationDepth.load (std::memory_order_relaxed)),
          feedbackAmount (owner.feedbackSmoother, owner.feedback.load (std::memory_order_relaxed)),
          glideCoefficient (owner.delayTimeLowPass.getCoefficient()),
          glide (owner.delayTimeLowPass.getState()),
          highPassCoefficient (owner.highPass.getCoefficient()),
          highPassState (owner.highPass.getState()),
          compressedSignal (owner.compressedSignal),
          feedbackSignal (owner.feedbackSignal),
          mainRing (owner.mainLine.getRing()),
          mainSize (owner.mainLine.getRingSize()),
          mainWrite (owner.mainLine.getWritePosition()),
          feedbackRing (owner.feedbackLine.getRing()),
          feedbackSize (owner.feedbackLine.getRingSize()),
          feedbackWrite (owner.feedbackLine.getWritePosition()),
          silent (owner.silentSinceClear)
    {
        // The plain load comes first so the costlier exchange runs only when there is a change. It
        // has to happen before the oscillator is ticked or skipped, so the whole block runs at the
        // new rate.
        if (owner.modulationRateChanged.load (std::memory_order_acquire)
            && owner.modulationRateChanged.exchange (false, std::memory_order_acq_rel))
            owner.lfo.setFrequency (owner.modulationRate.load (std::memory_order_relaxed));

        // At a depth of exactly 0 the oscillator adds 0 to the length whatever its value.
        runLfo = ! (depth.settled && depth.target == 0.0);
    }

    // Mirrors process() from the delay-time smoothing to the mix, without the noise. A change to
    // the arithmetic in one belongs in the other and in the paired loop.
    double step (FilterRun& filters, double in) noexcept
    {
        smoothedDelayTime = juce::jlimit (minTime, maxTime, time.next());

        scaledInput = inputScale * in;

        const double envelope = filters.compressorEnvelope.tick (std::abs (compressedSignal));
        const double compressed = (0.5 * scaledInput + feedbackSignal) / (juce::jmax (envelope, 0.0001) + 0.01);
        compressedSignal = compressed;

        const double filtered = filters.antiAlias.tick (compressed);

        // When the oscillator is not run, its phase is brought up to date in finish().
        const double lfoValue = runLfo ? line.lfo.tick() : 0.0;
        glide = (1.0 - glideCoefficient) * smoothedDelayTime + glideCoefficient * glide;

        const double amount = shaperAmount.next();
        const double d = depth.next();
        double y = throughLine (filtered, amount, glide, d, lfoValue);
        y = filters.reconstructionB.tick (filters.reconstructionA.tick (y));

        y = filters.expanderEnvelope.tick (std::abs (y)) * y;
        expandedSignal = y;

        highPassOutput = highPassStep (y);

        const double f = feedbackAmount.next();
        feedbackSignal = f * 2.5 * y;
        // Must come after throughLine(), which sets the currentDelayLength used here.
        if (feedbackThroughLine)
            feedbackSignal = BrigadeLine::tickRing (feedbackRing, feedbackSize, feedbackWrite, feedbackSignal, currentDelayLength);

        const double out = (1.0 - mixAmount) * scaledInput + mixAmount * highPassOutput;
        lastOutput = out / inputScale;
        return lastOutput;
    }

    // Shaper, modulated length and the main line.
    double throughLine (double filtered, double shaperValue, double glideValue, double depthValue, double lfoValue) noexcept
    {
        // Keeps the sum the same as in process() with the noise off; adding +0 turns a -0.0 into
        // +0.0, so dropping it could change bits.
        const float noiseSample = 0.0f;
        const float amount = (float) shaperValue;
        const float clean = (float) filtered;
        const float shaped = shape (clean);
        delayInput = (float) ((shaped + noiseSample) * amount + (1.0f - amount) * clean);

        const float baseLength = (float) (juce::jlimit (minTime, maxTime, glideValue) * rate);
        float length = (float) (baseLength + depthValue * (baseLength * lfoValue) * modulationSwing);
        length = juce::jmax (1.0f, juce::jmin (longest, length));
        currentDelayLength = length;

        // Works on the ring directly and moves mainWrite on; the line itself learns the new
        // position only in finish().
        const double y = BrigadeLine::tickRing (mainRing, mainSize, mainWrite, delayInput, length);
        delayOutput = y;
        silent = silent && y == 0.0;
        return y;
    }

    // The output high-pass in single precision.
    float highPassStep (double y) noexcept
    {
        const float s = (float) y;
        // The state is a running low-pass of the signal, and subtracting it leaves the part above
        // the corner. It stays in float because wider arithmetic would round differently from
        // process().
        highPassState = (1.0f - highPassCoefficient) * s + highPassCoefficient * highPassState;
        return s - highPassState;
    }

    // Writes the local state back to the delay. Needs numSamples above 0, since the members
    // initialised to 0 below would otherwise overwrite the real last values.
    void finish (int numSamples) noexcept
    {
        auto& d = line;
        time.storeIn (d.delayTimeSmoother);
        shaperAmount.storeIn (d.shaperMixSmoother);
        depth.storeIn (d.depthSmoother);
        feedbackAmount.storeIn (d.feedbackSmoother);

        d.delayTimeLowPass.reset (glide);
        d.highPass.reset (highPassState);
        d.mainLine.setWritePosition (mainWrite);
        d.feedbackLine.setWritePosition (feedbackWrite);

        // When the oscillator did run, step() ticked the delay's own object, so skipping as well
        // would advance the phase twice.
        if (! runLfo)
            d.lfo.skip (numSamples);
        // The same draws as one per sample, so the sequence goes on as it would.
        d.noise.skip (numSamples);
        // Makes process() clear the noise filter when the noise is next switched on.
        d.noiseFilterRunning = false;

        d.smoothedDelayTime = smoothedDelayTime;
        d.scaledInput = scaledInput;
        d.compressedSignal = compressedSignal;
        d.feedbackSignal = feedbackSignal;
        d.delayInput = delayInput;
        d.delayOutput = delayOutput;
        d.expandedSignal = expandedSignal;
        d.highPassOutput = highPassOutput;
        d.lastOutput = lastOutput;
        d.currentDelayLength = currentDelayLength;
        d.silentSinceClear = silent;
    }

    BBDelay& line;
    const double minTime, maxTime, rate;
    const float longest;
    const double mixAmount;
    const bool feedbackThroughLine;
    LocalGlide time, shaperAmount, depth, feedbackAmount;
    bool runLfo = true;

    const double glideCoefficient;
    double glide;
    const float highPassCoefficient;
    float highPassState;

    double compressedSignal, feedbackSignal;
    // Borrowed from the delay's line, as is feedbackRing, so the lines must not be resized while a
    // run is in use.
    double* const mainRing;
    const std::size_t mainSize;
    std::size_t mainWrite;
    double* const feedbackRing;
    const std::size_t feedbackSize;
    std::size_t feedbackWrite;
    bool silent;

    double smoothedDelayTime = 0.0, scaledInput = 0.0, delayInput = 0.0, delayOutput = 0.0;
    double expandedSignal = 0.0, highPassOutput = 0.0, lastOutput = 0.0, currentDelayLength = 0.0;
};

void BBDelay::processBlock (double* samples, int numSamples) noexcept
{
    // Leaves before a BlockRun exists, whose finish() would store zeros after an empty loop.
    if (numSamples <= 0)
        return;

    // Read once for the choice of path, so noise switched on during a fast block is heard from the
    // next block.
    if (noiseSwitch.load (std::memory_order_relaxed) != 0.0)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = process (samples[i]);
        return;
    }

    BlockRun run (*this);
    FilterRun filters (*this);
    for (int i = 0; i < numSamples; ++i)
        samples[i] = run.step (filters, samples[i]);
    filters.storeIn (*this);
    run.finish (numSamples);
}

// Gives each delay the result processBlock() would give it on its own. The two must be different
// objects with separate sample buffers, as their states are held side by side and written back at
// the end.
void BBDelay::processPair (BBDelay& a, double* samplesA, BBDelay& b, double* samplesB, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (a.noiseSwitch.load (std::memory_order_relaxed) != 0.0 || b.noiseSwitch.load (std::memory_order_relaxed) != 0.0)
    {
        // Noise in one delay sends both to their own processBlock(), where the one without noise
        // still takes the fast path.
        a.processBlock (samplesA, numSamples);
        b.processBlock (samplesB, numSamples);
        return;
    }

    BlockRun runA (a), runB (b);
    // Either delay needing its oscillator or feedback line sends both through step(), as the
    // paired loop below has neither.
    if (runA.runLfo || runB.runLfo || runA.feedbackThroughLine || runB.feedbackThroughLine)
    {
        FilterRun filtersA (a), filtersB (b);
        for (int i = 0; i < numSamples; ++i)
        {
            samplesA[i] = runA.step (filtersA, samplesA[i]);
            samplesB[i] = runB.step (filtersB, samplesB[i]);
        }
        filtersA.storeIn (a);
        filtersB.storeIn (b);
    }
    else
    {
        // Without the oscillator and the feedback line the double-precision steps of both
        // lines run as pairs; the single-precision shaper, the lines and the high-pass run
        // per line.
        const Lanes minTime = { runA.minTime, runB.minTime };
        const Lanes maxTime = { runA.maxTime, runB.maxTime };
        const Lanes mixAmount = { runA.mixAmount, runB.mixAmount };
        const Lanes glideCoefficient = { runA.glideCoefficient, runB.glideCoefficient };
        LaneGlide time (runA.time, runB.time), shaperAmount (runA.shaperAmount, runB.shaperAmount);
        LaneGlide depth (runA.depth, runB.depth), feedbackAmount (runA.feedbackAmount, runB.feedbackAmount);
        LaneIir<8> antiAlias (a.antiAliasFilter, b.antiAliasFilter);
        LaneIir<6> reconstructionA (a.reconstructionFilterA, b.reconstructionFilterA);
        LaneIir<3> reconstructionB (a.reconstructionFilterB, b.reconstructionFilterB);
        LaneIir<2> compressorEnvelope (a.compressorEnvelope, b.compressorEnvelope);
        LaneIir<2> expanderEnvelope (a.expanderEnvelope, b.expanderEnvelope);
        Lanes glide = { runA.glide, runB.glide };
        Lanes compressedSignal = { runA.compressedSignal, runB.compressedSignal };
        Lanes feedbackSignal = { runA.feedbackSignal, runB.feedbackSignal };
        Lanes smoothedDelayTime {}, scaledInput {}, expandedSignal {}, highPassOutput {}, lastOutput {};

        for (int i = 0; i < numSamples; ++i)
        {
            // Lane 0 is delay a and lane 1 is delay b throughout the loop.
            const Lanes in = { samplesA[i], samplesB[i] };
            smoothedDelayTime = limitLanes (minTime, maxTime, time.next());
            scaledInput = inputScale * in;

            const Lanes envelope = compressorEnvelope.tick (absLanes (compressedSignal));
            // Uses last sample's compressed and feedback values, as in step(), so neither may be
            // updated before this line.
            const Lanes compressed = (0.5 * scaledInput + feedbackSignal) / (maxLanes (envelope, broadcast (0.0001)) + 0.01);
            compressedSignal = compressed;

            const Lanes filtered = antiAlias.tick (compressed);
            glide = (1.0 - glideCoefficient) * smoothedDelayTime + glideCoefficient * glide;

            const Lanes amount = shaperAmount.next();
            const Lanes d = depth.next();
            // The oscillator value can be 0.0 because this branch is reached only with both depths
            // settled at exactly 0.
            const Lanes delayed = { runA.throughLine (filtered[0], amount[0], glide[0], d[0], 0.0),
                                    runB.throughLine (filtered[1], amount[1], glide[1], d[1], 0.0) };
            Lanes y = reconstructionB.tick (reconstructionA.tick (delayed));

            y = expanderEnvelope.tick (absLanes (y)) * y;
            expandedSignal = y;

            highPassOutput = Lanes { (double) runA.highPassStep (y[0]), (double) runB.highPassStep (y[1]) };

            const Lanes f = feedbackAmount.next();
            feedbackSignal = f * 2.5 * y;

            const Lanes out = (1.0 - mixAmount) * scaledInput + mixAmount * highPassOutput;
            lastOutput = out / inputScale;
            samplesA[i] = lastOutput[0];
            samplesB[i] = lastOutput[1];
        }

        // The glides go back into the runs, from where finish() stores them, while the filter
        // histories go straight into the delays because no FilterRun exists here.
        time.storeIn (runA.time, runB.time);
        shaperAmount.storeIn (runA.shaperAmount, runB.shaperAmount);
        depth.storeIn (runA.depth, runB.depth);
        feedbackAmount.storeIn (runA.feedbackAmount, runB.feedbackAmount);
        antiAlias.storeIn (a.antiAliasFilter, b.antiAliasFilter);
        reconstructionA.storeIn (a.reconstructionFilterA, b.reconstructionFilterA);
        reconstructionB.storeIn (a.reconstructionFilterB, b.reconstructionFilterB);
        compressorEnvelope.storeIn (a.compressorEnvelope, b.compressorEnvelope);
        expanderEnvelope.storeIn (a.expanderEnvelope, b.expanderEnvelope);

        // Copies what was kept in lanes. The delay input and output, current length, silence flag
        // and high-pass state are missing here because throughLine() and highPassStep() already
        // updated them in the runs.
        BlockRun* runs[2] = { &runA, &runB };
        for (int lane = 0; lane < 2; ++lane)
        {
            auto& run = *runs[lane];
            run.glide = glide[lane];
            run.compressedSignal = compressedSignal[lane];
            run.feedbackSignal = feedbackSignal[lane];
            run.smoothedDelayTime = smoothedDelayTime[lane];
            run.scaledInput = scaledInput[lane];
            run.expandedSignal = expandedSignal[lane];
            run.highPassOutput = highPassOutput[lane];
            run.lastOutput = lastOutput[lane];
        }
    }
    runA.finish (numSamples);
    runB.finish (numSamples);
}

// True when the main line has given only zeros since the last clear and no length reachable with
// the present settings comes within its memory. The answer holds for those settings only, so it
// must be asked again after a change.
bool BBDelay::isSilentForGood() const noexcept
{
    // The mix must be exactly 1, since a smaller value would let the dry input through.
    if (! silentSinceClear || mix.load (std::memory_order_relaxed) != 1.0
        || noiseSwitch.load (std::memory_order_relaxed) != 0.0
        || feedbackDelayEnabled.load (std::memory_order_relaxed))
        return false;

    // The delay glides only between where it is and where it is going.
    const double minTime = minimumDelayTime, maxTime = maximumDelayTime;
    // Both smoothing stages move towards their input without passing it, so the smallest of glide,
    // smoothed value and target bounds the delay time from below.
    const double shortest = juce::jmin (delayTimeLowPass.getState(),
                                        juce::jlimit (minTime, maxTime, delayTimeSmoother.getCurrentValue()),
                                        juce::jlimit (minTime, maxTime, delayTime.load (std::memory_order_relaxed)));
    // The depth glides too, so the larger of where it is and where it is going gives the widest
    // swing.
    const double depth = juce::jmax (std::abs (depthSmoother.getCurrentValue()),
                                     std::abs (modulationDepth.load (std::memory_order_relaxed)));
    // Written as a negation so that a NaN depth is refused as well.
    if (! (depth <= 1.0))
        return false;

    // With a margin for the single-precision rounding of the length.
    const double shortestLength = juce::jlimit (minTime, maxTime, shortest) * sampleRate
                                * (1.0 - depth * modulationSwing) * 0.999 - 2.0;
    // For 2 s at 44.1 kHz and depth 0.5 the shortest length is 88200 * 0.65 * 0.999 - 2, about
    // 57270.7, so a memory of 57269 samples passes and one of 57270 does not. The extra sample
    // covers interpolation.
    return shortestLength > getMemoryLength() + 1.0;
}

namespace
{
    // n calls of getNextValue (target), left out once the smoother has settled.
    void glideSmoother (MSmoother& smoother, double target, int n) noexcept
    {
        GlideSteps glide (smoother, target);
        glide.run (n);
        glide.storeIn (smoother);
    }

    // Compares bits rather than values: 0.0 and -0.0 count as different and identical NaNs as
    // equal, so a match means the same arithmetic will follow.
    bool sameFloatBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }
}

// Taken once per block, so the comparison of two delays and the advance that follows work from the
// same targets even if a setter writes in between.
BBDelay::SilentTargets BBDelay::loadSilentTargets() const noexcept
{
    return { delayTime.load (std::memory_order_relaxed), shaperMix.load (std::memory_order_relaxed),
             modulationDepth.load (std::memory_order_relaxed), feedback.load (std::memory_order_relaxed) };
}

void BBDelay::pickUpModulationRate() noexcept
{
    // A rate change is picked up before the first sample (a setter racing the block may
    // equally well have come just before it).
    if (modulationRateChanged.load (std::memory_order_acquire)
        && modulationRateChanged.exchange (false, std::memory_order_acq_rel))
        lfo.setFrequency (modulationRate.load (std::memory_order_relaxed));
}

// Moves the timing state on without touching lines or audio filters, so it suits blocks whose
// output is known to be zero. Expects numSamples above 0.
void BBDelay::advanceGlidesSilently (int numSamples, const SilentTargets& targets) noexcept
{
    const double minTime = minimumDelayTime;
    const double maxTime = maximumDelayTime;

    // What process() would leave after numSamples samples, without its per-sample loop where
    // a state has come to rest: a settled smoother or low-pass stays exactly where it is, so
    // the steps after that change nothing. The rest moves as in process(), bit for bit.
    // The delay time and its glide: per sample until both are at rest.
    GlideSteps time (delayTimeSmoother, targets.time);
    const double a = delayTimeLowPass.getCoefficient();
    double glided = delayTimeLowPass.getState();
    double smoothed = smoothedDelayTime;
    int i = 0;
    // While the smoother moves, the low-pass input changes with each sample, so both have to be
    // stepped together.
    for (; i < numSamples && ! time.settled(); ++i)
    {
        smoothed = juce::jlimit (minTime, maxTime, time.step());
        glided = (1.0 - a) * smoothed + a * glided;
    }
    if (i < numSamples)
    {
        // From here the low-pass input is constant, so it is worked out once.
        smoothed = juce::jlimit (minTime, maxTime, targets.time);
        for (; i < numSamples; ++i)
        {
            const double before = glided;
            glided = (1.0 - a) * smoothed + a * glided;
            // With a constant input, a step that changes nothing will be followed by more of the
            // same, so the remaining samples can be dropped.
            if (glided == before)
                break;
        }
    }
    time.storeIn (delayTimeSmoother);
    delayTimeLowPass.reset (glided);
    smoothedDelayTime = smoothed;

    // The returned value stands for the oscillator at the last sample and goes into the length
    // below.
    const double lfoValue = lfo.skip (numSamples);

    glideSmoother (shaperMixSmoother, targets.shaperMix, numSamples);
    glideSmoother (depthSmoother, targets.depth, numSamples);
    glideSmoother (feedbackSmoother, targets.feedback, numSamples);

    // The length of the last sample, as process() computes it.
    const float baseLength = (float) (juce::jlimit (minTime, maxTime, glided) * sampleRate);
    const double depth = depthSmoother.getCurrentValue();
    float length = (float) (baseLength + depth * (baseLength * lfoValue) * modulationSwing);
    length = juce::jmax (1.0f, juce::jmin ((float) maximumDelay, length));
    currentDelayLength = length;
}

bool BBDelay::glidesMatch (const SilentTargets& targets, const BBDelay& other, const SilentTargets& otherTargets) const noexcept
{
    const auto same = [] (double x, double y) { return GlideSteps::sameBits (x, y); };
    const auto sameGlide = [] (const MSmoother& x, double xTarget, const MSmoother& y, double yTarget)
    {
        return GlideSteps (x, xTarget).sameAs (GlideSteps (y, yTarget));
    };

    // Compares what advanceGlidesSilently() reads, so a new input there has to be added here, or
    // one delay could be given the other's wrong result. The old smoothedDelayTime is left out
    // because a block of at least one sample overwrites it.
    return sameFloatBits (minimumDelayTime, other.minimumDelayTime) && sameFloatBits (maximumDelayTime, other.maximumDelayTime)
        && same (sampleRate, other.sampleRate) && same (maximumDelay, other.maximumDelay)
        && sameGlide (delayTimeSmoother, targets.time, other.delayTimeSmoother, otherTargets.time)
        && sameGlide (shaperMixSmoother, targets.shaperMix, other.shaperMixSmoother, otherTargets.shaperMix)
        && sameGlide (depthSmoother, targets.depth, other.depthSmoother, otherTargets.depth)
        && sameGlide (feedbackSmoother, targets.feedback, other.feedbackSmoother, otherTargets.feedback)
        && same (delayTimeLowPass.getState(), other.delayTimeLowPass.getState())
        && same (delayTimeLowPass.getCoefficient(), other.delayTimeLowPass.getCoefficient())
        && lfo.samePhaseAs (other.lfo);
}

// Copies the results of advanceGlidesSilently(). Valid only if glidesMatch() was true beforehand;
// coefficients and limits are not copied because the match already showed them equal.
void BBDelay::takeGlidesFrom (const BBDelay& other) noexcept
{
    for (auto [to, from] : { std::pair { &delayTimeSmoother, &other.delayTimeSmoother },
                             std::pair { &shaperMixSmoother, &other.shaperMixSmoother },
                             std::pair { &depthSmoother, &other.depthSmoother },
                             std::pair { &feedbackSmoother, &other.feedbackSmoother } })
    {
        to->setCurrentValue (from->getCurrentValue());
        to->setTarget (from->getTarget());
    }
    delayTimeLowPass.reset (other.delayTimeLowPass.getState());
    smoothedDelayTime = other.smoothedDelayTime;
    lfo.copyPhaseFrom (other.lfo);
    currentDelayLength = other.currentDelayLength;
}

void BBDelay::advanceSilently (int numSamples) noexcept
{
    // An empty block moves nothing, but the two assignments at the end still apply.
    if (numSamples > 0)
    {
        pickUpModulationRate();
        advanceGlidesSilently (numSamples, loadSilentTargets());
        // The same number of draws, so the sequence goes on as if every sample had run.
        noise.skip (numSamples);
    }

    // What the silent output leaves behind.
    noiseFilterRunning = false;
    lastOutput = 0.0;
}

// Same outcome as advanceSilently() on each delay, but two delays with matching timing, such as a
// stereo pair with shared settings, pay for the glides once.
void BBDelay::advanceSilentlyPair (BBDelay& a, BBDelay& b, int numSamples) noexcept
{
    if (numSamples <= 0)
    {
        a.advanceSilently (numSamples);
        b.advanceSilently (numSamples);
        return;
    }

    // Rate changes go in first, so glidesMatch() compares the oscillators as they will run in this
    // block.
    a.pickUpModulationRate();
    b.pickUpModulationRate();
    const auto targetsA = a.loadSilentTargets();
    const auto targetsB = b.loadSilentTargets();
    // Has to be decided before a is advanced, since afterwards its state no longer lines up with
    // that of b.
    const bool same = a.glidesMatch (targetsA, b, targetsB);

    a.advanceGlidesSilently (numSamples, targetsA);
    if (same)
        b.takeGlidesFrom (a);
    else
        b.advanceGlidesSilently (numSamples, targetsB);

    for (auto* line : { &a, &b })
    {
        // The noise generators are not part of the comparison, so each is moved on by itself even
        // when the glides were copied.
        line->noise.skip (numSamples);
        line->noiseFilterRunning = false;
        line->lastOutput = 0.0;
    }
}

} // namespace stk
