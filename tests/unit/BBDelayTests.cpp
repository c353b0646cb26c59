#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/stk/BBDelay.h"

namespace
{
    constexpr double fs = 44100.0;
    const juce::dsp::ProcessSpec spec44 { fs, 512, 2 };

    double rms (const std::vector<double>& x, size_t start, size_t length)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + length && i < x.size(); ++i)
            sum += x[i] * x[i];
        return std::sqrt (sum / (double) length);
    }

    double dB (double v) { return 20.0 * std::log10 (juce::jmax (v, 1e-30)); }

    // Runs a line on a sine of the given level and returns the RMS of its wet output
    // over the last `measure` seconds of `seconds`.
    double steadyToneGain (double hz, double amplitude)
    {
        stk::DSPContext context;
        stk::BBDelay line (context);
        line.setDelayTime (0.01);
        line.prepare (spec44);
        line.setMix (1.0);
        line.setFeedback (0.0);
        line.setShaperMix (0.0);

        const size_t total = (size_t) (1.0 * fs), measure = (size_t) (0.25 * fs);
        std::vector<double> out (total);
        for (size_t i = 0; i < total; ++i)
            out[i] = line.process (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / fs));
        return rms (out, total - measure, measure) / (amplitude / std::sqrt (2.0));
    }
}

TEST (BBDelay, DefaultsAndSetterMappings)
{
    stk::DSPContext context;
    stk::BBDelay line (context);

    EXPECT_DOUBLE_EQ (line.getMix(), 0.5);
    EXPECT_DOUBLE_EQ (line.getFeedback(), 0.2);
    EXPECT_DOUBLE_EQ (line.getShaperMix(), 1.0);
    EXPECT_DOUBLE_EQ (line.getModulationDepth(), 0.0);
    EXPECT_DOUBLE_EQ (line.getModulationRate(), 1.0);
    EXPECT_FALSE (line.isNoiseEnabled());
    EXPECT_FALSE (line.isFeedbackDelayEnabled());
    EXPECT_FLOAT_EQ (line.getNoiseLevel(), 0.0f);
    EXPECT_DOUBLE_EQ (line.getMaximumDelay(), 793800.0);
    EXPECT_DOUBLE_EQ (line.getDelayTime(), 793800.0); // runs at the 18 s clamp until set

    struct Case { double argument, stored; };
    const Case feedbackCases[] = {
        { 0.0, 0.0 }, { 0.4, 0.1 }, { 0.7, 0.175 },
        { 1.0, 0.175 }, { 5.0, 0.175 }, { -3.0, -0.175 }, // beyond 0.7 the loop would run away
    };
    for (const auto& c : feedbackCases)
    {
        line.setFeedback (c.argument);
        EXPECT_NEAR (line.getFeedback(), c.stored, 1e-12) << "feedback " << c.argument;
    }

    line.setModulationDepth (3.0f);
    EXPECT_DOUBLE_EQ (line.getModulationDepth(), 1.0);
    line.setModulationDepth (0.25f);
    EXPECT_DOUBLE_EQ (line.getModulationDepth(), 0.25);

    line.setNoiseEnabled (true);
    EXPECT_TRUE (line.isNoiseEnabled());
    line.setNoiseLevel (-50.0f);
    EXPECT_FLOAT_EQ (line.getNoiseLevel(), -50.0f);
    line.setFeedbackDelayEnabled (true);
    EXPECT_TRUE (line.isFeedbackDelayEnabled());

    line.prepare ({ 48000.0, 256, 1 });
    EXPECT_DOUBLE_EQ (line.getMaximumDelay(), 864000.0);

    // The LFO step follows the context's rate; the audio thread applies it at its next sample.
    EXPECT_DOUBLE_EQ (line.getLfoStep(), 2048.0 / 44100.0);
    line.setModulationRate (5.0f);
    line.process (0.0);
    EXPECT_DOUBLE_EQ (line.getLfoStep(), 5.0 * 2048.0 / 44100.0);
}

TEST (BBDelay, ShaperCurve)
{
    struct Case { float in, out; };
    const Case cases[] = {
        { 0.0f, 0.125f },
        { 0.5f, 0.5f - 0.125f * 0.25f - 0.0555556f * 0.125f + 0.125f },
        { 1.0f, 0.9444444f },
        { -1.0f, -0.9444444f },
        { 1.0001f, 0.8194444f },   // the curve jumps at |x| = 1, as the chip does
        { 7.0f, 0.8194444f },
        { -1.5f, -1.0694444f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (stk::BBDelay::shape (c.in), c.out, 1e-6f) << "x = " << c.in;
}

TEST (BBDelay, UnsetDelayRunsAtEighteenSeconds)
{
    stk::DSPContext context;
    stk::BBDelay line (context);
    line.prepare (spec44);
    for (int i = 0; i < (int) (1.5 * fs); ++i) // the 2 Hz glide rises from 0 to the clamp
        line.process (0.0);
    EXPECT_DOUBLE_EQ (line.getCurrentDelayLength(), 18.0 * fs);
}

TEST (BBDelay, FullDepthSwingsBetweenThreeAndSeventeenTenths)
{
    stk::DSPContext context;
    stk::BBDelay line (context);
    line.setDelayTime (1.0);
    line.prepare (spec44);
    line.setModulationDepth (3.0f); // clamped to 1
    line.setModulationRate (1.0f);

    for (int i = 0; i < (int) (5.0 * fs); ++i) // depth and delay time glide in
        line.process (0.0);

    double lo = 1e30, hi = -1e30;
    for (int i = 0; i < (int) fs; ++i)
    {
        line.process (0.0);
        lo = std::min (lo, line.getCurrentDelayLength());
        hi = std::max (hi, line.getCurrentDelayLength());
    }
    EXPECT_NEAR (lo, 0.3 * fs, 0.003 * fs);
    EXPECT_NEAR (hi, 1.7 * fs, 0.003 * fs);
}

TEST (BBDelay, MixEndsGiveDryOrScaledWet)
{
    stk::DSPContext context;
    stk::BBDelay dry (context), wet (context), reference (context);
    for (auto* l : { &dry, &wet, &reference })
    {
        l->setDelayTime (0.005);
        l->prepare (spec44);
        l->setShaperMix (0.0);
    }
    dry.setMix (0.0);
    wet.setMix (1.0);
    reference.setMix (0.5);

    juce::Random random (7);
    for (int i = 0; i < 4000; ++i)
    {
        const double x = random.nextDouble() * 2.0 - 1.0;
        ASSERT_NEAR (dry.process (x), x, 1e-12);
        const double w = wet.process (x);
        const double r = reference.process (x);
        // mix 0.5 = half the dry input plus half the wet output
        ASSERT_NEAR (r, 0.5 * x + 0.5 * w, 1e-9);
    }
}

TEST (BBDelay, NoiseAndShaperSilentAtShaperMixZero)
{
    stk::DSPContext context;
    stk::BBDelay plain (context), noisy (context), shaped (context);
    plain.setShaperMix (0.0); // set before prepare so the smoother starts there
    noisy.setShaperMix (0.0);
    for (auto* l : { &plain, &noisy, &shaped })
    {
        l->setDelayTime (0.002);
        l->prepare (spec44);
        l->setMix (1.0);
    }
    noisy.setNoiseEnabled (true);
    noisy.setNoiseLevel (0.0f);
    shaped.setNoiseEnabled (true); // shaper mix stays 1: noise and shaper are heard

    juce::Random random (3);
    double difference = 0.0;
    for (int i = 0; i < 8000; ++i)
    {
        const double x = 0.8 * std::sin (0.05 * i);
        const double a = plain.process (x);
        ASSERT_EQ (a, noisy.process (x));
        difference = std::max (difference, std::abs (a - shaped.process (x)));
    }
    EXPECT_GT (difference, 1e-3);
}

TEST (BBDelay, StartUpSweepOnFirstPrepareOnly)
{
    stk::DSPContext context;
    stk::BBDelay line (context);
    line.prepare (spec44);
    line.setDelayTime (0.25);

    // The delay-time smoother starts from the unset default (18 s x rate, far above the
    // 18 s clamp) while the 2 Hz glide starts from 0: the line sweeps up to 18 s, stays
    // there until the smoother falls below the clamp (about 2.4 s), then comes down.
    double longest = 0.0;
    for (int i = 0; i < (int) (2.0 * fs); ++i)
    {
        line.process (0.0);
        longest = std::max (longest, line.getCurrentDelayLength());
    }
    EXPECT_DOUBLE_EQ (longest, 18.0 * fs);
    EXPECT_DOUBLE_EQ (line.getCurrentDelayLength(), 18.0 * fs);

    for (int i = 0; i < (int) (3.0 * fs); ++i)
        line.process (0.0);
    EXPECT_NEAR (line.getCurrentDelayLength(), 0.25 * fs, 0.0025 * fs);

    line.prepare (spec44);
    longest = 0.0;
    for (int i = 0; i < (int) (0.5 * fs); ++i)
    {
        line.process (0.0);
        longest = std::max (longest, line.getCurrentDelayLength());
    }
    EXPECT_NEAR (longest, 0.25 * fs, 0.0025 * fs);
}

TEST (BBDelay, PrepareClearsStaleAudio)
{
    stk::DSPContext context;
    stk::BBDelay line (context);
    line.setDelayTime (0.1);
    line.prepare (spec44);
    line.setMix (1.0);
    line.setShaperMix (0.0);
    line.setFeedback (0.7);
    line.setFeedbackDelayEnabled (true);

    juce::Random random (11);
    for (int i = 0; i < (int) (1.5 * fs); ++i)
        line.process (random.nextDouble() - 0.5);

    line.prepare (spec44); // a stop and restart at the same rate
    double peak = 0.0;
    for (int i = 0; i < (int) (0.5 * fs); ++i)
    {
        const double y = line.process (0.0);
        if (i > (int) (0.05 * fs))
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_LT (peak, 1e-6);
}

TEST (BBDelay, ToneOfTheEcho)
{
    // The compander doubles the filters' response in dB: a lift near 1 kHz, a steep cut above 3 kHz.
    const double g300 = dB (steadyToneGain (300.0, 0.1));
    const double g1k = dB (steadyToneGain (1000.0, 0.1));
    const double g4k = dB (steadyToneGain (4000.0, 0.1));
    EXPECT_GT (g1k - g300, 4.0);
    EXPECT_LT (g1k - g300, 8.0);
    EXPECT_LT (g4k - g1k, -60.0);
}

TEST (BBDelay, RepeatsDecayAtHighestFeedback)
{
    for (const double argument : { 0.7, 1.0 }) // 1.0 is limited to the 0.7 the delay control sends
    {
        stk::DSPContext context;
        stk::BBDelay line (context);
        const double delay = 0.1;
        line.setDelayTime (delay);
        line.prepare (spec44);
        line.setMix (1.0);
        line.setShaperMix (0.0);
        line.setFeedback (argument);

        for (int i = 0; i < (int) (1.0 * fs); ++i) // let the delay-time glide settle
            line.process (0.0);

        const int period = (int) (delay * fs);
        const int burst = (int) (0.03 * fs);
        std::vector<double> out ((size_t) (period * 9));
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double x = (int) i < burst ? 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1200.0 * (double) i / fs) : 0.0;
            out[i] = line.process (x);
        }

        double previous = 0.0;
        for (int k = 1; k <= 8; ++k)
        {
            const double level = dB (rms (out, (size_t) (k * period), (size_t) (period / 2)));
            if (k > 1)
            {
                const double drop = previous - level;
                EXPECT_GT (drop, 0.2) << "repeat " << k << " argument " << argument;
                EXPECT_LT (drop, 4.0) << "repeat " << k << " argument " << argument;
            }
            previous = level;
        }
    }
}

TEST (BBDelay, SixtySecondsAtHighestFeedbackStayFinite)
{
    stk::DSPContext context;
    stk::BBDelay line (context);
    line.setDelayTime (0.25);
    line.prepare (spec44);
    line.setMix (1.0);
    line.setShaperMix (0.0);
    line.setFeedback (1.0);
    line.setFeedbackDelayEnabled (false);

    // A full-scale tone at the loop's most resonant frequency: any loop gain above 1 runs away here.
    double peak = 0.0;
    bool finite = true;
    for (int i = 0; i < (int) (60.0 * fs); ++i)
    {
        const double y = line.process (std::sin (2.0 * juce::MathConstants<double>::pi * 1200.0 * (double) i / fs));
        finite = finite && std::isfinite (y);
        peak = std::max (peak, std::abs (y));
    }
    EXPECT_TRUE (finite);
    EXPECT_LT (peak, 20.0);
}
