#pragma once

#include "processor/PlatformPaths.h"
#include "processor/PresetFiles.h"
#include "processor/PresetWriteQueue.h"
#include "processor/ProgramConstants.h"
#include "processor/StateBlob.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

// A fresh documents folder for one test: points T604_DOCUMENTS_DIR at it for the test's
// lifetime and restores the previous value afterwards.
class TempDocumentsFolder
{
public:
    TempDocumentsFolder()
        : root (juce::File::createTempFile ("t604test"))
    {
        root.createDirectory();

        if (const char* old = std::getenv (PlatformPaths::documentsOverrideVariable))
            previous = old;

        setenv (PlatformPaths::documentsOverrideVariable, root.getFullPathName().toRawUTF8(), 1);
    }

    ~TempDocumentsFolder()
    {
        PresetWriteQueue::waitUntilIdle (10000);   // option writes that outlived their instance
        setenv (PlatformPaths::documentsOverrideVariable, previous.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    juce::File presetFolder() const { return juce::File (PresetFiles::presetFolder()); }

    juce::File presetFile (const juce::String& name) const
    {
        return presetFolder().getChildFile (name + ProgramConstants::presetExtension);
    }

    // Writes a preset holding the given XML text as a state blob.
    juce::File writePreset (const juce::String& name, const juce::String& xmlText) const
    {
        presetFolder().createDirectory();
        auto xml = juce::parseXML (xmlText);
        jassert (xml != nullptr);
        auto file = presetFile (name);
        StateBlob::writeFile (file, *xml);
        return file;
    }

    // The file as it stands once the option writes queued so far are made.
    static std::unique_ptr<juce::XmlElement> readPreset (const juce::File& file)
    {
        PresetWriteQueue::waitUntilIdle (10000);
        return StateBlob::readFile (file);
    }

    // The "value" of the first option element with this id, or "<none>".
    static juce::String optionIn (const juce::File& file, const juce::String& key)
    {
        if (auto xml = readPreset (file))
            for (auto* e : xml->getChildWithTagNameIterator ("EXTRA"))
                if (e->getStringAttribute ("id") == key)
                    return e->getStringAttribute ("value");

        return "<none>";
    }

    juce::File root;

private:
    juce::String previous;
};
