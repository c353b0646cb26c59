#pragma once

#include <juce_core/juce_core.h>

// Position of each parameter in the layout; the host sees them in this order.
enum class ParameterIndex : int
{
    infoDump, bypass, polarityFlip, stageFocus, centerSw,
    dlySw, dlyIps, dlyFeedback, dlyOffset, dlyBlend, dlyLowPass, dlyHighPass,
    input, output, hiss, hissDim,
    shelfPosition, lowShelfSw, lowShelfGain, highShelfSw, highShelfGain,
    ipsSw, formulaSw, tapeSw,
    lofiSw, lofiRange,
    biasLowSw, biasLowRange, biasHighSw, biasHighRange,
    modulationSw, modulationMode, wow, flutter, flangeSw,
    count
};

constexpr int numParameters = static_cast<int> (ParameterIndex::count);

// Parameter ids and the control ids that share their form. These are built when the
// library loads; never read them from another static initialiser.
struct ParameterIds
{
    static const juce::String infoDump, bypass, polarityFlip, stageFocus, centerSw;
    static const juce::String dlySw, dlyIps, dlyFeedback, dlyOffset, dlyBlend, dlyLowPass, dlyHighPass;
    static const juce::String input, output, hiss, hissDim;
    static const juce::String shelfPosition, lowShelfSw, lowShelfGain, highShelfSw, highShelfGain;
    static const juce::String ipsSw, formulaSw, tapeSw;
    static const juce::String lofiSw, lofiRange;
    static const juce::String biasLowSw, biasLowRange, biasHighSw, biasHighRange;
    static const juce::String modulationSw, modulationMode, wow, flutter, flangeSw;

    // Ids of controls that are not parameters (used as option keys and dispatch ids).
    static const juce::String sideChainGainRange, fxDim, colourBlind;

    static const juce::String& forIndex (ParameterIndex index);

    // Layout position of a parameter id (exact comparison), or -1. Does not allocate.
    static int indexOf (const juce::String& id) noexcept;
};
