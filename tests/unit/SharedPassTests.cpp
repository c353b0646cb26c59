/*
 * Runs twin objects side by side, with equal settings and equal input, and asks for exactly equal
 * samples. API5500 bands go through processInSeries on one side and through one process call each
 * on the other; a stereo ModulatedDelay and a stereo TapeHissGenerator are each set against a mono
 * twin. Wherever random numbers are involved, the seed is fixed again before each twin's turn, so
 * both draw the same ones. State carries over from block to block, so a mismatch ends the test at
 * once.
 */
#include <gtest/gtest.h>
#include "dsp/API5500.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/RandomSeeds.h"
#include "dsp/TapeHissGenerator.h"
#include "dsp/stk/DSPContext.h"

#include <memory>
#include <vector>

// The stages that run channels or filters together in one pass give what running them one
// after the other gives, sample for sample.

namespace
{
// Draws one channel after the other from the caller's generator, so successive blocks continue one
// sequence and the two channels differ.
void fillNoise (juce::AudioBuffer<double>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextDouble() * 2.0 - 1.0);
}

struct LoFiBands
{
    std::unique_ptr<API5500<double>> bands[3];

    explicit LoFiBands (int channels)
    {
        const int modes[] = { API5500<double>::dryPlusLowPass, API5500<double>::dryPlusHighPass, API5500<double>::bell };
        const double cutoffs[] = { 95.0, 5000.0, 800.0 };
        const double gains[] = { -0.5, -0.5, 0.63 };
        for (int k = 0; k < 3; ++k)
        {
            bands[k] = std::make_unique<API5500<double>> ("band");
            auto& band = *bands[k];
            band.mode = modes[k];
            band.ramping = true;
            band.prepare ({ 48000.0, 256, (juce::uint32) channels });
            band.cutoff = cutoffs[k];
            // cutoff and q are plain fields; the coefficients follow them only after this call.
            // That is why the bell, whose q is set after the loop, needs a second one.
            band.updateCoefficients();
            band.setGain (gains[k]);
        }
        bands[2]->q = 0.5;
        bands[2]->updateCoefficients();
    }
};
} // namespace

TEST (SharedPass, LoFiBandsInSeriesMatchBandAfterBand)
{
    // Through the opening gain ramp, a gain change, a switched-off band, other output modes
    // and the drift steps (timerInterval shortened), in stereo and mono.
    for (int channels : { 2, 1 })
    {
        // Fixed once before each construction: with a single call the second set would start from
        // wherever the first had left the random numbers.
        RandomSeeds::fixForTesting (5);
        LoFiBands together (channels);
        RandomSeeds::fixForTesting (5);
        LoFiBands alone (channels);
        for (auto* set : { &together, &alone })
            for (auto& band : set->bands)
            {
                band->driftAmount = 3.0;
                band->timerInterval = 50.0;
            }

        juce::Random random (11);
        juce::AudioBuffer<double> a (channels, 256), b (channels, 256);

        for (int block = 0; block < 120; ++block)
        {
            if (block == 40)
                for (auto* set : { &together, &alone })
                {
                    // Inside the loop over both sets, so that each gain change starts from the
                    // same random state.
                    RandomSeeds::fixForTesting (99);
                    set->bands[2]->setGain (-0.4);   // a cut: a third as deep
                }
            if (block == 70)
                for (auto* set : { &together, &alone })
                    set->bands[0]->active = false;
            // Band 0 returns after 20 blocks off, with whatever state it kept, and two modes
            // change without a reset. Both ways of running must treat that old state alike.
            if (block == 90)
                for (auto* set : { &together, &alone })
                {
                    set->bands[0]->active = true;
                    set->bands[0]->mode = API5500<double>::lowPass;
                    set->bands[1]->mode = API5500<double>::bandPass;
                    set->bands[1]->ramping = false;
                }

            fillNoise (a, random);
            b.makeCopyOf (a);

            API5500<double>* const series[] = { together.bands[0].get(), together.bands[1].get(), together.bands[2].get() };
            // The same seed goes in before either way of running, so that random draws made during
            // the block match. The array lists the bands in the order in which the loop below runs
            // them.
            RandomSeeds::fixForTesting ((std::uint32_t) block);
            API5500<double>::processInSeries (series, 3, a);
            RandomSeeds::fixForTesting ((std::uint32_t) block);
            for (auto& band : alone.bands)
                band->process (b);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channels " << channels << " block " << block << " sample " << i;

            // Ramp, gain and filter state are compared too, since a difference there might reach
            // the output only in a later block.
            for (int k = 0; k < 3; ++k)
            {
                ASSERT_EQ (together.bands[k]->getRampValue(), alone.bands[k]->getRampValue()) << block;
                ASSERT_EQ (together.bands[k]->getDirectGain(), alone.bands[k]->getDirectGain()) << block;
                for (int c = 0; c < channels; ++c)
                    for (int which : { 0, 1 })
                        ASSERT_EQ (together.bands[k]->getState (c, which), alone.bands[k]->getState (c, which)) << block;
            }
        }
    }
}

TEST (SharedPass, WowFlutterSecondChannelMatchesTheFirstLineAlone)
{
    // Both lines follow one LFO: channel 1 of a stereo delay gives what a mono delay gives for
    // the same input, through depth and rate changes, feedback and a mix ramp.
    ModulatedDelay stereo, mono;
    stereo.prepare ({ 48000.0, 128, 2 });
    mono.prepare ({ 48000.0, 128, 1 });

    juce::Random random (3);
    juce::AudioBuffer<double> two (2, 128), one (1, 128);

    for (int block = 0; block < 200; ++block)
    {
        for (auto* md : { &stereo, &mono })
        {
            if (block == 0)
            {
                md->depthPercent = 80.0f;
                md->ratePercent = 40.0f;
                md->updateWowFlutter();
            }
            if (block == 60)
            {
                md->regeneration = 0.5f;
                md->mix = 0.6;
                md->updateParameters();
            }
            if (block == 120)
            {
                md->ratePercent = 100.0f;
                md->updateWowFlutter();
            }
        }

        // Gives lengths 1, 54, 107, 32 and so on. As 53 and 128 share no factor, each length from
        // 1 to 128 occurs within the first 128 blocks, and none exceeds the prepared size.
        const int n = 1 + (block * 53) % 128;
        // The last argument keeps the existing allocation; the contents are not cleared, but the
        // noise and the copy below overwrite them.
        two.setSize (2, n, false, false, true);
        one.setSize (1, n, false, false, true);
        fillNoise (two, random);
        // The mono delay gets channel 1's input. Channel 0 carries different noise, so anything
        // leaking across from it would break the match.
        one.copyFrom (0, 0, two, 1, 0, n);

        stereo.process (two);
        mono.process (one);

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (two.getSample (1, i), one.getSample (0, i)) << "block " << block << " sample " << i;
    }

    EXPECT_EQ (stereo.getDelayLine (1).currentDelaySamples, mono.getDelayLine (0).currentDelaySamples);
}

TEST (SharedPass, HissStereoChainMatchesTheMonoChain)
{
    // The stereo chain runs both channels in one register; channel 0's noise and filters are
    // those of a mono generator seeded alike. With and without the presence shelf, at a rate
    // where the 22 kHz shelf is left out and at one where it runs.
    for (double rate : { 44100.0, 96000.0 })
    {
        stk::DSPContext context;
        RandomSeeds::fixForTesting (9);
        TapeHissGenerator stereo (context);
        RandomSeeds::fixForTesting (9);
        TapeHissGenerator mono (context);

        for (auto* g : { &stereo, &mono })
        {
            // Both generators are prepared for two channels; only the width of the buffer passed
            // to process() makes one of them mono.
            g->prepare ({ rate, 512, 2 });
            g->setMode (0);
            g->setLevel (60.0);
            g->setLevelFactor (1.0);
        }

        juce::AudioBuffer<double> two (2, 512), one (1, 512);
        for (int block = 0; block < 40; ++block)
        {
            if (block == 20)
            {
                stereo.setPresenceShelf (true);
                mono.setPresenceShelf (true);
            }

            const int n = block % 2 == 0 ? 512 : 100;
            two.setSize (2, n, false, false, true);
            one.setSize (1, n, false, false, true);
            // setSize leaves old samples in place, and the two buffers have different histories.
            // Clearing them makes sure that only the new hiss is compared.
            two.clear();
            one.clear();
            stereo.process (two);
            mono.process (one);

            // Channel 1 has noise of its own and no mono twin, so it is left out of the
            // comparison.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (two.getSample (0, i), one.getSample (0, i)) << "rate " << rate << " block " << block << " sample " << i;
        }
    }
}
