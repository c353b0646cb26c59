#pragma once

#include <juce_core/juce_core.h>

// Names shared by the state, the preset files and the editor.
struct ProgramConstants
{
    static const juce::String stateType;             // state tree type and blob root tag
    static const juce::String optionGroup;           // type of the option children
    static const juce::String presetExtension;
    static const int presetExtensionLength;          // in code points
    static const juce::String productName;
    static const juce::String companyName;
    static const juce::String defaultPresetName;
    static const juce::String absentOptionText;      // what getStateOption gives for a missing option
};
