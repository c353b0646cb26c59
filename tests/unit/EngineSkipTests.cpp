#include <gtest/gtest.h>

#include "dsp/MultibandEngine.h"
#include "dsp/RandomSeeds.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
juce::uint32 skipTestClockMs = 50000;
juce::uint32 skipTestClock() { return skipTestClockMs; }

std::unique_ptr<MultibandEngine> makeSeededEngine()
{
    auto engine = std::make_unique<MultibandEngine>();
    engine->setRandomSeed (5);
    engine->setClock (&skipTestClock);
    engine->prepareBands();
    engine->prepare ({ 48000.0, 256, 2 });
    return engine;
}

juce::AudioBuffer<double> render (MultibandEngine& engine, int blocks, int firstBlock)
{
    juce::AudioBuffer<double> out (2, blocks * 256);
    juce::Random r (firstBlock + 1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (ch, i, 0.4 * std::sin (0.013 * (i + firstBlock * 256) * (ch + 1)) + 0.2 * (r.nextDouble() - 0.5));

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<double> block (out.getArrayOfWritePointers(), 2, b * 256, 256);
        engine.processBlock (block);
    }
    return out;
}

bool sameBits (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (double) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// A band in "band" mode with amount 0 adds silence: it is left unfiltered, exactly as a section
// that is off. Added again, its band-pass starts from silence in both cases alike.
TEST (MultibandEngineSkippedWork, SilentBandEqualsASectionThatIsOff)
{
    // Both halves of a render: band silent (or section off), then the band added.
    auto renderBoth = [] (bool sectionOnWhileSilent, float laterAmount)
    {
        RandomSeeds::fixForTesting (12);   // the detector's drift draws repeat
        auto e = makeSeededEngine();
        e->setParameter (30, 1.0f);    // main low: band mode
        e->setParameter (15, 0.0f);
        e->setParameter (7, -20.0f);   // some dynamics work as well
        e->setParameter (43, sectionOnWhileSilent ? 1.0f : 0.0f);
        auto first = render (*e, 40, 0);

        e->setParameter (15, laterAmount);
        e->setParameter (43, 1.0f);
        return std::make_pair (first, render (*e, 40, 40));
    };

    const auto silentBand = renderBoth (true, 0.6f);
    const auto sectionOff = renderBoth (false, 0.6f);
    EXPECT_TRUE (sameBits (silentBand.first, sectionOff.first));
    EXPECT_TRUE (sameBits (silentBand.second, sectionOff.second));

    // and the band is really added in the second half
    const auto stillSilent = renderBoth (true, 0.0f);
    EXPECT_TRUE (sameBits (silentBand.first, stillSilent.first));
    EXPECT_FALSE (sameBits (silentBand.second, stillSilent.second));
}

// Delta listening needs the dry copy only while it is on: switched on after blocks without the
// copy, it gives what an engine that had it on all along gives, from its first block on.
TEST (MultibandEngineSkippedWork, DeltaSwitchedOnLaterMatchesDeltaOnThroughout)
{
    auto renderWithDelta = [] (bool fromTheStart)
    {
        RandomSeeds::fixForTesting (21);
        auto e = makeSeededEngine();
        e->setParameter (42, fromTheStart ? 1.0f : 0.0f);
        render (*e, 3, 0);
        e->setParameter (42, 1.0f);
        return render (*e, 3, 3);
    };

    const auto throughout = renderWithDelta (true);
    const auto later = renderWithDelta (false);
    EXPECT_TRUE (sameBits (throughout, later));
    EXPECT_GT (throughout.getMagnitude (0, throughout.getNumSamples()), 0.0);
}
