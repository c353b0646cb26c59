// Checks that block processing allocates nothing once warmed up.
//
// This file replaces the global allocation functions of the test program: operator new and
// delete, and (with glibc) malloc, calloc, realloc and free, which JUCE's buffers use. They
// count only on a thread whose counting flag is set, so every other test and thread is
// unaffected.
//
// ThreadSanitizer's runtime defines operator new and delete itself, so that build leaves
// this file out (the RealtimeSanitizer build checks the audio thread more closely).

#if ! defined (__SANITIZE_THREAD__)

#include "ProcessorTestSupport.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/MultibandEngine.h"
#include "dsp/SubProcessor.h"
#include "dsp/T_317.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
    thread_local bool countingAllocations = false;
    std::atomic<int> allocationCount { 0 };

    inline void noteAllocation() noexcept
    {
        if (countingAllocations)
            allocationCount.fetch_add (1, std::memory_order_relaxed);
    }

    void* allocateOrThrow (std::size_t size)
    {
        noteAllocation();
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        const auto a = juce::jmax ((std::size_t) alignment, sizeof (void*));
        void* p = nullptr;
        if (posix_memalign (&p, a, size == 0 ? a : size) == 0)
            return p;
        throw std::bad_alloc();
    }

    // Counts while alive, on this thread only.
    struct AllocationCounter
    {
        AllocationCounter()  { allocationCount = 0; countingAllocations = true; }
        ~AllocationCounter() { countingAllocations = false; }
        int count() const    { return allocationCount.load(); }
    };
}

void* operator new (std::size_t size)                                    { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                  { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept    { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept  { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a)                { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)              { return allocateAlignedOrThrow (size, a); }
void operator delete (void* p) noexcept                                  { std::free (p); }
void operator delete[] (void* p) noexcept                                { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                     { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept              { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// glibc lets a program interpose its malloc family; forwarding to glibc's own entry points
// keeps one allocator underneath. Sanitizer builds bring their own and are left alone.
#if defined (__GLIBC__) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__) && ! T604_REALTIME_SANITIZER
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    void* malloc (std::size_t size)                    { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size)     { noteAllocation(); return __libc_calloc (n, size); }
    void* realloc (void* p, std::size_t size)          { noteAllocation(); return __libc_realloc (p, size); }
}
#define T604_COUNTS_MALLOC 1
#endif

using namespace processortest;

TEST (AllocationCounter, SeesAllocationsOnlyWhileCounting)
{
    {
        AllocationCounter counter;
        auto* p = new int (3);
        delete p;
        juce::HeapBlock<float> block (100);   // JUCE's buffers allocate through malloc
        EXPECT_GE (counter.count(), 1);
       #if T604_COUNTS_MALLOC
        EXPECT_GE (counter.count(), 2);
       #endif
    }

    const int before = allocationCount.load();
    auto* q = new int (4);
    delete q;
    EXPECT_EQ (allocationCount.load(), before);
}

namespace
{
    template <typename Sample>
    void fillNoise (juce::AudioBuffer<Sample>& b, juce::Random& random)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, (Sample) (random.nextDouble() - 0.5));
    }

    // One round of everything the audio thread is asked to do: both precisions, blocks shorter,
    // equal to and longer than prepared, an empty block, Bypass and the host's bypass.
    void audioThreadRound (PluginProcessor& p, juce::AudioBuffer<double>& d, juce::AudioBuffer<float>& f,
                           juce::Random& random)
    {
        juce::MidiBuffer midi;

        for (const int n : { 512, 100, 1500, 0, 512 })
        {
            d.setSize (2, n, false, false, true);
            f.setSize (2, n, false, false, true);
            fillNoise (d, random);
            fillNoise (f, random);
            p.processBlock (d, midi);
            p.processBlock (f, midi);
            p.processBlockBypassed (d, midi);
            p.processBlockBypassed (f, midi);
        }
    }
}

TEST (ProcessorAllocations, NoneOnTheAudioThreadAfterWarmUp)
{
    struct Case { const char* what; bool thru, bypass, everythingOn; };
    const Case cases[] = {
        { "defaults",       false, false, false },
        { "THRU",           true,  false, false },
        { "Bypass",         false, true,  false },
        { "everything on",  false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestProcessor p;
        setParameter (*p, ParameterIds::tapeSw, c.thru ? 1.0f : 0.0f);
        setParameter (*p, ParameterIds::bypass, c.bypass ? 1.0f : 0.0f);

        if (c.everythingOn)
        {
            for (const auto* id : { &ParameterIds::dlySw, &ParameterIds::lofiSw })
                setParameter (*p, *id, 1.0f);
            setParameter (*p, ParameterIds::hiss, 60.0f);
            setParameter (*p, ParameterIds::wow, 80.0f);
            setParameter (*p, ParameterIds::flutter, 80.0f);
            setParameter (*p, ParameterIds::modulationMode, 0.0f);
        }

        p.prepare (48000.0, 512);

        // Buffers of the host's largest block, made before counting.
        juce::AudioBuffer<double> d (2, 1500);
        juce::AudioBuffer<float> f (2, 1500);
        juce::Random random (1);

        // Warm-up: first-use initialisation on this thread is allowed.
        audioThreadRound (*p, d, f, random);

        AllocationCounter counter;
        audioThreadRound (*p, d, f, random);
        EXPECT_EQ (counter.count(), 0);
    }
}

// Host automation reaches the parameter dispatch on the audio thread (VST3): apart from the
// preset-file work it hands to the message thread, it must not allocate either.
TEST (ProcessorAllocations, NoneInParameterDispatchOffTheMessageThread)
{
    TestProcessor p;
    p.prepare (48000.0, 512);

    const auto ids = p->listenedIds;
    auto sweep = [&p, &ids] (bool alternate)
    {
        for (const auto& id : ids)
        {
            if (id == ParameterIds::hissDim)
                continue;   // its preset write is queued from the message thread

            const float value = p->parameters.getRawParameterValue (id)->load();
            p->parameterChanged (id, alternate ? value + 0.5f : value);
            p->parameterChanged (id, value);
        }

        for (int i = 0; i < EngineValues::count; ++i)
            p->setEngineValue (i, p->engineValues.get (i));
    };

    int counted = -1;
    std::thread audioThread ([&]
    {
        sweep (true);   // warm-up

        AllocationCounter counter;
        sweep (true);
        counted = counter.count();
    });
    audioThread.join();

    EXPECT_EQ (counted, 0);
}

// Blocks that shrink and grow back to the prepared size reuse what preparation allocated.
TEST (ProcessorAllocations, NoneWhenBlocksGrowBackToThePreparedSize)
{
    TestProcessor p;
    p.prepare (48000.0, 4096);

    // Sized by setSize, as a host's buffer would be: one constructed at 4096 is a few bytes
    // short of what growing back to 4096 asks for.
    juce::AudioBuffer<double> d;
    d.setSize (2, 4096);
    juce::Random random (3);
    juce::MidiBuffer midi;

    auto run = [&] (std::initializer_list<int> sizes)
    {
        for (const int n : sizes)
        {
            d.setSize (2, n, false, false, true);
            fillNoise (d, random);
            p->processBlock (d, midi);
        }
    };

    run ({ 4096 });

    AllocationCounter counter;
    run ({ 100, 4096, 1, 4096 });
    EXPECT_EQ (counter.count(), 0);
}

// Host automation arriving on the audio thread (VST3 applies it inside process) that changes
// the latency, the tape switches or Hiss Dim posts no message and allocates nothing; the
// latency, the fade and the option write are picked up by timer 17 on the message thread.
TEST (ProcessorAllocations, AutomationOnTheAudioThreadPostsNothing)
{
    TestProcessor p;
    p.prepare (48000.0, 512);
    ASSERT_EQ (p->getLatencySamples(), 52);
    ASSERT_NE (p->audioDimmingTransition.load(), 0.0f);   // tape switches fade

    int counted = -1;
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<double> d (2, 512);
        juce::Random random (9);
        juce::MidiBuffer midi;

        auto block = [&]
        {
            fillNoise (d, random);
            p->processBlock (d, midi);
        };

        auto automate = [&] (float v)
        {
            p->parameterChanged (ParameterIds::flangeSw, v);
            block();
            p->parameterChanged (ParameterIds::formulaSw, v);
            p->parameterChanged (ParameterIds::hissDim, 0.0f);
            block();
        };

        block();
        automate (1.0f);   // warm-up
        automate (0.0f);

        AllocationCounter counter;
        automate (1.0f);
        counted = counter.count();
    });
    audioThread.join();

    EXPECT_EQ (counted, 0);

    // Nothing has reached the host or the timers yet; timer 17 hands it all over.
    EXPECT_EQ (p->getLatencySamples(), 52);
    EXPECT_FALSE (p->isTimerRunning (PluginProcessor::tapeFadeOutTimer));

    p->timerCallback (PluginProcessor::peakDecayTimer);
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_TRUE (p->isTimerRunning (PluginProcessor::tapeFadeOutTimer));
    p->waitForOptionWrites (5000);
}

// A chain whose output runs away is silenced and parked without allocating on the audio
// thread; timer 17 prepares it again on the message thread, and the audio resumes.
TEST (ProcessorAllocations, NoneWhenTheOutputGuardParksTheChain)
{
    TestProcessor p;
    p.prepare (48000.0, 512);

    juce::AudioBuffer<double> d (2, 512);
    juce::Random random (5);
    juce::MidiBuffer midi;

    auto block = [&] (bool broken)
    {
        fillNoise (d, random);
        if (broken)
            p->fadeLevel = std::numeric_limits<float>::quiet_NaN();   // the output turns NaN
        p->processBlock (d, midi);
        p->fadeLevel = 1.0f;
        return d.getMagnitude (0, 512);
    };

    for (int round = 0; round < 2; ++round)   // the first is the warm-up
    {
        SCOPED_TRACE (round);
        int counted = -1;
        std::vector<float> magnitudes;
        magnitudes.reserve (8);

        std::thread audioThread ([&]
        {
            AllocationCounter counter;
            magnitudes.push_back (block (true));
            for (int i = 0; i < 4; ++i)
                magnitudes.push_back (block (false));
            counted = counter.count();
        });
        audioThread.join();

        if (round == 1)
            EXPECT_EQ (counted, 0);

        for (auto m : magnitudes)
            EXPECT_EQ (m, 0.0f);   // parked: silence

        p->timerCallback (PluginProcessor::peakDecayTimer);
        EXPECT_GT (block (false), 0.0f);
    }
}

// The signal-processing objects that run long or short blocks in pieces, each on its own:
// prepared stereo at 4096, then host blocks of 4096, 100 and 4096 samples (and a mono one).
TEST (DspAllocations, NoneForChangingBlockSizes)
{
    const juce::dsp::ProcessSpec spec { 48000.0, 4096, 2 };
    stk::DSPContext context;
    context.setSampleRate (spec.sampleRate);

    T_317 module (context);
    module.prepare (spec);
    module.setMix (0.5f);
    SubProcessor band;
    band.prepare (spec);
    MultibandEngine engine;
    engine.prepareBands();
    engine.prepare (spec);
    ModulatedDelay wowFlutter;
    wowFlutter.prepare (spec);

    juce::AudioBuffer<double> block, side;   // sized by setSize, so shrinking and growing back is free
    block.setSize (2, 4096);
    side.setSize (2, 4096);
    juce::Random random (1);
    auto round = [&]
    {
        for (const int n : { 4096, 100, 4096 })
        {
            block.setSize (2, n, false, false, true);
            fillNoise (block, random);
            side.makeCopyOf (block, true);
            module.advanceMixRamp (n);
            module.processBlock (block);
            band.processBlock (block, side);
            engine.processBlock (block);
            wowFlutter.process (block);
        }

        juce::AudioBuffer<double> mono (block.getArrayOfWritePointers(), 1, 100);
        module.processBlock (mono);
    };

    int counted = -1;
    std::thread audioThread ([&]
    {
        // No warm-up: a buffer that shrinks for the short block and grows back must not have
        // to reallocate the first time either.
        AllocationCounter counter;
        round();
        round();
        counted = counter.count();
    });
    audioThread.join();

    EXPECT_EQ (counted, 0);
}

#endif
