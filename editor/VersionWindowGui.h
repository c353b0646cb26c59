#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

// The about box: logo, product name, version, build date and the maker's name, drawn over
// the editor's blurred snapshot. The editor shows and hides it from its timer. The maker's
// name is plain text: there is no web address to link to.
class VersionWindowGui : public juce::AudioProcessorEditor
{
public:
    explicit VersionWindowGui (PluginProcessor& processor);
    ~VersionWindowGui() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The text lines under the product name, top to bottom (the last names the host format and
    // the system).
    juce::StringArray getInfoLines() const;

    // Light grey: readable on the box's near-black fill.
    static constexpr juce::uint32 makerTextColour = 0xffd0d0d0;

    juce::Label makerLabel;
    const juce::String versionText { "1.2.2" };
    const juce::String buildDateText { __DATE__ };
    const juce::String yearText { buildDateText.getLastCharacters (4) };
    int shown = 0;          // 1 while the about box is requested
    int shownSeen = -1;     // the value of shown the editor handled last
    int designWidth = 500, designHeight = 250;
    PluginProcessor& processorRef;
    juce::Image logo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
