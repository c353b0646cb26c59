// Writes the seed corpora of the fuzz targets from real states and presets that the
// plug-in's own code saves: t604_fuzz_seeds OUTPUT_FOLDER fills OUTPUT_FOLDER/state,
// OUTPUT_FOLDER/state_text and OUTPUT_FOLDER/preset_file.
#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PlatformPaths.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFiles.h"
#include "processor/ProgramConstants.h"
#include "processor/StateBlob.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
    // Takes the value in the parameter's own units and converts it, since the host-facing setter
    // expects 0 to 1. The id must exist, because the pointer is used unchecked.
    void setParameter (PluginProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::MemoryBlock stateOf (PluginProcessor& p)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }

    // The states: a fresh instance, instances changed the way the editor and a host change
    // them, and presets as the folder tidy rewrites them.
    std::vector<juce::MemoryBlock> makeStates()
    {
        std::vector<juce::MemoryBlock> states;
        const auto& group = ProgramConstants::optionGroup;

        // Each edit is applied to its own new instance below. The first does nothing, so the
        // untouched state is a seed too.
        const std::function<void (PluginProcessor&)> edits[] {
            [] (PluginProcessor&) {},
            [&] (PluginProcessor& p)
            {
                setParameter (p, ParameterIds::dlyBlend, 30.0f);
                setParameter (p, ParameterIds::input, -4.5f);
                setParameter (p, ParameterIds::tapeSw, 1.0f);
                setParameter (p, ParameterIds::dlyLowPass, 2500.0f);
                // The three options mix whole and fractional numbers, so the seeds hold both
                // forms.
                p.setStateOption (2, OptionKeys::link, group);
                p.setStateOption (1.5, OptionKeys::vuScrew, group);
                p.setStateOption (900, OptionKeys::windowWidth, group);
            },
            [&] (PluginProcessor& p)
            {
                setParameter (p, ParameterIds::hiss, 100.0f);
                setParameter (p, ParameterIds::wow, 0.01f);
                setParameter (p, ParameterIds::modulationSw, 1.0f);
                // The accented letter, ampersand, quotes, angle brackets, newline and tab make the
                // XML writer escape or encode the text, and the reader undo it.
                p.setStateOption (juce::String::fromUTF8 ("Caf\xc3\xa9 & \"Bar\" <1>\n\ttab"), OptionKeys::presetName, group);
                p.setStateOption ("1.2.2", OptionKeys::version, group);
                // A character beyond the 16-bit range, four bytes in UTF-8, under a key written
                // out here instead of taken from OptionKeys.
                p.setStateOption (juce::String::charToString (0x1f3b5) + "'", "bq_t604_unknown", group);
            },
            [&] (PluginProcessor& p)
            {
                for (int i = 0; i < numParameters; ++i)
                {
                    auto* parameter = p.parameters.getParameter (ParameterIds::forIndex (static_cast<ParameterIndex> (i)));
                    // 1.0 is already in the 0 to 1 scale, so this puts each parameter at the top
                    // of its range without a conversion.
                    parameter->setValueNotifyingHost (1.0f);
                }

                p.setStateOption (-1.0e-7, OptionKeys::sideChainGainRange, group);
                p.setStateOption (1, OptionKeys::presetModified, group);
            },
        };

        for (const auto& edit : edits)
        {
            PluginProcessor p;
            edit (p);
            // The state is taken before the wait, so it comes from the live instance and not from
            // the preset files.
            states.push_back (stateOf (p));
            p.waitForOptionWrites (5000);
        }

        // The Default preset and a renamed preset after a construction's tidy.
        const juce::File folder (PresetFiles::presetFolder());
        {
            // Constructed only for its effect on the preset folder. The wait lets its option
            // writes settle before the Default file is copied.
            PluginProcessor p;
            p.waitForOptionWrites (5000);
        }
        const auto defaultPreset = folder.getChildFile (ProgramConstants::defaultPresetName + ProgramConstants::presetExtension);
        defaultPreset.copyFileTo (folder.getChildFile ("My Preset" + ProgramConstants::presetExtension));
        {
            PluginProcessor p;
            // By now the folder also holds the copy, so this write has more than one preset to go
            // through.
            p.writeOptionToAllPresets (2, OptionKeys::meterTheme, group);
            p.waitForOptionWrites (5000);
        }

        for (const auto& file : PresetFiles::listPresetFiles (folder))
        {
            juce::MemoryBlock b;
            // A file that cannot be read adds no seed, which keeps a partial block out of the
            // list.
            if (file.loadFileAsData (b))
                states.push_back (b);
        }

        // Small states that still take the whole reading path.
        for (const auto* text : { "<T604/>", "<t604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/></t604>" })
        {
            juce::MemoryBlock b;
            // parseXML returns null for malformed text and the result is dereferenced at once, so
            // these literals must stay well formed. They cover both an upper-case and a lower-case
            // root name.
            StateBlob::write (*juce::parseXML (text), b);
            states.push_back (b);
        }

        return states;
    }

    // Drops skip bytes from the front and, when skip is not zero, one more from the end. With skip
    // 8 a 50-byte blob leaves 50 - 8 - 1 = 41 bytes. Items must then be at least 9 bytes long, as
    // the unsigned size would wrap below that.
    bool writeAll (const juce::File& folder, const std::vector<juce::MemoryBlock>& items, size_t skip)
    {
        if (! folder.createDirectory())
            return false;

        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& item = items[i];
            const auto* bytes = static_cast<const char*> (item.getData()) + skip;
            const auto size = item.getSize() - skip - (skip > 0 ? 1 : 0);

            // Names follow the list index, so seed-3 in each of the output folders comes from the
            // same state.
            if (! folder.getChildFile ("seed-" + juce::String (i)).replaceWithData (bytes, size))
                return false;
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }

    // A relative path is resolved against the working directory; an absolute one is taken as it
    // is.
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // Stays at failure until all three folders have been written.
    int result = 1;

    {
        // Has to outlive the processors that makeStates builds, so it opens the block and is
        // destroyed last.
        juce::ScopedJuceInitialiser_GUI juce;

        auto documents = juce::File::createTempFile ("t604seeds");
        documents.createDirectory();
        // Must come before makeStates, so that the presets it creates and rewrites land in the
        // temporary folder.
        setenv (PlatformPaths::documentsOverrideVariable, documents.getFullPathName().toRawUTF8(), 1);

        const auto states = makeStates();
        // Removes everything already in the output folder, so old seeds do not mix with new ones.
        // This happens before the load check, so a failed check leaves no output folder behind.
        output.deleteRecursively();

        bool allLoad = true;
        // Once one state fails, the && skips reading the rest.
        for (const auto& state : states)
            allLoad = allLoad && StateBlob::read (state.getData(), state.getSize()) != nullptr;

        if (! allLoad)
        {
            std::fprintf (stderr, "a state saved by the plug-in does not load\n");
        }
        // The text seeds are the states without the blob's 8-byte head and closing zero.
        else if (writeAll (output.getChildFile ("state"), states, 0)
            && writeAll (output.getChildFile ("state_text"), states, 8)
            && writeAll (output.getChildFile ("preset_file"), states, 0))
        {
            std::printf ("%d seeds per target in %s\n", (int) states.size(), output.getFullPathName().toRawUTF8());
            result = 0;
        }
        else
        {
            std::fprintf (stderr, "could not write the seeds into %s\n", output.getFullPathName().toRawUTF8());
        }

        // Reached on success and on failure alike, since no branch above returns early. A return
        // added inside this block would leave the temporary folder behind.
        documents.deleteRecursively();
    }

    return result;
}
