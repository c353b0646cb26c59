#pragma once

#include <juce_core/juce_core.h>

class PluginProcessor;

// Listing, ordering, numbering and naming of the preset files.
//
// Every instance in the process shares the preset folder, and the option jobs rewrite files
// from pool threads, so each function here holds fileLock() while it touches files. Code that
// lists and then rewrites or saves (the preset bar) must hold fileLock() across the whole
// sequence. Lock order: fileLock() before any processor state lock, never the other way.
class PresetFiles
{
public:
    using List = juce::Array<juce::File>;

    static juce::CriticalSection& fileLock();

    // Shared documents folder + "Brelix Quandel/T604 ZLT Tape/Presets".
    static juce::String presetFolder();

    // The preset files of the folder (not recursive). Hidden leftovers (names starting with
    // ".") are deleted first; they are temporary files of an interrupted write.
    static List listPresetFiles (const juce::File& folder);

    // Appends a newly written Default preset holding the processor's current state when the
    // list has none.
    static List ensureDefaultPreset (PluginProcessor& processor, List list);

    static List moveDefaultFirst (List list);
    static List sortPresetFiles (List list);

    // Rewrite every file that parses; damaged files are left untouched.
    static List renumberPresetIndices (List list);
    static List syncPresetNames (List list);

    // File name, stem (name without its last extension) and preset name (name without the
    // preset extension), all taken with the system's path separator.
    static juce::String fileName (const juce::File& file);
    static juce::String stem (const juce::File& file);
    static juce::String presetName (const juce::File& file);
    static bool isDefaultPreset (const juce::File& file);

    // Character-wise comparisons on upper-cased code points; a prefix sorts first.
    static bool equalsIgnoringCase (const juce::String& a, const juce::String& b);
    static bool sortsBefore (const juce::String& a, const juce::String& b);
};
