/*
 * Wraps several stateful processors as callbacks over an audio buffer, so that common checks can
 * run on them. A table of named factories builds a new configured instance for each run, and a
 * runner feeds it seeded noise in chosen block sizes and collects channel 0. Tests then compare
 * the later part of two runs, after start-up effects have faded. The prepare test instead keeps
 * one instance alive across two sample rates, and the last two tests drive SubProcessor and
 * HoldOversampler directly. Fixed seeds and a constant clock keep the runs comparable.
 */
#include <gtest/gtest.h>

#include "dsp/API5500.h"
#include "dsp/HoldOversampler.h"
#include "dsp/LimiterStage.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/MultiModeBiquad.h"
#include "dsp/MultibandEngine.h"
#include "dsp/SaturatorPair.h"
#include "dsp/SubProcessor.h"
#include "dsp/T_317.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// What the stateful stages do with host-like input: a NaN or an infinity, a second prepare
// without release at another rate, and blocks whose sizes change within a run.

namespace
{
    constexpr double rate = 48000.0;
    // The block size announced to prepare. The runs below also use blocks shorter and longer than
    // this.
    constexpr int prepared = 512;

    using Stage = std::function<void (juce::AudioBuffer<double>&)>;
    using StageFactory = std::function<Stage (const juce::dsp::ProcessSpec&)>;

    // A constant clock keeps real time out of the engine, so two runs cannot differ because they
    // started at different moments.
    juce::uint32 fixedClock() { return 0; }

    struct NamedStage { const char* name; StageFactory make; };

    // Returns factories, not instances, so a caller can build as many independent copies of a
    // stage as it needs. The lambdas capture shared pointers because std::function requires a
    // copyable target.
    std::vector<NamedStage> stages()
    {
        return {
            { "peak biquad", [] (const juce::dsp::ProcessSpec& spec) -> Stage {
                  auto f = std::make_shared<MultiModeBiquad> (MultiModeBiquad::peak);
                  f->prepare (spec);
                  f->setFrequency (300.0f, 300.0f);
                  f->setGain (2.0f, 2.0f);
                  return [f] (juce::AudioBuffer<double>& b) { f->process (b); };
              } },
            { "band", [] (const juce::dsp::ProcessSpec& spec) -> Stage {
                  struct Rig { SubProcessor band; juce::AudioBuffer<double> side; };
                  auto r = std::make_shared<Rig>();
                  r->band.prepare (spec);
                  r->band.setParameter (SubProcessor::frequency, 2000.0f);
                  r->band.setParameter (SubProcessor::q, 0.7f);
                  r->band.setParameter (SubProcessor::gain, 6.0f);
                  r->band.setParameter (SubProcessor::threshold, -30.0f);
                  r->band.setParameter (SubProcessor::ratio, 3.0f);
                  r->band.setParameter (SubProcessor::attack, 5.0f);
                  r->band.setParameter (SubProcessor::release, 100.0f);
                  // Allocated at eight times the prepared size, 4096 samples here, so the copy in
                  // the callback fits without a new allocation.
                  r->side.setSize (2, (int) spec.maximumBlockSize * 8);
                  return [r] (juce::AudioBuffer<double>& b) {
                      // The side signal is copied before the band writes its result back into the
                      // same buffer.
                      r->side.makeCopyOf (b, true);
                      r->band.processBlock (b, r->side);
                  };
              } },
            { "lo-fi band", [] (const juce::dsp::ProcessSpec& spec) -> Stage {
                  auto f = std::make_shared<API5500<double>> ("peak");
                  f->mode = API5500<double>::bell;
                  f->prepare (spec);
                  f->cutoff = 800.0;
                  f->setGain (0.63);
                  return [f] (juce::AudioBuffer<double>& b) { f->process (b); };
              } },
            { "limiter stage", [] (const juce::dsp::ProcessSpec& spec) -> Stage {
                  auto l = LimiterStage::create();
                  l->sampleRate = spec.sampleRate;
                  l->compressorDetector.prepare (spec);
                  l->limiterDetector.prepare (spec);
                  l->limiterThreshold = -6.0;
                  l->configure();
                  // Comes after configure, so that the make-up gain starts at the configured
                  // target and not on a ramp.
                  l->reset();
                  // Ownership moves to a shared pointer so that the lambda holding it can be
                  // copied into the std::function.
                  std::shared_ptr<LimiterStage> shared (std::move (l));
                  return [shared] (juce::AudioBuffer<double>& b) {
                      juce::dsp::AudioBlock<double> block (b);
                      shared->process (juce::dsp::ProcessContextReplacing<double> (block));
                  };
              } },
            { "output saturators", [] (const juce::dsp::ProcessSpec& spec) -> Stage {
                  // The context must be declared before the pair: members are constructed in
                  // declaration order, and the pair's initialiser takes the context.
                  struct Rig { stk::DSPContext context; SaturatorPair pair { context }; };
                  auto r = std::make_shared<Rig>();
                  r->context.setSampleRate (spec.sampleRate);
                  r->pair.prepare (spec);
                  r->pair.setDrive (1.5f);
                  return [r] (juce::AudioBuffer<double>& b) { r->pair.process (b); };
              } },
            { "tape engine", [] (const juce::dsp::ProcessSpec& spec) -> Stage {
                  auto e = std::make_shared<MultibandEngine>();
                  // With a fixed seed a disturbed run draws the same random sequence as an
                  // undisturbed one, which the sample-by-sample difference depends on.
                  e->setRandomSeed (3);
                  e->setClock (&fixedClock);
                  e->prepareBands();
                  e->prepare (spec);
                  e->setParameter (14, 0.0f);    // the sine-shaped tape saturation, with its DC blockers
                  return [e] (juce::AudioBuffer<double>& b) { e->processBlock (b); };
              } },
            { "wow and flutter", [] (const juce::dsp::ProcessSpec& spec) -> Stage {
                  auto m = std::make_shared<ModulatedDelay>();
                  m->enableWideRange();
                  m->prepare (spec);
                  m->depthPercent = 60.0f;
                  m->ratePercent = 40.0f;
                  // Called once both percentages are in place, as they are plain fields with no
                  // setter to react to the change.
                  m->updateWowFlutter();
                  return [m] (juce::AudioBuffer<double>& b) { m->process (b); };
              } },
            { "delay module", [] (const juce::dsp::ProcessSpec& spec) -> Stage {
                  struct Rig { stk::DSPContext context; T_317 module { context }; };
                  auto r = std::make_shared<Rig>();
                  r->context.setSampleRate (spec.sampleRate);
                  r->module.prepare (spec);
                  r->module.setShaperMix (0.0f);
                  // Noise and modulation are switched off so that two runs over the same input can
                  // be compared sample by sample.
                  r->module.disableNoise();
                  r->module.setModulationDepth (0.0f);
                  r->module.setLineDelays (0.05f, 0.05f);
                  r->module.setFeedback (0.5f);
                  r->module.setLowPassFrequency (12000.0f);
                  r->module.setHighPassFrequency (20.0f);
                  r->module.setMix (1.0f);

                  // The line's delay time first sweeps in from its 18 s start: let it settle.
                  juce::AudioBuffer<double> silence (2, (int) spec.maximumBlockSize);
                  // At 48 kHz this is 144000 samples, or 282 blocks of 512, run each time the
                  // factory is called.
                  for (int done = 0; done < (int) (3.0 * spec.sampleRate); done += silence.getNumSamples())
                  {
                      // Cleared on each pass because the module writes its output into the same
                      // buffer.
                      silence.clear();
                      r->module.advanceMixRamp (silence.getNumSamples());
                      r->module.processBlock (silence);
                  }
                  return [r] (juce::AudioBuffer<double>& b) {
                      // The mix ramp is advanced by the block length before the block is
                      // processed, the same order as in the settling loop.
                      r->module.advanceMixRamp (b.getNumSamples());
                      r->module.processBlock (b);
                  };
              } },
        };
    }

    // Values lie from -amplitude up to but not including +amplitude. Channel 0 is filled
    // completely before channel 1, so the content of channel 1 depends on the buffer length: runs
    // are comparable only with the same total length.
    void fillNoise (juce::AudioBuffer<double>& b, juce::Random& random, double amplitude)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, amplitude * (random.nextDouble() * 2.0 - 1.0));
    }

    // The vector must be longer than the start index, since the divisor is the number of samples
    // left.
    double rms (const std::vector<double>& v, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            sum += v[i] * v[i];
        return std::sqrt (sum / (double) (v.size() - from));
    }

    // Runs noise through a fresh stage in the given host block sizes (used in turn); one
    // sample of block 3 may be replaced by a bad value. Returns channel 0 of the output.
    std::vector<double> runNoise (const NamedStage& s, const std::vector<int>& blocks, int totalSamples,
                                  double badSample = 0.0, bool injectBad = false)
    {
        Stage stage = s.make ({ rate, (juce::uint32) prepared, 2 });

        // The same noise whatever the block sizes.
        juce::AudioBuffer<double> signal (2, totalSamples);
        juce::Random random (99);
        fillNoise (signal, random, 0.3);

        std::vector<double> out;
        juce::AudioBuffer<double> block (2, 4096);

        for (int done = 0, k = 0; done < totalSamples; ++k)
        {
            // The list of sizes is repeated until the signal is used up, and the last block is cut
            // to the samples that remain.
            const int n = juce::jmin (blocks[(size_t) k % blocks.size()], totalSamples - done);
            // The last argument keeps the existing allocation, so the buffer changes its length
            // within the 4096 samples reserved above.
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, done, n);
            // With 512-sample blocks the bad value lands at sample 3 x 512 + 256 = 1792, in
            // channel 0, the channel that is returned.
            if (injectBad && k == 3)
                block.setSample (0, n / 2, badSample);
            stage (block);
            for (int i = 0; i < n; ++i)
                out.push_back (block.getSample (0, i));
            done += n;
        }
        return out;
    }
}

TEST (DspRecovery, OneNaNOrInfinityIsForgottenWithinASecond)
{
    const double badValues[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    for (const auto& s : stages())
    {
        // 72000 samples are 1.5 s, judged from sample 48000 on. The bad sample is at 1792, so a
        // stage has about 0.96 s to recover.
        const auto fresh = runNoise (s, { prepared }, 72000);
        const double freshRms = rms (fresh, 48000);
        // Ensures there is a signal to compare with: a silent stage would make the ratio below
        // meaningless.
        ASSERT_GT (freshRms, 1.0e-3) << s.name;

        for (double bad : badValues)
        {
            const auto hit = runNoise (s, { prepared }, 72000, bad, true);

            bool finite = true;
            for (size_t i = 48000; i < hit.size(); ++i)
                finite = finite && std::isfinite (hit[i]);
            // Tested before the level, because a single NaN in the tail would turn the RMS and the
            // ratio into NaN too.
            ASSERT_TRUE (finite) << s.name << " after " << bad;

            // Back to what a fresh instance gives: the difference is far below the signal.
            std::vector<double> difference (hit.size());
            // The early part may contain non-finite differences. They do no harm because the RMS
            // starts at sample 48000.
            for (size_t i = 0; i < hit.size(); ++i)
                difference[i] = hit[i] - fresh[i];
            // The tiny constant keeps the logarithm finite when both runs match exactly. The -30
            // dB limit allows a difference of about 3 percent of the signal's RMS.
            EXPECT_LT (20.0 * std::log10 (rms (difference, 48000) / freshRms + 1.0e-300), -30.0)
                << s.name << " after " << bad;
        }
    }
}

TEST (DspRecovery, ASecondPrepareAtAnotherRateLeavesNoTail)
{
    // Run loud noise at 96 kHz, prepare again at 44.1 kHz without anything in between, then
    // feed silence: nothing may decay on from the first run (a tail ends in values that turn
    // subnormal on the way to single precision).
    auto silentAfterReprepare = [] (auto prepareAt, auto process)
    {
        juce::Random random (5);
        juce::AudioBuffer<double> block (2, 256);
        prepareAt ({ 96000.0, 256, 2 });
        for (int k = 0; k < 1500; ++k)   // 4 s: past the delay module's start-up sweep
        {
            fillNoise (block, random, 0.9);
            process (block);
        }

        // The announced block size drops from 256 to 128 together with the rate, so buffers and
        // rate-dependent state both have to be set up anew.
        prepareAt ({ 44100.0, 128, 2 });
        double largest = 0.0;
        bool clean = true;
        // 100 blocks of 128 samples are about 0.29 s of silence at 44.1 kHz.
        for (int k = 0; k < 100; ++k)
        {
            block.setSize (2, 128, false, false, true);
            block.clear();
            // The input is all zeros, so a non-zero output comes from state kept inside the stage
            // or from a signal the stage generates itself.
            process (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                {
                    const double x = block.getSample (ch, i);
                    largest = std::max (largest, std::abs (x));
                    // Exact zero passes, and so does a magnitude of at least about 1.18e-38, the
                    // smallest normal float. Anything between them would be subnormal in single
                    // precision.
                    clean = clean && (x == 0.0 || std::abs (x) >= (double) FLT_MIN);
                }
        }
        return std::make_pair (largest, clean);
    };

    {
        stk::DSPContext context;
        T_317 module (context);
        const auto [largest, clean] = silentAfterReprepare (
            [&] (const juce::dsp::ProcessSpec& spec) {
                context.setSampleRate (spec.sampleRate);
                module.prepare (spec);
                module.setShaperMix (0.0f);
                // Needed for the exact zero expected below, as generated noise would be
                // indistinguishable from a leftover tail.
                module.disableNoise();
                module.setLineDelays (0.2f, 0.2f);
                // Feedback makes old line contents come round again, so a line that was not
                // emptied has more chances to show up.
                module.setFeedback (0.7f);
                module.setMix (1.0f);
            },
            [&] (juce::AudioBuffer<double>& b) { module.advanceMixRamp (b.getNumSamples()); module.processBlock (b); });
        EXPECT_EQ (largest, 0.0) << "delay module";
        EXPECT_TRUE (clean);
    }
    {
        ModulatedDelay delay;
        const auto [largest, clean] = silentAfterReprepare (
            [&] (const juce::dsp::ProcessSpec& spec) { delay.prepare (spec); delay.regeneration = 0.7f; delay.updateParameters(); },
            [&] (juce::AudioBuffer<double>& b) { delay.process (b); });
        EXPECT_EQ (largest, 0.0) << "wow and flutter";
        EXPECT_TRUE (clean);
    }
    {
        SubProcessor band;
        juce::AudioBuffer<double> side (2, 256);
        // The side buffer is given the current block length on each call, because the silent
        // blocks are half as long as the noise blocks.
        const auto [largest, clean] = silentAfterReprepare (
            [&] (const juce::dsp::ProcessSpec& spec) { band.prepare (spec); band.setParameter (SubProcessor::gain, 6.0f); },
            [&] (juce::AudioBuffer<double>& b) { side.makeCopyOf (b, true); band.processBlock (b, side); });
        EXPECT_EQ (largest, 0.0) << "band";
        EXPECT_TRUE (clean);
    }
    {
        MultibandEngine engine;
        engine.setClock (&fixedClock);
        const auto [largest, clean] = silentAfterReprepare (
            [&] (const juce::dsp::ProcessSpec& spec) { engine.prepareBands(); engine.prepare (spec); engine.setParameter (14, 0.0f); },
            [&] (juce::AudioBuffer<double>& b) { engine.processBlock (b); });
        // The engine is allowed a residue below 1e-9, about -180 dB, where the other stages must
        // give exact zero. Such a residue still must not be subnormal.
        EXPECT_LT (largest, 1.0e-9) << "tape engine";
        EXPECT_TRUE (clean) << "tape engine";
    }
}

TEST (DspRecovery, BlockSizesChangingWithinARun)
{
    // Host blocks that start with one short block (then line up again), or alternate between
    // two sizes for good, must not change the sound: after the start-up, the level matches
    // a run in steady prepared-size blocks.
    struct Pattern { const char* what; std::vector<int> blocks; };
    // runNoise cycles through each list, so the pair of 1 and 511 comes back every 2048 samples.
    // 512 and 500 add up to 1012 and so keep shifting against a 512-sample grid, while 2048 is
    // four times the prepared size.
    const Pattern patterns[] = {
        { "one 1-sample block first", { 1, 511, 512, 512, 512 } },
        { "alternating 512 and 500", { 512, 500 } },
        { "longer than prepared", { 2048, 64, 1000 } },
    };

    for (const auto& s : stages())
    {
        // 96000 samples are 2 s, and the second half is measured to leave out start-up.
        const auto steady = runNoise (s, { prepared }, 96000);
        const double steadyRms = rms (steady, 48000);

        for (const auto& p : patterns)
        {
            const auto varied = runNoise (s, p.blocks, 96000);
            // Levels are compared, not samples, so small timing differences are accepted as long
            // as the RMS stays within 0.1 dB, about 1.2 percent.
            EXPECT_NEAR (20.0 * std::log10 (rms (varied, 48000) / steadyRms), 0.0, 0.1) << s.name << ", " << p.what;
        }
    }
}

TEST (DspRecovery, BandAfterAShortBlockKeepsItsPieces)
{
    // The gain mean is taken per piece: over a whole 512-sample block it is the block's
    // average gain change. After one short block the next blocks must still be one piece
    // each, so the mean matches a run that never saw the short block.
    struct Run
    {
        Run()
        {
            band.prepare ({ rate, (juce::uint32) prepared, 2 });
            band.setParameter (SubProcessor::frequency, 51.0f);
            band.setParameter (SubProcessor::dynamicsMode, 1.0f);
            band.setParameter (SubProcessor::threshold, -30.0f);
            band.setParameter (SubProcessor::ratio, 4.0f);
            band.setParameter (SubProcessor::attack, 1.0f);
            band.setParameter (SubProcessor::release, 50.0f);
        }

        void process (int n)
        {
            block.setSize (2, n, false, false, true);
            // Both channels carry the same sine. The running count keeps its phase continuous
            // whatever the block lengths are.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, 0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * 51.0 * (done + i) / rate));
            side.makeCopyOf (block, true);
            band.processBlock (block, side);
            done += n;
        }

        SubProcessor band;
        juce::AudioBuffer<double> block { 2, prepared }, side { 2, prepared };
        int done = 0;
    };

    struct Case { const char* what; std::vector<int> first; };
    // Each list adds up to 512, so both runs stand at the same sample position afterwards and
    // receive identical blocks from then on.
    for (const auto& c : { Case { "one sample", { 1, 511 } }, Case { "100 then 412", { 100, 412 } } })
    {
        Run steady, varied;
        steady.process (prepared);
        for (int n : c.first)
            varied.process (n);

        // 40 blocks are about 0.43 s, enough for differences caused by the split first block to
        // fade before the means are compared.
        for (int k = 0; k < 40; ++k)
        {
            steady.process (prepared);
            varied.process (prepared);
        }

        // Without this check the comparisons below would also pass if neither run changed the gain
        // at all.
        EXPECT_LT (steady.band.getMeanGainChange (0), -1.0) << c.what;   // the band does compress
        EXPECT_NEAR (varied.band.getMeanGainChange (0), steady.band.getMeanGainChange (0), 1.0e-6) << c.what;
        EXPECT_NEAR (varied.band.getMeanGainChange (1), steady.band.getMeanGainChange (1), 1.0e-6) << c.what;
    }
}

TEST (DspRecovery, HoldOversamplerDownsamplesIntoFewerChannels)
{
    HoldOversampler hold;
    // Prepared for two channels, while the output buffer below has one.
    hold.prepare ({ rate, 64, 2 });

    juce::AudioBuffer<double> in (2, 64), up (2, hold.getMaxOversampledLength()), out (1, 64);
    // Opposite signs show which channel arrives: a mix of the two would give 0 and the wrong
    // channel -0.5.
    for (int i = 0; i < 64; ++i)
        in.setSample (0, i, 0.5), in.setSample (1, i, -0.5);

    // Four rounds, 256 samples, give the internal state time to settle on the constant input
    // before the last sample is read.
    for (int k = 0; k < 4; ++k)
    {
        hold.upsample (in, up);
        // Cleared each round so that a downsample call that writes nothing leaves 0 and fails the
        // check.
        out.clear();
        hold.downsample (out, up);
    }

    EXPECT_NEAR (out.getSample (0, 63), 0.5, 1.0e-3);
}
