#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/ButtonLAF.h"
#include "controls/MSlider.h"
#include "controls/SliderLAF.h"
#include "editor/PluginGUI.h"
#include "editor/PresetManagerGui.h"
#include "editor/VersionWindowGui.h"

#include <memory>

class PluginProcessor;

// The plug-in's window: the page stack, a top bar of its own (bypass, polarity, stage focus,
// center, preset bar, A/B compare and copy, settings) and the size button. Lays every panel
// out on a design space 784 units wide and H units tall, H following the expanded pages, and
// keeps the window's width and the page expansion as options.
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::MultiTimer
{
public:
    enum TimerIds
    {
        aboutTimerId = 0,          // 100 ms
        pollTimerId = 8,           // 50 ms: about box, preset reloads, colour-blind mode
        repaintTimerId = 18        // after a page switch, growing from 100 ms
    };

    // Settings menu item ids.
    enum MenuIds
    {
        aboutItem = 1,
        setDefaultSizeItem = 17,
        audioDimmingItem = 18,
        hissDimItem = 19,
        colourBlindItem = 20,
        modernThemeItem = 21,
        classicThemeItem = 22
    };

    static constexpr float designWidth = 784.0f;
    static constexpr int numUserGuides = 14;

    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& control) override;

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerId) override;

    void restoreWindowSize();
    void updateSizeLimits();
    void applyPageLayout();
    void refreshFromOptions();
    // After a restore the editor did not start itself (host, A/B): refreshes what
    // refreshFromOptions refreshes, and the preset box shows the restored preset's name.
    void followStateRestore();
    void showStoredPresetName();
    void storeWindowWidth();
    void setControlsVisible (bool visible);

    // Design height for the two expand states.
    static float designHeightFor (bool fxExpanded, bool barExpanded);

    //==========================================================================================
    // Settings menu, user guides and about box
    juce::PopupMenu buildSettingsMenu();
    void handleSettingsMenuResult (int itemId);
    void buildUserGuidePaths();
    void openUserGuide (const juce::String& path);
    void showAboutWindow();

    // The guide path a menu id opens, or empty for ids without a guide.
    juce::String userGuidePathFor (int itemId) const;

    // Platform hooks, replaced in tests so nothing is launched and no window opens.
    virtual void showSettingsMenu();
    virtual void showFileMissingWarning();
    virtual void openDocument (const juce::File& file);

    //==========================================================================================
    // Members, in order of construction.
    PluginProcessor& processorRef;

    LAFs::ButtonLAF settingsLAF { 21, false, true };
    juce::ToggleButton settingsButton;

    PluginGUI pageStack;

    juce::PopupMenu settingsMenu;

    juce::Image aboutSnapshot;
    const juce::Colour aboutTint { 0xff232323 };

    VersionWindowGui versionWindow;

    juce::String userGuidePaths[numUserGuides];

    LAFs::ButtonLAF bypassLAF { 5, false, false };
    juce::ToggleButton bypassButton { "bq_t604_bypass_btn" };
    LAFs::ButtonLAF polarityLAF { 6, false, false };
    juce::ToggleButton polarityButton { "bq_t604_pol_btn" };
    LAFs::ButtonLAF hissDimLAF { 0, false, false };
    juce::ToggleButton hissDimButton { "bq_t604_hissdim_sldr" };
    LAFs::SliderLAF stageFocusLAF { 28, 2 };
    MSlider stageFocusSwitch { "bq_t604_widener_sldr" };
    LAFs::ButtonLAF centerLAF { 52, false, false };
    juce::ToggleButton centerSwitch { "bq_t604_widenerstage_sldr" };

    PresetManagerGui presetBar;

    LAFs::ButtonLAF abLAF { 19, false, false };
    juce::ToggleButton abButton;
    LAFs::ButtonLAF abCopyLAF { 20, false, true };
    juce::ToggleButton abCopyButton;
    LAFs::ButtonLAF sizeLAF { 29, false, true };
    juce::ToggleButton sizeButton;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> polarityAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> hissDimAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> stageFocusAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> centerAttachment;

    // The processor's restore count that the editor last refreshed for.
    juce::uint32 restoresSeen = 0;

private:
    void setScaledBounds (float x, float y, float w, float h, juce::Component& component, LAFs::ButtonLAF& laf);
    void addWithLookAndFeel (juce::Button& button, LAFs::ButtonLAF& laf, bool runClickNow);
    void addWithLookAndFeel (juce::Slider& slider, LAFs::SliderLAF& laf);
    void startPageTransition();
    void syncColourBlindMode();
    float designHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
