/*
 * Tests the modulated delay and its smoothed delay line by their numbers: percentage mapping,
 * clamping, impulse responses, measured wow rate and depth, dry paths and echoes. Most tests
 * prepare a delay, set its fields, call updateWowFlutter() or updateParameters() to apply them,
 * and then push a generated signal through run(). The delay keeps its state between runs, so a
 * first run of silence can serve to settle the glide before the run that is measured.
 */
#include <gtest/gtest.h>
#include "dsp/ModulatedDelay.h"

#include <cmath>
#include <vector>

namespace
{
juce::dsp::ProcessSpec specAt (double rate, juce::uint32 block, juce::uint32 channels = 2)
{
    return { rate, block, channels };
}

// Runs n samples of the given per-sample generator through the delay in blocks.
std::vector<double> run (ModulatedDelay& md, int total, int blockSize, int channels,
                         const std::function<double (int)>& input, int outChannel = 0)
{
    // The delay is passed by reference and keeps its contents, so a second call continues where
    // the first stopped, although the generator's index starts again at 0.
    std::vector<double> out;
    out.reserve ((size_t) total);
    juce::AudioBuffer<double> buffer (channels, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin (blockSize, total - start);
        // Shortens the last block when total is not a multiple of blockSize: 44100 samples in
        // blocks of 256 leave 68. The old contents are not kept, which is fine because the loop
        // below fills every sample.
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input (start + i));
        md.process (buffer);
        for (int i = 0; i < n; ++i)
            out.push_back (buffer.getSample (outChannel, i));
    }
    return out;
}
} // namespace

TEST (ModulatedDelayTest, PercentagesMapToRateAndDepth)
{
    struct Case { bool wide; float depthPct, ratePct; double depth, rate; };
    // Both controls are linear. At 50 % the depth lies halfway between its ends: (0.0394 + 0.1) /
    // 2 = 0.0697 narrow and (0.0394 + 1.0) / 2 = 0.5197 wide. At 0 % both ranges agree.
    const Case cases[] = {
        { false, 0.0f, 0.0f, 0.0394, 1.88 },   { true, 0.0f, 0.0f, 0.0394, 1.88 },
        { false, 100.0f, 100.0f, 0.1, 5.0 },   { true, 100.0f, 100.0f, 1.0, 20.0 },
        { false, 50.0f, 50.0f, 0.0697, 3.44 }, { true, 50.0f, 50.0f, 0.5197, 10.94 },
    };

    for (const auto& c : cases)
    {
        // A new object for each row, so the wide range of one row cannot carry over to the next.
        ModulatedDelay md;
        md.prepare (specAt (44100.0, 512));
        if (c.wide)
            md.enableWideRange();
        md.depthPercent = c.depthPct;
        md.ratePercent = c.ratePct;
        md.updateWowFlutter();
        EXPECT_NEAR (md.getLfoDepth(), c.depth, 1e-6) << "wide " << c.wide << " depth% " << c.depthPct;
        EXPECT_NEAR (md.getLfoRate(), c.rate, 1e-5) << "wide " << c.wide << " rate% " << c.ratePct;
    }
}

TEST (ModulatedDelayTest, DelayRequestsAreClamped)
{
    SmoothedDelayLine line;
    line.prepare (specAt (48000.0, 64), 0.2); // 9601 entries: 200 ms
    // 0.2 s * 48000 = 9600 samples plus one entry. In a ring of exactly 9600, a delay of 9600
    // would fall on the same entry as a delay of 0.
    EXPECT_EQ ((int) line.buffer.size(), 9601);
    line.setDelayMs (-3.0f);
    EXPECT_EQ (line.targetDelayMs, 0.0f);
    line.setDelayMs (1000.0f);
    EXPECT_NEAR (line.targetDelayMs, 200.0f, 1e-3f);
    EXPECT_NEAR (line.targetDelaySamples, 9600.0f, 1e-2f);
}

TEST (ModulatedDelayTest, SteadyDelayIsBaseDelayWithInterpolation)
{
    // Depth 0: a fixed 1.1 ms (48.51 samples at 44.1 kHz), comb silent, fully wet.
    ModulatedDelay md;
    md.prepare (specAt (44100.0, 256));
    md.lfoDepth = 0.0;
    md.updateParameters();
    // One second of silence lets the delay glide towards 48.51 samples, so the impulse that
    // follows meets a settled delay.
    run (md, 44100, 256, 2, [] (int) { return 0.0; });

    // The float glide stalls a few thousandths of a sample short of its target.
    const auto out = run (md, 512, 256, 2, [] (int i) { return i == 0 ? 1.0 : 0.0; });
    // With a delay of 48.51 samples, linear interpolation puts 1 - 0.51 = 0.49 on sample 48 and
    // 0.51 on sample 49. A glide that stops short shifts weight between the two but not their sum,
    // hence the tighter limit on the sum.
    EXPECT_NEAR (out[48], 0.49, 3e-3);
    EXPECT_NEAR (out[49], 0.51, 3e-3);
    EXPECT_NEAR (out[48] + out[49], 1.0, 1e-6);
    double rest = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
        if (i != 48 && i != 49)
            rest += std::abs (out[i]);
    EXPECT_LT (rest, 1e-9); // regeneration 0: no echoes
}

TEST (ModulatedDelayTest, WowDeviationAndRateInWideRange)
{
    // Wide range, depth 100 %, rate 0 %: the delay swings around 1.1 ms by up to 1.1 ms
    // (less the delay smoothing's loss at 1.88 Hz, about 5 %) at 1.88 Hz.
    const double fs = 44100.0;
    ModulatedDelay md;
    md.prepare (specAt (fs, 64));
    md.enableWideRange();
    md.depthPercent = 100.0f;
    md.ratePercent = 0.0f;
    md.updateWowFlutter();

    run (md, (int) fs, 64, 2, [] (int) { return 0.0; }); // settle

    std::vector<double> delayMs;
    juce::AudioBuffer<double> buffer (2, 64);
    const int blocks = (int) (4.0 * fs / 64);
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        md.process (buffer);
        // One reading per block gives about 689 per second, or some 366 for each cycle at 1.88 Hz,
        // which is fine enough to catch the extremes.
        delayMs.push_back (md.getDelayLine (0).currentDelaySamples * 1000.0 / fs);
    }

    double lo = 1e9, hi = -1e9, mean = 0.0;
    for (auto d : delayMs)
    {
        lo = std::min (lo, d);
        hi = std::max (hi, d);
        mean += d;
    }
    mean /= (double) delayMs.size();
    EXPECT_NEAR (mean, 1.1, 0.05);
    EXPECT_NEAR ((hi - lo) / 2.0, 1.1 * 0.952, 0.03);

    int crossings = 0;
    for (size_t i = 1; i < delayMs.size(); ++i)
        if ((delayMs[i - 1] - mean < 0.0) != (delayMs[i] - mean < 0.0))
            ++crossings;
    // Two crossings make a cycle, and the run lasts four seconds. 1.88 Hz gives about 15
    // crossings, and 15 / 8 = 1.875; a single crossing more or less shifts the result by 0.125,
    // which the tolerance of 0.13 allows.
    const double rate = crossings / 2.0 / 4.0;
    EXPECT_NEAR (rate, 1.88, 0.13);
}

TEST (ModulatedDelayTest, NarrowRangeDeviationOnASine)
{
    // Narrow range at full depth (0.1) and 5 Hz: a 1 kHz sine's instantaneous frequency
    // swings by about f0 * dDelay/dt: 1000 * 0.11 ms * 0.79 (delay smoothing) * 2 pi * 5 = 2.7 Hz.
    const double fs = 48000.0;
    ModulatedDelay md;
    md.prepare (specAt (fs, 480, 1));
    md.depthPercent = 100.0f;
    md.ratePercent = 100.0f;
    md.updateWowFlutter();

    const int total = (int) (3.0 * fs);
    const auto out = run (md, total, 480, 1, [fs] (int i) { return std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / fs); });

    // Zero-crossing periods over the last two seconds.
    std::vector<double> crossings;
    // Skips the first second while the delay settles. Crossings are interpolated between samples:
    // -0.02 followed by 0.06 places one a quarter of the way. Whole-sample periods would be too
    // coarse, since 47 samples instead of 48 already reads as 1021 Hz.
    for (int i = (int) fs; i < total; ++i)
        if (out[(size_t) i - 1] < 0.0 && out[(size_t) i] >= 0.0)
            crossings.push_back (i - 1 + out[(size_t) i - 1] / (out[(size_t) i - 1] - out[(size_t) i]));

    double fmin = 1e9, fmax = 0.0;
    for (size_t k = 1; k < crossings.size(); ++k)
    {
        const double f = fs / (crossings[k] - crossings[k - 1]);
        fmin = std::min (fmin, f);
        fmax = std::max (fmax, f);
    }
    const double deviation = (fmax - fmin) / 2.0;
    EXPECT_GT (deviation, 1.5);
    EXPECT_LT (deviation, 3.2);
    EXPECT_NEAR ((fmax + fmin) / 2.0, 1000.0, 0.5);
}

TEST (ModulatedDelayTest, MixZeroAndBypassPassTheDrySignal)
{
    for (bool bypass : { false, true })
    {
        ModulatedDelay md;
        md.prepare (specAt (44100.0, 128));
        // Full depth makes the wet signal clearly different from the input, so a trace of it in
        // the output would break the exact comparison below.
        md.depthPercent = 100.0f;
        md.updateWowFlutter();
        if (bypass)
            md.bypassed = true;
        else
            md.mix = 0.0;
        md.updateParameters();

        juce::Random rng (7);
        std::vector<double> in (44100);
        for (auto& v : in)
            v = rng.nextDouble() * 2.0 - 1.0;

        const auto out = run (md, (int) in.size(), 128, 2, [&] (int i) { return in[(size_t) i]; });
        // 4410 samples are 100 ms, twice the ramp. From there on the dry signal must come out bit
        // for bit.
        for (size_t i = 4410; i < in.size(); ++i) // past the mixer's 50 ms ramp
            ASSERT_EQ (out[i], in[i]) << "bypass " << bypass << " sample " << i;
    }
}

TEST (ModulatedDelayTest, RegenerationCombStartsAtItsLengthAndWalksOnTenSampleSteps)
{
    // The comb starts at max(block, 1.1 ms) = 48 samples (no walk down from one second
    // after a prepare), and a regeneration set before the first block is taken at once.
    ModulatedDelay md;
    md.prepare (specAt (44100.0, 32));
    // 1.1 ms is 48.51 samples, cut to 48, which is larger than the block of 32.
    EXPECT_EQ (md.getRegenerationDelayLength(), 48);
    md.lfoDepth = 0.0;
    md.regeneration = 0.5f;
    md.updateParameters();

    const auto out = run (md, 256, 32, 2, [] (int i) { return i == 0 ? 1.0 : 0.0; });
    EXPECT_EQ (md.getRegenerationDelayLength(), 48);
    // Echoes follow every 48 samples, each half the one before: 0.5 at 96 and 0.25 at 144. They
    // are compared with out[48] itself, so the interpolation's split does not matter. Sample 95,
    // just before the first echo, must be exactly 0.
    EXPECT_NEAR (out[48 + 48], out[48] * 0.5, 1e-6);
    EXPECT_NEAR (out[49 + 48], out[49] * 0.5, 1e-6);
    EXPECT_NEAR (out[48 + 96], out[48] * 0.25, 1e-6);
    EXPECT_EQ (out[47 + 48], 0.0);
}

TEST (ModulatedDelayTest, MonoUsesFirstLineAndLongBlocksMatchSplitOnes)
{
    ModulatedDelay a, b;
    a.prepare (specAt (48000.0, 512));
    b.prepare (specAt (48000.0, 512));
    for (auto* md : { &a, &b })
    {
        md->depthPercent = 70.0f;
        md->updateWowFlutter();
    }

    auto input = [] (int i) { return std::sin (0.01 * i) * 0.5; };
    // Blocks of 4096 are eight times the prepared 512, and the results must still match exactly,
    // so the block length may not influence the modulation.
    const auto longBlocks = run (a, 4096 * 3, 4096, 1, input);
    const auto shortBlocks = run (b, 4096 * 3, 512, 1, input);
    for (size_t i = 0; i < longBlocks.size(); ++i)
        ASSERT_EQ (longBlocks[i], shortBlocks[i]) << i;

    // With one channel the second line is never written, so its write index stays at 0.
    EXPECT_EQ (a.getDelayLine (1).writeIndex, 0);
    EXPECT_NE (a.getDelayLine (0).writeIndex, 0);
}

TEST (ModulatedDelayTest, PrepareClearsStoredAudio)
{
    ModulatedDelay md;
    md.prepare (specAt (44100.0, 256));
    // Strong regeneration fills the echo path as well as the delay lines, so prepare() has both to
    // clear. The exact comparison with 0 would reveal any remainder.
    md.regeneration = 0.9f;
    md.updateParameters();
    run (md, 8192, 256, 2, [] (int i) { return (i % 7) * 0.1 - 0.3; });

    md.prepare (specAt (44100.0, 256));
    const auto out = run (md, 8192, 256, 2, [] (int) { return 0.0; });
    for (auto v : out)
        ASSERT_EQ (v, 0.0);
}
