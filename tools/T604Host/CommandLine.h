#pragma once

#include <juce_core/juce_core.h>

// Arguments of one host command: positional words, "--name value" options, "--flag" switches
// and "key=value" parameter assignments, kept in the order given.
class CommandLine
{
public:
    CommandLine (int argc, char** argv, const juce::StringArray& flagNames);

    int getNumPositional() const                      { return positional.size(); }
    juce::String getPositional (int index) const      { return positional[index]; }

    bool hasOption (const juce::String& name) const   { return options.containsKey (name); }
    juce::String getOption (const juce::String& name, const juce::String& fallback = {}) const;
    int getIntOption (const juce::String& name, int fallback) const;
    double getDoubleOption (const juce::String& name, double fallback) const;
    bool hasFlag (const juce::String& name) const     { return flags.contains (name); }

    // Comma-separated whole numbers, e.g. "--blocks 64,17,512".
    juce::Array<int> getIntListOption (const juce::String& name, juce::Array<int> fallback) const;

    const juce::StringArray& getAssignmentKeys() const         { return assignmentKeys; }
    const juce::StringArray& getAssignmentValues() const       { return assignmentValues; }

private:
    juce::StringArray positional, flags, assignmentKeys, assignmentValues;
    juce::StringPairArray options;
};
