#include "processor/StoredOptions.h"
#include "processor/PresetFiles.h"
#include "processor/StateBlob.h"

namespace
{
    bool firstAttributeIs (const juce::XmlElement& e, const juce::String& key)
    {
        return e.getNumAttributes() > 0 && e.getAttributeValue (0) == key;
    }

    bool isGroupElement (const juce::XmlElement& e, const juce::String& group)
    {
        return PresetFiles::equalsIgnoringCase (e.getTagName(), group);
    }

    void appendOption (juce::XmlElement& root, const juce::var& value,
                       const juce::String& key, const juce::String& group)
    {
        auto* e = root.createNewChildElement (group);
        e->setAttribute ("id", key);
        e->setAttribute ("value", value.toString());
    }
}

juce::var StoredOptions::read (const juce::File& presetFolder, const juce::String& key, const juce::String& group)
{
    // No lock: writers replace a file whole, so a read sees the old or the new content.
    const auto list = PresetFiles::moveDefaultFirst (PresetFiles::listPresetFiles (presetFolder));

    if (list.isEmpty())
        return -1;

    const auto xml = StateBlob::readFile (list.getFirst());

    if (xml == nullptr || ! StateBlob::hasStateRoot (*xml))
        return -1;

    for (auto* e : xml->getChildIterator())
        if (isGroupElement (*e, group) && firstAttributeIs (*e, key))
            return e->getNumAttributes() > 1 ? e->getAttributeValue (1) : juce::String();

    return -1;
}

void StoredOptions::writeToAllPresets (const juce::File& presetFolder, const juce::var& value,
                                       const juce::String& key, const juce::String& group)
{
    const auto text = value.toString();

    // One file per hold: readers and writers of other files go on meanwhile.
    for (const auto& file : PresetFiles::listPresetFiles (presetFolder))
    {
        (void) PresetFiles::rewriteFile (file, [&] (juce::XmlElement& xml)
        {
            if (! StateBlob::hasStateRoot (xml))
                return;

            bool hasGroup = false, hasKey = false;

            for (auto* e : xml.getChildIterator())
            {
                hasGroup = hasGroup || isGroupElement (*e, group);
                // Any tag counts: an option must never shadow a parameter child of that id.
                hasKey = hasKey || firstAttributeIs (*e, key);
            }

            if (! hasGroup)
                return;

            if (! hasKey)
                appendOption (xml, value, key, group);

            for (auto* e : xml.getChildIterator())
                if (isGroupElement (*e, group) && firstAttributeIs (*e, key))
                    e->setAttribute ("value", text);
        });
    }
}

void StoredOptions::writeToDefaultPreset (const juce::File& presetFolder, const juce::var& value,
                                          const juce::String& key, const juce::String& group)
{
    for (const auto& file : PresetFiles::listPresetFiles (presetFolder))
    {
        if (! PresetFiles::isDefaultPreset (file))
            continue;

        (void) PresetFiles::rewriteFile (file, [&] (juce::XmlElement& xml)
        {
            if (! StateBlob::hasStateRoot (xml))
                return;

            bool found = false;

            for (auto* e : xml.getChildIterator())
            {
                if (isGroupElement (*e, group) && firstAttributeIs (*e, key))
                {
                    e->setAttribute ("value", value.toString());
                    found = true;
                }
            }

            if (! found)
                appendOption (xml, value, key, group);
        });

        return;
    }
}
