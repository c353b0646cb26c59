/*
 * Drives the plug-in editor's outer shell against a real processor and checks window size, layout,
 * stored options, the settings menu, the about box and how controls follow outside changes. The
 * fixture opens a recording editor whose overrides count or collect what would otherwise open a
 * menu, a warning or a document. Nothing waits for real timers: a test calls timerCallback with a
 * timer id, or the transition's onCovered, to take the step that time would bring. Options are
 * checked in up to three places: the processor's state, the preset files in the temporary
 * documents folder, and the process-wide values. The editor refers to the processor, so it has to
 * be destroyed first wherever a test replaces the processor.
 */
#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "processor/OptionKeys.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProgramConstants.h"
#include "tests/unit/ControlsTestSupport.h"
#include "tests/unit/TempDocumentsFolder.h"

namespace
{
// Records what the editor would launch or show instead of doing it.
class RecordingEditor : public PluginEditor
{
public:
    using PluginEditor::PluginEditor;

    void showSettingsMenu() override { ++menusShown; }
    void showFileMissingWarning() override { ++warnings; }
    // Keeps the full path in call order, so a test can compare exactly which files would have been
    // opened.
    void openDocument (const juce::File& file) override { opened.add (file.getFullPathName()); }

    int menusShown = 0;
    int warnings = 0;
    juce::StringArray opened;
};

// The parts of a menu item the tests look at, copied out so they outlive the iterator. A separate
// found flag tells an item that is present but unticked from an id the menu does not hold.
struct MenuEntry
{
    juce::String text;
    bool ticked = false;
    bool found = false;
};

MenuEntry findItem (const juce::PopupMenu& menu, int id)
{
    // The second argument makes the iterator go into sub-menus as well, so an id is found on
    // whatever level of the menu it sits.
    juce::PopupMenu::MenuItemIterator it (menu, true);

    while (it.next())
        if (it.getItem().itemID == id)
            return { it.getItem().text, it.getItem().isTicked, true };

    // No item has this id: the defaults give an empty text, unticked and not found.
    return {};
}

class EditorShellTest : public ::testing::Test
{
protected:
    // Process-wide values outlive a single processor, so one test's choice would leak into the
    // next. They are zeroed before the processor is built, so that its constructor already runs
    // with both off.
    void SetUp() override
    {
        ProcessWideValues::colourBlindMode = 0.0f;
        ProcessWideValues::hissDim = 0.0f;
        processor = std::make_unique<PluginProcessor>();
    }

    void TearDown() override
    {
        // The editor holds a reference to the processor and goes first. Pending option writes are
        // then waited for while the processor still exists, and the shared values are cleared
        // last, after both objects are gone.
        editor.reset();
        if (processor != nullptr)
            processor->waitForOptionWrites (5000);
        processor.reset();
        ProcessWideValues::colourBlindMode = 0.0f;
        ProcessWideValues::hissDim = 0.0f;
    }

    // The new editor is fully built before the assignment destroys the old one. A test that needs
    // the old one gone first calls editor.reset() itself. The returned reference is valid until
    // then or until the next call.
    RecordingEditor& openEditor()
    {
        editor = std::make_unique<RecordingEditor> (*processor);
        return *editor;
    }

    juce::var option (const juce::String& key) { return processor->getStateOption (key, ProgramConstants::optionGroup); }
    void setOption (const juce::String& key, const juce::var& v) { processor->setStateOption (v, key, ProgramConstants::optionGroup); }

    // Reads the value in the parameter's own units, not the 0 to 1 form. The id has to exist,
    // since an unknown one yields a null pointer that is dereferenced here.
    float parameter (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }
    // Takes a value in the parameter's own units, such as 3.0 for the input level, and converts
    // it, because setValueNotifyingHost expects the 0 to 1 form.
    void setParameter (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Runs the page switch the way the transition does once it covers the window.
    void switchPage (juce::ToggleButton& toggle, bool on)
    {
        // The notification only comes if the state really changes, so callers pass the opposite of
        // the current state. The new layout is in place once onCovered has returned.
        toggle.setToggleState (on, juce::sendNotification);
        editor->pageStack.transition.onCovered();
    }

    // Declared first, so it is constructed before the processor and destroyed after it; members go
    // in reverse order.
    TempDocumentsFolder docs;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<RecordingEditor> editor;
};
} // namespace

TEST_F (EditorShellTest, CreateEditorBuildsThePluginEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    EXPECT_NE (dynamic_cast<PluginEditor*> (created.get()), nullptr);
}

TEST_F (EditorShellTest, WindowSizeFollowsStoredWidthAndExpansion)
{
    struct Case { juce::var width, fx, bar; int w, h; float designHeight; };
    const Case cases[] = {
        { {}, {}, {}, 784, 630, 630.0f },            // nothing stored: FX page shown, lower bar hidden
        { 1176, 2, 2, 1176, 1180, 787.0f },          // truncated 1176 / 784 * 787
        { 784, 1, 2, 784, 457, 457.0f },
        { 784, 1, 1, 784, 300, 300.0f },
        { 1000, {}, {}, 1000, 803, 630.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so that options set for the previous case do not stand
        // in for ones this case leaves unstored.
        processor = std::make_unique<PluginProcessor>();
        if (! c.width.isVoid()) setOption (OptionKeys::windowWidth, c.width);
        if (! c.fx.isVoid())    setOption (OptionKeys::expandFx, c.fx);
        if (! c.bar.isVoid())   setOption (OptionKeys::expandLowerBar, c.bar);

        auto& ed = openEditor();
        EXPECT_EQ (ed.getWidth(), c.w) << c.w << "x" << c.h;
        EXPECT_EQ (ed.getHeight(), c.h) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ (processor->designHeight, c.designHeight);
        ASSERT_NE (ed.getConstrainer(), nullptr);
        EXPECT_EQ (ed.getConstrainer()->getMinimumWidth(), 784);
        // The smallest window is the unscaled design, 784 wide by the design height, and the
        // aspect ratio is fixed to the same two numbers. Both therefore change with the pages
        // shown.
        EXPECT_EQ (ed.getConstrainer()->getMinimumHeight(), (int) c.designHeight);
        EXPECT_DOUBLE_EQ (ed.getConstrainer()->getFixedAspectRatio(), 784.0 / (double) c.designHeight);
        EXPECT_EQ (option (OptionKeys::version).toString(), "1.2.2");
        // The next round replaces the processor, which this editor still refers to, so the editor
        // has to go now.
        editor.reset();
    }
}

// At 784 x 630 one design unit is one pixel, so the expected rectangles show the rounding alone.
// The about box, for instance, is centred at (630 - 255) / 2 = 187.5, which becomes 187.
TEST_F (EditorShellTest, TopBarSitsOnTheHalfUnitGrid)
{
    auto& ed = openEditor();   // 784 x 630
    EXPECT_EQ (ed.settingsButton.getBounds(), juce::Rectangle<int> (752, 4, 31, 19));
    EXPECT_EQ (ed.bypassButton.getBounds(), juce::Rectangle<int> (2, 4, 30, 19));
    EXPECT_EQ (ed.polarityButton.getBounds(), juce::Rectangle<int> (35, 4, 29, 19));
    EXPECT_EQ (ed.centerSwitch.getBounds(), juce::Rectangle<int> (97, 4, 29, 19));
    EXPECT_EQ (ed.abButton.getBounds(), juce::Rectangle<int> (550, 4, 48, 19));
    EXPECT_EQ (ed.abCopyButton.getBounds(), juce::Rectangle<int> (600, 4, 32, 19));
    EXPECT_EQ (ed.sizeButton.getBounds(), juce::Rectangle<int> (749, 614, 32, 16));
    EXPECT_EQ (ed.stageFocusSwitch.getBounds(), juce::Rectangle<int> (66, 4, 29, 19));
    EXPECT_EQ (ed.presetBar.getBounds(), juce::Rectangle<int> (279, 4, 225, 19));
    // The hiss dim button takes no room in the bar, but its toggle state is still used when the
    // menu item is chosen.
    EXPECT_TRUE (ed.hissDimButton.getBounds().isEmpty());
    EXPECT_EQ (ed.pageStack.getBounds(), ed.getLocalBounds());
    // Half the main page's width, its full height, centred.
    EXPECT_EQ (ed.versionWindow.getBounds(), juce::Rectangle<int> (196, 187, 392, 255));
}

// Starts from the default, FX page shown and lower bar hidden, and swaps the two: 630 grows to
// 787, then shrinks to 457. The options must land both in the processor's state and in the Default
// preset file.
TEST_F (EditorShellTest, PageSwitchStoresOptionsAndRelaysTheStack)
{
    auto& ed = openEditor();
    auto& stack = ed.pageStack;

    switchPage (stack.barExpandButton, true);
    switchPage (stack.fxExpandButton, false);

    EXPECT_EQ (ed.getBounds().getWidth(), 784);
    EXPECT_EQ (ed.getHeight(), 457);
    EXPECT_FLOAT_EQ (processor->designHeight, 457.0f);
    EXPECT_FALSE (stack.fxPage.isVisible());
    EXPECT_TRUE (stack.lowerBar.isVisible());
    EXPECT_EQ (stack.mainPage.getBounds(), juce::Rectangle<int> (0, 26, 784, 255));
    // The bar ends flush with the window, 280 + 177 = 457, and its top row overlaps the main page,
    // which ends at 26 + 255 = 281.
    EXPECT_EQ (stack.lowerBar.getBounds(), juce::Rectangle<int> (0, 280, 784, 177));
    EXPECT_EQ (stack.hissKnob.getBounds(), juce::Rectangle<int> (606, 258, 46, 35));
    EXPECT_EQ (stack.fxExpandButton.getBounds(), juce::Rectangle<int> (388, 29, 19, 15));

    EXPECT_EQ ((int) option (OptionKeys::expandFx), 1);
    EXPECT_EQ ((int) option (OptionKeys::expandLowerBar), 2);
    EXPECT_EQ ((int) option (OptionKeys::windowWidth), 784);
    // The file is read without waiting for option writes, so the page switch has to have written
    // it by the time it returns.
    const auto defaultFile = docs.presetFile ("Default");
    EXPECT_EQ (TempDocumentsFolder::optionIn (defaultFile, OptionKeys::expandFx), "1");
    EXPECT_EQ (TempDocumentsFolder::optionIn (defaultFile, OptionKeys::expandLowerBar), "2");
    EXPECT_EQ (TempDocumentsFolder::optionIn (defaultFile, OptionKeys::windowWidth), "784");
    EXPECT_TRUE (processor->guiChanged.load());

    // Both collapsed: 300 units, the lower bar hidden.
    switchPage (stack.barExpandButton, false);
    EXPECT_EQ (ed.getHeight(), 300);
    EXPECT_FALSE (stack.lowerBar.isVisible());
    EXPECT_EQ (stack.barExpandButton.getBounds(), juce::Rectangle<int> (388, 282, 19, 15));

    // Timer 18 repaints 27 times with a growing interval, then stops.
    ASSERT_TRUE (ed.isTimerRunning (PluginEditor::repaintTimerId));
    EXPECT_EQ (ed.getTimerInterval (PluginEditor::repaintTimerId), 100);
    int ticks = 0;
    // Each call stands for one tick. The limit of 100 only keeps the test from hanging if the
    // timer never stops.
    while (ed.isTimerRunning (PluginEditor::repaintTimerId) && ticks < 100)
    {
        ed.timerCallback (PluginEditor::repaintTimerId);
        ++ticks;
    }
    EXPECT_EQ (ticks, 27);
}

// Side 0 is A and side 1 is B, and the toggle is on for B. Each switch saves the live settings to
// the side being left and loads those of the other. A is set to 3 and B to -6, so the value read
// back tells which side is live.
TEST_F (EditorShellTest, ABCompareAndCopy)
{
    auto& ed = openEditor();
    const char* input = "bq_t604_input_sldr";
    const float initial = parameter (input);

    setParameter (input, 3.0f);
    ed.abButton.setToggleState (true, juce::sendNotification);      // to B
    EXPECT_EQ (processor->abSide, 1);
    // B has not been touched yet and still holds the settings from before A was changed to 3.
    EXPECT_FLOAT_EQ (parameter (input), initial);

    setParameter (input, -6.0f);
    ed.abButton.setToggleState (false, juce::sendNotification);     // back to A
    EXPECT_EQ (processor->abSide, 0);
    EXPECT_NEAR (parameter (input), 3.0f, 1.0e-4f);

    ed.abButton.setToggleState (true, juce::sendNotification);
    EXPECT_NEAR (parameter (input), -6.0f, 1.0e-4f);

    // Copy B onto A, then switch: A shows B's setting.
    ed.abCopyButton.setToggleState (! ed.abCopyButton.getToggleState(), juce::sendNotification);
    ed.abButton.setToggleState (false, juce::sendNotification);
    EXPECT_NEAR (parameter (input), -6.0f, 1.0e-4f);

    // The side survives a new editor.
    ed.abButton.setToggleState (true, juce::sendNotification);
    // The side is kept in the processor, so the new editor has to set its button from there.
    editor.reset();
    EXPECT_TRUE (openEditor().abButton.getToggleState());
}

TEST_F (EditorShellTest, SettingsButtonRequestsTheEngineDefaultsAndShowsTheMenu)
{
    auto& ed = openEditor();
    // Without this the later check would prove nothing, as a request could already have been
    // pending.
    ASSERT_FALSE (processor->tapeEngine.isDefaultPushPending());
    // The button is flipped to whatever it is not, because setting an unchanged state sends no
    // notification. The direction itself does not matter.
    ed.settingsButton.setToggleState (! ed.settingsButton.getToggleState(), juce::sendNotification);
    EXPECT_TRUE (processor->tapeEngine.isDefaultPushPending());
    EXPECT_EQ (ed.menusShown, 1);
    // The recording override fills nothing in, so the menu has to be built outside
    // showSettingsMenu.
    EXPECT_TRUE (findItem (ed.settingsMenu, PluginEditor::aboutItem).found);
}

TEST_F (EditorShellTest, SizeButtonStoresTheWidthAndMarksThePresetModified)
{
    auto& ed = openEditor();
    // Cleared after the editor has opened, so that only the button press can set the two flags
    // again.
    processor->guiChanged = false;
    processor->modifiedPending = false;
    ed.sizeButton.setToggleState (! ed.sizeButton.getToggleState(), juce::sendNotification);
    EXPECT_EQ ((int) option (OptionKeys::windowWidth), 784);
    EXPECT_TRUE (processor->guiChanged.load());
    EXPECT_TRUE (processor->modifiedPending.load());
}

// The power switch shows the reverse of bypass. It is compared before and after a click, since it
// has to be right on opening as well as follow later changes.
TEST_F (EditorShellTest, BypassDrivesTheFxPagePowerSwitch)
{
    auto& ed = openEditor();
    EXPECT_EQ (ed.pageStack.fxPage.bypassButton, &ed.bypassButton);
    EXPECT_NE (ed.pageStack.fxPage.powerToggle.getToggleState(), ed.bypassButton.getToggleState());
    ed.bypassButton.setToggleState (! ed.bypassButton.getToggleState(), juce::sendNotification);
    EXPECT_NE (ed.pageStack.fxPage.powerToggle.getToggleState(), ed.bypassButton.getToggleState());
}

TEST_F (EditorShellTest, ControlParameterIndexFollowsComponentNames)
{
    auto& ed = openEditor();
    const int index = ed.getControlParameterIndex (ed.bypassButton);
    // The index goes straight into the parameter list below, and -1 means the component has no
    // parameter, as with the A/B button.
    ASSERT_GE (index, 0);
    auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[index]);
    ASSERT_NE (param, nullptr);
    EXPECT_EQ (param->paramID, "bq_t604_bypass_btn");
    EXPECT_EQ (ed.getControlParameterIndex (ed.abButton), -1);
}

// The bus layout is set while no editor is open. Mono has to hide the stage focus and centre
// switches, while A/B stays visible for both layouts.
TEST_F (EditorShellTest, MonoBusHidesTheStereoControls)
{
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor->setBusesLayout (layout));

        auto& ed = openEditor();
        ed.timerCallback (PluginEditor::pollTimerId);
        const bool stereo = set.size() > 1;
        EXPECT_EQ (ed.stageFocusSwitch.isVisible(), stereo);
        EXPECT_EQ (ed.centerSwitch.isVisible(), stereo);
        EXPECT_TRUE (ed.abButton.isVisible());

        // Still so after the about box has come and gone.
        ed.handleSettingsMenuResult (PluginEditor::aboutItem);
        ed.timerCallback (PluginEditor::aboutTimerId);
        // Has the effect of a click on the box. The next tick brings the hidden controls back, and
        // must do so by bus layout: simply showing them all would reveal the stereo switches on a
        // mono bus.
        ed.versionWindow.shown = 0;
        ed.timerCallback (PluginEditor::aboutTimerId);
        EXPECT_EQ (ed.stageFocusSwitch.isVisible(), stereo);
        editor.reset();
    }
}

// Opening takes two steps. The menu choice sets shown and takes the snapshot while the pages are
// still visible; the next tick then shows the box and hides the pages. Closing works the same way:
// the click only clears shown, and a tick swaps the components back. Both the about timer and the
// poll timer can do the swap.
TEST_F (EditorShellTest, AboutBoxOpensOnTheNextTickAndClosesOnAClick)
{
    auto& ed = openEditor();
    ed.timerCallback (PluginEditor::pollTimerId);
    EXPECT_FALSE (ed.versionWindow.isVisible());
    EXPECT_TRUE (ed.pageStack.isVisible());

    ed.handleSettingsMenuResult (PluginEditor::aboutItem);
    EXPECT_EQ (ed.versionWindow.shown, 1);
    EXPECT_FALSE (ed.versionWindow.isVisible());     // the tick shows it
    EXPECT_TRUE (ed.aboutSnapshot.isValid());
    EXPECT_EQ (ed.aboutSnapshot.getBounds(), ed.getLocalBounds());

    ed.timerCallback (PluginEditor::aboutTimerId);
    EXPECT_TRUE (ed.versionWindow.isVisible());
    EXPECT_FALSE (ed.pageStack.isVisible());
    EXPECT_FALSE (ed.settingsButton.isVisible());

    // The backdrop is the tinted snapshot.
    juce::Image picture (juce::Image::ARGB, ed.getWidth(), ed.getHeight(), true);
    {
        // The inner block ends the Graphics object before the pixels are read, so that its drawing
        // is complete.
        juce::Graphics g (picture);
        ed.paint (g);
    }
    // The image starts out fully transparent, so an opaque corner pixel shows that paint covered
    // it.
    EXPECT_EQ (picture.getPixelAt (5, 5).getAlpha(), 255);

    ed.mouseDown (ControlsTestSupport::makeMouseEvent (ed, { 10.0f, 10.0f }, ControlsTestSupport::leftButton));
    EXPECT_EQ (ed.versionWindow.shown, 0);
    ed.timerCallback (PluginEditor::pollTimerId);
    EXPECT_FALSE (ed.versionWindow.isVisible());
    EXPECT_TRUE (ed.pageStack.isVisible());
}

TEST_F (EditorShellTest, AboutTextEndsWithFormatAndSystem)
{
    auto& ed = openEditor();
    processor->wrapperTypeName = "VST3";
    processor->operatingSystemName = "Windows 11 Pro";
    // The names are changed after the editor was built, so the lines have to be put together on
    // each call. The system's full name is cut down to its family: "Windows 11 Pro" ends up as
    // "Windows".
    const auto lines = ed.versionWindow.getInfoLines();
    EXPECT_EQ (lines[lines.size() - 1], "VST3 plug-in for Windows");
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("1.2.2"));
    EXPECT_EQ (ed.versionWindow.yearText, juce::String (__DATE__).getLastCharacters (4));

    ed.versionWindow.setSize (500, 250);
    // The label is centred over three fifths of the width: 100 + 300 + 100 = 500.
    EXPECT_EQ (ed.versionWindow.makerLabel.getBounds(), juce::Rectangle<int> (100, 229, 300, 17));
}

// A menu is a snapshot of the options at the time it is built, so it is built again after each
// change. For the theme 1 is Modern and 2 is Classic, with Modern when nothing is stored.
TEST_F (EditorShellTest, MenuTicksFollowTheStoredOptions)
{
    auto& ed = openEditor();

    auto menu = ed.buildSettingsMenu();
    EXPECT_TRUE (findItem (menu, PluginEditor::audioDimmingItem).ticked);     // absent: default on
    EXPECT_FALSE (findItem (menu, PluginEditor::hissDimItem).ticked);
    EXPECT_FALSE (findItem (menu, PluginEditor::colourBlindItem).ticked);
    EXPECT_TRUE (findItem (menu, PluginEditor::modernThemeItem).ticked);
    EXPECT_EQ (findItem (menu, PluginEditor::classicThemeItem).text, "Classic ");
    EXPECT_FALSE (findItem (menu, PluginEditor::classicThemeItem).ticked);
    // Of the guide ids 3 to 16 the menu offers only these six, though the handler accepts the
    // other eight too.
    for (int id : { 4, 6, 8, 11, 13, 15 })
        EXPECT_TRUE (findItem (menu, id).found) << id;
    for (int id : { 3, 5, 7, 9, 10, 12, 14, 16 })
        EXPECT_FALSE (findItem (menu, id).found) << id;

    setOption (OptionKeys::meterTheme, 1);
    EXPECT_TRUE (findItem (ed.buildSettingsMenu(), PluginEditor::modernThemeItem).ticked);
    setOption (OptionKeys::meterTheme, 2);
    menu = ed.buildSettingsMenu();
    EXPECT_FALSE (findItem (menu, PluginEditor::modernThemeItem).ticked);
    EXPECT_TRUE (findItem (menu, PluginEditor::classicThemeItem).ticked);

    // The dimming tick is read from the Default preset file, not from the processor's state, so
    // the option is written there. Here 1 means off, and 2 or no value means on.
    processor->writeDefaultPresetOption (1, OptionKeys::fxDim, ProgramConstants::optionGroup);
    ProcessWideValues::hissDim = 1.0f;
    ProcessWideValues::colourBlindMode = 1.0f;
    menu = ed.buildSettingsMenu();
    EXPECT_FALSE (findItem (menu, PluginEditor::audioDimmingItem).ticked);
    EXPECT_TRUE (findItem (menu, PluginEditor::hissDimItem).ticked);
    EXPECT_TRUE (findItem (menu, PluginEditor::colourBlindItem).ticked);
}

// Dimming is on by default, so the first choice turns it off: 0 goes to the processor and "1" to
// the files. The second turns it on again, giving 1 and "2". The extra preset shows that the write
// is not limited to Default.
TEST_F (EditorShellTest, AudioDimmingChoiceGoesToEveryPresetAndTheDispatch)
{
    docs.writePreset ("Other", "<T604><EXTRA id=\"bq_t604_presetname\" value=\"Other\"/></T604>");
    auto& ed = openEditor();

    ed.handleSettingsMenuResult (PluginEditor::audioDimmingItem);
    // The preset files are written in the background and may only be read once the writes have
    // finished.
    ASSERT_TRUE (processor->waitForOptionWrites (5000));
    EXPECT_EQ (processor->audioDimmingTransition.load(), 0.0f);
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::fxDim), "1");
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Other"), OptionKeys::fxDim), "1");
    // The choice goes to the files alone; the processor's own state still reports the option as
    // absent.
    EXPECT_EQ (option (OptionKeys::fxDim).toString(), ProgramConstants::absentOptionText);
    EXPECT_TRUE (processor->guiChanged.load());

    // Now stored off: the next choice turns it back on.
    ed.handleSettingsMenuResult (PluginEditor::audioDimmingItem);
    ASSERT_TRUE (processor->waitForOptionWrites (5000));
    EXPECT_EQ (processor->audioDimmingTransition.load(), 1.0f);
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Other"), OptionKeys::fxDim), "2");
}

TEST_F (EditorShellTest, SetDefaultSizeReachesANewInstance)
{
    setOption (OptionKeys::windowWidth, 1000);
    auto& ed = openEditor();
    ASSERT_EQ (ed.getWidth(), 1000);
    ed.handleSettingsMenuResult (PluginEditor::setDefaultSizeItem);
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::windowWidth), "1000");
    // The editor must be gone before its processor is replaced. The new processor is given no
    // width, so 1000 can only come from the Default preset file.
    editor.reset();

    processor = std::make_unique<PluginProcessor>();
    EXPECT_EQ (openEditor().getBounds().getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 803);
}

// The process-wide value decides which way the item switches, and the button and the parameter are
// then set to match. Judging by the button would go wrong as soon as another instance changed the
// value.
TEST_F (EditorShellTest, HissDimFollowsTheProcessWideState)
{
    auto& ed = openEditor();
    ed.handleSettingsMenuResult (PluginEditor::hissDimItem);
    EXPECT_TRUE (ed.hissDimButton.getToggleState());
    EXPECT_EQ (parameter ("bq_t604_hissdim_sldr"), 1.0f);
    EXPECT_EQ (ProcessWideValues::hissDim.load(), 1.0f);

    // Another instance turned it off meanwhile: the ticked state was "off", so choosing the
    // item turns it on rather than off again.
    ProcessWideValues::hissDim = 0.0f;
    ed.handleSettingsMenuResult (PluginEditor::hissDimItem);
    EXPECT_EQ (ProcessWideValues::hissDim.load(), 1.0f);
    EXPECT_TRUE (ed.hissDimButton.getToggleState());

    ed.handleSettingsMenuResult (PluginEditor::hissDimItem);
    EXPECT_EQ (ProcessWideValues::hissDim.load(), 0.0f);
    EXPECT_FALSE (ed.hissDimButton.getToggleState());
}

TEST_F (EditorShellTest, ColourBlindAndThemeChoicesAreStored)
{
    auto& ed = openEditor();

    ed.handleSettingsMenuResult (PluginEditor::colourBlindItem);
    EXPECT_EQ (ProcessWideValues::colourBlindMode.load(), 1.0f);
    ASSERT_TRUE (processor->waitForOptionWrites (5000));
    // Compared as a number, so it does not matter whether the file says "2" or "2.0".
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::colourBlind).getDoubleValue(), 2.0);

    // Every editor follows on its timer.
    auto* look = dynamic_cast<LAFs::ButtonLAF*> (&ed.pageStack.findControl ("bq_t604_lsactv_btn")->getLookAndFeel());
    ASSERT_NE (look, nullptr);
    ed.timerCallback (PluginEditor::pollTimerId);
    EXPECT_EQ (look->colourBlind, 1);

    ed.handleSettingsMenuResult (PluginEditor::classicThemeItem);
    EXPECT_TRUE (ed.pageStack.mainPage.meterThemeSwitch.getToggleState());
    EXPECT_EQ ((int) option (OptionKeys::meterTheme), 2);
    ed.handleSettingsMenuResult (PluginEditor::modernThemeItem);
    EXPECT_FALSE (ed.pageStack.mainPage.meterThemeSwitch.getToggleState());
    EXPECT_EQ ((int) option (OptionKeys::meterTheme), 1);
    // The state above changes at once, but the Default preset file follows in the background.
    ASSERT_TRUE (processor->waitForOptionWrites (5000));
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::meterTheme), "1");
}

TEST_F (EditorShellTest, UserGuidesOpenOnlyExistingFiles)
{
    auto& ed = openEditor();

    // Ids 3 to 16 are 14 guides, none of which exists yet, so each gives one warning.
    for (int id = 3; id <= 16; ++id)
        ed.handleSettingsMenuResult (id);
    EXPECT_EQ (ed.warnings, 14);
    EXPECT_TRUE (ed.opened.isEmpty());

    const auto english = juce::File (ed.userGuidePathFor (4));
    EXPECT_EQ (english.getFileName(), "T604 ZLT Tape User Guide-EN.pdf");
    EXPECT_EQ (english.getParentDirectory(),
               docs.root.getChildFile ("Brelix Quandel/T604 ZLT Tape/User Guides"));
    EXPECT_EQ (juce::File (ed.userGuidePathFor (10)).getFileName(), "T604 ZLT Tape User Guide-ZH_D.pdf");

    ASSERT_TRUE (english.getParentDirectory().createDirectory());
    ASSERT_TRUE (english.replaceWithText ("%PDF"));
    // A folder at the guide's path exists too, so a check for mere existence would open it. It has
    // to count as missing.
    ASSERT_TRUE (juce::File (ed.userGuidePathFor (6)).createDirectory());   // a folder, not a guide

    ed.warnings = 0;
    ed.handleSettingsMenuResult (4);
    ed.handleSettingsMenuResult (6);
    EXPECT_EQ (ed.opened, juce::StringArray (english.getFullPathName()));
    EXPECT_EQ (ed.warnings, 1);

    // An empty path counts as a missing guide and adds a second warning.
    ed.openUserGuide ({});
    EXPECT_EQ (ed.warnings, 2);
}

// A control goes off when it is hovered with both keys down. It stays off as long as either key is
// held, hovered or not, and comes back once both are released.
TEST_F (EditorShellTest, HoverSwitchTurnsFxControlsOffWhileCtrlAltAreHeld)
{
    auto& ed = openEditor();
    auto& stack = ed.pageStack;

    juce::ModifierKeys mods;
    juce::Component* hovered = nullptr;
    // Replaces the real keyboard and mouse with two locals captured by reference, which the loop
    // changes between ticks.
    stack.readModifiers = [&mods] { return mods; };
    stack.isHovered = [&hovered] (juce::Component& c) { return &c == hovered; };

    const juce::ModifierKeys ctrlAlt (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    const juce::ModifierKeys ctrlOnly (juce::ModifierKeys::ctrlModifier);

    // One control of each owner: the lower bar, the main page and the stack itself.
    for (const juce::String id : { "bq_t604_decifb_sldr", "bq_t604_lowbias_sldr", "bq_t604_hiss_sldr" })
    {
        SCOPED_TRACE (id);
        auto* control = stack.findControl (id);
        ASSERT_NE (control, nullptr);

        // Keys without hovering change nothing.
        hovered = nullptr;
        mods = ctrlAlt;
        stack.timerCallback (PluginGUI::hoverTimerId);
        EXPECT_TRUE (processor->getControlFlag (id));

        hovered = control;
        stack.timerCallback (PluginGUI::hoverTimerId);
        EXPECT_FALSE (processor->getControlFlag (id));
        // The tolerance is needed because a component keeps its alpha in 8 bits, so 0.5 does not
        // come back exactly.
        EXPECT_NEAR (control->getAlpha(), 0.5f, 0.01f);
        EXPECT_FALSE (control->isEnabled());

        // Leaving it or releasing one key keeps it off.
        hovered = nullptr;
        mods = ctrlOnly;
        stack.timerCallback (PluginGUI::hoverTimerId);
        EXPECT_FALSE (processor->getControlFlag (id));

        mods = {};
        stack.timerCallback (PluginGUI::hoverTimerId);
        EXPECT_TRUE (processor->getControlFlag (id));
        EXPECT_NEAR (control->getAlpha(), 1.0f, 0.01f);
        EXPECT_TRUE (control->isEnabled());
    }

    // Every FX control is reachable by its name.
    for (const auto& fxId : PluginGUI::fxControlIds())
        EXPECT_NE (stack.findControl (fxId), nullptr) << fxId;
}

TEST_F (EditorShellTest, TapeSpeedAtZeroLightsTheFxSpeedSwitch)
{
    auto& ed = openEditor();
    auto* speed = dynamic_cast<juce::Slider*> (ed.pageStack.findControl ("bq_t604_tapeips_sldr"));
    ASSERT_NE (speed, nullptr);
    EXPECT_EQ (ed.pageStack.fxPage.tapeSpeedSlider, speed);
    EXPECT_NE (ed.pageStack.fxPage.tapeModeSlider, nullptr);

    // Moved to 1 first, so that the later 0 is a real change; a slider sends nothing when its
    // value stays the same.
    speed->setValue (1.0, juce::sendNotificationSync);
    EXPECT_FALSE (ed.pageStack.fxPage.speedToggle.getToggleState());
    speed->setValue (0.0, juce::sendNotificationSync);
    EXPECT_TRUE (ed.pageStack.fxPage.speedToggle.getToggleState());
}

TEST_F (EditorShellTest, HissIndicatorAreaIsKnownBeforeTheFirstPaint)
{
    auto& ed = openEditor();   // 784 x 630, FX page shown
    const auto area = ed.pageStack.hissIndicatorArea;
    EXPECT_FLOAT_EQ (area.getX(), 622.0f);
    EXPECT_FLOAT_EQ (area.getY(), 581.0f);
    EXPECT_FLOAT_EQ (area.getWidth(), 15.0f);
    EXPECT_FLOAT_EQ (area.getHeight(), 6.5f);
}

TEST_F (EditorShellTest, PresetReloadRefreshesTheOptionControls)
{
    auto& ed = openEditor();
    auto& main = ed.pageStack.mainPage;
    auto* link = dynamic_cast<juce::Button*> (ed.pageStack.findControl (OptionKeys::link));
    auto* range = dynamic_cast<juce::Slider*> (ed.pageStack.findControl (OptionKeys::sideChainGainRange));
    ASSERT_NE (link, nullptr);
    ASSERT_NE (range, nullptr);
    // The controls start at their defaults, linked and Modern, so that each value stored below has
    // to change something visible.
    EXPECT_TRUE (link->getToggleState());          // nothing stored: linked
    EXPECT_FALSE (main.meterThemeSwitch.getToggleState());

    // What a preset load leaves behind.
    setOption (OptionKeys::link, 1);
    setOption (OptionKeys::meterTheme, 2);
    setOption (OptionKeys::sideChainGainRange, 4.5);
    // Stored as 1 so that the 0 found afterwards must come from the reload.
    setOption (OptionKeys::presetModified, 1);
    processor->presetLoading = true;
    ed.presetBar.reloadPending = true;

    ed.timerCallback (PluginEditor::aboutTimerId);  // only the poll timer takes the reload
    EXPECT_TRUE (ed.presetBar.reloadPending);

    // One poll tick does the whole reload: it refreshes the controls from the options, then leaves
    // both loading flags and the modified mark cleared, so the freshly loaded preset does not
    // count as changed.
    ed.timerCallback (PluginEditor::pollTimerId);
    EXPECT_FALSE (ed.presetBar.reloadPending);
    EXPECT_FALSE (processor->presetLoading.load());
    EXPECT_EQ ((int) option (OptionKeys::presetModified), 0);
    EXPECT_FALSE (link->getToggleState());
    EXPECT_TRUE (main.meterThemeSwitch.getToggleState());
    EXPECT_DOUBLE_EQ (range->getValue(), 4.5);

    // A theme value below the stored range counts as Modern.
    setOption (OptionKeys::meterTheme, 0);
    // Called directly, as no reload is pending now. Classic was showing, so this also checks that
    // the overlay is dropped again.
    ed.refreshFromOptions();
    EXPECT_FALSE (main.meterThemeSwitch.getToggleState());
    EXPECT_FALSE (main.classicOverlay.isValid());
}
