// The processor as real hosts drive it: bypass and THRU engaged mid-stream, bad samples,
// preparation and restores on threads without a message loop, blocks of changing size and
// destruction while the message thread is in a callback.

#include "ProcessorTestSupport.h"
#include "processor/OptionKeys.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProcessorTimers.h"
#include "processor/ProgramConstants.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace juce
{
    // The message loop's single step (juce_events); modal loops are not built in.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace processortest;

namespace
{
    juce::AudioBuffer<double> noiseSignal (int channels, int samples, int seed, double amplitude = 0.5)
    {
        juce::Random random (seed);
        juce::AudioBuffer<double> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, amplitude * (random.nextDouble() * 2.0 - 1.0));
        return b;
    }

    bool allFinite (const juce::AudioBuffer<double>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;
        return true;
    }

    // Runs one host block taken out of a longer signal, in place.
    void processSlice (PluginProcessor& p, juce::AudioBuffer<double>& signal, int start, int n, bool hostBypass = false)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<double> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        if (hostBypass)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
    }
}

//==============================================================================================
// Engaging Bypass, the host's bypass or THRU continues the signal playing now: the first
// engaged block starts with the last 1.1 ms of what came in before, not with what the
// delay rings held from their last use (or silence).
TEST (ProcessorEngaging, FirstBlockContinuesTheSignalPlayingNow)
{
    enum class Engage { bypass, hostBypass, thru };
    struct Case { const char* what; Engage engage; double tolerance; };
    const Case cases[] = {
        { "Bypass",      Engage::bypass,     0.0 },
        { "host bypass", Engage::hostBypass, 0.0 },
        { "THRU",        Engage::thru,       0.02 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestProcessor p;
        p->parameterChanged (ParameterIds::fxDim, 0.0f);   // THRU takes effect at once
        p.prepare (48000.0, 512);
        p->parameterChanged (ParameterIds::fxDim, 0.0f);
        const int latency = p->getLatencySamples();
        ASSERT_EQ (latency, 52);

        // Earlier use of the rings, then a while with the tape in: what they hold is old.
        if (c.engage == Engage::thru)
        {
            setParameter (*p, ParameterIds::tapeSw, 1.0f);
            auto old = noiseSignal (2, 2048, 1, 0.9);
            processInBlocks (*p, old, 512);
            setParameter (*p, ParameterIds::tapeSw, 0.0f);
        }

        auto input = noiseSignal (2, 512 * 24, 2);
        auto output = input;
        const int engagedAt = 512 * 20;

        for (int start = 0; start < engagedAt; start += 512)
            processSlice (*p, output, start, 512);

        if (c.engage == Engage::bypass)
            setParameter (*p, ParameterIds::bypass, 1.0f);
        else if (c.engage == Engage::thru)
            setParameter (*p, ParameterIds::tapeSw, 1.0f);

        ASSERT_EQ (p->tapeSwState.load(), c.engage == Engage::thru ? 1 : 0);

        for (int start = engagedAt; start < output.getNumSamples(); start += 512)
            processSlice (*p, output, start, 512, c.engage == Engage::hostBypass);

        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = engagedAt; i < engagedAt + 512; ++i)
                worst = std::max (worst, std::abs (output.getSample (ch, i) - input.getSample (ch, i - latency)));

        EXPECT_LE (worst, c.tolerance);
    }
}

//==============================================================================================
// One NaN and one infinity from the host: every output sample stays finite, and the output
// is what a fresh instance gives for the same input with silence in their place.
TEST (ProcessorBadSamples, NaNAndInfinityCountAsSilence)
{
    for (const bool floatEntry : { false, true })
    {
        SCOPED_TRACE (floatEntry ? "float" : "double");
        TestProcessor hit, fresh;
        hit.prepare (48000.0, 512);
        fresh.prepare (48000.0, 512);

        auto input = noiseSignal (2, 48000 * 2, 4, 0.4);
        auto clean = input;
        input.setSample (0, 1000, std::numeric_limits<double>::quiet_NaN());
        input.setSample (1, 30000, std::numeric_limits<double>::infinity());
        clean.setSample (0, 1000, 0.0);
        clean.setSample (1, 30000, 0.0);

        auto output = input;
        if (floatEntry)
        {
            juce::AudioBuffer<float> f (2, output.getNumSamples());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < f.getNumSamples(); ++i)
                    f.setSample (ch, i, (float) output.getSample (ch, i));

            juce::MidiBuffer midi;
            for (int start = 0; start < f.getNumSamples(); start += 512)
            {
                juce::AudioBuffer<float> block (f.getArrayOfWritePointers(), 2, start,
                                                juce::jmin (512, f.getNumSamples() - start));
                hit->processBlock (block, midi);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < f.getNumSamples(); ++i)
                    output.setSample (ch, i, (double) f.getSample (ch, i));
        }
        else
        {
            processInBlocks (*hit, output, 512);
        }

        processInBlocks (*fresh, clean, 512);

        ASSERT_TRUE (allFinite (output));

        // A second after the infinity the two agree (their detectors differ only slightly).
        double worst = 0.0, peak = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 30000 + 48000; i < output.getNumSamples(); ++i)
            {
                worst = std::max (worst, std::abs (output.getSample (ch, i) - clean.getSample (ch, i)));
                peak = std::max (peak, std::abs (clean.getSample (ch, i)));
            }

        EXPECT_GT (peak, 0.05);
        EXPECT_LT (worst, 0.01 * peak);
    }
}

// When something inside the chain runs away anyway, the block and those after it are silent
// until timer 17 has prepared the chain again; then the output is the clean signal again.
TEST (ProcessorBadSamples, RunawayChainIsSilencedAndPreparedAgain)
{
    TestProcessor p;
    p->parameterChanged (ParameterIds::fxDim, 0.0f);
    setParameter (*p, ParameterIds::tapeSw, 1.0f);   // THRU: output close to the delayed input
    p.prepare (48000.0, 512);

    auto input = noiseSignal (2, 512 * 40, 6);
    auto output = input;

    for (int start = 0; start < 512 * 20; start += 512)
        processSlice (*p, output, start, 512);

    p->fadeLevel = std::numeric_limits<float>::infinity();
    p->parameterChanged (ParameterIds::fxDim, 0.0f);
    setParameter (*p, ParameterIds::tapeSw, 0.0f);   // the fade gain acts with the tape in
    processSlice (*p, output, 512 * 20, 512);
    p->fadeLevel = 1.0f;
    setParameter (*p, ParameterIds::tapeSw, 1.0f);
    processSlice (*p, output, 512 * 21, 512);

    EXPECT_EQ (output.getMagnitude (512 * 20, 1024), 0.0);

    p->timerCallback (PluginProcessor::peakDecayTimer);
    for (int start = 512 * 22; start < output.getNumSamples(); start += 512)
        processSlice (*p, output, start, 512);

    ASSERT_TRUE (allFinite (output));

    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 512 * 32; i < output.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (output.getSample (ch, i) - input.getSample (ch, i - 52)));
    EXPECT_LT (worst, 2.0e-3);
}

//==============================================================================================
// Hosts read the latency right after preparing, restoring or setting a parameter, often on a
// thread of their own while no message loop runs: it is already reported by then.
TEST (ProcessorLatency, ReportedAtOnceFromThreadsWithoutAMessageLoop)
{
    TestProcessor p;

    auto onWorker = [] (std::function<void()> f)
    {
        std::thread t (std::move (f));
        t.join();
    };

    struct Rate { double rate; int latency; };
    for (const auto& r : { Rate { 48000.0, 52 }, Rate { 96000.0, 105 }, Rate { 44100.0, 48 } })
    {
        SCOPED_TRACE (r.rate);
        onWorker ([&] { p->prepareToPlay (r.rate, 512); });
        EXPECT_EQ (p->getLatencySamples(), r.latency);
    }

    // A parameter set on a host thread.
    onWorker ([&] { setParameter (*p, ParameterIds::flangeSw, 1.0f); });
    EXPECT_EQ (p->getLatencySamples(), 0);

    // A restore on a host thread.
    juce::MemoryBlock withFlangeOff;
    setParameter (*p, ParameterIds::flangeSw, 0.0f);
    p->getStateInformation (withFlangeOff);
    setParameter (*p, ParameterIds::flangeSw, 1.0f);
    ASSERT_EQ (p->getLatencySamples(), 0);
    onWorker ([&] { p->setStateInformation (withFlangeOff.getData(), (int) withFlangeOff.getSize()); });
    EXPECT_EQ (p->getLatencySamples(), 48);
}

//==============================================================================================
// After a restore every parameter holds exactly its stored value, normalised as well: a
// switch that a host had left off the grid is exactly 0 or 1 again.
TEST (ProcessorRestore, EveryParameterTakesExactlyItsStoredValue)
{
    TestProcessor p;
    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    juce::Random random (8);
    for (auto* parameter : p->getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    // The case hosts hit: a switch stored as 0, set to an off-grid value that reads off.
    auto* lowShelfSwitch = p->parameters.getParameter (ParameterIds::lowShelfSw);
    lowShelfSwitch->setValueNotifyingHost (0.32f);
    juce::MemoryBlock switchOff;
    {
        auto state = p->parameters.copyState();
        for (auto child : state)
            if (child.getProperty ("id").toString() == ParameterIds::lowShelfSw)
                child.setProperty ("value", 0.0f, nullptr);
        p->parameters.replaceState (state);
        p->getStateInformation (switchOff);
    }
    lowShelfSwitch->setValueNotifyingHost (0.32f);
    p->setStateInformation (switchOff.getData(), (int) switchOff.getSize());
    EXPECT_EQ (lowShelfSwitch->getValue(), 0.0f);
    EXPECT_EQ (p->mirrors.get (ParameterIndex::lowShelfSw), 0.0f);

    for (auto* parameter : p->getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    p->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    int checked = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        auto* parameter = p->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;

        const auto& range = parameter->getNormalisableRange();
        const float stored = range.snapToLegalValue ((float) child->getDoubleAttribute ("value"));
        EXPECT_EQ (parameter->getValue(), range.convertTo0to1 (stored)) << id;

        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            EXPECT_TRUE (parameter->getValue() == 0.0f || parameter->getValue() == 1.0f) << id;

        ++checked;
    }

    EXPECT_EQ (checked, numParameters);
}

//==============================================================================================
// Blocks whose size changes within a run: after each change the output is what steady
// blocks give, in the processor's own stages (THRU) and through the whole chain.
TEST (ProcessorBlockSizes, ChangingSizesSoundLikeSteadyBlocks)
{
    struct Case { const char* what; bool thru; std::vector<int> sizes; };
    const Case cases[] = {
        { "THRU, one short block",        true,  { 512, 1, 512 } },
        { "THRU, alternating 512 and 500", true, { 512, 500 } },
        { "THRU, ragged sizes",           true,  { 7, 512, 300, 64, 511 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestProcessor steady, varied;

        for (auto* p : { &steady, &varied })
        {
            (*p)->parameterChanged (ParameterIds::fxDim, 0.0f);
            setParameter (**p, ParameterIds::tapeSw, c.thru ? 1.0f : 0.0f);
            p->prepare (48000.0, 512);
        }

        auto input = noiseSignal (2, 48000, 12);
        auto a = input, b = input;
        processInBlocks (*steady, a, 512);

        int start = 0;
        for (size_t k = 0; start < b.getNumSamples(); ++k)
        {
            const int n = juce::jmin (c.sizes[k % c.sizes.size()], b.getNumSamples() - start);
            processSlice (*varied, b, start, n);
            start += n;
        }

        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 4800; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        EXPECT_LT (worst, 1.0e-3);
    }
}

//==============================================================================================
// Destroying the processor on another thread while the message thread runs its timers (and
// a posted call) neither crashes nor lets a callback run into the destroyed instance.
TEST (ProcessorTeardown, DestroyedOffTheMessageThreadWhileTimersRun)
{
    for (int round = 0; round < 5; ++round)
    {
        auto p = std::make_unique<TestProcessor>();
        (*p)->prepareToPlay (48000.0, 512);
        (**p).startTimer (PluginProcessor::modifiedIndicatorTimer, 1);
        (**p).startTimer (PluginProcessor::peakDecayTimer, 1);
        (**p).startTimer (PluginProcessor::tapeFadeOutTimer, 1);

        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            juce::Thread::sleep (5 + round * 3);
            p.reset();
            done = true;
        });

        while (! done.load())
            juce::dispatchNextMessageOnSystemQueue (true);

        host.join();
    }

    // What was posted meanwhile finds nothing to call into.
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

TEST (ProcessorTimers, DetachWaitsForARunningCallbackAndStopsLaterOnes)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> inside { false }, finished { false };

    auto timers = std::make_unique<ProcessorTimers> ([&] (int)
    {
        inside = true;
        juce::Thread::sleep (50);
        ++calls;
        finished = true;
        inside = false;
    });

    timers->startTimer (3, 1);
    EXPECT_TRUE (timers->isTimerRunning (3));
    EXPECT_EQ (timers->getTimerInterval (3), 1);

    std::atomic<bool> finishedWhenDetached { false };
    std::thread other ([&]
    {
        while (! inside.load())
            juce::Thread::yield();
        timers->detach();
        finishedWhenDetached = finished.load();
    });

    while (! finished.load())
        juce::dispatchNextMessageOnSystemQueue (true);

    other.join();
    EXPECT_TRUE (finishedWhenDetached.load());
    EXPECT_FALSE (timers->isTimerRunning (3));

    const int after = calls.load();
    const auto until = juce::Time::getMillisecondCounter() + 30;
    while (juce::Time::getMillisecondCounter() < until)
        juce::dispatchNextMessageOnSystemQueue (true);
    EXPECT_EQ (calls.load(), after);

    timers.reset();
}

//==============================================================================================
// Switching Mod. Mode back to a delay that ran before starts that delay clean: the output is
// what an instance gives whose delay of that mode never ran, not an echo of its old audio.
TEST (ProcessorModulation, DelaySwitchedBackInStartsClean)
{
    TestProcessor switched, reference;
    for (auto* p : { &switched, &reference })
    {
        (*p)->parameterChanged (ParameterIds::fxDim, 0.0f);   // switches take effect at once
        setParameter (**p, ParameterIds::modulationSw, 1.0f);
        p->prepare (48000.0, 512);
    }

    const int second = 48000;
    auto loud = noiseSignal (2, second, 12, 0.5);
    auto first = loud, firstReference = loud;

    // One instance runs mode 1 first, the other mode 0; both then run mode 0 ...
    setParameter (*switched, ParameterIds::modulationMode, 1.0f);
    setParameter (*reference, ParameterIds::modulationMode, 0.0f);
    processInBlocks (*switched, first, 512);
    processInBlocks (*reference, firstReference, 512);

    setParameter (*switched, ParameterIds::modulationMode, 0.0f);
    auto middle = loud, middleReference = loud;
    processInBlocks (*switched, middle, 512);
    processInBlocks (*reference, middleReference, 512);

    // ... and then mode 1, which only the switched instance has used before.
    setParameter (*switched, ParameterIds::modulationMode, 1.0f);
    setParameter (*reference, ParameterIds::modulationMode, 1.0f);
    juce::AudioBuffer<double> quiet (2, 4800), quietReference (2, 4800);
    quiet.clear();
    quietReference.clear();
    processInBlocks (*switched, quiet, 512);
    processInBlocks (*reference, quietReference, 512);

    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < quiet.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (quiet.getSample (ch, i) - quietReference.getSample (ch, i)));

    // The rest of the chain still differs a little (its level history saw other modes); an
    // old echo would differ by more than half of full scale.
    EXPECT_LT (worst, 0.05);
}
