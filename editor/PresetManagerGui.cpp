#include "editor/PresetManagerGui.h"

#include "processor/OptionKeys.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFileLock.h"
#include "processor/PresetWriteQueue.h"
#include "processor/ProgramConstants.h"
#include "processor/StateBlob.h"

#include <climits>
#include <optional>
#include <utility>

namespace
{
    // Per-instance display options that a preset load must not change.
    const juce::String* const keptOptions[] = { &OptionKeys::expandFx, &OptionKeys::expandLowerBar,
                                                &OptionKeys::meterTheme, &OptionKeys::vuScrew };

    const juce::String& extraGroup() { return ProgramConstants::optionGroup; }

    const juce::String saveErrorTitle { "Error whilst saving" };
    const juce::String saveErrorMessage { "Couldn't write to the specified file!" };

    PresetFiles::List listAndOrder (const juce::String& folder)
    {
        auto list = PresetFiles::listPresetFiles (juce::File (folder));
        list = PresetFiles::moveDefaultFirst (list);
        return PresetFiles::sortPresetFiles (list);
    }
}

//==============================================================================================
PresetManagerGui::PresetManagerGui (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      pluginProcessor (p),
      presetFolderPath (p.presetFolder)
{
    const std::pair<juce::ToggleButton*, LAFs::ButtonLAF*> buttons[] = {
        { &saveButton, &saveLook }, { &saveAsButton, &saveAsLook },
        { &previousButton, &previousLook }, { &nextButton, &nextLook } };

    for (auto [button, look] : buttons)
    {
        // Bar buttons spring back soon after the click.
        look->momentaryMs = 100;
        button->setLookAndFeel (look);
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    // Re-choosing the entry that is already selected changes nothing in the box, so the
    // selected item carries an action that loads it again.
    presetBox.onChange = [this] { attachSelectedItemAction(); };

    presetBox.setLookAndFeel (&boxLook);
    presetBox.addListener (this);
    boxLook.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff008000));
    boxLook.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff000000));
    presetBox.setTextWhenNothingSelected ("\t  Default");
    presetBox.setJustificationType (juce::Justification::left);
    addAndMakeVisible (presetBox);

    refreshPresetList();

    startTimer (dotRepaintTimer, 500);
    startTimer (modifiedHandOverTimer, 1000);
}

PresetManagerGui::~PresetManagerGui()
{
    stopTimer (dotRepaintTimer);
    stopTimer (modifiedHandOverTimer);

    presetBox.removeListener (this);
    presetBox.onChange = nullptr;
    presetBox.setLookAndFeel (nullptr);

    for (auto* b : { &saveButton, &saveAsButton, &previousButton, &nextButton })
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
}

//==============================================================================================
void PresetManagerGui::paintOverChildren (juce::Graphics& g)
{
    if ((bool) pluginProcessor.getStateOption (OptionKeys::presetModified, extraGroup()))
    {
        const float size = (float) getWidth() / 50.0f;
        g.setColour (juce::Colour (0xffff0000));
        g.fillEllipse (0.0f, 0.0f, size, size);
    }
}

void PresetManagerGui::placeButton (int x, int w, juce::Button& button, LAFs::ButtonLAF& look)
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();

    button.setBounds ((int) ((float) x * 0.5f * width / 225.0f), 0,
                      (int) ((float) w * 0.5f * width / 225.0f), (int) (height * 19.0f / 19.0f));
    look.setImageArea ((float) button.getWidth(), (float) button.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

void PresetManagerGui::resized()
{
    placeButton (0, 70, saveButton, saveLook);
    placeButton (76, 22, previousButton, previousLook);
    placeButton (designWidth - 97, 22, nextButton, nextLook);
    placeButton (designWidth - 70, 70, saveAsButton, saveAsLook);

    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const int c = (int) (width * 125.0f / 225.0f);
    const int d = (int) (height * 19.0f / 19.0f);
    presetBox.setBounds ((int) (width * 0.5f) - c / 2, (int) (height * 0.5f) - d / 2, c, d);
}

void PresetManagerGui::timerCallback (int timerId)
{
    if (timerId == dotRepaintTimer)
    {
        repaint (0, 0, (int) ((float) saveAsButton.getWidth() * 0.25f), saveAsButton.getHeight() / 3);
    }
    else if (timerId == modifiedHandOverTimer)
    {
        // From here on parameter changes light the dot; the changes of a load came earlier.
        stopTimer (modifiedHandOverTimer);
        pluginProcessor.startTimer (PluginProcessor::modifiedIndicatorTimer, 1000);
    }
}

//==============================================================================================
void PresetManagerGui::refreshPresetList()
{
    repaint();

    // Renumbering and name sync, one file at a time under its own lock, on the preset writer:
    // the list shows file names, not content, and a load tidies its own file first.
    const auto list = listAndOrder (presetFolderPath);
    PresetWriteQueue::addTidy (list, 0);

    presetBox.clear (juce::sendNotificationAsync);
    fillPresetItems (list);

    presetFiles.clear();
    for (const auto& f : list)
        presetFiles.add (f.getFullPathName());

    const int k = (int) pluginProcessor.getStateOption (OptionKeys::presetIndex, extraGroup());
    presetBox.setText (juce::isPositiveAndBelow (k, presetFiles.size())
                           ? PresetFiles::presetName (juce::File (presetFiles[k])) : juce::String(),
                       juce::sendNotificationAsync);
    presetBox.setSelectedItemIndex (k, juce::sendNotificationAsync);
    settledId = presetBox.getSelectedId();
}

void PresetManagerGui::fillPresetItems (const PresetFiles::List& list)
{
    for (int i = 0; i < list.size(); ++i)
    {
        const auto text = PresetFiles::presetName (list.getReference (i));

        if (text.isNotEmpty())
            presetBox.addItem (text, i + 1);
    }
}

void PresetManagerGui::attachSelectedItemAction()
{
    const int selected = presetBox.getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (*presetBox.getRootMenu()); it.next();)
    {
        auto& item = it.getItem();

        if (selected != 0 && item.itemID == selected)
            item.action = [safe = juce::Component::SafePointer<PresetManagerGui> (this)]
            {
                if (safe != nullptr)
                    safe->comboBoxChanged (&safe->presetBox);
            };
        else
            item.action = nullptr;
    }
}

//==============================================================================================
void PresetManagerGui::storePresetName (const juce::String& name)
{
    pluginProcessor.setStateOption (name, OptionKeys::presetName, extraGroup());
}

juce::String PresetManagerGui::getStoredPresetName()
{
    const auto value = pluginProcessor.getStateOption (OptionKeys::presetName, extraGroup());

    if (value.isVoid() || value.toString() == ProgramConstants::absentOptionText)
        return "Empty";

    return value.toString();
}

void PresetManagerGui::clearModifiedDot()
{
    pluginProcessor.setStateOption (0, OptionKeys::presetModified, extraGroup());
    pluginProcessor.modifiedPending = false;
}

//==============================================================================================
void PresetManagerGui::comboBoxChanged (juce::ComboBox*)
{
    const bool notificationFollows = std::exchange (stepNotificationPending, false);

    if (std::exchange (skipNextNotification, false))
    {
        // A step's own notification after its preset was refused: the list shows the loaded
        // preset again, and loading that once more would throw the current settings away.
        repaint();
        return;
    }

    float kept[juce::numElementsInArray (keptOptions)];

    for (size_t i = 0; i < juce::numElementsInArray (keptOptions); ++i)
        kept[i] = (float) pluginProcessor.getStateOption (*keptOptions[i], extraGroup());

    // The entry the user sees: the list the box was filled from, not a fresh listing that
    // another instance may have changed since. No lock: writers replace a file whole.
    const int index = presetBox.getSelectedId() - 1;
    juce::MemoryBlock data;
    bool accepted = false;

    if (juce::isPositiveAndBelow (index, presetFiles.size()))
    {
        // The folder's tidy may not have reached this file yet: its index and name first.
        const juce::File file (presetFiles[index]);
        (void) PresetFiles::tidyPresetFile (file, index);

        if (file.loadFileAsData (data))
            if (auto xml = StateBlob::read (data.getData(), data.getSize()))
                accepted = StateBlob::hasStateRoot (*xml);
    }

    if (! accepted)
    {
        // Unreadable, damaged or foreign: nothing is loaded, so the list goes back to the
        // preset that is, and the stored index and the modified dot stay as they are.
        if (boxLook.loadEnabled != 0 && presetBox.getSelectedId() != settledId)
        {
            presetBox.setSelectedId (settledId, juce::dontSendNotification);
            skipNextNotification = notificationFollows;
        }

        repaint();
        return;
    }

    settledId = presetBox.getSelectedId();
    pluginProcessor.setStateOption (index, OptionKeys::presetIndex, extraGroup());

    if (boxLook.loadEnabled != 0)
    {
        // The changes of the load must not light the dot.
        pluginProcessor.stopTimer (PluginProcessor::modifiedIndicatorTimer);
        stopTimer (modifiedHandOverTimer);

        pluginProcessor.presetLoading = true;
        pluginProcessor.setStateOption (0, OptionKeys::version, extraGroup());
        pluginProcessor.setStateInformation (data.getData(), (int) juce::jmin (data.getSize(), (size_t) INT_MAX));

        for (size_t i = 0; i < juce::numElementsInArray (keptOptions); ++i)
            pluginProcessor.setStateOption ((double) kept[i], *keptOptions[i], extraGroup());

        clearModifiedDot();
        reloadPending = true;

        for (const auto& id : pluginProcessor.listenedIds)
            if (auto* value = pluginProcessor.parameters.getRawParameterValue (id))
                pluginProcessor.parameterChanged (id, value->load());

        startTimer (modifiedHandOverTimer, 1000);
    }

    const auto name = getStoredPresetName();

    if (name != "false")
        presetBox.setText (name, juce::sendNotificationAsync);

    repaint();
}

//==============================================================================================
void PresetManagerGui::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        repaint();

        const int index = presetBox.getSelectedId() - 1;

        // Nothing selected: there is no preset to overwrite, and nothing pretends it was saved.
        if (! juce::isPositiveAndBelow (index, presetFiles.size()))
            return;

        const auto itemText = presetBox.getItemText (presetBox.getSelectedItemIndex());
        bool written = false;

        {
            // Overwrite the file the box shows under that name, whatever a fresh listing
            // holds; held so that no option rewrite of the old content lands after the save.
            const juce::File target (presetFiles[index]);
            const PresetFileLock lock (target);

            const auto oldName = pluginProcessor.getStateOption (OptionKeys::presetName, extraGroup());
            const auto oldDot = pluginProcessor.getStateOption (OptionKeys::presetModified, extraGroup());
            const bool oldPending = pluginProcessor.modifiedPending.load();

            storePresetName (itemText);
            clearModifiedDot();

            juce::MemoryBlock state;
            pluginProcessor.getStateInformation (state);
            written = lock.isLocked() && StateBlob::replaceFileSafely (target, state);

            if (! written)
            {
                if (oldName.toString() != ProgramConstants::absentOptionText)
                    pluginProcessor.setStateOption (oldName, OptionKeys::presetName, extraGroup());
                if (oldDot.toString() != ProgramConstants::absentOptionText)
                    pluginProcessor.setStateOption (oldDot, OptionKeys::presetModified, extraGroup());
                pluginProcessor.modifiedPending = oldPending;
            }
        }

        if (written)
            reloadPending = true;
        else
            showSaveError (saveErrorTitle, saveErrorMessage);
    }
    else if (button == &saveAsButton)
    {
        repaint();
        showSaveDialog();
    }
    else if (button == &previousButton)
    {
        if (presetBox.getSelectedId() > 1)
            stepSelection (presetBox.getSelectedId() - 1);
    }
    else if (button == &nextButton)
    {
        if (presetBox.getSelectedId() < presetBox.getNumItems())
            stepSelection (presetBox.getSelectedId() + 1);
    }
}

void PresetManagerGui::stepSelection (int newId)
{
    boxLook.loadEnabled = 1;
    presetBox.setSelectedId (newId, juce::sendNotificationAsync);
    stepNotificationPending = true;
    comboBoxChanged (&presetBox);
}

//==============================================================================================
void PresetManagerGui::showSaveDialog()
{
    saveChooser = std::make_unique<juce::FileChooser> ("Save Current Preset", juce::File (presetFolderPath),
                                                       "*" + ProgramConstants::presetExtension);

    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting;

    saveChooser->launchAsync (flags, [safe = juce::Component::SafePointer<PresetManagerGui> (this)] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr)
            safe->handleSaveResult (chooser.getResult());
    });
}

void PresetManagerGui::showSaveError (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

void PresetManagerGui::confirmOverwrite (const juce::File& existing, std::function<void (bool)> answer)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Save Current Preset",
                                        existing.getFullPathName() + " already exists. Replace it?",
                                        "Replace", "Cancel", this,
                                        juce::ModalCallbackFunction::create ([answer] (int result)
                                        {
                                            answer (result != 0);
                                        }));
}

void PresetManagerGui::handleSaveResult (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    const auto target = presetTargetFor (chosen);

    if (target == juce::File())
    {
        showSaveError (saveErrorTitle, saveErrorMessage);
        return;
    }

    auto save = [safe = juce::Component::SafePointer<PresetManagerGui> (this), target] (bool proceed)
    {
        if (safe == nullptr || ! proceed)
            return;

        auto& bar = *safe;
        auto& p = bar.pluginProcessor;
        bool written = false;

        {
            // Into the preset folder the save is held against option rewrites of the same file.
            const bool inPresetFolder = target.getParentDirectory() == juce::File (bar.presetFolderPath);
            std::optional<PresetFileLock> lock;

            if (inPresetFolder)
                lock.emplace (target);

            const auto oldName = p.getStateOption (OptionKeys::presetName, extraGroup());
            const auto oldDot = p.getStateOption (OptionKeys::presetModified, extraGroup());
            const bool oldPending = p.modifiedPending.load();

            bar.storePresetName (PresetFiles::presetName (target));
            bar.clearModifiedDot();

            juce::MemoryBlock state;
            p.getStateInformation (state);
            written = (! lock.has_value() || lock->isLocked()) && StateBlob::replaceFileSafely (target, state);

            // A failed save leaves the name and the dot as they were. A copy saved outside
            // the preset folder keeps the loaded preset's name, which selects the list entry.

            if (written && ! inPresetFolder && oldName.toString() != ProgramConstants::absentOptionText)
                p.setStateOption (oldName, OptionKeys::presetName, extraGroup());

            if (! written)
            {
                if (oldName.toString() != ProgramConstants::absentOptionText)
                    p.setStateOption (oldName, OptionKeys::presetName, extraGroup());
                if (oldDot.toString() != ProgramConstants::absentOptionText)
                    p.setStateOption (oldDot, OptionKeys::presetModified, extraGroup());
                p.modifiedPending = oldPending;
            }
        }

        if (written)
            bar.loadAfterSave (target);
        else
            bar.showSaveError (saveErrorTitle, saveErrorMessage);
    };

    // The dialog warned about the name as typed; when the extension had to be added, the
    // file actually written may be another existing preset.
    if (target != chosen && target.exists())
        confirmOverwrite (target, save);
    else
        save (true);
}

void PresetManagerGui::loadAfterSave (const juce::File& saved)
{
    refreshPresetList();

    // Full paths: a preset of the same name saved into another folder is not the folder's.
    const int position = presetFiles.indexOf (saved.getFullPathName());

    if (position < 0)
        return;

    juce::MemoryBlock data;

    if (! saved.loadFileAsData (data))
        return;

    pluginProcessor.setStateInformation (data.getData(), (int) juce::jmin (data.getSize(), (size_t) INT_MAX));
    pluginProcessor.setStateOption (position, OptionKeys::presetIndex, extraGroup());
    pluginProcessor.guiChanged = true;
    presetBox.setSelectedId (position + 1, juce::sendNotificationAsync);
    clearModifiedDot();
}

//==============================================================================================
juce::File PresetManagerGui::presetTargetFor (const juce::File& chosen)
{
    const auto& extension = ProgramConstants::presetExtension;
    auto fileName = PresetFiles::fileName (chosen);

    // The folder listing matches the extension exactly.
    if (fileName.endsWithIgnoreCase (extension))
        fileName = fileName.dropLastCharacters (extension.length()) + extension;
    else
        fileName += extension;

    const auto name = fileName.dropLastCharacters (extension.length());

    // Hidden names would be deleted by the folder tidying as leftovers of a failed write.
    if (chosen.isDirectory() || name.trim().isEmpty() || name.startsWithChar ('.')
        || name.containsAnyOf ("/\\") || chosen.getParentDirectory() == chosen)
        return {};

    return chosen.getParentDirectory().getChildFile (fileName);
}

