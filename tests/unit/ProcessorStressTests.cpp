// Several threads drive instances at once, the way hosts do: automation on every parameter
// through the parameter objects, state saves and restores, and one audio thread processing
// blocks of changing sizes at changing rates, re-preparing between runs, while the message
// thread runs timers and posted calls and other instances are created and destroyed.
//
// The tests look for crashes, non-finite output and (in the sanitizer builds of
// tools/sanitize.sh) memory errors, data races and blocking calls on the audio thread.
// T604_STRESS_SECONDS sets how long each runs (2 s by default).

#include "ProcessorTestSupport.h"
#include "processor/ParameterLayout.h"
#include "processor/RealtimeSafety.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace processortest;

namespace juce
{
    // The message loop's single step (juce_events); the plug-in is built without modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using Clock = std::chrono::steady_clock;

    double stressSeconds()
    {
        if (const char* text = std::getenv ("T604_STRESS_SECONDS"))
        {
            const double seconds = std::atof (text);
            if (seconds > 0.0)
                return seconds;
        }

        return 2.0;
    }

    Clock::time_point secondsFromNow (double seconds)
    {
        return Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    }

    // Keeps the message loop running (timers, posted calls) until the time is up.
    void runMessageLoopUntil (Clock::time_point end)
    {
        while (Clock::now() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr int maximumBlockSizes[] = { 1, 7, 32, 64, 128, 441, 512, 1024, 2048, 4096 };
    constexpr int largestBlock = 2 * 4096;   // hosts may send more than they announced

    template <typename Sample>
    void fillSignal (juce::AudioBuffer<Sample>& buffer, int n, juce::Random& random, int64_t& phase)
    {
        const double amplitude = random.nextInt (8) == 0 ? 4.0 : random.nextDouble();
        const double step = 0.001 + 0.2 * random.nextDouble();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (Sample) (amplitude * (0.7 * std::sin (step * (double) (phase + i))
                                                               + 0.3 * (random.nextDouble() * 2.0 - 1.0))));
        phase += n;
    }

    template <typename Sample>
    bool allFinite (const juce::AudioBuffer<Sample>& buffer, int n)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;

        return true;
    }

    // The host's audio thread: prepares at a random rate and block size, processes a run of
    // blocks of random sizes (float, double and bypassed), and sometimes releases.
    struct AudioThreadRun
    {
        AudioThreadRun (PluginProcessor& p, juce::int64 seed) : processor (p), random (seed) {}

        void operator() (const std::atomic<bool>& stop)
        {
            juce::AudioBuffer<float> floats (2, largestBlock);
            juce::AudioBuffer<double> doubles (2, largestBlock);
            juce::MidiBuffer midi;
            int64_t phase = 0;

            while (! stop.load())
            {
                const double rate = sampleRates[random.nextInt ((int) std::size (sampleRates))];
                const int maximum = maximumBlockSizes[random.nextInt ((int) std::size (maximumBlockSizes))];
                processor.setNonRealtime (random.nextInt (6) == 0);
                const auto started = Clock::now();
                processor.prepareToPlay (rate, maximum);
                slowestPrepare = std::max (slowestPrepare, std::chrono::duration<double> (Clock::now() - started).count());
                ++prepares;

                for (int blocks = 16 + random.nextInt (128); blocks > 0 && ! stop.load(); --blocks)
                {
                    // Mostly full blocks, split ones between them, now and then more than announced.
                    int n = random.nextBool() ? maximum : random.nextInt (maximum + 1);
                    if (random.nextInt (20) == 0)
                        n = juce::jmin (largestBlock, maximum * 2);

                    const int kind = random.nextInt (10);

                    if (kind < 4)
                    {
                        fillSignal (floats, n, random, phase);
                        juce::AudioBuffer<float> block (floats.getArrayOfWritePointers(), 2, 0, n);
                        if (kind == 0) processor.processBlockBypassed (block, midi);
                        else           processor.processBlock (block, midi);
                        nonFinite += allFinite (floats, n) ? 0 : 1;
                    }
                    else
                    {
                        fillSignal (doubles, n, random, phase);
                        juce::AudioBuffer<double> block (doubles.getArrayOfWritePointers(), 2, 0, n);
                        if (kind == 4) processor.processBlockBypassed (block, midi);
                        else           processor.processBlock (block, midi);
                        nonFinite += allFinite (doubles, n) ? 0 : 1;
                    }

                    ++processed;
                }

                if (random.nextInt (4) == 0)
                    processor.releaseResources();
            }
        }

        PluginProcessor& processor;
        juce::Random random;
        std::atomic<int> prepares { 0 }, processed { 0 }, nonFinite { 0 };
        double slowestPrepare = 0.0;
    };

    // Host automation from a non-audio thread: any parameter, any normalised value (switches
    // get off-grid values too), sometimes inside a gesture.
    void automateParameters (PluginProcessor& processor, juce::int64 seed, const std::atomic<bool>& stop)
    {
        juce::Random random (seed);
        const auto& parameters = processor.getParameters();

        while (! stop.load())
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            const bool gesture = random.nextBool();
            const float value = random.nextInt (4) == 0 ? (float) random.nextInt (2) : random.nextFloat();

            if (gesture) parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            if (gesture) parameter->endChangeGesture();

            if (random.nextInt (32) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (500)));
        }
    }

    // Saves states and restores them, newer or older, in the middle of everything else.
    void saveAndRestoreStates (PluginProcessor& processor, juce::int64 seed, const std::atomic<bool>& stop)
    {
        juce::Random random (seed);
        std::vector<juce::MemoryBlock> saved;

        while (! stop.load())
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);

            if (saved.size() < 8) saved.push_back (state);
            else                  saved[(size_t) random.nextInt ((int) saved.size())] = state;

            const auto& restore = saved[(size_t) random.nextInt ((int) saved.size())];
            processor.setStateInformation (restore.getData(), (int) restore.getSize());

            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2000)));
        }
    }

    // A short life of a second instance off the message thread, as a host scanning or
    // duplicating a track makes it.
    void shortLivedInstances (juce::int64 seed, const std::atomic<bool>& stop, std::atomic<int>& created)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        int64_t phase = 0;

        while (! stop.load())
        {
            auto processor = std::make_unique<PluginProcessor>();
            processor->prepareToPlay (sampleRates[random.nextInt ((int) std::size (sampleRates))], 512);

            for (int blocks = random.nextInt (20); blocks > 0; --blocks)
            {
                fillSignal (buffer, 512, random, phase);
                processor->processBlock (buffer, midi);
            }

            juce::MemoryBlock state;
            processor->getStateInformation (state);
            processor->setStateInformation (state.getData(), (int) state.getSize());
            processor.reset();
            ++created;
        }
    }

    // Runs the work on their own threads until stop is set; the caller keeps the message loop.
    struct Threads
    {
        ~Threads() { join(); }

        void start (std::function<void()> work) { threads.emplace_back (std::move (work)); }

        void join()
        {
            stop = true;
            for (auto& t : threads)
                if (t.joinable())
                    t.join();
            threads.clear();
        }

        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;
    };

    juce::int64 baseSeed()
    {
        const auto seed = juce::Random::getSystemRandom().nextInt64();
        std::printf ("stress seed %lld\n", (long long) seed);
        return seed;
    }
}

// Fresh instances one after another, each driven from every side at once, with another
// thread creating and destroying instances of its own alongside.
TEST (ProcessorStress, HostThreadsAtOnceStayFiniteAndAlive)
{
    TempDocumentsFolder documents;
    const auto seed = baseSeed();
    const double seconds = stressSeconds();
    const auto end = secondsFromNow (seconds);
    const double roundSeconds = juce::jlimit (0.5, 5.0, seconds / 4.0);

    Threads lifecycle;
    std::atomic<int> shortLived { 0 };
    lifecycle.start ([&] { shortLivedInstances (seed + 1, lifecycle.stop, shortLived); });

    int rounds = 0, prepares = 0, processed = 0, nonFinite = 0;
    double slowestPrepare = 0.0;

    for (; rounds == 0 || Clock::now() < end; ++rounds)
    {
        auto processor = std::make_unique<PluginProcessor>();
        AudioThreadRun audio (*processor, seed + 10 * rounds + 2);

        {
            Threads host;
            host.start ([&] { audio (host.stop); });
            for (int i = 0; i < 3; ++i)
                host.start ([&, i] { automateParameters (*processor, seed + 10 * rounds + 3 + i, host.stop); });
            host.start ([&] { saveAndRestoreStates (*processor, seed + 10 * rounds + 6, host.stop); });

            runMessageLoopUntil (std::min (end, secondsFromNow (roundSeconds)));

            // A round counts once its audio thread has played something.
            for (const auto giveUp = secondsFromNow (30.0); audio.processed.load() == 0 && Clock::now() < giveUp;)
                runMessageLoopUntil (secondsFromNow (0.01));

            host.join();
        }

        // Whatever the storm left, a re-prepared instance still plays.
        processor->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<double> signal (2, 4800);
        fillSine (signal, 440.0, 48000.0, 0.5, 0);
        processInBlocks (*processor, signal, 512);
        EXPECT_TRUE (allFinite (signal, signal.getNumSamples()));

        runMessageLoopUntil (secondsFromNow (0.01));
        processor.reset();

        prepares += audio.prepares;
        processed += audio.processed;
        nonFinite += audio.nonFinite;
        slowestPrepare = std::max (slowestPrepare, audio.slowestPrepare);
    }

    lifecycle.join();

    EXPECT_EQ (nonFinite, 0) << "of " << processed << " blocks";
    EXPECT_GE (processed, rounds);
    std::printf ("%d rounds, %d prepares (slowest %.3f s), %d blocks, %d short-lived instances\n",
                 rounds, prepares, slowestPrepare, processed, shortLived.load());
}

namespace
{
    // The listener call that host automation inside a block reaches on the audio thread. In
    // the RealtimeSanitizer build it runs as audio-thread code.
    void deliverOnAudioThread (PluginProcessor& processor, const juce::String& id, float value) T604_NONBLOCKING
    {
        processor.parameterChanged (id, value);
    }
}

// Walks every combination of the switches in Gray-code order (one switch changes per step),
// delivered on the audio thread between blocks, while another thread automates every other
// parameter. In the RealtimeSanitizer
// build any allocation, lock or system call on the audio thread stops the test.
TEST (ProcessorStress, EverySwitchCombinationWhileAutomated)
{
    TestProcessor processor;
    processor->prepareToPlay (48000.0, 32);

    // Hiss Dim writes an option into every preset: last, so it changes once.
    std::vector<juce::String> switches;
    for (const auto& entry : ParameterLayout::entries())
        if (entry.isBool && entry.index != ParameterIndex::infoDump && entry.index != ParameterIndex::hissDim)
            switches.push_back (ParameterIds::forIndex (entry.index));
    switches.push_back (ParameterIds::hissDim);

    std::vector<juce::RangedAudioParameter*> others;
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (std::find (switches.begin(), switches.end(), ranged->getParameterID()) == switches.end())
                others.push_back (ranged);

    Threads automation;
    automation.start ([&]
    {
        juce::Random random (baseSeed());
        while (! automation.stop.load())
        {
            others[(size_t) random.nextInt ((int) others.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    std::atomic<int> nonFinite { 0 };
    std::atomic<bool> walked { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<double> block (2, 32);
        juce::MidiBuffer midi;
        juce::Random random (1);
        int64_t phase = 0;
        std::vector<bool> on (switches.size(), false);

        // A host's audio thread has processed a block before it delivers automation.
        fillSignal (block, 32, random, phase);
        processor->processBlock (block, midi);

        for (size_t k = 0; k < switches.size(); ++k)
            deliverOnAudioThread (*processor, switches[k], 0.0f);

        const juce::uint32 combinations = 1u << switches.size();

        for (juce::uint32 step = 0; step < combinations; ++step)
        {
            // Gray code: step n differs from step n - 1 in the lowest set bit of n.
            if (step > 0)
            {
                const auto k = (size_t) __builtin_ctz (step);
                on[k] = ! on[k];
                deliverOnAudioThread (*processor, switches[k], on[k] ? 1.0f : 0.0f);
            }

            fillSignal (block, 32, random, phase);
            processor->processBlock (block, midi);
            if (! allFinite (block, 32))
                ++nonFinite;
        }

        walked = true;
    });

    while (! walked.load())
        runMessageLoopUntil (secondsFromNow (0.05));

    audio.join();
    automation.join();
    runMessageLoopUntil (secondsFromNow (0.05));

    EXPECT_EQ (nonFinite.load(), 0);
}
