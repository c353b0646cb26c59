/*
 * Keeps the folder of preset files in order: it lists them, makes sure a Default exists, sorts
 * them, and writes each file's list position and name into its saved state. The list functions
 * take and return the list by value, so they can be chained. Their order matters: the sort leaves
 * position 0 alone, so the Default must be moved there first, and numbering must follow the sort
 * because the index written is the list position. Edits to saved states go through rewriteFile,
 * one file at a time.
 */
#include "processor/PresetFiles.h"
#include "processor/OptionKeys.h"
#include "processor/PlatformPaths.h"
#include "processor/PresetFileLock.h"
#include "processor/PluginProcessor.h"
#include "processor/ProgramConstants.h"
#include "processor/StateBlob.h"

namespace
{
    const juce::String defaultPresetFileName()
    {
        return ProgramConstants::defaultPresetName + ProgramConstants::presetExtension;
    }

    bool isOptionElement (const juce::XmlElement& e, const juce::String& key)
    {
        return PresetFiles::equalsIgnoringCase (e.getTagName(), ProgramConstants::optionGroup)
            && PresetFiles::equalsIgnoringCase (e.getStringAttribute ("id"), key);
    }

    // Changes only an index element that is already there; unlike syncName, it adds none when the
    // element is missing.
    void renumber (juce::XmlElement& xml, int index)
    {
        if (StateBlob::hasStateRoot (xml))
            for (auto* e : xml.getChildIterator())
                if (isOptionElement (*e, OptionKeys::presetIndex))
                    e->setAttribute ("value", juce::String (index));
    }

    void syncName (juce::XmlElement& xml, const juce::String& name)
    {
        if (! StateBlob::hasStateRoot (xml))
            return;

        bool found = false;

        for (auto* e : xml.getChildIterator())
        {
            if (isOptionElement (*e, OptionKeys::presetName))
            {
                found = true;

                if (e->getStringAttribute ("value") != name)
                    e->setAttribute ("value", name);
            }
        }

        // A state saved without a name element gets one, so the name can be read from the state
        // afterwards.
        if (! found)
        {
            auto* e = xml.createNewChildElement (ProgramConstants::optionGroup);
            e->setAttribute ("id", OptionKeys::presetName);
            e->setAttribute ("value", name);
        }
    }
}

// The change callback must not call rewriteFile again: the in-process mutex is not recursive, and
// two different files can share one.
bool PresetFiles::rewriteFile (const juce::File& file, const std::function<void (juce::XmlElement&)>& change,
                               int lockTimeoutMs)
{
    // Taken before the read and held until the return. If the read came first, two writers could
    // both start from the same old bytes, and the later replacement would drop the earlier change.
    const PresetFileLock lock (file, lockTimeoutMs);

    if (! lock.isLocked())
        return false;

    juce::MemoryBlock before;

    if (! file.existsAsFile() || ! file.loadFileAsData (before))
        return false;

    auto xml = StateBlob::read (before.getData(), before.getSize());

    if (xml == nullptr)
        return false;

    change (*xml);

    juce::MemoryBlock after;
    StateBlob::write (*xml, after);

    // An unchanged file counts as success. Skipping the write also keeps its modification time, so
    // a repeated tidy of a settled folder only reads.
    if (after == before)
        return true;

    return StateBlob::replaceFileSafely (file, after);
}

juce::String PresetFiles::presetFolder()
{
    return PlatformPaths::commonDocumentsFolder()
        .getChildFile (ProgramConstants::companyName + "/" + ProgramConstants::productName + "/Presets")
        .getFullPathName();
}

PresetFiles::List PresetFiles::listPresetFiles (const juce::File& folder)
{
    const auto pattern = "*" + ProgramConstants::presetExtension;
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (staleTemporaryFileAgeMs);

    // The age test uses the modification time: with 60 seconds allowed, a hidden file last written
    // 90 seconds ago is deleted and one written 30 seconds ago stays.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, pattern))
        if (fileName (f).startsWithChar ('.') && f.getLastModificationTime() < staleBefore)
            f.deleteFile();

    List list;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, pattern))
        if (! fileName (f).startsWithChar ('.'))
            list.add (f);

    return list;
}

PresetFiles::List PresetFiles::ensureDefaultPreset (PluginProcessor& processor, List list)
{
    for (const auto& f : list)
        if (isDefaultPreset (f))
            return list;

    const auto defaultFile = juce::File (processor.presetFolder).getChildFile (defaultPresetFileName());
    (void) defaultFile.getParentDirectory().createDirectory();

    {
        // Another process may have written its Default since the listing: keep that one.
        const PresetFileLock lock (defaultFile);

        // A size of 0 covers both a missing file and an empty one, so a Default that already has
        // content is never overwritten here.
        if (lock.isLocked() && defaultFile.getSize() == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            (void) StateBlob::replaceFileSafely (defaultFile, state);
        }
    }

    list.add (defaultFile);
    return list;
}

PresetFiles::List PresetFiles::moveDefaultFirst (List list)
{
    for (int i = 0; i < list.size(); ++i)
    {
        if (isDefaultPreset (list.getReference (i)))
        {
            // The file that was first takes the Default's old place, which disturbs the order;
            // sortPresetFiles puts that right afterwards.
            list.swap (0, i);
            break;
        }
    }

    return list;
}

PresetFiles::List PresetFiles::sortPresetFiles (List list)
{
    // Position 0 (the Default preset) stays; the rest is bubble-sorted by stem.
    // The stems are taken once: the passes compare them n² times.
    const int n = list.size();
    juce::StringArray stems;

    for (const auto& f : list)
        stems.add (stem (f));

    // Positions 1 to n - 1 hold n - 1 entries, so n - 2 passes are enough. With stems Default, C,
    // B, A the first pass gives Default, B, A, C and the second Default, A, B, C. Lists of two or
    // fewer need no pass.
    for (int pass = 0; pass < n - 2; ++pass)
    {
        for (int i = 2; i < n; ++i)
        {
            if (! sortsBefore (stems[i - 1], stems[i]))
            {
                list.swap (i - 1, i);
                // The stems must move together with the files, or later comparisons would judge
                // the wrong entries.
                stems.strings.swap (i - 1, i);
            }
        }
    }

    return list;
}

PresetFiles::List PresetFiles::renumberPresetIndices (List list)
{
    // A file that cannot be rewritten is skipped but still uses up its position, so the others
    // keep indices that match the list.
    for (int i = 0; i < list.size(); ++i)
        (void) rewriteFile (list.getReference (i), [i] (juce::XmlElement& xml) { renumber (xml, i); });

    return list;
}

PresetFiles::List PresetFiles::syncPresetNames (List list)
{
    for (const auto& file : list)
        (void) rewriteFile (file, [name = presetName (file)] (juce::XmlElement& xml) { syncName (xml, name); });

    return list;
}

PresetFiles::List PresetFiles::tidyPresetFiles (List list, int fromPosition)
{
    // A negative start counts as 0. In a list of five, a start of 3 rewrites only the files at 3
    // and 4, numbered 3 and 4.
    for (int i = juce::jmax (0, fromPosition); i < list.size(); ++i)
        (void) tidyPresetFile (list.getReference (i), i);

    return list;
}

bool PresetFiles::tidyPresetFile (const juce::File& file, int position)
{
    return rewriteFile (file, [position, name = presetName (file)] (juce::XmlElement& xml)
    {
        renumber (xml, position);
        syncName (xml, name);
    });
}

juce::String PresetFiles::fileName (const juce::File& file)
{
    return file.getFileName();
}

juce::String PresetFiles::stem (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

// Cuts a fixed number of characters without checking them, so the file name must end with the
// preset extension, as those found by listPresetFiles do.
juce::String PresetFiles::presetName (const juce::File& file)
{
    const auto name = fileName (file);
    return name.dropLastCharacters (ProgramConstants::presetExtensionLength);
}

bool PresetFiles::isDefaultPreset (const juce::File& file)
{
    return equalsIgnoringCase (fileName (file), defaultPresetFileName());
}

bool PresetFiles::equalsIgnoringCase (const juce::String& a, const juce::String& b)
{
    return compareUpperCased (a, b) == 0;
}

bool PresetFiles::sortsBefore (const juce::String& a, const juce::String& b)
{
    return compareUpperCased (a, b) < 0;
}

// Returns -1, 0 or 1. Upper-casing decides where symbols fall: "a_b" sorts after "aab", because
// '_' (95) is above 'A' (65).
int PresetFiles::compareUpperCased (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer();
    auto pb = b.getCharPointer();

    for (;;)
    {
        const auto ca = juce::CharacterFunctions::toUpperCase (pa.getAndAdvance());
        const auto cb = juce::CharacterFunctions::toUpperCase (pb.getAndAdvance());

        // Comparing "Tape" with "tapes" finds four equal characters, then 0 against 'S', and
        // returns -1. Neither pointer moves past its terminator, since the loop ends as soon as
        // one side reaches 0.
        if (ca != cb)
            return ca < cb ? -1 : 1;   // the end of a prefix (0) sorts first

        if (ca == 0)
            return 0;
    }
}
