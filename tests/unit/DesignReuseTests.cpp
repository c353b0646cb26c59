// Designs that keep the parts of the last design that did not change, and band gains that skip
// their conversion, give the bits of the framework's full computation.
#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/CompressorCore.h"
#include "dsp/FilterTrio.h"
#include "dsp/MultiModeBiquad.h"
#include "dsp/SmootherBank.h"
#include "dsp/SubProcessor.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using Maker = juce::dsp::IIR::ArrayCoefficients<double>;
using Design = std::array<double, 6>;

// As a float it serves both the gain and the frequency steps. It compares false with everything,
// so code that picks between a setting and a limit has to be written with the NaN case in mind.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The framework's design for a channel's settings, as the filter documents them.
Design frameworkDesign (int type, double rate, float frequency, float q, float gain)
{
    // The comparison is written so that a NaN gain, like a gain of 0, fails it and takes the
    // floor. Choosing the maximum in double before the call gives the framework the same argument
    // for each gain at or below the floor.
    const double g = gain > MultiModeBiquad::minimumDesignGain ? (double) gain : (double) MultiModeBiquad::minimumDesignGain;
    // Only the peak and the shelves use g. The three pass types ignore it, so for them a step that
    // changes just the gain must leave the published targets as they were.
    switch (type)
    {
        case MultiModeBiquad::lowPass:   return Maker::makeLowPass (rate, frequency, q);
        case MultiModeBiquad::highPass:  return Maker::makeHighPass (rate, frequency, q);
        case MultiModeBiquad::peak:      return Maker::makePeakFilter (rate, frequency, q, g);
        case MultiModeBiquad::bandPass:  return Maker::makeBandPass (rate, frequency, q);
        case MultiModeBiquad::lowShelf:  return Maker::makeLowShelf (rate, frequency, q, g);
        case MultiModeBiquad::highShelf: return Maker::makeHighShelf (rate, frequency, q, g);
        default:                         return {};
    }
}

// Callers use this to decide whether a design replaces the expected one. A NaN or infinite setting
// that reaches the coefficients makes them non-finite, and then the earlier design stays the
// expected one.
bool isFinite (const Design& d)
{
    for (double c : d)
        if (! std::isfinite (c))
            return false;
    return true;
}

std::vector<double> targetsOf (const SmootherBank& bank)
{
    // The array has room for the largest bank, while copyTargets() tells how many entries it
    // filled. Cutting the vector to that count keeps the unused zeros out of the comparison.
    std::array<double, SmootherBank::maxTargets> t {};
    const int n = bank.copyTargets (t.data());
    return { t.begin(), t.begin() + n };
}

// A design as a bank publishes it (normalised by a0 the bank's way).
std::vector<double> published (const Design& d)
{
    // A new bank does the normalising here, rather than a division written in the test, because
    // another order of operations could round differently and fail a comparison of bits.
    SmootherBank bank;
    bank.setTargets (d[0], d[1], d[2], d[3], d[4], d[5]);
    return targetsOf (bank);
}

// The settings are read back from the filter after the change, separately for each channel. The
// tests therefore compare the published targets with the settings the filter reports, including
// the frequency it says is in effect.
Design frameworkDesignOf (const MultiModeBiquad& f, int channel)
{
    return frameworkDesign (f.getType(), f.getSampleRate(), f.getEffectiveFrequency (channel), f.getQ (channel), f.getGain (channel));
}

// The gain-dependent types come first, then those without a gain. The steps below run on both
// kinds.
const int allTypes[] = { MultiModeBiquad::peak, MultiModeBiquad::lowShelf, MultiModeBiquad::highShelf,
                         MultiModeBiquad::lowPass, MultiModeBiquad::highPass, MultiModeBiquad::bandPass };
} // namespace

TEST (DesignReuse, TargetsAfterEveryKindOfChangeAreTheFrameworkDesigns)
{
    using Step = std::function<void (MultiModeBiquad&)>;
    // Order matters: the steps run one after another on the same filter, so each begins with the
    // design parts left by the one before. For example, the NaN gain comes right after the gain of
    // 0, and the gain of 1.6 at the end returns after 1.7 and two changes of rate. Moving a step
    // changes what it tests.
    const Step steps[] = {
        [] (MultiModeBiquad& f) { f.setFrequency (1000.0f); f.setQ (0.8f); },
        [] (MultiModeBiquad& f) { f.setGain (1.3f); },                     // gain only, both channels
        [] (MultiModeBiquad& f) { f.setGain (1.30001f); },
        [] (MultiModeBiquad& f) { f.setGain (1.31f, 0.7f); },              // channels apart
        [] (MultiModeBiquad& f) { f.setGain (1.31f, 0.71f); },             // the right channel alone
        [] (MultiModeBiquad& f) { f.setGain (1.32f, 0.71f); },             // the left channel alone
        [] (MultiModeBiquad& f) { f.setGain (0.5f); },                     // together again
        [] (MultiModeBiquad& f) { f.setQ (2.5f); },                        // Q only
        [] (MultiModeBiquad& f) { f.setQ (2.5f, 0.6f); },
        [] (MultiModeBiquad& f) { f.setFrequency (1500.0f); },             // frequency only
        [] (MultiModeBiquad& f) { f.setFrequency (1500.0f, 300.0f); },
        [] (MultiModeBiquad& f) { f.setGain (3.0f, 0.2f); },               // gain with channels at other frequencies
        [] (MultiModeBiquad& f) { f.setFrequency (300.0f, 1500.0f); },     // the frequencies swap channels
        [] (MultiModeBiquad& f) { f.holdDesign(); f.setFrequency (40.0f); f.setQ (0.7f); f.setGain (2.0f); f.releaseDesign(); },
        [] (MultiModeBiquad& f) { f.holdDesign(); f.setFrequency (41.0f); f.setGain (2.1f, 1.9f); f.releaseDesign(); },
        [] (MultiModeBiquad& f) { f.setFrequencyModulation (0.05f, -0.05f); },
        [] (MultiModeBiquad& f) { f.setGain (1.0f); },
        [] (MultiModeBiquad& f) { f.setFrequency (1.0f); },                // below the 2 Hz the angle is floored at
        [] (MultiModeBiquad& f) { f.setGain (0.0f); },                     // the gain floor
        [] (MultiModeBiquad& f) { f.setGain (notANumber); },               // rejected: the last design stays
        [] (MultiModeBiquad& f) { f.setGain (0.8f); },
        [] (MultiModeBiquad& f) { f.setFrequency (notANumber); },          // rejected
        [] (MultiModeBiquad& f) { f.setFrequency (5000.0f); },
        [] (MultiModeBiquad& f) { f.setFrequency (30000.0f); },            // at the ceiling
        [] (MultiModeBiquad& f) { f.setGain (1.6f); },
        [] (MultiModeBiquad& f) { f.prepare ({ 96000.0, 64, 2 }); },       // a new rate, same settings
        [] (MultiModeBiquad& f) { f.setGain (1.7f); },
        [] (MultiModeBiquad& f) { f.prepare ({ 48000.0, 64, 2 }); },
        [] (MultiModeBiquad& f) { f.setGain (1.6f); },                     // back to a gain designed earlier
    };

    for (const int type : allTypes)
    {
        // One filter per type lives through the whole list. A new filter per step would have
        // nothing to reuse, and the test would lose its point.
        MultiModeBiquad filter (type);
        filter.prepare ({ 48000.0, 64, 2 });
        // Taken from the prepared filter before the first step, so there is a valid expectation
        // even if a step gives no finite design.
        std::vector<double> expected[2] = { published (frameworkDesignOf (filter, 0)), published (frameworkDesignOf (filter, 1)) };

        for (size_t index = 0; index < std::size (steps); ++index)
        {
            steps[index] (filter);

            // Both designs must be finite before either expectation moves. If one channel's design
            // is not, both channels are expected to keep their previous targets.
            const Design designs[] = { frameworkDesignOf (filter, 0), frameworkDesignOf (filter, 1) };
            if (isFinite (designs[0]) && isFinite (designs[1]))
                for (int c = 0; c < 2; ++c)
                    expected[c] = published (designs[c]);

            // EXPECT rather than ASSERT lets the later steps run after a mismatch, so the output
            // shows whether an error stays or goes away with the next full design.
            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (BitExact::sameBits (targetsOf (filter.getBank (c)), expected[c]))
                    << "type " << type << " step " << index << " channel " << c;
        }
    }
}

TEST (DesignReuse, SweptSettingsGiveTheFrameworkDesigns)
{
    // Many gains on few frequencies and Qs, the pattern of a band's gain moving every block,
    // with frequencies from the 2 Hz floor to the ceiling at a few rates.
    juce::Random random (11);
    for (const int type : { (int) MultiModeBiquad::peak, (int) MultiModeBiquad::lowShelf, (int) MultiModeBiquad::highShelf })
        for (const double rate : { 44100.0, 48000.0, 192000.0 })
        {
            MultiModeBiquad filter (type);
            filter.prepare ({ rate, 64, 2 });
            for (int i = 0; i < 400; ++i)
            {
                // Over 400 settings this gives 10 frequencies and 4 Qs, which change together only
                // at 0 and 200. In between, just the gain moves. Cubing the random number favours
                // low frequencies: a draw of 0.5 gives 1.5 + 0.125 * 25000 = 3126.5 Hz.
                if (i % 40 == 0)
                    filter.setFrequency (1.5f + std::pow (random.nextFloat(), 3.0f) * 25000.0f);
                if (i % 100 == 0)
                    filter.setQ (0.1f + 10.0f * random.nextFloat());
                // The exponent runs from -1.2 to 1.2, so the gains spread evenly in decibels from
                // about 0.063 to 15.8, or 24 dB either way.
                const float left = std::pow (10.0f, (random.nextFloat() - 0.5f) * 2.4f);
                // Every third setting gives both channels the same gain, and the others put the
                // right at 0.5 to 1.5 times the left. That alternates between channels that could
                // share a design and channels that need their own.
                filter.setGain (left, i % 3 == 0 ? left : left * (0.5f + random.nextFloat()));

                for (int c = 0; c < 2; ++c)
                    ASSERT_TRUE (BitExact::sameBits (targetsOf (filter.getBank (c)), published (frameworkDesignOf (filter, c))))
                        << "type " << type << " rate " << rate << " setting " << i << " channel " << c;
            }
        }
}

// Audio is compared here and not just targets, so the smoothing between designs counts as well. A
// filter that publishes less often than the reference must still move its coefficients through the
// same values.
TEST (DesignReuse, FiltersWithSettingsMovingEveryBlockSoundLikeFullDesignsPublishedEveryBlock)
{
    // The reference publishes the framework's designs to both channels every block.
    enum Moves { gainBoth, gainLeft, frequencyBoth, mixed };
    struct Case { int type; Moves moves; };
    const Case cases[] = {
        { MultiModeBiquad::peak, gainBoth }, { MultiModeBiquad::peak, gainLeft }, { MultiModeBiquad::peak, frequencyBoth },
        { MultiModeBiquad::peak, mixed }, { MultiModeBiquad::lowShelf, gainLeft }, { MultiModeBiquad::lowShelf, mixed },
        { MultiModeBiquad::highShelf, gainBoth }, { MultiModeBiquad::highShelf, frequencyBoth },
        { MultiModeBiquad::lowPass, frequencyBoth }, { MultiModeBiquad::highPass, mixed },
    };
    // The step count is rounded down, so the tail of the input may go unused: blocks of 512 give
    // 11 steps and cover 5632 of the 6000 samples.
    const int total = 6000;
    const auto input = BitExact::steppedNoise (total, 5);

    for (const auto& c : cases)
        for (const int block : { 1, 64, 512 })
        {
            const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) block, 2 };
            MultiModeBiquad filter (c.type);
            filter.prepare (spec);

            // The reference banks start from the design of the prepared filter. The targets go in
            // before reset(), so that both sides begin the first block from the same coefficients;
            // otherwise the first ramps would differ.
            SmootherBank reference[2];
            for (auto& bank : reference)
            {
                bank.prepare (spec);
                const auto d = frameworkDesignOf (filter, 0);
                bank.setTargets (d[0], d[1], d[2], d[3], d[4], d[5]);
                bank.reset();
            }

            juce::AudioBuffer<double> buffer (2, block);
            std::vector<double> left, right;
            const int steps = total / block;
            for (int b = 0; b < steps; ++b)
            {
                // Settings from the level of the block, so they move every block.
                double level = 0.0;
                for (int i = 0; i < block; ++i)
                    level += std::abs (input[(size_t) (b * block + i)]);
                // A block with a mean level of 0.25 gives 0.8, which below becomes a gain of 0.8
                // or a frequency of 2600 Hz. With blocks of one sample it follows each sample's
                // magnitude.
                const float moving = 0.3f + (float) (level / block) * 2.0f;

                // The mixed case sets both flags; the other cases set exactly one. A setting that
                // is not moving is still set every block, to the same value, so repeated settings
                // are covered too.
                const bool gains = c.moves != frequencyBoth;
                const bool frequencies = c.moves == frequencyBoth || c.moves == mixed;
                // The hold groups the three setters, so the filter goes to the new settings in one
                // design at the release, as the reference gets one call to setTargets() per
                // channel and block.
                filter.holdDesign();
                if (gains)
                    filter.setGain (moving, c.moves == gainLeft ? 1.25f : moving * 0.9f);
                else
                    filter.setGain (1.5f);
                filter.setFrequency (frequencies ? 200.0f + 3000.0f * moving : 800.0f);
                // In the mixed case Q leaves 0.9 on every seventh block and returns on the next,
                // so parts that depend on Q have to be renewed both ways.
                filter.setQ (c.moves == mixed && b % 7 == 0 ? 0.5f + moving : 0.9f);
                filter.releaseDesign();

                // This must follow releaseDesign(), since the reference is built from the settings
                // now in effect. A design that is not finite is not published, and the bank keeps
                // its earlier targets.
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto d = frameworkDesignOf (filter, ch);
                    if (isFinite (d))
                        reference[ch].setTargets (d[0], d[1], d[2], d[3], d[4], d[5]);
                }

                std::vector<double> expected[2];
                for (int ch = 0; ch < 2; ++ch)
                {
                    // The right channel is the left scaled by -0.7, so swapped channels or states
                    // would show in the output.
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, input[(size_t) (b * block + i)] * (ch == 0 ? 1.0 : -0.7));
                    // The copy is taken before filter.process() overwrites the buffer. The
                    // reference then works in place on the copies, so both sides start from
                    // identical input.
                    expected[ch].assign (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
                }
                SmootherBank::processPair (reference[0], reference[1], expected[0].data(), expected[1].data(), block);
                filter.process (buffer);

                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_TRUE (BitExact::sameBits (std::vector<double> (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block),
                                                     expected[ch]))
                        << "type " << c.type << " moves " << c.moves << " block " << block << " step " << b << " channel " << ch;
            }
        }
}

TEST (DesignReuse, BandGainsAreTheConversionOfTheirMeansAtEveryBlock)
{
    // Bursts over the threshold, then long silences in which the means decay through the
    // smallest values towards 0 dB, in both dynamics modes and with a static gain.
    struct Case { float mode, staticGain; };
    const Case cases[] = { { 1.0f, 0.0f }, { 2.0f, 0.0f }, { 1.0f, 4.5f }, { 2.0f, -3.0f } };
    // Each 20000-sample period holds a burst of 3000 samples and then 17000 of silence. At 48 kHz
    // that silence lasts about 354 ms against a release of 20 ms, which gives the means time to
    // shrink far below any audible change.
    const int total = 40000;

    std::vector<double> signal[2];
    // One generator fills the channels in turn, so their bursts carry different noise and their
    // means differ. A gain taken from the wrong channel then fails the comparison.
    juce::Random random (3);
    for (auto& s : signal)
    {
        s.resize ((size_t) total);
        for (int i = 0; i < total; ++i)
            s[(size_t) i] = (i % 20000) < 3000 ? 0.8 * (2.0 * random.nextDouble() - 1.0) : 0.0;
    }

    for (const auto& c : cases)
        for (const int block : { 1, 64, 512 })
        {
            SubProcessor band;
            band.prepare ({ 48000.0, (juce::uint32) block, 2 });
            band.setParameter (SubProcessor::frequency, 1000.0f);
            band.setParameter (SubProcessor::gain, c.staticGain);
            band.setParameter (SubProcessor::dynamicsMode, c.mode);
            band.setParameter (SubProcessor::threshold, -30.0f);
            band.setParameter (SubProcessor::ratio, 4.0f);
            band.setParameter (SubProcessor::attack, 1.0f);
            band.setParameter (SubProcessor::release, 20.0f);
            band.setParameter (SubProcessor::sideChainHighPass, 5.0f);

            juce::AudioBuffer<double> buffer (2, block), side (2, block);
            // Shows that the run really reached the tiny means. Without it the test could pass
            // while never visiting the range it is meant for.
            bool sawTinyMeans = false;
            for (int start = 0; start + block <= total; start += block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        side.setSample (ch, i, signal[ch][(size_t) (start + i)]);
                // The band gets the same signal as its audio and as its side chain. The copy is
                // renewed each block because processBlock() works on the buffer, and the second
                // argument avoids allocating again.
                buffer.makeCopyOf (side, true);
                band.processBlock (buffer, side);

                float expected[2];
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double mean = band.getMeanGainChange (ch);
                    // Zero is left out, as it needs no conversion. A mean of 1e-7 dB changes a
                    // gain by about 1.2e-8 of its value, which is under half a float step next to
                    // 1, so with no static gain the result rounds to exactly 1.
                    sawTinyMeans = sawTinyMeans || (mean != 0.0 && std::abs (mean) < 1.0e-7);
                    // The mean is added in mode 1 and subtracted in mode 2. With a mean of -2, the
                    // case { 1, 4.5 } gives 2.5 dB and a gain of about 1.334, while { 2, -3 }
                    // gives -1 dB and about 0.891.
                    const double dB = c.mode == 1.0f ? (double) c.staticGain + mean : (double) c.staticGain - mean;
                    // The power is computed in double and rounded to float once, at the end; a
                    // float power could differ in its last bit. At -100 dB or lower the gain is
                    // exactly 0.
                    expected[ch] = (float) (dB <= -100.0 ? 0.0 : std::pow (10.0, dB / 20.0));
                }
                // A right gain that is not above zero is expected to take the left one's value.
                // The negated comparison treats NaN the same way as 0.
                if (! (expected[1] > 0.0f))
                    expected[1] = expected[0];

                // Widening a float to double is exact, so comparing the doubles is still a
                // comparison of the float bits.
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_TRUE (BitExact::sameBits ((double) band.getPeakFilter().getGain (ch), (double) expected[ch]))
                        << "mode " << c.mode << " gain " << c.staticGain << " block " << block << " at " << start << " channel " << ch;
            }
            EXPECT_TRUE (sawTinyMeans) << "block " << block;
        }
}

// The second value in the inner loop is a small exponent of opposite sign: -x / 31 runs from about
// 0.32 down to -9.68, sampling the low end far more finely than the outer step of 0.0137 does.
TEST (DesignReuse, ApproximateExp10FollowsPow)
{
    // The compressors' quiet bound: within 1e-13 of the pow over every edge it is used for.
    for (double x = -10.0; x <= 300.0; x += 0.0137)
        for (const double at : { x, -x / 31.0 })
        {
            // The allowed error is a share of the exact result. A fixed tolerance would say
            // nothing at both ends, where the results go from 1e-10 to nearly 1e300.
            const double exact = std::pow (10.0, at);
            ASSERT_LE (std::abs (CompressorCore::approximateExp10 (at) - exact), 1.0e-13 * exact) << at;
        }
}

TEST (DesignReuse, CompressorsWithThresholdsMovingEveryBlockEndBlocksAsTheCurveDoes)
{
    // Levels around the knee's lower edge while the threshold moves every block: the last gain
    // change of each block, worked out or taken from the quiet bound, is the per-sample curve's.
    const auto input = BitExact::steppedNoise (12000, 9);
    for (const int mode : { 0, 1 })
        for (const int block : { 1, 64, 512 })
        {
            // The settings go in before prepare() and updateCoefficients(), and the copy is made
            // after them. Both cores thus start with equal coefficients and equal detector state,
            // and only the way they take the samples differs.
            CompressorCore core;
            core.detector.detectionMode = mode;
            core.ratio = 3.0;
            core.kneeWidth = 4.0;
            core.detector.prepare ({ 48000.0, (juce::uint32) block, 1 });
            core.updateCoefficients();
            auto perSample = core;

            for (int start = 0, b = 0; start + block <= (int) input.size(); start += block, ++b)
            {
                // The sine takes the threshold between -64 and -4 dB, with a cycle of about 126
                // blocks. The small term repeats every 7 blocks and adds at most 0.006 dB, so
                // small steps also occur where the sine is nearly flat.
                const double threshold = -34.0 + 30.0 * std::sin (0.05 * b) + 0.001 * (b % 7);
                for (auto* c : { &core, &perSample })
                    c->setThreshold (threshold);

                // One core takes the block in a single call, the other sample by sample. Neither
                // is reset between blocks, so a detector state that drifts apart can also surface
                // in a later block.
                core.accumulateGainChanges (input.data() + start, block);
                for (int i = 0; i < block; ++i)
                    perSample.computeGain (input[(size_t) (start + i)]);

                ASSERT_TRUE (BitExact::sameBits ((double) core.lastGainChange, (double) perSample.lastGainChange))
                    << "mode " << mode << " block " << block << " at " << start;
            }
        }
}

TEST (DesignReuse, TrioResonancesSharingTheirAngleAreTheFrameworkDesigns)
{
    // The tone trios move frequency, gain and Q together; the second resonance takes the first's
    // angle. Both tables, the frequency alone moving, and a new rate.
    struct Update { float base, index, gainOffset; double rate; };
    // Neighbouring rows mostly differ in one value: first the base, then the index, then the gain
    // offset, and twice the rate alone. Each row starts from the designs left by the one above, so
    // the order is part of the test.
    const Update updates[] = { { 160.0f, -2.0f, 0.0f, 48000.0 }, { 161.5f, -2.0f, 0.0f, 48000.0 }, { 161.5f, -5.0f, 0.0f, 48000.0 },
                               { 161.5f, -5.0f, -0.3f, 48000.0 }, { 40.0f, 3.0f, 0.0f, 48000.0 }, { 41.0f, -12.0f, 0.2f, 48000.0 },
                               { 41.0f, -12.0f, 0.2f, 96000.0 }, { 900.0f, -1.0f, 0.0f, 96000.0 }, { 900.0f, -1.0f, 0.0f, 44100.0 } };

    FilterTrio trio;
    double rate = 0.0;
    for (size_t index = 0; index < std::size (updates); ++index)
    {
        const auto& u = updates[index];
        // Starting from a rate of 0 makes the first row prepare the trio. Later rows prepare only
        // when the rate changes, and the assignment inside the braces records it; preparing every
        // time would hide errors in what is kept between updates.
        if (u.rate != rate)
            trio.prepare ({ rate = u.rate, 64, 2 });
        // These are plain fields, so writing them designs nothing by itself. updateFilters() has
        // to come after all three and before the banks are read.
        trio.baseFrequency = u.base;
        trio.tableIndex = u.index;
        trio.gainOffset = u.gainOffset;
        trio.updateFilters (0.0f, -1.0f);

        for (auto* f : { &trio.getFirst(), &trio.getSecond(), &trio.getThird() })
            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (BitExact::sameBits (targetsOf (f->getBank (c)), published (frameworkDesignOf (*f, c))))
                    << "update " << index << " channel " << c;
    }
}

TEST (DesignReuse, DeferredDesignsRunAsDesignsMadeAtEverySetting)
{
    // A filter that defers its designs against one that designs every setting, both set every
    // block with moving values; each runs only on the blocks marked to run. Deferral switches
    // on and off, and settings that may be rejected, holds across a run and new rates come in
    // while deferring.
    enum Extra { none, rejectedWhileDeferred, rejectedLastBeforeRunning, zeroQLast, heldAcrossRun, newRate, backToDesigned };
    // deferPeriod is the length in blocks of each stretch, with and without deferral in turn.
    // runWhileDeferred also processes audio inside a deferred stretch, where the output needs
    // designs that were put off.
    struct Case { int deferPeriod; bool runWhileDeferred; Extra extra; };
    const Case cases[] = { { 5, false, none }, { 1, false, none }, { 3, true, none }, { 5, false, rejectedWhileDeferred },
                           { 4, false, rejectedLastBeforeRunning }, { 4, false, zeroQLast }, { 5, true, heldAcrossRun },
                           { 6, false, newRate }, { 4, false, backToDesigned } };
    const int total = 6144;
    const auto input = BitExact::steppedNoise (total, 7);

    for (size_t index = 0; index < std::size (cases); ++index)
        for (const int block : { 1, 64, 512 })
        {
            const auto& c = cases[index];
            const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) block, 2 };
            MultiModeBiquad deferring (MultiModeBiquad::peak), reference (MultiModeBiquad::peak);
            for (auto* f : { &deferring, &reference })
                f->prepare (spec);

            juce::AudioBuffer<double> buffers[2] { { 2, block }, { 2, block } };
            // The cap keeps blocks of one sample to 200 steps. Blocks of 64 give 96 steps and
            // blocks of 512 give 12, so the longer blocks see fewer switches.
            const int steps = juce::jmin (total / block, 200);
            for (int b = 0; b < steps; ++b)
            {
                // With a period of 5, blocks 0 to 4 design at once, 5 to 9 are deferred, and 9 is
                // the last deferred one. If audio runs while deferred, it does so on the even
                // blocks 6 and 8.
                const bool deferred = (b / c.deferPeriod) % 2 == 1;
                const bool lastDeferred = deferred && (b + 1) % c.deferPeriod == 0;
                const bool runs = ! deferred || (c.runWhileDeferred && b % 2 == 0);

                double level = 0.0;
                for (int i = 0; i < block; ++i)
                    level += std::abs (input[(size_t) (b * block + i)]);
                const float moving = 0.3f + (float) (level / block) * 2.0f;

                float frequency = 300.0f + 2000.0f * moving, q = 0.5f + moving, gain = moving;
                // An infinite gain stands for a setting that may be rejected. Coming last before a
                // run, it checks that the valid settings deferred earlier are not lost with it.
                if ((c.extra == rejectedWhileDeferred && deferred && b % 3 == 0) || (c.extra == rejectedLastBeforeRunning && lastDeferred))
                    gain = std::numeric_limits<float>::infinity();
                if (c.extra == zeroQLast && lastDeferred)
                    q = 0.0f;
                // Deferred settings move away and come back to the ones last designed.
                const bool fixed = c.extra == backToDesigned && (! deferred || lastDeferred);
                if (fixed)
                    frequency = 777.0f, q = 0.9f, gain = 1.5f;

                // Switched before this block's settings, and only on the one filter, so the first
                // block after a deferred stretch already sets its values with deferral off.
                deferring.deferDesigns (deferred);
                for (auto* f : { &deferring, &reference })
                {
                    // With a period of 6 the first new rate comes at block 9, to 96 kHz, and the
                    // next at block 21, back to 48 kHz. Both filters are prepared, so the
                    // deferring one must not carry a pending design over from the old rate.
                    if (c.extra == newRate && deferred && b % 4 == 1)
                        f->prepare ({ b % 8 == 1 ? 96000.0 : 48000.0, (juce::uint32) block, 2 });
                    f->holdDesign();
                    // The right channel sits 1% higher, so the two channels need separate designs
                    // even on the blocks where their gains are equal.
                    f->setFrequency (frequency, frequency * 1.01f);
                    f->setQ (q);
                    f->setGain (gain, fixed || b % 3 == 0 ? gain : gain * 0.8f);
                    // In the heldAcrossRun case the release waits until after the audio, so both
                    // filters process while new settings are still held.
                    if (c.extra != heldAcrossRun)
                        f->releaseDesign();
                }

                // Skipped blocks are skipped by both filters, so their states stay comparable. The
                // input position still moves on with the block number.
                if (runs)
                {
                    for (int n = 0; n < 2; ++n)
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < block; ++i)
                                buffers[n].setSample (ch, i, input[(size_t) (b * block + i)] * (ch == 0 ? 1.0 : -0.6));
                        (n == 0 ? deferring : reference).process (buffers[n]);
                    }

                    for (int ch = 0; ch < 2; ++ch)
                        ASSERT_TRUE (BitExact::sameBits (std::vector<double> (buffers[0].getReadPointer (ch), buffers[0].getReadPointer (ch) + block),
                                                         std::vector<double> (buffers[1].getReadPointer (ch), buffers[1].getReadPointer (ch) + block)))
                            << "case " << index << " block " << block << " step " << b << " channel " << ch;
                }

                // Completes the hold taken above. Every block must pair one hold with one release,
                // whether or not it ran audio.
                if (c.extra == heldAcrossRun)
                    for (auto* f : { &deferring, &reference })
                        f->releaseDesign();
            }

            // The loop can end inside a deferred stretch, as with a period of 5 and 200 steps,
            // where block 199 is deferred. The targets read through getBank() must then already
            // reflect the deferred settings.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (BitExact::sameBits (targetsOf (deferring.getBank (ch)), targetsOf (reference.getBank (ch))))
                    << "case " << index << " block " << block << " channel " << ch;
        }
}

TEST (DesignReuse, CoresGivenOneThresholdTakeTheCoefficientsOfTheirOwnDesign)
{
    // The second core takes the first's coefficients; a plain core computes its own. Signed
    // zeros, the floor, NaN and repeats included, and a band whose threshold moves every block.
    const double thresholds[] = { -20.0, -20.0, -0.0, 0.0, -0.0, -199.9, -200.0, -250.0, std::numeric_limits<double>::quiet_NaN(),
                                  -12.5, std::numeric_limits<double>::infinity(), -3.0 };
    CompressorCore first, second, plain;
    for (const double dB : thresholds)
    {
        // The first core must have the new threshold before the second is given it as a source.
        // The plain core goes through the same sequence, so its handling of repeats and special
        // values is the measure.
        first.setThreshold (dB);
        second.setThreshold (dB, first);
        plain.setThreshold (dB);
        EXPECT_TRUE (BitExact::sameBits (second.threshold, plain.threshold)) << dB;
        EXPECT_TRUE (BitExact::sameBits (second.linearThreshold, plain.linearThreshold)) << dB;
        EXPECT_TRUE (BitExact::sameBits (second.inverseLinearThreshold, plain.inverseLinearThreshold)) << dB;
    }

    SubProcessor band;
    band.prepare ({ 48000.0, 64, 2 });
    for (int b = 0; b < 300; ++b)
    {
        // Computed as a float because setParameter() takes one, and widened only for the plain
        // core. A threshold worked out in double would have other bits. The values run from about
        // -75 to -5 dB.
        const float dB = -40.0f + 35.0f * (float) std::sin (0.07 * b) + 0.001f * (float) (b % 5);
        band.setParameter (SubProcessor::threshold, dB);
        plain.setThreshold ((double) dB);
        // No audio is processed in this loop, so setting the parameter must by itself bring both
        // channels' compressors up to date.
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE (BitExact::sameBits (band.getCompressor (ch).linearThreshold, plain.linearThreshold)) << b;
            ASSERT_TRUE (BitExact::sameBits (band.getCompressor (ch).inverseLinearThreshold, plain.inverseLinearThreshold)) << b;
        }
    }
}
