#pragma once

#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

// Shared set-up and checks of the fuzz targets. A failed check prints what broke and aborts,
// which libFuzzer reports as a finding together with the input.
class FuzzHarness
{
public:
    // JUCE and a private documents folder (T604_DOCUMENTS_DIR), once per process.
    static void initialise();

    // The processor the state targets feed, built once, and its state right after
    // construction, which every input starts from.
    static PluginProcessor& processor();
    static const juce::MemoryBlock& baselineState();

    // Feeds one blob to setStateInformation and checks: a refused blob leaves the state as it
    // was; an accepted one saves as a blob that is accepted again and saves the same; every
    // parameter stays finite.
    static void checkStateBlob (const void* data, size_t size);

    // Reads every numeric option of the live state and converts it the way the editor and
    // the processor do, so that a value they cannot take shows as undefined behaviour.
    static void readOptionsAsTheReadersDo (PluginProcessor& processor);

    // The blob a state of this XML text would be (magic, byte count, text, zero byte).
    static juce::MemoryBlock blobWithText (const void* text, size_t size);

    // Runs the messages the processor posted, so they do not pile up between inputs.
    static void dispatchPendingMessages();

    [[noreturn]] static void fail (const char* what);
};
