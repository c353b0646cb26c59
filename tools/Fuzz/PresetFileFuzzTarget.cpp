// libFuzzer target: the bytes are the Default preset file in a fresh preset folder beside an
// intact preset. A new instance tidies the folder and loads the Default preset, the preset
// bar's load and the stored-option reader and writers run on it. A damaged file must be left
// byte for byte, an accepted one must still load after the rewrites, and the instance must
// come up either way.
#include "tools/Fuzz/FuzzHarness.h"
#include "processor/OptionKeys.h"
#include "processor/PresetFiles.h"
#include "processor/ProgramConstants.h"
#include "processor/StateBlob.h"

namespace
{
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    // A real state, saved once by an instance with nothing in its preset folder.
    const juce::MemoryBlock& intactPreset()
    {
        static const juce::MemoryBlock blob = []
        {
            const juce::File folder (PresetFiles::presetFolder());
            folder.deleteRecursively();
            PluginProcessor p;
            juce::MemoryBlock b;
            p.setStateOption (2, OptionKeys::meterTheme, ProgramConstants::optionGroup);
            p.getStateInformation (b);
            p.waitForOptionWrites (5000);
            return b;
        }();

        return blob;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzHarness::initialise();
    (void) intactPreset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;                   // replaceWithData would delete the file instead

    const juce::File folder (PresetFiles::presetFolder());
    folder.deleteRecursively();
    folder.createDirectory();

    const auto defaultFile = folder.getChildFile (ProgramConstants::defaultPresetName + ProgramConstants::presetExtension);
    const auto otherFile = folder.getChildFile ("Other" + ProgramConstants::presetExtension);
    defaultFile.replaceWithData (data, size);
    otherFile.replaceWithData (intactPreset().getData(), intactPreset().getSize());

    const auto before = bytesOf (defaultFile);
    const bool damaged = StateBlob::readFile (defaultFile) == nullptr;

    {
        PluginProcessor p;

        // The preset bar's load: the file's bytes straight into the processor.
        const auto fileBytes = bytesOf (defaultFile);
        p.setStateInformation (fileBytes.getData(), (int) fileBytes.getSize());

        // The stored-option readers' conversions (preparation, settings menu, meters).
        volatile int sink = (int) p.readStoredOption (OptionKeys::fxDim, ProgramConstants::optionGroup)
                          + (int) p.readStoredOption (OptionKeys::inputMeterRaw, ProgramConstants::optionGroup)
                          + (int) (float) (double) p.readStoredOption (OptionKeys::colourBlind, ProgramConstants::optionGroup);
        juce::ignoreUnused (sink);
        FuzzHarness::readOptionsAsTheReadersDo (p);
        p.writeOptionToAllPresets (2, OptionKeys::meterTheme, ProgramConstants::optionGroup);
        p.writeDefaultPresetOption (1, OptionKeys::fxDim, ProgramConstants::optionGroup);

        juce::MemoryBlock saved;
        p.getStateInformation (saved);

        if (StateBlob::read (saved.getData(), saved.getSize()) == nullptr)
            FuzzHarness::fail ("an instance saved a state that does not load");

        p.waitForOptionWrites (5000);
        FuzzHarness::dispatchPendingMessages();
    }

    if (damaged && bytesOf (defaultFile) != before)
        FuzzHarness::fail ("a damaged preset file was rewritten");

    if (! damaged && StateBlob::readFile (defaultFile) == nullptr)
        FuzzHarness::fail ("a readable preset file no longer loads after the folder tidy");

    if (StateBlob::readFile (otherFile) == nullptr)
        FuzzHarness::fail ("the intact preset no longer loads");

    return 0;
}
