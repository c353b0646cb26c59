/*
 * Drives one long-lived processor with untrusted state blobs and aborts the run when a rule about
 * saving and loading breaks. The processor and its baseline state are function-local statics built
 * on first use, and building the processor runs the JUCE and folder set-up first. Each check loads
 * the baseline, then the input, compares what the processor saves, and finally drains the message
 * queue, so one input's result does not lean on the one before.
 */
#include "tools/Fuzz/FuzzHarness.h"
#include "processor/OptionKeys.h"
#include "processor/PlatformPaths.h"
#include "processor/ProgramConstants.h"
#include "processor/StateBlob.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace juce
{
    // The Linux message loop's own step (juce_linux_Messaging.cpp); without modal loops
    // MessageManager::runDispatchLoopUntil is not available.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void FuzzHarness::initialise()
{
    static bool done = false;

    if (done)
        return;

    done = true;

    // Kept for the whole process: libFuzzer ends it with exit(), and tearing JUCE down there
    // would race the processor's threads.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    // createTempFile only picks an unused name, so the folder still has to be made. The variable
    // has to be set before a processor is constructed, which is why processor() calls this first.
    auto docs = juce::File::createTempFile ("t604fuzz");
    docs.createDirectory();
    setenv (PlatformPaths::documentsOverrideVariable, docs.getFullPathName().toRawUTF8(), 1);
}

PluginProcessor& FuzzHarness::processor()
{
    static PluginProcessor* instance = []
    {
        initialise();
        return new PluginProcessor();
    }();

    return *instance;
}

const juce::MemoryBlock& FuzzHarness::baselineState()
{
    // Captured on the first call, so that call must come before any input reaches the processor;
    // checkStateBlob makes it at its top.
    static const juce::MemoryBlock baseline = []
    {
        juce::MemoryBlock b;
        processor().getStateInformation (b);
        return b;
    }();

    return baseline;
}

void FuzzHarness::readOptionsAsTheReadersDo (PluginProcessor& p)
{
    // The options the program reads as numbers, with the conversions of their readers (the
    // window width goes through double to int).
    for (const auto* key : { &OptionKeys::presetIndex, &OptionKeys::presetModified, &OptionKeys::windowWidth,
                             &OptionKeys::inputMeterRaw, &OptionKeys::expandFx, &OptionKeys::expandLowerBar,
                             &OptionKeys::link, &OptionKeys::meterTheme, &OptionKeys::vuScrew, &OptionKeys::fxDim,
                             &OptionKeys::colourBlind, &OptionKeys::sideChainGainRange })
    {
        const auto value = p.getStateOption (*key, ProgramConstants::optionGroup);

        if (value.toString() == ProgramConstants::absentOptionText)
            continue;

        const double number = (double) value;
        // The volatile sink keeps the compiler from dropping conversions whose results nobody
        // uses.
        volatile int sink = (int) value + (bool) value + (int) (float) number;

        if (std::isfinite (number))
            sink = sink + (int) number;

        juce::ignoreUnused (sink);
    }
}

void FuzzHarness::checkStateBlob (const void* data, size_t size)
{
    auto& p = processor();
    const auto& baseline = baselineState();

    p.setStateInformation (baseline.getData(), (int) baseline.getSize());

    // Parsed here separately from the processor, to know which of the two sets of rules below
    // applies.
    const auto xml = StateBlob::read (data, size);
    const bool accepted = xml != nullptr && StateBlob::hasStateRoot (*xml);

    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    if (! accepted)
    {
        if (saved != baseline)
            fail ("a refused state changed the processor's state");
    }
    else
    {
        if (StateBlob::read (saved.getData(), saved.getSize()) == nullptr)
            fail ("an accepted state saved as a blob that does not load");

        readOptionsAsTheReadersDo (p);
        // The second save is compared with the first, not with the input, because loading may
        // normalise what the input held.
        p.setStateInformation (saved.getData(), (int) saved.getSize());

        juce::MemoryBlock savedAgain;
        p.getStateInformation (savedAgain);

        if (savedAgain != saved)
            fail ("a saved state does not save the same after loading it");
    }

    for (auto* parameter : p.getParameters())
        if (! std::isfinite (parameter->getValue()))
            fail ("a parameter holds a value that is not finite");

    dispatchPendingMessages();
}

juce::MemoryBlock FuzzHarness::blobWithText (const void* text, size_t size)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    // Two 4-byte integers make the head, so a 5-byte text gives a blob of 8 + 5 + 1 = 14 bytes.
    out.writeInt ((int) StateBlob::magicNumber);
    out.writeInt ((int) (juce::uint32) size);
    out.write (text, size);
    out.writeByte (0);
    out.flush();
    return blob;
}

void FuzzHarness::dispatchPendingMessages()
{
    // The call returns false once the queue is empty. The limit of 1000 ends the loop even if
    // handling a message keeps posting another.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

void FuzzHarness::fail (const char* what)
{
    std::fprintf (stderr, "\n*** fuzz check failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}
