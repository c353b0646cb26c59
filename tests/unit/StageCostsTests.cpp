// The stage-timing probe: with it set, every stage that runs is timed, the stages add up to no
// more than the whole block, and the output is the same as without it.

#include "ProcessorTestSupport.h"
#include "dsp/RandomSeeds.h"
#include "processor/StageCosts.h"

#include <set>
#include <vector>

using namespace processortest;

namespace
{
    // A stage listed in neither set is still checked, but only for its call count and its time
    // agreeing on whether it ran.
    struct Setting
    {
        const char* name;
        std::vector<std::pair<juce::String, float>> values;
        std::set<int> mustRun, mustNotRun;
    };

    const std::vector<Setting>& settings()
    {
        // Built on the first call from a test body, so the strings and sets are not constructed
        // during static initialisation.
        static const std::vector<Setting> all {
            { "default", {},
              { StageCosts::band1, StageCosts::band5, StageCosts::levelMorph, StageCosts::tapeEngine,
                StageCosts::wowFlutter, StageCosts::delayModule2, StageCosts::outputSaturators, StageCosts::dryWet },
              { StageCosts::lofi, StageCosts::delayModule1, StageCosts::hiss, StageCosts::polarity,
                StageCosts::bypassCopy } },
            { "everything on",
              { { ParameterIds::dlySw, 1.0f }, { ParameterIds::dlyFeedback, 40.0f }, { ParameterIds::dlyOffset, 2.0f },
                { ParameterIds::lofiSw, 1.0f }, { ParameterIds::lofiRange, 3.0f }, { ParameterIds::modulationSw, 1.0f },
                { ParameterIds::wow, 60.0f }, { ParameterIds::flutter, 60.0f }, { ParameterIds::hiss, 50.0f },
                { ParameterIds::formulaSw, 1.0f }, { ParameterIds::ipsSw, 1.0f }, { ParameterIds::biasHighSw, 1.0f },
                { ParameterIds::biasLowSw, 1.0f }, { ParameterIds::lowShelfSw, 1.0f },
                { ParameterIds::highShelfSw, 1.0f }, { ParameterIds::polarityFlip, 1.0f } },
              { StageCosts::lofi, StageCosts::delayModule1, StageCosts::delayModule2, StageCosts::hiss,
                StageCosts::polarity, StageCosts::shelves, StageCosts::biasHighFilters, StageCosts::biasLowFilters },
              { StageCosts::bypassCopy } },
        };
        return all;
    }

    // Paces the tape engine's drift by calls rather than by the wall clock, which the probe
    // (and a busy machine) would move.
    juce::uint32 clockTicks = 0;
    // Each call moves time on by 7, starting from the zero that render() puts back. Two renders
    // that read the clock equally often therefore see identical times, which the sample-exact
    // comparison depends on.
    juce::uint32 steppingClock() { return clockTicks += 7; }

    template <typename Sample>
    juce::AudioBuffer<Sample> render (const Setting& setting, StageCosts* costs)
    {
        constexpr double rate = 48000.0;
        // 24 blocks of 512 make 12288 samples, about a quarter of a second. checkSetting() repeats
        // the 24 as a literal, so change both together.
        constexpr int block = 512, blocks = 24;

        // Seeds are fixed before the processor is built, so random values drawn during
        // construction or prepare() also match between renders. useClock() at the end lifts this
        // for later tests.
        RandomSeeds::fixForTesting (604);
        clockTicks = 0;
        TestProcessor p;
        p->tapeEngine.setClock (&steppingClock);
        for (const auto& v : setting.values)
            setParameter (*p, v.first, v.second);
        p.prepare (rate, block);

        juce::AudioBuffer<Sample> out (2, block * blocks);
        fillSine (out, 997.0, rate, 0.3, 0);
        // Only the right channel gets this noise, at most 0.025 either way, so the two channels
        // carry different signals. The fixed seed gives every render the same input.
        juce::Random noise (11);
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.addSample (1, i, (Sample) (0.05 * (noise.nextDouble() - 0.5)));

        // Set after prepare(), so the probe sees nothing but the processBlock() calls and its
        // block count can be compared with exactly 24.
        p->stageCosts = costs;
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // Refers to the samples of out instead of copying them, so each block is processed in
            // place. The last piece starts at 23 * 512 = 11776 and ends at 12288, the end of the
            // buffer.
            juce::AudioBuffer<Sample> piece (out.getArrayOfWritePointers(), 2, b * block, block);
            p->processBlock (piece, midi);
        }
        // The probe belongs to the caller, so it is detached before p is destroyed on return.
        p->stageCosts = nullptr;

        RandomSeeds::useClock();
        return out;
    }

    template <typename Sample>
    void checkSetting (const Setting& setting)
    {
        // Each render builds its own processor, so nothing from the plain run carries over into
        // the probed one.
        const auto plain = render<Sample> (setting, nullptr);
        StageCosts costs;
        const auto probed = render<Sample> (setting, &costs);

        // Counted first and asserted once, so a mismatch gives one total instead of thousands of
        // failures. The comparison is exact, with no tolerance.
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                differing += plain.getSample (c, i) != probed.getSample (c, i) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "samples that differ with the probe set";

        EXPECT_EQ (costs.blocks(), 24);
        // If probes overlapped, the same time would be counted for two stages and the sum checked
        // below would lose its meaning.
        EXPECT_FALSE (costs.probesOverlapped());
        EXPECT_GT (costs.totalNanoseconds(), 0);
        EXPECT_GT (costs.accountedNanoseconds(), 0);
        EXPECT_LE (costs.accountedNanoseconds(), costs.totalNanoseconds());

        for (int s = 0; s < StageCosts::numStages; ++s)
        {
            SCOPED_TRACE (StageCosts::nameOf (s));
            // Fails both ways: for a stage that was called but gathered no time, and for time
            // booked to a stage without a call.
            EXPECT_EQ (costs.calls (s) > 0, costs.nanoseconds (s) > 0);

            // At least once per block; a stage may run more often than that.
            if (setting.mustRun.count (s) != 0)
                EXPECT_GE (costs.calls (s), 24);
            if (setting.mustNotRun.count (s) != 0)
                EXPECT_EQ (costs.calls (s), 0);
        }

        // Only the single-precision entry converts.
        EXPECT_EQ (costs.calls (StageCosts::conversion) > 0, sizeof (Sample) == sizeof (float));

        costs.reset();
        EXPECT_EQ (costs.blocks(), 0);
        EXPECT_EQ (costs.totalNanoseconds(), 0);
        EXPECT_EQ (costs.accountedNanoseconds(), 0);
    }
}

TEST (StageCosts, ProbeTimesEveryStageThatRunsAndLeavesTheOutputAlone)
{
    for (const auto& setting : settings())
    {
        SCOPED_TRACE (setting.name);
        {
            SCOPED_TRACE ("double");
            checkSetting<double> (setting);
        }
        {
            SCOPED_TRACE ("float");
            checkSetting<float> (setting);
        }
    }
}

TEST (StageCosts, EveryStageHasAName)
{
    // The set drops duplicates, so its size equals numStages only when all names differ. band()
    // counts from zero, hence 4 gives band5.
    std::set<juce::String> names;
    for (int s = 0; s < StageCosts::numStages; ++s)
        names.insert (StageCosts::nameOf (s));

    EXPECT_EQ ((int) names.size(), (int) StageCosts::numStages);
    EXPECT_EQ (names.count ("?"), 0u);
    EXPECT_EQ (StageCosts::band (4), StageCosts::band5);
}
