#pragma once

#include "controls/ButtonLAF.h"
#include "controls/ComboBoxLAF.h"
#include "processor/PresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

// The preset bar of the editor's top bar: a drop-down list of the presets in the preset
// folder, save (overwrite the selected preset), save-as, previous and next, and a red dot
// while the settings differ from the loaded preset. Message thread only.
//
// Alerts and the save dialog go through virtual hooks (showSaveDialog, showSaveError) so
// tests can answer them without a modal loop.
class PresetManagerGui : public juce::AudioProcessorEditor,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener,
                         public juce::MultiTimer
{
public:
    explicit PresetManagerGui (PluginProcessor& processor);
    ~PresetManagerGui() override;

    // Design size in half units (225 x 19 units); the editor places the bar from it.
    static constexpr int designWidth = 450;
    static constexpr int designHeight = 38;

    enum TimerIds
    {
        dotRepaintTimer = 0,       // 500 ms, for the bar's life
        modifiedHandOverTimer = 1  // once, 1 s after construction or a load
    };

    //==========================================================================================
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void timerCallback (int timerId) override;

    //==========================================================================================
    // Tidies the folder, refills the list and selects the stored index (loading nothing
    // unless the user has opened the list or stepped through it before).
    void refreshPresetList();
    void fillPresetItems (const PresetFiles::List& list);

    void storePresetName (const juce::String& name);
    // The stored preset name as text, or "Empty" when the state has none.
    juce::String getStoredPresetName();
    // Also called by the editor.
    void clearModifiedDot();

    // Opens the asynchronous save dialog; its result goes to handleSaveResult.
    virtual void showSaveDialog();
    // Writes the current state to the chosen file (an empty file means cancelled).
    void handleSaveResult (const juce::File& chosen);
    // Reports a failed save; shows an asynchronous message box.
    virtual void showSaveError (const juce::String& title, const juce::String& message);
    // Asks before replacing an existing preset that the dialog did not warn about (the dialog
    // warned about the typed name, and the preset extension was added to it afterwards).
    virtual void confirmOverwrite (const juce::File& existing, std::function<void (bool)> answer);

    void placeButton (int x, int w, juce::Button& button, LAFs::ButtonLAF& look);


    // The file a chosen save path is written to: the preset extension is added when the
    // name lacks it. An empty File when the name is unusable as a preset name (empty, blank,
    // or hidden, which the folder tidying would delete).
    static juce::File presetTargetFor (const juce::File& chosen);

    //==========================================================================================
    // Members, in order of construction.
    juce::ComboBox presetBox { juce::String() };

    // Set after a load or a save; the editor's timer consumes it.
    bool reloadPending = false;

    LAFs::ButtonLAF saveLook { 25, false, true };
    LAFs::ButtonLAF saveAsLook { 26, true, true };
    LAFs::ButtonLAF previousLook { 27, true, true };
    LAFs::ButtonLAF nextLook { 28, true, true };

    PluginProcessor& pluginProcessor;

    juce::ToggleButton saveButton, saveAsButton, previousButton, nextButton;

    // The list's look; its loadEnabled field is the bar's load-enable flag.
    ComboBoxLAF boxLook;

    const juce::String presetFolderPath;

    // The preset files in the order the list shows them.
    juce::StringArray presetFiles;

    std::unique_ptr<juce::FileChooser> saveChooser;

private:
    // The entry of the preset that is loaded (or was selected without loading); a refused
    // preset puts the list back to it.
    int settledId = 0;
    // A step has selected with asynchronous notification and calls comboBoxChanged at once.
    bool stepNotificationPending = false;
    // That notification is to be ignored: the step's preset was refused.
    bool skipNextNotification = false;

    void stepSelection (int newId);
    void loadAfterSave (const juce::File& saved);
    void attachSelectedItemAction();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerGui)
};
