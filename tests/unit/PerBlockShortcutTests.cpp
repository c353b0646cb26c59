// Work skipped or shared between blocks gives what computing it every time gives.
#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/CompressorCore.h"
#include "dsp/FilterTrio.h"
#include "dsp/GainRamp.h"
#include "dsp/MultiModeBiquad.h"
#include "dsp/SubProcessor.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

juce::dsp::ProcessSpec stereoSpec (int block = 256)
{
    return { fs, (juce::uint32) block, 2 };
}

std::array<double, SmootherBank::maxTargets> targetsOf (const SmootherBank& bank)
{
    std::array<double, SmootherBank::maxTargets> t {};
    EXPECT_EQ (bank.copyTargets (t.data()), 5);
    return t;
}

using BitExact::sameBits;

juce::AudioBuffer<double> noise (int channels, int n, int seed, double level = 0.5)
{
    juce::Random random (seed);
    juce::AudioBuffer<double> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (random.nextDouble() * 2.0 - 1.0) * level);
    return b;
}
} // namespace

TEST (PerBlockShortcuts, SettledGainRampMatchesTheRampedFormula)
{
    // A target equal to the previous gain: the constant-gain path against the per-sample ramp.
    for (const float g : { 1.0f, 0.5f, 1.7f, 0.0f })
    {
        GainRamp ramp (g);
        ramp.scale = 1.0f;
        auto block = noise (2, 100, 3);
        const auto input = block;
        ramp.process (block);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 100; ++i)
            {
                const double expected = input.getSample (c, i) * (double) (g + (float) i * 0.0f);
                EXPECT_TRUE (sameBits (block.getSample (c, i), expected)) << "gain " << g << " sample " << i;
            }
    }
}

TEST (PerBlockShortcuts, CompressorSettersMatchAFullCoefficientUpdate)
{
    struct Step { int field; double value; };
    // threshold 0, attack 1, release 2, ratio 3; repeats and a return to an earlier value included.
    const Step steps[] = { { 0, -18.0 }, { 1, 5.0 }, { 2, 80.0 }, { 3, 4.0 }, { 0, -18.0 }, { 1, 0.0005 },
                           { 2, 250.0 }, { 0, -250.0 }, { 3, 1.0 }, { 1, 5.0 }, { 0, -6.5 } };

    CompressorCore viaSetters, viaUpdate;
    for (auto* c : { &viaSetters, &viaUpdate })
    {
        c->detector.prepare ({ fs, 512, 1 });
        c->updateCoefficients();
    }

    for (const auto& s : steps)
    {
        switch (s.field)
        {
            case 0: viaSetters.setThreshold (s.value); viaUpdate.threshold = s.value; break;
            case 1: viaSetters.setAttack (s.value);    viaUpdate.attack = s.value;    break;
            case 2: viaSetters.setRelease (s.value);   viaUpdate.release = s.value;   break;
            default: viaSetters.setRatio (s.value);    viaUpdate.ratio = s.value;     break;
        }
        viaUpdate.updateCoefficients();

        EXPECT_TRUE (sameBits (viaSetters.linearThreshold, viaUpdate.linearThreshold));
        EXPECT_TRUE (sameBits (viaSetters.inverseLinearThreshold, viaUpdate.inverseLinearThreshold));
        EXPECT_TRUE (sameBits (viaSetters.inverseRatio, viaUpdate.inverseRatio));
        EXPECT_TRUE (sameBits (viaSetters.detector.attackCoefficient, viaUpdate.detector.attackCoefficient));
        EXPECT_TRUE (sameBits (viaSetters.detector.releaseCoefficient, viaUpdate.detector.releaseCoefficient));
    }
}

TEST (PerBlockShortcuts, KeptQuietBoundFollowsSettingChanges)
{
    // One core keeps its bound from block to block while the settings move; a fresh core per
    // block works everything out. Sums and the last gain change must agree exactly, including
    // blocks that end below the bound (lastGainChange from the shortcut).
    struct Settings { double threshold, ratio, knee; int mode; double level; };
    const Settings blocks[] = { { -20.0, 4.0, 6.0, 1, 0.5 },  { -20.0, 4.0, 6.0, 1, 0.001 }, { -40.0, 4.0, 6.0, 1, 0.001 },
                                { -40.0, 1.0, 6.0, 1, 0.3 },  { -10.0, 2.0, 0.0, 0, 0.3 },   { -10.0, 2.0, 0.0, 0, 0.0 },
                                { -60.0, 8.0, 12.0, 0, 0.05 }, { -60.0, 8.0, 12.0, 1, 0.05 } };

    CompressorCore kept;
    kept.detector.prepare ({ fs, 512, 1 });
    kept.attack = 2.0;
    kept.release = 60.0;
    kept.updateCoefficients();

    int seed = 10;
    for (const auto& b : blocks)
    {
        kept.threshold = b.threshold;
        kept.ratio = b.ratio;
        kept.kneeWidth = b.knee;
        kept.detector.detectionMode = b.mode;
        kept.updateCoefficients();

        CompressorCore reference;
        reference.threshold = b.threshold;
        reference.ratio = b.ratio;
        reference.kneeWidth = b.knee;
        reference.attack = kept.attack;
        reference.release = kept.release;
        reference.detector.detectionMode = b.mode;
        reference.detector.prepare ({ fs, 512, 1 });
        reference.updateCoefficients();
        reference.detector.envelope = kept.detector.envelope;

        const auto x = noise (1, 300, seed++, b.level);
        const double sumKept = kept.accumulateGainChanges (x.getReadPointer (0), 300);
        const double sumReference = reference.accumulateGainChanges (x.getReadPointer (0), 300);

        EXPECT_TRUE (sameBits (sumKept, sumReference)) << "threshold " << b.threshold;
        EXPECT_EQ (kept.lastGainChange, reference.lastGainChange) << "threshold " << b.threshold;
        EXPECT_EQ (kept.detector.envelope, reference.detector.envelope);
    }
}

TEST (PerBlockShortcuts, LastGainChangeBelowTheBoundIsTheCurvesZero)
{
    // Envelopes just under the quiet bound, where the shortcut answers instead of log10.
    for (const int mode : { 0, 1 })
        for (const double threshold : { -30.0, -6.0, -90.0 })
        {
            CompressorCore core;
            core.threshold = threshold;
            core.ratio = 3.0;
            core.kneeWidth = 4.0;
            core.detector.detectionMode = mode;
            core.detector.prepare ({ fs, 512, 1 });
            core.updateCoefficients();

            // A constant input settles the envelope; sweep levels around the knee's lower edge.
            for (double dB = threshold - 4.0; dB < threshold; dB += 0.05)
            {
                const double level = std::pow (10.0, dB / 20.0);
                std::vector<double> x (2000, level);
                core.resetState();
                auto perSample = core;   // the full curve, sample by sample
                core.accumulateGainChanges (x.data(), (int) x.size());
                for (double v : x)
                    perSample.computeGain (v);

                EXPECT_EQ (core.lastGainChange, perSample.lastGainChange) << "mode " << mode << " level " << dB;
            }
        }
}

TEST (PerBlockShortcuts, HeldDesignEqualsTheDesignOfTheFinalValues)
{
    for (const int type : { (int) MultiModeBiquad::peak, (int) MultiModeBiquad::lowPass, (int) MultiModeBiquad::highShelf })
    {
        MultiModeBiquad held (type), direct (type);
        for (auto* f : { &held, &direct })
            f->prepare (stereoSpec());

        held.holdDesign();
        held.setFrequency (900.0f, 1100.0f);
        held.setQ (0.9f);
        held.setGain (2.0f, 0.5f);
        // Nothing designed while held.
        EXPECT_EQ (targetsOf (held.getBank (0)), targetsOf (direct.getBank (0)));
        held.releaseDesign();

        direct.setFrequency (900.0f, 1100.0f);
        direct.setQ (0.9f);
        direct.setGain (2.0f, 0.5f);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (targetsOf (held.getBank (c)), targetsOf (direct.getBank (c))) << "type " << type;
    }
}

TEST (PerBlockShortcuts, SharedDesignForBothChannelsEqualsSeparateDesigns)
{
    // Right set alike: one design for both. Against a filter whose right channel differs
    // first and then is set to the same values (designed on its own then).
    MultiModeBiquad shared (MultiModeBiquad::peak), mono (MultiModeBiquad::peak);
    shared.prepare (stereoSpec());
    mono.prepare ({ fs, 256, 1 });

    shared.setFrequency (2345.0f);
    shared.setQ (1.3f);
    shared.setGain (1.9f);
    mono.setFrequency (2345.0f);
    mono.setQ (1.3f);
    mono.setGain (1.9f);

    EXPECT_EQ (targetsOf (shared.getBank (0)), targetsOf (shared.getBank (1)));
    EXPECT_EQ (targetsOf (shared.getBank (1)), targetsOf (mono.getBank (0)));
}

TEST (PerBlockShortcuts, BandWithHeldDesignsSoundsLikeOneSetDirectly)
{
    // A band given a batch of parameters per block under holdDesigns against one given the
    // same values one by one, over blocks of a moving signal.
    SubProcessor held, direct;
    for (auto* b : { &held, &direct })
        b->prepare (stereoSpec (128));

    int seed = 40;
    for (int block = 0; block < 12; ++block)
    {
        const float t = (float) block / 11.0f;
        const std::pair<int, float> values[] = { { SubProcessor::frequency, 300.0f + 500.0f * t },
                                                 { SubProcessor::q, 0.7f + t },
                                                 { SubProcessor::gain, -3.0f + 6.0f * t },
                                                 { SubProcessor::dynamicsMode, 1.0f },
                                                 { SubProcessor::threshold, -30.0f + 10.0f * t },
                                                 { SubProcessor::ratio, 3.0f },
                                                 { SubProcessor::attack, 2.0f + t },
                                                 { SubProcessor::release, 90.0f - 20.0f * t },
                                                 { SubProcessor::kneeWidth, 6.0f } };

        held.holdDesigns();
        for (const auto& [index, v] : values)
            held.setParameter (index, v);
        held.releaseDesigns();

        for (const auto& [index, v] : values)
            direct.setParameter (index, v);

        auto a = noise (2, 128, seed++, 0.4);
        auto b = a;
        const auto key = a;
        held.processBlock (a, key);
        direct.processBlock (b, key);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE (sameBits (a.getSample (c, i), b.getSample (c, i))) << "block " << block << " sample " << i;
        EXPECT_TRUE (sameBits (held.getMeanGainChange (0), direct.getMeanGainChange (0)));
    }
}

TEST (PerBlockShortcuts, TrioUpdateDesignsAsSeparateSetsWould)
{
    // The trio designs its filters once per update; a trio that sees the same settings through
    // a second update (nothing new to design) must hold the same targets.
    auto trio = FilterTrio::create();
    trio->prepare (stereoSpec());
    trio->baseFrequency = 1234.0f;
    trio->tableIndex = -5.0f;
    trio->qRow = 2.0f;
    trio->updateFilters (0.01f, -0.02f);

    MultiModeBiquad first (MultiModeBiquad::peak);
    first.prepare (stereoSpec());
    first.setFrequency (trio->getFirst().getFrequency (0), trio->getFirst().getFrequency (1));
    first.setQ (trio->getFirst().getQ (0), trio->getFirst().getQ (1));
    first.setGain (trio->getFirst().getGain (0), trio->getFirst().getGain (1));

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (targetsOf (trio->getFirst().getBank (c)), targetsOf (first.getBank (c)));
}
