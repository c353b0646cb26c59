/*
 * Checks the API5500 filter band against figures worked out by hand: coefficients, combined and
 * bell modes, gain ramp, state flush, drift, and at the end three bands in a row with a trim. Most
 * setups go through configure; the band is then stepped sample by sample, fed whole blocks, or
 * measured with amplitudeAt. With ramping on, the gain climbs from zero over 11025 channel
 * samples, so a measurement has to wait for its end.
 */
#include <gtest/gtest.h>
#include "dsp/API5500.h"

#include <cmath>
#include <memory>

namespace
{
constexpr double fs = 44100.0;

void configure (API5500<double>& band, int mode, double cutoffHz, double gain, bool ramping, int channels = 1)
{
    band.mode = mode;
    band.ramping = ramping;
    band.prepare ({ fs, 512, (juce::uint32) channels });
    band.cutoff = cutoffHz;
    // setGain recalculates coefficients, as the constructor test shows for R, so the cutoff is
    // stored before it.
    band.setGain (gain);
}

// n counts from the start of the run, not of the block, which keeps the phase continuous from one
// block to the next.
double sine (double hz, int n) { return std::sin (2.0 * juce::MathConstants<double>::pi * hz * n / fs); }

// Peak amplitude of the response to a unit sine over the last 0.1 s of 0.6 s.
template <typename Process>
double amplitudeAt (double hz, Process&& process)
{
    juce::AudioBuffer<double> block (1, 441);
    double peak = 0.0;
    const int total = (int) (0.6 * fs);
    for (int start = 0; start < total; start += 441)
    {
        for (int i = 0; i < 441; ++i)
            block.setSample (0, i, sine (hz, start + i));
        process (block);
        // The run is 26460 samples in 60 blocks, and the last ten, from sample 22050 on, are
        // measured. By then a mono ramp of 11025 samples is over and the filter's start-up has
        // died away.
        if (start >= total - (int) (0.1 * fs))
            peak = std::max (peak, block.getMagnitude (0, 0, 441));
    }
    return peak;
}
} // namespace

TEST (LoFiTest, ConstructorLeavesQAtHalfAndCoefficientsFromTheDefaults)
{
    API5500<double> band ("peak");
    const double g = std::tan (juce::MathConstants<double>::pi * 1000.0 / 44100.0);
    EXPECT_DOUBLE_EQ (band.getG(), g);
    EXPECT_DOUBLE_EQ (band.getR(), 1.0 / 0.7071067811865475);
    EXPECT_DOUBLE_EQ (band.getH(), 1.0 / (g / 0.7071067811865475 + 1.0 + g * g));
    // The stored Q is already 0.5 while the coefficients above still come from 0.7071. They catch
    // up at the next setGain, where R becomes 1 / 0.5 = 2.
    EXPECT_EQ (band.q.load(), 0.5);
    EXPECT_EQ (band.getRampValue(), 0.0);
    band.setGain (1.0);
    EXPECT_DOUBLE_EQ (band.getR(), 2.0);
}

TEST (LoFiTest, DryPlusScaledLowAndHighPassAreDryMinusThem)
{
    // Mode 2 at gain -0.5 and Q 0.5 is x - lp; mode 3 is x - hp.
    struct Case { int combined, plain; };
    for (const auto& c : { Case { API5500<double>::dryPlusLowPass, API5500<double>::lowPass },
                           Case { API5500<double>::dryPlusHighPass, API5500<double>::highPass } })
    {
        API5500<double> combined ("a"), plain ("b");
        // Ramping is off because a gain still climbing from zero would subtract too little of the
        // filtered signal, and the identity would fail in the first samples.
        configure (combined, c.combined, 300.0, -0.5, false);
        configure (plain, c.plain, 300.0, 1.0, false);

        juce::Random rng (11);
        for (int i = 0; i < 4096; ++i)
        {
            const double x = rng.nextDouble() * 2.0 - 1.0;
            const double y = combined.processSample (0, x);
            const double filtered = plain.processSample (0, x);
            ASSERT_NEAR (y, x - filtered, 1e-12) << "mode " << c.combined << " sample " << i;
        }
    }
}

TEST (LoFiTest, BellCutIsAThirdOfTheBoost)
{
    // At the centre the band-pass passes Q times the input, so the bell's gain is 1 + G
    // for boosts and 1 + G/3 for cuts.
    for (double G : { 0.63, -0.63 })
    {
        API5500<double> band ("peak");
        configure (band, API5500<double>::bell, 800.0, G, false);
        const double a = amplitudeAt (800.0, [&] (auto& b) { band.process (b); });
        // The cut takes off 0.63 / 3 = 0.21, which leaves 0.79. At 800 Hz the 441 samples of a
        // block meet 441 different phases of the sine, so the sampled peak falls short of the true
        // one by far less than the tolerance.
        EXPECT_NEAR (a, G > 0 ? 1.63 : 1.0 - 0.21, 2e-3) << "G " << G;
    }
}

TEST (LoFiTest, InactivePassesInputExactlyWhileTheRampMoves)
{
    API5500<double> band ("lowShelf");
    configure (band, API5500<double>::dryPlusLowPass, 95.0, -0.5, true, 2);
    band.active = false;

    juce::Random rng (5);
    juce::AudioBuffer<double> block (2, 256), copy (2, 256);
    for (int b = 0; b < 4; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                block.setSample (c, i, rng.nextDouble() - 0.5);
        copy.makeCopyOf (block, true);
        band.process (block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (block.getSample (c, i), copy.getSample (c, i));
    }
    // 4 blocks x 256 samples x 2 channels of the 11025 ramp steps.
    EXPECT_NEAR (band.getRampValue(), -0.5 * 2048.0 / 11025.0, 1e-12);
}

TEST (LoFiTest, RampAdvancesPerChannelSampleFromZero)
{
    API5500<double> band ("peak");
    configure (band, API5500<double>::bell, 800.0, 0.63, true, 2);
    juce::AudioBuffer<double> block (2, 5000);
    block.clear();
    band.process (block);
    // The ramp counts the samples of both channels, so stereo gets through it in half the time:
    // 5000 frames use 10000 of the 11025 steps and reach about 0.571. The second block runs past
    // the end, where the value must stop at exactly 0.63.
    EXPECT_NEAR (band.getRampValue(), 0.63 * 10000.0 / 11025.0, 1e-12);
    band.process (block);
    EXPECT_EQ (band.getRampValue(), 0.63);
}

TEST (LoFiTest, TinyStatesAreFlushedAfterEachBlock)
{
    API5500<double> band ("highShelf");
    configure (band, API5500<double>::dryPlusLowPass, 95.0, -0.5, false);
    juce::AudioBuffer<double> block (1, 512);
    block.clear();
    block.setSample (0, 0, 1.0);
    band.process (block);
    ASSERT_NE (band.getState (0, 0), 0.0);

    for (int b = 0; b < 100; ++b)
    {
        block.clear();
        band.process (block);
    }
    // Decay alone would not give these exact zeros: at 95 Hz and Q 0.5 a state shrinks by roughly
    // exp(-6.9) per block, so after 100 silent blocks something near 1e-300 would still be left.
    EXPECT_EQ (band.getState (0, 0), 0.0);
    EXPECT_EQ (band.getState (0, 1), 0.0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (block.getSample (0, i), 0.0);
}

TEST (LoFiTest, DriftStaysWithinItsAmountAndOnlyForItsTimer)
{
    API5500<double> band ("peak");
    configure (band, API5500<double>::bell, 800.0, 0.5, false);
    EXPECT_EQ (band.getDirectGain(), 0.5); // no drift amount: exactly the set gain

    band.driftAmount = 10.0;
    // An amount of 10 means up to 10 percent above the set gain, so 0.5 stays within 0.5 and 0.55.
    // Holding that for 200 steps rules out steps that pile up on one another.
    for (int i = 0; i < 200; ++i)
    {
        band.timerCallback (API5500<double>::timerId);
        ASSERT_GE (band.getDirectGain(), 0.5);
        ASSERT_LT (band.getDirectGain(), 0.5 * 1.1);
    }
    const double before = band.getDirectGain();
    band.timerCallback (2);
    EXPECT_EQ (band.getDirectGain(), before);
}

TEST (LoFiTest, ThreeBandChainResponse)
{
    // The processor's lo-fi chain at range 0: dry - lp at 96 Hz, dry - hp at 5 kHz, a
    // +0.63 bell at 800 Hz, then a -3 dB trim.
    struct Case { double hz, expectedDb; };
    const Case cases[] = { { 30.0, -7.7 }, { 100.0, -1.5 }, { 800.0, 1.5 }, { 1000.0, 1.5 },
                           { 10000.0, -5.5 }, { 15000.0, -11.0 } };

    // New bands for each frequency, so no filter state or ramp position is left over from the one
    // before.
    for (const auto& c : cases)
    {
        auto low = std::make_unique<API5500<double>> ("lowShelf");
        auto high = std::make_unique<API5500<double>> ("highShelf");
        auto bell = std::make_unique<API5500<double>> ("peak");
        configure (*low, API5500<double>::dryPlusLowPass, 96.0, -0.5, true);
        configure (*high, API5500<double>::dryPlusHighPass, 5000.0, -0.5, true);
        configure (*bell, API5500<double>::bell, 800.0, 0.63, true);
        const double trim = std::pow (10.0, (double) -0.15f);

        const double a = amplitudeAt (c.hz, [&] (auto& b) {
            low->process (b);
            high->process (b);
            bell->process (b);
            b.applyGain (trim);
        });
        // At 800 Hz the bell gives 20 log10 (1.63) = 4.2 dB and the trim takes 3 dB off, leaving
        // 1.2 dB; what the other two bands add there is small and fits the 1 dB tolerance.
        EXPECT_NEAR (20.0 * std::log10 (a), c.expectedDb, 1.0) << c.hz << " Hz";
    }
}
