/*
 * Checks how the measured input level picks and blends tables of engine values, and how
 * setEngineValue turns each value into a setting of the engines. Each block's level in dB enters a
 * history, the average of that history is placed among four thresholds, and the result is a whole
 * table or a blend of two neighbouring ones. Many tests first fill the value store with a
 * sentinel, so a value the morph left alone can be told from one it sent. The tests read and write
 * the processor's members directly, which lets them set tape states and histories without playing
 * long signals.
 */
#include "ProcessorTestSupport.h"
#include "processor/EngineMorphTables.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace processortest;

namespace
{
    using Tables = EngineMorphTables;

    constexpr float sentinel = -12345.0f;

    // Writes into the value store only and does not go through setEngineValue, so the engines
    // themselves keep their settings.
    void fillEngineValues (PluginProcessor& p, float value)
    {
        for (int i = 0; i < EngineValues::count; ++i)
            p.engineValues.exchange (i, value);
    }

    std::vector<float> engineValues (const PluginProcessor& p)
    {
        std::vector<float> v;
        for (int i = 0; i < EngineValues::count; ++i)
            v.push_back (p.engineValues.get (i));
        return v;
    }

    // Runs the morph on one block of DC at the given level with a one-entry history, so the
    // average is that block's level; returns the average the morph saw.
    float morphAt (PluginProcessor& p, float levelDb)
    {
        juce::AudioBuffer<double> block (2, 64);
        block.clear();

        // A constant signal has an RMS equal to its amplitude, so -20 dB becomes samples of 0.1
        // and measures -20 dB again. Levels of -100 dB or less leave the block silent, which
        // measures as the -100 dB floor.
        if (levelDb > -100.0f)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    block.setSample (c, i, std::pow (10.0, (double) levelDb / 20.0));

        p.levelHistory.clearQuick();
        p.levelHistory.add (0.0f);
        p.updateLevelMorph (block);
        return p.levelHistory.getLast();
    }

    void setTapeStates (PluginProcessor& p, int formula, int speed)
    {
        p.formulaSwState = formula;
        p.ipsSwState = speed;
    }
}

class LevelMorph : public ::testing::Test
{
protected:
    // The buffer's constructor does not zero its samples, so silence has to be cleared here.
    // Preparing with 512 samples gives a level history of 27 entries unless a test replaces it.
    void SetUp() override
    {
        processor.prepare (48000.0, 512);
        silence.clear();
    }

    TestProcessor processor;
    juce::AudioBuffer<double> silence { 2, 64 };
};

// History lengths of the level morph and of the RMS meters per prepared block size; a block
// size above 32768 would give a level history of 0 entries, so the morph could never run.
TEST_F (LevelMorph, HistoryLengthsFollowTheBlockSize)
{
    // The level history lengths here agree with 4096 / blockSize^0.8, rounded down and held to at
    // least 1: 1024^0.8 is 256, which gives 16, and 65536 would give 0.57 and is raised to 1.
    struct Case { int blockSize, levelHistory, meterHistory; };
    const Case cases[] = {
        { 512, 27, 2 }, { 64, 147, 3 }, { 1024, 16, 2 }, { 4096, 5, 1 }, { 65536, 1, 16 },
        { 1, 4096, 8 }, { 0, 4096, 8 },   // a block size of 0 is taken as 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        processor->prepareToPlay (44100.0, c.blockSize);

        EXPECT_EQ (processor->levelHistoryLength, c.levelHistory);
        EXPECT_EQ (processor->levelHistory.size(), c.levelHistory);
        EXPECT_EQ (processor->meterHistoryLength, c.meterHistory);

        for (const auto& meter : processor->rmsMeters)
            EXPECT_EQ (meter.getHistoryLength(), c.meterHistory);

        // Preparation has to fill the history with 0 dB, the loud end of the scale, and
        // SilenceWalksDownToTheLowestTable counts on that start.
        for (int i = 0; i < processor->levelHistory.size(); ++i)
            EXPECT_EQ (processor->levelHistory[i], 0.0f);

        // Blocks longer than prepared still run, in prepared-size pieces.
        juce::AudioBuffer<double> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        EXPECT_EQ (processor->levelHistory.getLast(), -100.0f);
    }
}

TEST_F (LevelMorph, BlockSizeAbove32768StillMorphs)
{
    processor.prepare (44100.0, 65536);
    // The sentinel makes sure that the table values found below were sent by this one block and
    // were not left over from preparation.
    fillEngineValues (*processor, sentinel);

    juce::AudioBuffer<double> block (2, 4096);
    block.clear();
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);

    // One silent block in a one-entry history lies below t3.
    const auto& lowest = Tables::table (0, 0, Tables::t3);
    EXPECT_EQ (processor->engineValues.get (EngineValues::tapeEngineOn), lowest[EngineValues::tapeEngineOn]);
    EXPECT_EQ (processor->engineValues.get (EngineValues::limiterThreshold), lowest[EngineValues::limiterThreshold]);
}

// Zone choice and blend for every tape formula and speed: whole tables above t0 and below t3,
// a blend of the two anchors around the level otherwise. Values whose anchors agree are not
// sent again.
TEST_F (LevelMorph, ZoneSelectionAndBlend)
{
    // anchorAbove is the index of the upper anchor of the zone, and position runs from 0 at the
    // lower anchor to 1 at the upper one. The two outer borders differ: a level of exactly t0
    // already takes the whole t0 table, while exactly t3 still belongs to the t3..t2 blend.
    struct Case { const char* what; int anchorAbove; float position; };   // anchorAbove -1: t0 table; 4: t3 table
    const Case cases[] = {
        { "far above t0",     -1, 0.0f },
        { "exactly t0",       -1, 0.0f },
        { "exactly t1",        0, 0.0f },   // the t1..t0 blend at position 0: the t1 table
        { "between t1 and t0", 0, 0.25f },
        { "between t2 and t1", 1, 0.5f },
        { "between t3 and t2", 2, 0.75f },
        { "exactly t3",        2, 0.0f },
        { "below t3",          4, 0.0f },
    };

    for (int formula = 0; formula < 2; ++formula)
        for (int speed = 0; speed < 2; ++speed)
        {
            const auto& t = Tables::thresholds (formula, speed);

            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.what) + " F=" + juce::String (formula) + " S=" + juce::String (speed));
                setTapeStates (*processor, formula, speed);

                float average = 0.0f;
                if (juce::String (c.what) == "far above t0")      average = 0.0f;
                else if (juce::String (c.what) == "exactly t0")   average = t[0];
                else if (juce::String (c.what) == "below t3")     average = t[3] - 10.0f;
                else if (juce::String (c.what) == "exactly t3")   average = t[3];
                else
                {
                    const float upper = t[(size_t) c.anchorAbove], lower = t[(size_t) c.anchorAbove + 1];
                    // If the anchors were at -20 and -30 dB, position 0.25 would ask for -27.5 dB.
                    // Position 0 lands on the lower threshold itself.
                    average = lower + c.position * (upper - lower);
                }

                fillEngineValues (*processor, sentinel);
                // On a threshold the measured level must match to the last bit, since a tiny error
                // could choose the neighbouring zone. Inside a zone a small rounding difference is
                // harmless, and the expected blend is worked out from the level actually measured.
                const bool exact = c.position == 0.0f;
                const float measured = morphAt (*processor, average);
                if (exact)
                    ASSERT_EQ (measured, average);
                average = measured;

                EXPECT_EQ (std::vector<float> (t.begin(), t.end()),
                           std::vector<float> (processor->zoneThresholds, processor->zoneThresholds + 4));

                if (c.anchorAbove < 0 || c.anchorAbove > 3)
                {
                    // Outside the blended zones the whole table is sent, including the values that
                    // are the same at neighbouring anchors, so no sentinel may remain.
                    const auto& table = Tables::table (formula, speed, c.anchorAbove < 0 ? Tables::t0 : Tables::t3);
                    for (int i = 0; i < EngineValues::count; ++i)
                        EXPECT_EQ (processor->engineValues.get (i), table[(size_t) i]) << "index " << i;
                    continue;
                }

                const auto& upper = Tables::table (formula, speed, static_cast<Tables::Anchor> (c.anchorAbove));
                const auto& lower = Tables::table (formula, speed, static_cast<Tables::Anchor> (c.anchorAbove + 1));
                const float o = (average - t[(size_t) c.anchorAbove + 1]) / (t[(size_t) c.anchorAbove] - t[(size_t) c.anchorAbove + 1]);
                EXPECT_NEAR (o, c.position, 1.0e-5f);

                for (int i = 0; i < EngineValues::count; ++i)
                {
                    // A value equal at both anchors must still hold the sentinel. The others
                    // follow l + (u - l) * o: anchors 4 and 2 at position 0.25 give 2.5. The
                    // tolerance grows with the value, because large numbers have coarser float
                    // steps.
                    const float u = upper[(size_t) i], l = lower[(size_t) i];
                    const float got = processor->engineValues.get (i);

                    if (u == l)
                        EXPECT_EQ (got, sentinel) << "index " << i << " was sent although its anchors agree";
                    else if (c.position == 0.0f)
                        EXPECT_EQ (got, l) << "index " << i;
                    else
                        EXPECT_NEAR (got, l + (u - l) * o, 1.0e-4f * std::max (1.0f, std::abs (l))) << "index " << i;
                }
            }
        }
}

TEST_F (LevelMorph, UnknownStatesOrUnmeasurableLevelSetNothing)
{
    struct Case { int formula, speed; float average; };
    const Case cases[] = {
        { 2, 0, -20.0f }, { 0, 2, -20.0f }, { -1, 1, -60.0f },
        { 0, 0, std::numeric_limits<float>::quiet_NaN() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.formula) + "/" + juce::String (c.speed));
        setTapeStates (*processor, c.formula, c.speed);
        processor->levelHistory.clearQuick();
        processor->levelHistory.add (0.0f);
        // The silent block adds -100 and pushes out the 0, so the average becomes the wanted one:
        // for -20 this entry is 60, and (60 - 100) / 2 = -20. The level is thus an ordinary one,
        // and only the tape state can stop the morph. A NaN entry stays in the history and makes
        // the average NaN.
        processor->levelHistory.add (std::isnan (c.average) ? c.average : 2.0f * c.average + 100.0f);
        fillEngineValues (*processor, sentinel);

        processor->updateLevelMorph (silence);

        for (int i = 0; i < EngineValues::count; ++i)
            EXPECT_EQ (processor->engineValues.get (i), sentinel) << "index " << i;
    }
}

// After preparation the history holds zeros (0 dB); silence then walks the average down by
// 100/N dB a block, from the t0 table of the first block to the t3 table.
TEST_F (LevelMorph, SilenceWalksDownToTheLowestTable)
{
    for (const bool wideTape : { false, true })
    {
        SCOPED_TRACE (wideTape ? "F=0 S=1" : "F=0 S=0");
        setParameter (*processor, ParameterIds::ipsSw, wideTape ? 1.0f : 0.0f);
        processor.prepare (48000.0, 512);

        // With 27 entries the first silent block moves the average to -100 / 27 = -3.7 dB, which
        // still takes the t0 table. After 27 blocks the zeros are gone and the average is -100 dB.
        const int n = processor->levelHistoryLength;
        ASSERT_EQ (n, 27);
        const int speed = wideTape ? 1 : 0;

        juce::AudioBuffer<double> block (2, 512);
        juce::MidiBuffer midi;
        std::vector<float> first;

        for (int k = 1; k <= n; ++k)
        {
            block.clear();
            processor->processBlock (block, midi);
            if (k == 1)
                first = engineValues (*processor);
        }

        const auto& top = Tables::table (0, speed, Tables::t0);
        const auto& bottom = Tables::table (0, speed, Tables::t3);

        // All values can be expected to match the t3 table, even those that the blends on the way
        // down did not send, because a level below t3 sends the complete table.
        for (int i = 0; i < EngineValues::count; ++i)
        {
            EXPECT_EQ (first[(size_t) i], top[(size_t) i]) << "index " << i;
            EXPECT_EQ (processor->engineValues.get (i), bottom[(size_t) i]) << "index " << i;
        }

        // Index 0 is the oldest entry; once it reads -100 dB, the last of the initial zeros has
        // left the history.
        EXPECT_EQ (processor->levelHistory[0], -100.0f);
    }
}

TEST_F (LevelMorph, MonoBufferUsesTheLeftLevelAlone)
{
    setTapeStates (*processor, 1, 0);
    juce::AudioBuffer<double> mono (1, 64);
    mono.clear();

    processor->updateLevelMorph (mono);
    EXPECT_EQ (processor->levelHistory.getLast(), -100.0f);

    // A full-scale DC left channel measures 0 dB, whatever the other channel holds.
    juce::AudioBuffer<double> stereo (2, 64);
    stereo.clear();
    for (int i = 0; i < 64; ++i)
        stereo.setSample (0, i, 1.0);

    processor->updateLevelMorph (stereo);
    // The two channels are averaged in decibels, not in power: 0 dB on the left and -100 dB on the
    // right give -50 dB.
    EXPECT_EQ (processor->levelHistory.getLast(), -50.0f);

    // This buffer refers to the samples of stereo without owning them, so stereo has to outlive
    // it. It offers the same left channel but hides the silent right one.
    juce::AudioBuffer<double> leftOnly (stereo.getArrayOfWritePointers(), 1, 64);
    processor->updateLevelMorph (leftOnly);
    EXPECT_EQ (processor->levelHistory.getLast(), 0.0f);
}

//==============================================================================================
// setEngineValue

TEST_F (LevelMorph, SideGainDividesByStageFocusAndCentre)
{
    // The divisors are powers of the golden ratio 1.618: the exponent is 2 - focus, plus 3 when
    // centre is on. Focus 1 with centre on gives 1 + 3 = 4, and 1.618^4 = 6.854. Other focus
    // values have no divisor.
    struct Case { float focus, centre, expectedDivisor; };
    const Case cases[] = {
        { 2, 0, 1.0f }, { 1, 0, 1.618034f }, { 0, 0, 2.6180341f },
        { 2, 1, 4.236068f }, { 1, 1, 6.854102f }, { 0, 1, 11.09017f },
        { 3, 0, 0.0f }, { 3, 1, 0.0f }, { 1.5f, 0, 0.0f },   // no divisor: the side gain stays
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.focus) + "/" + juce::String (c.centre));
        // parameterChanged is called directly so that focus values such as 3 and 1.5 arrive as
        // they are.
        processor->parameterChanged (ParameterIds::stageFocus, c.focus);
        processor->parameterChanged (ParameterIds::centerSw, c.centre);
        // A known starting value makes the cases without a divisor visible: the store must still
        // hold 0.5 after the call.
        processor->engineValues.exchange (EngineValues::sideGain, 0.5f);

        processor->setEngineValue (EngineValues::sideGain, 2.84f);

        const float expected = c.expectedDivisor > 0.0f ? 2.84f / c.expectedDivisor : 0.5f;
        EXPECT_NEAR (processor->engineValues.get (EngineValues::sideGain), expected, 1.0e-5f);
    }
}

TEST_F (LevelMorph, ParallelSaturationScalesAndClamps)
{
    // The value is divided by 100 and, while the switch is on, raised by half the size of the
    // range in decibels of power, which is 10^(10 / 20) = 3.16 for a range of 10. The result is
    // held to 0.001..100: 0.05 gives 0.0005 and ends at 0.001.
    struct Case { bool biasHighOn; float biasHighRange, v, expected; };
    const Case cases[] = {
        { false, 0.0f,  1.14f, 0.0114f },
        { false, 0.0f,  0.05f, 0.001f },                               // lower clamp
        { false, 10.0f, 1.14f, 0.0114f },                              // range ignored while off
        { true,  10.0f, 1.14f, 0.0114f * std::pow (10.0f, 0.5f) },
        { true, -10.0f, 1.14f, 0.0114f * std::pow (10.0f, 0.5f) },     // magnitude of the range
        { true,  10.0f, 1.0e6f, 100.0f },                              // upper clamp
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.v);
        setParameter (*processor, ParameterIds::biasHighSw, c.biasHighOn ? 1.0f : 0.0f);
        setParameter (*processor, ParameterIds::biasHighRange, c.biasHighRange);

        processor->setEngineValue (EngineValues::parallelSaturation, c.v);

        EXPECT_NEAR (processor->tapeEngine.getParameter (35), c.expected, 1.0e-6 + 1.0e-5 * c.expected);
        // The store keeps the value as it was given; scaling and clamping apply only to what the
        // tape engine receives.
        EXPECT_EQ (processor->engineValues.get (EngineValues::parallelSaturation), c.v);
    }
}

TEST_F (LevelMorph, ModulationDepthDriftsOnlyWithLofi)
{
    const float v = 11.0f;
    processor->setEngineValue (EngineValues::modulationDepth, v);
    EXPECT_EQ (processor->wowFlutterA.depthPercent.load(), v);

    setParameter (*processor, ParameterIds::lofiSw, 1.0f);
    float lowest = 1.0e9f, highest = -1.0e9f;

    for (int i = 0; i < 200; ++i)
    {
        // The same value is sent again each time, so setEngineValue must not skip a repeat here:
        // each call may draw a new depth. For 11 the depth has to stay from 11 up to, but not
        // including, 17.8.
        processor->setEngineValue (EngineValues::modulationDepth, v);
        const float d = processor->wowFlutterA.depthPercent.load();
        lowest = std::min (lowest, d);
        highest = std::max (highest, d);
    }

    EXPECT_GE (lowest, v);
    EXPECT_LT (highest, 1.618f * v);
    EXPECT_GT (highest, lowest);   // it does drift
    EXPECT_EQ (processor->engineValues.get (EngineValues::modulationDepth), v);
}

// Band values reach the five bands with attack/release and knee/ratio in the band's order.
TEST_F (LevelMorph, BandValuesReachTheirBandParameters)
{
    // Maps the offset within a band's group of values to the band's own parameter. Release comes
    // before attack and knee width before ratio, so swapping either pair would send a time or a
    // curve setting to the wrong place.
    const int parameterFor[EngineValues::valuesPerBand] = {
        SubProcessor::active, SubProcessor::frequency, SubProcessor::q, SubProcessor::gain,
        SubProcessor::dynamicsMode, SubProcessor::threshold, SubProcessor::release, SubProcessor::attack,
        SubProcessor::kneeWidth, SubProcessor::ratio, SubProcessor::sideChainLowPass,
        SubProcessor::sideChainHighPass, SubProcessor::solo,
    };

    const float values[EngineValues::valuesPerBand] = { 1, 433, 0.7f, 1.5f, 1, -21, 33, 7, 2.5f, 3, 900, 40, 0 };

    for (int band = 0; band < EngineValues::numBands; ++band)
        for (int k = 0; k < EngineValues::valuesPerBand; ++k)
        {
            // The index is the band number times the group size plus the offset: band 2, offset 3
            // is 2 * 13 + 3 = 29. Adding the band number gives each band a different value, so a
            // write that reaches the wrong band is noticed.
            processor->setEngineValue (band * EngineValues::valuesPerBand + k, values[k] + (float) band);
            EXPECT_EQ (processor->bands[band].getParameter (parameterFor[k]), values[k] + (float) band)
                << "band " << band + 1 << " offset " << k;
        }

    // Outside 0..80 nothing happens.
    const auto before = engineValues (*processor);
    processor->setEngineValue (-1, 5.0f);
    processor->setEngineValue (EngineValues::count, 5.0f);
    EXPECT_EQ (engineValues (*processor), before);
}

TEST_F (LevelMorph, CrosstalkModeSetsItsLevel)
{
    processor->setEngineValue (EngineValues::crosstalkMode, 3.0f);
    EXPECT_DOUBLE_EQ (processor->crosstalkLevel.load(), -89.9);
    processor->setEngineValue (EngineValues::crosstalkMode, 4.0f);
    EXPECT_DOUBLE_EQ (processor->crosstalkLevel.load(), -91.9);
    // Mode 2 comes last on purpose of order: the -91.9 expected after it is the level already in
    // place from mode 4.
    processor->setEngineValue (EngineValues::crosstalkMode, 2.0f);
    EXPECT_DOUBLE_EQ (processor->crosstalkLevel.load(), -91.9);
}
