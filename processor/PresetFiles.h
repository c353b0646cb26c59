#pragma once

#include <juce_core/juce_core.h>

class PluginProcessor;

// Listing, ordering, numbering and naming of the preset files.
//
// Every instance on the computer shares the preset folder, and option writes rewrite files
// from background threads. Each change to a file is one read-modify-write under that file's
// PresetFileLock (rewriteFile), so writers of different files never wait for each other and a
// reader of one file never waits for a rewrite of the folder. A file whose content would not
// change is not written.
class PresetFiles
{
public:
    using List = juce::Array<juce::File>;

    // Shared documents folder + "Brelix Quandel/T604 ZLT Tape/Presets".
    static juce::String presetFolder();

    // The preset files of the folder (not recursive). Hidden leftovers (names starting with
    // ".") are deleted first: temporary files of an interrupted write. A hidden file younger
    // than staleTemporaryFileAgeMs may be another writer's save in progress and is kept (and
    // left out of the list).
    static List listPresetFiles (const juce::File& folder);
    static constexpr int staleTemporaryFileAgeMs = 60 * 1000;

    // Appends a newly written Default preset holding the processor's current state when the
    // list has none.
    static List ensureDefaultPreset (PluginProcessor& processor, List list);

    static List moveDefaultFirst (List list);
    static List sortPresetFiles (List list);

    // Update every file that parses; damaged files are left untouched.
    static List renumberPresetIndices (List list);
    static List syncPresetNames (List list);
    // Both of the above, with one read-modify-write per file, for the files from the given
    // position on (each numbered by its position in the list).
    static List tidyPresetFiles (List list, int fromPosition = 0);
    // The same for one file at the given list position.
    static bool tidyPresetFile (const juce::File& file, int position);

    // One read-modify-write of a preset file under its lock: the change is applied to the
    // parsed state and the file replaced only when its bytes would differ. False when the
    // file is missing, unreadable or damaged (left untouched), locked for too long by another
    // writer, or could not be written.
    static bool rewriteFile (const juce::File& file, const std::function<void (juce::XmlElement&)>& change,
                             int lockTimeoutMs = 5000);

    // File name, stem (name without its last extension) and preset name (name without the
    // preset extension), all taken with the system's path separator.
    static juce::String fileName (const juce::File& file);
    static juce::String stem (const juce::File& file);
    static juce::String presetName (const juce::File& file);
    static bool isDefaultPreset (const juce::File& file);

    // Character-wise comparisons on upper-cased code points; a prefix sorts first.
    static bool equalsIgnoringCase (const juce::String& a, const juce::String& b);
    static bool sortsBefore (const juce::String& a, const juce::String& b);

private:
    static int compareUpperCased (const juce::String& a, const juce::String& b);
};
