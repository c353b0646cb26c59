// Stages of the signal chain that belong to the processor itself: the tone-filter settings,
// the shelves' place, the crosstalk, and the two options preparation reads from Default.

#include "ProcessorTestSupport.h"
#include "processor/OptionKeys.h"
#include "processor/ProcessWideValues.h"

#include <cmath>

using namespace processortest;

namespace
{
    double rmsDb (const juce::AudioBuffer<double>& b, int channel, int start, int n)
    {
        const double rms = b.getRMSLevel (channel, start, n);
        return rms > 0.0 ? 20.0 * std::log10 (rms) : -200.0;
    }
}

//==============================================================================================
// The values updateToneFilters gives tone trio B, tone filters A and B and tone trio A, from
// engine values 72 (frequency) and 73 (amount) and the effective Bias LO.
TEST (ProcessorToneFilters, UpdateSetsTheTrioAndFilterValues)
{
    struct Case { const char* what; float tone, amount, biasLow; bool biasLowOn, filtersOn; float q; };
    const Case cases[] = {
        // q = clamp (t + t * f * s, 0.001, 100), f = |Bias LO| * 3.135 / 10, s = -1 for a positive Bias LO
        { "no bias",               21.7f, 75.0f,  0.0f, true,  true,  75.0f },
        { "negative bias raises",  36.6f, 39.0f, -4.0f, true,  true,  39.0f + 39.0f * (4.0f * 3.135f / 10.0f) },
        { "positive bias, clamped", 31.3f, 39.0f, 5.0f, true,  true,  0.001f },
        { "Bias LO SW off",        22.1f, 37.0f,  5.0f, false, true,  37.0f },
        { "tone filters off",      21.7f, 70.0f,  0.0f, true,  false, 70.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestProcessor p;
        p.prepare (48000.0, 512);
        setParameter (*p, ParameterIds::biasLowSw, c.biasLowOn ? 1.0f : 0.0f);
        setParameter (*p, ParameterIds::biasLowRange, c.biasLow);
        p->applyPendingParameters();

        p->setEngineValue (EngineValues::toneFiltersOn, c.filtersOn ? 1.0f : 0.0f);
        p->setEngineValue (EngineValues::toneAmount, c.amount);
        p->setEngineValue (EngineValues::toneFrequency, c.tone);

        EXPECT_FLOAT_EQ (p->toneTrioB->baseFrequency, c.tone / 1.618f);
        EXPECT_EQ (p->toneTrioB->qRow, 0.0f);
        EXPECT_EQ (p->toneTrioB->tableIndex, 0.0f);
        EXPECT_NEAR (p->toneTrioB->gainOffset, -0.05f * c.q, 1.0e-4f);

        const float k = 2.914f - ((c.tone - 10.0f) * 0.486f / 35.0f + 1.214f);
        for (int ch = 0; ch < 2; ++ch)   // the right channel follows the left
        {
            EXPECT_FLOAT_EQ (p->toneFilterA->getFrequency (ch), c.tone);
            EXPECT_FLOAT_EQ (p->toneFilterA->getGain (ch), k);
            EXPECT_FLOAT_EQ (p->toneFilterB->getFrequency (ch), 0.2f * c.tone);
        }

        EXPECT_EQ (p->toneFilterA->bypassed, ! c.filtersOn);
        EXPECT_EQ (p->toneFilterB->bypassed, ! c.filtersOn);
        EXPECT_FLOAT_EQ (p->toneTrioA->baseFrequency, c.filtersOn ? c.tone * 1.618f : 16.18f);
    }
}

//==============================================================================================
// SHLF Pos: with it on the shelves run before the tape section, so the input meters (placed
// after the shelves) see the low shelf's boost; with it off they run at the end and the input
// meters see the plain input. The output carries the boost either way.
TEST (ProcessorShelves, PositionSwitchPlacesThemBeforeOrAfterTheTape)
{
    const float previousPoint = ProcessWideValues::meteringPoint.exchange (1.0f);
    const double sineDb = 20.0 * std::log10 (0.1 / std::sqrt (2.0));
    const double frequency = 48000.0 / 1024.0;   // whole half periods in every block

    double gains[2] {};

    for (const int position : { 1, 0 })
    {
        SCOPED_TRACE (position);
        TestProcessor p;
        p->parameterChanged (ParameterIds::fxDim, 0.0f);
        setParameter (*p, ParameterIds::tapeSw, 1.0f);          // THRU: nothing else shapes it
        setParameter (*p, ParameterIds::highShelfSw, 0.0f);
        setParameter (*p, ParameterIds::lowShelfGain, 10.0f);   // +6 dB shelf at 65 Hz
        setParameter (*p, ParameterIds::shelfPosition, (float) position);
        p.prepare (48000.0, 512);

        juce::AudioBuffer<double> signal (2, 48000);
        fillSine (signal, frequency, 48000.0, 0.1, 0);
        processInBlocks (*p, signal, 512);
        (void) p->readInputRms (0);

        juce::AudioBuffer<double> more (2, 512 * 20);
        fillSine (more, frequency, 48000.0, 0.1, 48000);
        processInBlocks (*p, more, 512);

        const double gain = rmsDb (more, 0, 0, more.getNumSamples()) - sineDb;
        gains[position] = gain;
        EXPECT_GT (gain, 2.0);
        EXPECT_NEAR (p->readInputRms (0), sineDb + (position == 1 ? gain : 0.0), 0.75);   // the held maximum
    }

    EXPECT_NEAR (gains[0], gains[1], 0.2);
    ProcessWideValues::meteringPoint = previousPoint;
}

//==============================================================================================
// Crosstalk: each channel receives the other's saturated, high-passed signal, -89.9 dB down
// in mode 3 and -91.9 dB in mode 4; a channel gets nothing of its own.
TEST (ProcessorCrosstalk, OppositeChannelAtTheModesLevel)
{
    struct Case { float mode; double levelDb; };
    for (const auto& c : { Case { 3.0f, -89.9 }, Case { 4.0f, -91.9 } })
    {
        SCOPED_TRACE (c.mode);
        TestProcessor p;
        p->parameterChanged (ParameterIds::fxDim, 0.0f);
        setParameter (*p, ParameterIds::tapeSw, 1.0f);   // THRU: the morph leaves the mode alone
        setParameter (*p, ParameterIds::lowShelfSw, 0.0f);
        setParameter (*p, ParameterIds::highShelfSw, 0.0f);
        p.prepare (48000.0, 512);
        p->setEngineValue (EngineValues::crosstalkMode, c.mode);

        for (int source = 0; source < 2; ++source)
        {
            SCOPED_TRACE (source == 0 ? "left into right" : "right into left");
            juce::AudioBuffer<double> signal (2, 48000 / 2);
            fillSine (signal, 1000.0, 48000.0, 0.5, 0);
            signal.clear (1 - source, 0, signal.getNumSamples());
            processInBlocks (*p, signal, 512);

            const int from = 4800, n = signal.getNumSamples() - from;
            const double own = rmsDb (signal, source, from, n);
            const double other = rmsDb (signal, 1 - source, from, n);
            EXPECT_NEAR (other - own, c.levelDb, 0.5);
        }
    }
}

//==============================================================================================
// Preparation reads the Audio Dimming Transition (step 25) and the colour-blind mode (step 27)
// from the Default preset, stored as state + 1; absent, they take their defaults.
TEST (ProcessorPreparation, TransitionAndColourBlindComeFromDefault)
{
    struct Case { const char* fxDim; const char* colourBlind; float transition, colourBlindMode; };
    const Case cases[] = {
        { nullptr, nullptr, 1.0f, 0.0f },   // absent: transition on, colour-blind off
        { "1",     "2.0",   0.0f, 1.0f },
        { "2",     "1.0",   1.0f, 0.0f },
        { "3",     nullptr, 2.0f, 0.0f },
    };

    const float previousColourBlind = ProcessWideValues::colourBlindMode.load();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fxDim != nullptr ? c.fxDim : "absent") + "/" + (c.colourBlind != nullptr ? c.colourBlind : "absent"));
        TempDocumentsFolder docs;

        juce::String xml ("<T604><EXTRA id=\"bq_t604_presetname\" value=\"Default\"/>");
        if (c.fxDim != nullptr)
            xml << "<EXTRA id=\"" << OptionKeys::fxDim << "\" value=\"" << c.fxDim << "\"/>";
        if (c.colourBlind != nullptr)
            xml << "<EXTRA id=\"" << OptionKeys::colourBlind << "\" value=\"" << c.colourBlind << "\"/>";
        xml << "</T604>";
        docs.writePreset ("Default", xml);

        {
            PluginProcessor p;
            ProcessWideValues::colourBlindMode = 0.5f;
            p.audioDimmingTransition = 0.5f;
            p.prepareToPlay (48000.0, 512);

            EXPECT_EQ (p.audioDimmingTransition.load(), c.transition);
            EXPECT_EQ (ProcessWideValues::colourBlindMode.load(), c.colourBlindMode);
            p.waitForOptionWrites (5000);
        }
    }

    ProcessWideValues::colourBlindMode = previousColourBlind;
}

//==============================================================================================
// The stereo-width stage's side gain: engine value 78 in dB, raised with the limiter's gain
// reduction r by (e / 1.618) * clamp (r, 0, 2) * 0.5 while engine value 80 asks for it
// (Formula 900), plain otherwise (Formula 456).
TEST (ProcessorStereoWidth, SideGainFollowsTheLimiterWhereTheTablesSaySo)
{
    for (const float formula : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (formula);
        TestProcessor p;
        p->parameterChanged (ParameterIds::fxDim, 0.0f);
        setParameter (*p, ParameterIds::formulaSw, formula);
        setParameter (*p, ParameterIds::input, 18.0f);   // drive the limiter
        p.prepare (48000.0, 512);
        ASSERT_EQ (p->formulaSwState.load(), (int) formula);

        juce::AudioBuffer<double> loud (2, 512 * 40);
        fillSine (loud, 375.0, 48000.0, 0.9, 0);
        processInBlocks (*p, loud, 512);

        // The chain reads the reduction as the previous block left it.
        const float r = p->readGainReduction();
        juce::AudioBuffer<double> block (2, 512);
        fillSine (block, 375.0, 48000.0, 0.9, 512 * 40);
        processInBlocks (*p, block, 512);

        const float e = p->engineValues.get (EngineValues::sideGain);
        const bool follows = p->engineValues.get (EngineValues::sideGainFollowsLimiter) != 0.0f;
        EXPECT_EQ (follows, formula == 1.0f);

        const float d = follows ? e + (e / 1.618f) * juce::jlimit (0.0f, 2.0f, r) * 0.5f : e;
        EXPECT_NEAR (p->sideGain->getTarget(), std::pow (10.0f, d / 20.0f), 1.0e-5);

        if (follows)
            EXPECT_GT (r, 0.0f);
    }
}
