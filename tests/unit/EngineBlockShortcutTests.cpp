// The tape engine's per-block shortcuts give the very bits of the work they stand in for.
#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/MultibandEngine.h"
#include "dsp/MultiModeBiquad.h"
#include "dsp/T_319.h"

#include <array>
#include <cstring>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

using BitExact::sameBits;

std::array<double, SmootherBank::maxTargets> targetsOf (const SmootherBank& bank)
{
    std::array<double, SmootherBank::maxTargets> t {};
    bank.copyTargets (t.data());
    return t;
}

// A stereo block of stepped noise, a different stretch for every block index.
juce::AudioBuffer<double> noiseBlock (int n, int index)
{
    juce::AudioBuffer<double> b (2, n);
    for (int c = 0; c < 2; ++c)
    {
        const auto x = BitExact::steppedNoise (n, 100 * index + c + 1);
        std::memcpy (b.getWritePointer (c), x.data(), sizeof (double) * (size_t) n);
    }
    return b;
}

bool sameBits (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (double) * (size_t) a.getNumSamples()) != 0)
            return false;
    return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
}
} // namespace

// The drift detunes a filter by three offsets. Set one after another, each designs anew; the
// engine designs once. The two filters must carry the same targets and sound the same, block
// after block while the offset and (once) the settings move, also when the final design is
// refused (a gain that overflows once detuned) and an earlier one was taken.
TEST (EngineBlockShortcuts, DetuneDesignedOnceEqualsThreeSetters)
{
    struct Case { int type; float frequency, q, gain; };
    const Case cases[] = {
        { MultiModeBiquad::lowShelf, 120.0f, 0.907f, 1.6f },
        { MultiModeBiquad::highShelf, 9000.0f, 0.707f, 0.4f },
        { MultiModeBiquad::bandPass, 949.0f, 0.4f, 1.0f },
        { MultiModeBiquad::peak, 23000.0f, 2.002f, 0.7f },          // above the frequency ceiling
        { MultiModeBiquad::peak, 1000.0f, 0.84945f, 3.4e38f },      // detuned upwards, the gain overflows
    };
    const float offsets[] = { 0.0012f, -0.0015f, 0.0003f, -0.0003f, 0.0015f, -0.00105f, 0.0009f, 0.0015f };

    for (const int blockSize : { 1, 64, 512 })
        for (const auto& c : cases)
        {
            MultiModeBiquad once (c.type), stepwise (c.type);
            for (auto* f : { &once, &stepwise })
            {
                f->prepare ({ fs, (juce::uint32) blockSize, 2 });
                f->setFrequency (c.frequency, c.frequency);
                f->setQ (c.q, c.q);
                f->setGain (c.gain, c.gain);
                f->updateCoefficients();
            }

            float previous = 0.0f;
            int index = 0;
            for (const float m : offsets)
            {
                if (index == 4)   // a settings change between two detunes
                    for (auto* f : { &once, &stepwise })
                        f->setFrequency (c.frequency * 0.8f, c.frequency * 0.8f);

                MultibandEngine::detuneFilter (once, m, previous);
                stepwise.setFrequencyModulation (m, 0.0f);
                stepwise.setQModulation (m, 0.0f);
                stepwise.setGainModulation (m, 0.0f);
                previous = m;

                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ (targetsOf (once.getBank (ch)), targetsOf (stepwise.getBank (ch)))
                        << "type " << c.type << " gain " << c.gain << " block " << blockSize << " step " << index;

                auto a = noiseBlock (blockSize, index);
                auto b = a;
                once.process (a);
                stepwise.process (b);
                EXPECT_TRUE (sameBits (a, b)) << "type " << c.type << " block " << blockSize << " step " << index;
                ++index;
            }
        }
}

// The tape saturation's gain applied inside the shaper's pass gives what a separate gain pass
// after the shaper gives: with the amount moving every block, resting, at 0, and moving again.
TEST (EngineBlockShortcuts, ShaperWithGainInItsPassEqualsAGainPassAfterIt)
{
    stk::DSPContext context;
    const double gains[] = { 0.891, 1.3, 0.5, 0.97 };

    for (const int shaperIndex : { 0, 1 })
        for (const int blockSize : { 1, 64, 512 })
        {
            auto fused = T_319::create (context);
            auto plain = T_319::create (context);
            for (auto* s : { fused.get(), plain.get() })
            {
                s->setShaper (shaperIndex);
                s->prepare ({ fs, (juce::uint32) blockSize, 2 });
                s->setCutoff (10.0f);
            }

            // Blocks of each phase: enough samples for a ramp of 0.05 s to come to rest.
            const int restingBlocks = 3000 / blockSize + 3;
            struct Phase { int blocks; float amount; bool moving; };
            const Phase phases[] = { { 6, 0.3f, true }, { restingBlocks, 0.45f, false }, { 4, 0.2f, true },
                                     { restingBlocks, 0.0f, false }, { restingBlocks, 0.08f, false } };

            int index = 0;
            for (const auto& phase : phases)
                for (int b = 0; b < phase.blocks; ++b, ++index)
                {
                    const float amount = phase.moving ? phase.amount + 0.01f * (float) b : phase.amount;
                    fused->setAmount (amount);
                    plain->setAmount (amount);

                    auto x = noiseBlock (blockSize, index);
                    auto y = x;
                    const double g = gains[index % 4];
                    fused->processBlockPairThenScale (x.getWritePointer (0), x.getWritePointer (1), blockSize, g);
                    plain->processBlockPair (y.getWritePointer (0), y.getWritePointer (1), blockSize);
                    y.applyGain (g);

                    ASSERT_TRUE (sameBits (x, y)) << "shaper " << shaperIndex << " block " << blockSize << " index " << index;
                }
        }
}
