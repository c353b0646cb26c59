#pragma once

#include <juce_core/juce_core.h>

// Keys of the "EXTRA" options in the state tree and the preset files.
struct OptionKeys
{
    static const juce::String version;
    static const juce::String presetIndex;
    static const juce::String presetModified;      // the red dot of the preset bar
    static const juce::String windowWidth;
    static const juce::String presetName;
    static const juce::String inputMeterRaw;
    static const juce::String expandFx;
    static const juce::String expandLowerBar;
    static const juce::String link;
    static const juce::String meterTheme;
    static const juce::String vuScrew;
    static const juce::String fxDim;
    static const juce::String colourBlind;
    static const juce::String hissDim;             // also the id of the "Hiss Dim" parameter
    static const juce::String sideChainGainRange;
};
