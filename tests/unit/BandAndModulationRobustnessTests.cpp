/*
 * Builds each effect with fixed settings and hands it to the robustness harness, which judges the
 * samples left in the block. Each test passes a factory that takes a ProcessSpec, prepares a fresh
 * rig and returns a callable that processes one block in place. The callable holds a shared_ptr to
 * the rig, because the factory's own locals are gone by the time audio runs.
 */
#include <gtest/gtest.h>
#include "tests/unit/RobustnessHarness.h"

#include "dsp/API5500.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/SubProcessor.h"

#include <memory>

// Every rate x block size x signal: no NaN or infinity out of the bands, the lo-fi chain
// or the wow/flutter delays.

TEST (BandAndModulationRobustness, SubProcessorInBothDynamicsModes)
{
    struct Settings { float mode, thresholdDb, ratioValue, knee, gainDb; };
    // Two contrasting setups: mode 1 with a hard knee and a small boost, and mode 0 with a soft
    // knee and a gain of -120 dB, a linear factor of 10^(-120/20) = 0.000001.
    for (const auto& s : { Settings { 1.0f, -30.0f, 4.0f, 0.0f, 3.0f }, Settings { 0.0f, -26.6f, 2.3f, 0.9f, -120.0f } })
    {
        robustness::expectFiniteEverywhere ([s] (const juce::dsp::ProcessSpec& spec) {
            struct Rig
            {
                SubProcessor band;
                juce::AudioBuffer<double> side;
            };
            auto rig = std::make_shared<Rig>();
            rig->band.prepare (spec);
            rig->band.setParameter (SubProcessor::frequency, 63.0f);
            rig->band.setParameter (SubProcessor::q, 0.8f);
            rig->band.setParameter (SubProcessor::gain, s.gainDb);
            rig->band.setParameter (SubProcessor::dynamicsMode, s.mode);
            rig->band.setParameter (SubProcessor::threshold, s.thresholdDb);
            rig->band.setParameter (SubProcessor::ratio, s.ratioValue);
            rig->band.setParameter (SubProcessor::kneeWidth, s.knee);
            rig->band.setParameter (SubProcessor::attack, 5.0f);
            rig->band.setParameter (SubProcessor::release, 180.0f);
            rig->band.setParameter (SubProcessor::sideChainLowPass, 20000.0f);
            rig->band.setParameter (SubProcessor::sideChainHighPass, 10.0f);
            // Sized for the largest block, so the copy made per block can reuse this storage for
            // shorter ones.
            rig->side.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
            return [rig] (juce::AudioBuffer<double>& block) {
                // The band writes its result over block, so the side chain has to be copied first
                // to hold the unprocessed input.
                rig->side.makeCopyOf (block, true);
                rig->band.processBlock (block, rig->side);
                // A non-finite gain need not show in the output, so it is turned into a NaN sample
                // for the harness to catch. The block must hold at least one channel and one
                // sample.
                if (! std::isfinite (rig->band.getGainHolder().getValue()))
                    block.setSample (0, 0, std::numeric_limits<double>::quiet_NaN());
            };
        });
    }
}

TEST (BandAndModulationRobustness, LoFiChain)
{
    robustness::expectFiniteEverywhere ([] (const juce::dsp::ProcessSpec& spec) {
        struct Chain
        {
            API5500<double> low { "lowShelf" }, high { "highShelf" }, bell { "peak" };
        };
        auto chain = std::make_shared<Chain>();
        const struct { API5500<double>* band; int mode; double cutoff, gain; } setup[] = {
            { &chain->low, API5500<double>::dryPlusLowPass, 95.0, -0.5 },
            { &chain->high, API5500<double>::dryPlusHighPass, 5000.0, -0.5 },
            { &chain->bell, API5500<double>::bell, 800.0, 0.63 },
        };
        for (const auto& b : setup)
        {
            b.band->mode = b.mode;
            b.band->prepare (spec);
            b.band->ramping = true;
            b.band->cutoff = b.cutoff;
            b.band->setGain (b.gain);
        }
        return [chain] (juce::AudioBuffer<double>& block) {
            // The bands run in series on one buffer, so each receives what the one before it left.
            chain->low.process (block);
            chain->high.process (block);
            chain->bell.process (block);
        };
    });
}

TEST (BandAndModulationRobustness, ModulatedDelayNarrowAndWide)
{
    for (bool wide : { false, true })
    {
        robustness::expectFiniteEverywhere ([wide] (const juce::dsp::ProcessSpec& spec) {
            auto md = std::make_shared<ModulatedDelay>();
            md->prepare (spec);
            if (wide)
                md->enableWideRange();
            md->depthPercent = 100.0f;
            md->ratePercent = 100.0f;
            md->regeneration = 0.5f;
            md->mix = 0.7;
            // Both updates follow the settings and the range choice, so they run with the final
            // values in place.
            md->updateParameters();
            md->updateWowFlutter();
            return [md] (juce::AudioBuffer<double>& block) { md->process (block); };
        });
    }
}
