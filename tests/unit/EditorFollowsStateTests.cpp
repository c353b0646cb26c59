#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProgramConstants.h"
#include "tests/unit/ControlsTestSupport.h"
#include "tests/unit/TempDocumentsFolder.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
// What the host hears from one parameter: values and the gestures around them.
struct HostLog : juce::AudioProcessorParameter::Listener
{
    juce::StringArray events;
    void parameterValueChanged (int, float) override { events.add ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
};

class EditorFollowsStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProcessWideValues::colourBlindMode = 0.0f;
        processor = std::make_unique<PluginProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        processor->waitForOptionWrites (5000);
        processor.reset();
        ProcessWideValues::colourBlindMode = 0.0f;
    }

    PluginEditor& openEditor()
    {
        editor = std::make_unique<PluginEditor> (*processor);
        return *editor;
    }

    juce::var option (const juce::String& key) { return processor->getStateOption (key, ProgramConstants::optionGroup); }
    void setOption (const juce::String& key, const juce::var& v) { processor->setStateOption (v, key, ProgramConstants::optionGroup); }

    float parameter (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }
    void setParameter (const juce::String& id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    // A user turn of a knob: one drag with several steps, as the slider's mouse handling does.
    static void userTurns (juce::Slider& knob, std::initializer_list<double> steps)
    {
        juce::Slider::ScopedDragNotification drag (knob);
        for (auto v : steps)
            knob.setValue (v, juce::sendNotificationSync);
    }

    TempDocumentsFolder docs;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};
} // namespace

TEST_F (EditorFollowsStateTest, LinkTakesANewReferenceAfterAPresetBarLoad)
{
    // A preset with Input +6 dB and Output 0 dB; the live settings are 0 and 0.
    setParameter (ParameterIds::input, 6.0f);
    docs.presetFolder().createDirectory();
    const auto blob = state();
    ASSERT_TRUE (docs.presetFile ("Loud").replaceWithData (blob.getData(), blob.getSize()));
    setParameter (ParameterIds::input, 0.0f);

    auto& ed = openEditor();
    auto& main = ed.pageStack.mainPage;
    ASSERT_TRUE (main.linkSwitch.getToggleState());

    // The user picks the preset from the list; the editor's next tick takes the reload.
    auto& bar = ed.presetBar;
    bar.refreshPresetList();
    bar.boxLook.loadEnabled = 1;
    bar.presetBox.setText ("Loud", juce::dontSendNotification);
    ASSERT_GT (bar.presetBox.getSelectedId(), 0);
    bar.comboBoxChanged (&bar.presetBox);
    ASSERT_NEAR (parameter (ParameterIds::input), 6.0f, 1.0e-3f);
    ed.timerCallback (PluginEditor::pollTimerId);
    ASSERT_FALSE (processor->presetLoading.load());

    HostLog inputLog, outputLog;
    processor->parameters.getParameter (ParameterIds::input)->addListener (&inputLog);
    processor->parameters.getParameter (ParameterIds::output)->addListener (&outputLog);

    // +6 -> +7 -> +8 moves Output from 0 to -2, with no jump.
    userTurns (main.inputKnob, { 7.0, 8.0 });
    EXPECT_NEAR (parameter (ParameterIds::output), -2.0f, 1.0e-3f);
    EXPECT_NEAR (parameter (ParameterIds::input), 8.0f, 1.0e-3f);

    // The partner's moves are one gesture, spanning the user's, for touch and latch automation.
    const juce::StringArray oneGesture { "begin", "value", "value", "end" };
    EXPECT_EQ (inputLog.events, oneGesture);
    EXPECT_EQ (outputLog.events, oneGesture);

    processor->parameters.getParameter (ParameterIds::input)->removeListener (&inputLog);
    processor->parameters.getParameter (ParameterIds::output)->removeListener (&outputLog);
}

TEST_F (EditorFollowsStateTest, HostRestoreRefreshesPresetBoxLinkAndTheme)
{
    // The state the host saved: preset "Other", link off, Classic meters, Input +4 dB.
    setOption (OptionKeys::presetName, "Other");
    setOption (OptionKeys::link, 1);
    setOption (OptionKeys::meterTheme, 2);
    setParameter (ParameterIds::input, 4.0f);
    const auto saved = state();

    setOption (OptionKeys::presetName, "Default");
    setOption (OptionKeys::link, 2);
    setOption (OptionKeys::meterTheme, 1);
    setParameter (ParameterIds::input, 0.0f);

    auto& ed = openEditor();
    auto& main = ed.pageStack.mainPage;
    ed.timerCallback (PluginEditor::pollTimerId);
    ASSERT_TRUE (main.linkSwitch.getToggleState());
    ASSERT_FALSE (main.meterThemeSwitch.getToggleState());
    ASSERT_NE (ed.presetBar.presetBox.getText(), "Other");

    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    ed.timerCallback (PluginEditor::pollTimerId);

    EXPECT_EQ (ed.presetBar.presetBox.getText(), "Other");
    EXPECT_FALSE (main.linkSwitch.getToggleState());
    EXPECT_FALSE (main.linker.linked);
    EXPECT_TRUE (main.meterThemeSwitch.getToggleState());
    EXPECT_TRUE (main.classicOverlay.isValid());
    EXPECT_NEAR (parameter (ParameterIds::input), 4.0f, 1.0e-3f);

    // Only a restore refreshes: options changed otherwise are not pulled onto the screen.
    setOption (OptionKeys::link, 2);
    ed.timerCallback (PluginEditor::pollTimerId);
    EXPECT_FALSE (main.linkSwitch.getToggleState());

    // A state without a preset name leaves the box as it is; the rest still follows.
    processor->parameters.state.removeChild (processor->parameters.state.getChildWithProperty ("id", OptionKeys::presetName), nullptr);
    setOption (OptionKeys::link, 2);
    const auto unnamed = state();
    processor->setStateInformation (unnamed.getData(), (int) unnamed.getSize());
    ed.timerCallback (PluginEditor::pollTimerId);
    EXPECT_EQ (ed.presetBar.presetBox.getText(), "Other");
    EXPECT_TRUE (main.linkSwitch.getToggleState());
}

TEST_F (EditorFollowsStateTest, ColourBlindReloadKeepsBypassedLedsUnlit)
{
    auto& ed = openEditor();
    auto& main = ed.pageStack.mainPage;
    auto& bar = ed.pageStack.lowerBar;

    const char* ledIds[] = { "bq_t604_lsactv_btn", "bq_t604_hsactv_btn", "bq_t604_lowbiasactv_btn",
                             "bq_t604_highbiasactv_btn", "bq_t604_lofi_btn", "bq_t604_wfactv_btn", "bq_t604_deciactv_btn" };

    auto lookOf = [&ed] (const char* id)
    {
        auto* control = ed.pageStack.findControl (id);
        return control != nullptr ? dynamic_cast<LAFs::ButtonLAF*> (&control->getLookAndFeel()) : nullptr;
    };

    for (auto* id : ledIds)
        ASSERT_NE (lookOf (id), nullptr) << id;

    setParameter (ParameterIds::bypass, 1.0f);
    main.timerCallback (MainGUI::lookTimerId);
    bar.timerCallback (BarGUI::lookTimer);

    for (auto* id : ledIds)
        EXPECT_TRUE (lookOf (id)->onImage == lookOf (id)->frames[0]) << id << " unlit while bypassed";

    // The reload swaps in the colour-blind strips and keeps them unlit until the pages' next
    // look tick, which would otherwise show them lit in between.
    ProcessWideValues::colourBlindMode = 1.0f;
    ed.timerCallback (PluginEditor::pollTimerId);

    for (auto* id : ledIds)
    {
        auto* look = lookOf (id);
        EXPECT_EQ (look->colourBlind, 1) << id;
        ASSERT_EQ (look->frames.size(), 2) << id;
        EXPECT_TRUE (look->onImage == look->frames[0]) << id << " still unlit after the reload";
    }

    // Out of bypass the lit pictures come back, from the new strips.
    setParameter (ParameterIds::bypass, 0.0f);
    main.timerCallback (MainGUI::lookTimerId);
    bar.timerCallback (BarGUI::lookTimer);

    for (auto* id : { "bq_t604_lsactv_btn", "bq_t604_lofi_btn" })
        EXPECT_TRUE (lookOf (id)->onImage == lookOf (id)->frames[1]) << id;
}

TEST_F (EditorFollowsStateTest, AboutBoxNamesTheMakerInReadableTextWithoutALink)
{
    auto& ed = openEditor();
    auto& box = ed.versionWindow;

    std::function<bool (juce::Component&)> holdsLink = [&] (juce::Component& c)
    {
        if (dynamic_cast<juce::HyperlinkButton*> (&c) != nullptr)
            return true;
        for (auto* child : c.getChildren())
            if (holdsLink (*child))
                return true;
        return false;
    };
    EXPECT_FALSE (holdsLink (box));

    EXPECT_EQ (box.makerLabel.getText(), ProgramConstants::companyName);
    EXPECT_TRUE (box.makerLabel.isVisible());
    EXPECT_GT (box.makerLabel.findColour (juce::Label::textColourId).getPerceivedBrightness(), 0.7f);

    // Drawn on the box, the name shows light pixels against the dark fill.
    box.setSize (392, 255);
    const auto picture = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
    const auto area = box.makerLabel.getBounds();
    float brightest = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = juce::jmax (brightest, picture.getPixelAt (x, y).getPerceivedBrightness());
    EXPECT_GT (brightest, 0.6f);

    // Nothing on the box is a link any more: a click on the name closes it too.
    box.shown = 1;
    ed.timerCallback (PluginEditor::pollTimerId);
    ed.mouseDown (ControlsTestSupport::makeMouseEvent (box.makerLabel, { 2.0f, 2.0f }, ControlsTestSupport::leftButton));
    EXPECT_EQ (box.shown, 0);
}

#if JUCE_LINUX || JUCE_BSD
TEST_F (EditorFollowsStateTest, UserGuideOpenerHoldsNoneOfTheHostsDescriptors)
{
    // A stand-in desktop handler found first on the PATH: it lists the descriptors it holds.
    const auto bin = docs.presetFolder().getParentDirectory().getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto report = bin.getChildFile ("report.txt");
    const auto handler = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (handler.replaceWithText ("#!/bin/sh\n"
                                          "ls -l /proc/$$/fd > '" + report.getFullPathName() + ".part'\n"
                                          "echo \"arg: $1\" >> '" + report.getFullPathName() + ".part'\n"
                                          "mv '" + report.getFullPathName() + ".part' '" + report.getFullPathName() + "'\n",
                                          false, false, "\n"));
    ASSERT_TRUE (handler.setExecutePermission (true));

    // A descriptor the host left inheritable (no close-on-exec), as plenty of libraries do.
    const auto marker = bin.getChildFile ("host-private-marker.dat");
    ASSERT_TRUE (marker.replaceWithText ("x"));
    const int fd = ::open (marker.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (fd, 3);

    const juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const auto guide = bin.getChildFile ("guide.pdf");
    ASSERT_TRUE (guide.replaceWithText ("%PDF"));

    auto& ed = openEditor();
    ed.openDocument (guide);

    for (int i = 0; i < 500 && ! report.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ::close (fd);

    ASSERT_TRUE (report.existsAsFile()) << "the stand-in handler never ran";
    const auto listing = report.loadFileAsString();
    EXPECT_TRUE (listing.contains ("arg: " + guide.getFullPathName())) << listing;
    EXPECT_FALSE (listing.contains (marker.getFileName())) << listing;
}
#endif
