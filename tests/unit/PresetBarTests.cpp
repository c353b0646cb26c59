/*
 * Drives a preset bar against real preset files in a temporary documents folder and a live
 * processor, then checks the list, the stored options, the parameter values and the bytes on disk.
 * The fixture writes five presets, builds the processor and opens the bar on demand, so options
 * set before openBar look to the bar like a restored session. Dialogs are answered by a subclass,
 * and timer callbacks are called by hand instead of waited for. Combo box changes arrive
 * asynchronously, so a test has to pump the message queue before it checks what they caused. The
 * last test leaves the bar out and checks only the replacing of a file on disk.
 */
#include <gtest/gtest.h>
#include "processor/StateBlob.h"

#include "editor/PresetManagerGui.h"
#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <sys/resource.h>
#include <csignal>

namespace juce
{
    // The message loop's single step (juce_events); the plug-in is built without modal loops,
    // so MessageManager::runDispatchLoopUntil is not available to the tests.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    const juce::String group { "EXTRA" };

    // Delivers the asynchronous notifications that are waiting (combo box changes).
    void pumpMessages()
    {
        // Stops at the first empty queue. The cap of 200 keeps a message that keeps posting itself
        // from hanging the test.
        for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    // Builds a state with one parameter, the DLY Blend. The extra text is pasted in unescaped, so
    // it must be well-formed XML.
    juce::String presetXml (float blend, const juce::String& extra = {})
    {
        return "<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"" + juce::String (blend) + "\"/>" + extra + "</T604>";
    }

    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    // Names starting with a dot, which the search includes because it is not told to skip hidden
    // files. An empty result after a save means no such working file was left behind.
    juce::StringArray hiddenFilesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (f.getFileName().startsWithChar ('.'))
                names.add (f.getFileName());
        return names;
    }

    // Answers the bar's dialogs and alerts instead of showing them.
    class TestBar : public PresetManagerGui
    {
    public:
        using PresetManagerGui::PresetManagerGui;

        void showSaveDialog() override { ++dialogsShown; }
        void showSaveError (const juce::String& title, const juce::String& message) override
        {
            errors.add (title + " | " + message);
        }
        // Records the question and answers it before returning, so the outcome of the answer does
        // not depend on a later message.
        void confirmOverwrite (const juce::File& existing, std::function<void (bool)> answer) override
        {
            overwriteQuestions.add (existing.getFileName());
            answer (overwriteAnswer);
        }

        // Gives "id:text" per entry, such as "3:A". Ids start at 1 because a combo box keeps 0 for
        // "nothing selected", while the stored preset index starts at 0, so id 3 goes with index
        // 2.
        juce::StringArray itemTexts() const
        {
            juce::StringArray texts;
            for (int i = 0; i < presetBox.getNumItems(); ++i)
                texts.add (juce::String (presetBox.getItemId (i)) + ":" + presetBox.getItemText (i));
            return texts;
        }

        int dialogsShown = 0;
        juce::StringArray errors, overwriteQuestions;
        // Refuses by default; a test that wants an existing preset replaced has to set this first.
        bool overwriteAnswer = false;
    };

    // Presets b, A, Default, _x and 10 whose DLY Blend tells them apart, and a processor that
    // has loaded Default.
    class PresetBarTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // This value is shared by the whole process, so it is reset before the processor is
            // built and again after it is gone. Otherwise one test could influence the next.
            ProcessWideValues::hissDim = 0.0f;
            // Apart from Default, a preset's blend is ten times its expected list index: 10 at
            // index 1, A at 2, b at 3 and _x at 4. One look at the blend therefore tells which
            // preset was loaded. They are written out of order so that the listing has to sort
            // them.
            const std::pair<const char*, float> presets[] { { "b", 30.0f }, { "A", 20.0f }, { "Default", 50.0f },
                                                            { "_x", 40.0f }, { "10", 10.0f } };
            // As saved by the plug-in: with an index (renumbered on listing) and options that
            // a load must not take over.
            for (auto [name, blend] : presets)
                docs.writePreset (name, presetXml (blend, juce::String ("<EXTRA id=\"bq_t604_presetindex\" value=\"99\"/>"
                                                                        "<EXTRA id=\"bq_t604_xpndfx_btn\" value=\"1\"/>"
                                                                        "<EXTRA id=\"bq_metertheme_btn\" value=\"1\"/>"
                                                                        "<EXTRA id=\"bq_t604_vuscrew_sldr\" value=\"-3\"/>")
                                                          + (juce::String (name) == "Default" ? "" : "<EXTRA id=\"bq_t604_reddotstate\" value=\"1\"/>")));
            // Built only after the files exist, since the tests rely on Default's blend of 50
            // being loaded from the start.
            processor = std::make_unique<PluginProcessor>();
        }

        void TearDown() override
        {
            // The bar was given a reference to the processor, so it goes first. Pending option
            // writes are then waited for while the processor still exists.
            bar.reset();
            processor->waitForOptionWrites (5000);
            processor.reset();
            ProcessWideValues::hissDim = 0.0f;
        }

        // The reference stays valid until TearDown or another call. The queue is emptied before
        // returning, so notifications from the construction are not mistaken for results of the
        // test's own actions.
        TestBar& openBar()
        {
            bar = std::make_unique<TestBar> (*processor);
            bar->setSize (PresetManagerGui::designWidth, PresetManagerGui::designHeight);
            pumpMessages();
            return *bar;
        }

        float blend() const { return processor->parameters.getRawParameterValue (ParameterIds::dlyBlend)->load(); }

        // Takes the value in the parameter's own units and converts it, because
        // setValueNotifyingHost expects 0 to 1. The id must exist, as the pointer is used
        // unchecked.
        void setParameter (const juce::String& id, float value)
        {
            auto* p = processor->parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        juce::var option (const juce::String& key) { return processor->getStateOption (key, group); }
        void setOption (const juce::var& v, const juce::String& key) { processor->setStateOption (v, key, group); }

        // Paints just the overlay into a cleared image, without the child components. The pixel at
        // (4, 4) is then opaque red only if the overlay drew the dot there. Needs an open bar.
        bool dotIsDrawn()
        {
            juce::Image image (juce::Image::ARGB, bar->getWidth(), bar->getHeight(), true);
            juce::Graphics g (image);
            bar->paintOverChildren (g);
            return image.getPixelAt (4, 4) == juce::Colour (0xffff0000);
        }

        // Sorted because the order of a directory search is not guaranteed, and two listings are
        // compared as they stand. Hidden files are included, so a leftover one makes the
        // comparison fail.
        juce::StringArray folderFiles() const
        {
            juce::StringArray names;
            for (const auto& f : docs.presetFolder().findChildFiles (juce::File::findFiles, false, "*"))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        // Declared first so that it is destroyed last, after the processor and bar that work with
        // its files.
        TempDocumentsFolder docs;
        std::unique_ptr<PluginProcessor> processor;
        std::unique_ptr<TestBar> bar;
    };
}

TEST_F (PresetBarTest, ListsDefaultFirstAndSelectsTheStoredPresetWithoutLoadingIt)
{
    // A session restored by the host: preset A was loaded, then Input was changed.
    setOption (2, OptionKeys::presetIndex);
    setOption ("A", OptionKeys::presetName);
    setParameter (ParameterIds::input, 5.0f);

    // The options above are already in place, so the bar has to take its selection from them:
    // index 2 becomes id 3, which is A.
    auto& b = openBar();

    EXPECT_EQ (b.itemTexts().joinIntoString (","), "1:Default,2:10,3:A,4:b,5:_x");
    EXPECT_EQ (b.presetBox.getSelectedId(), 3);
    EXPECT_EQ (b.presetBox.getText(), "A");
    EXPECT_EQ (b.presetFiles.size(), 5);
    EXPECT_EQ (b.boxLook.loadEnabled, 0);
    // Loading A would have brought 20 here and could have replaced the changed Input, so 50 and 5
    // together show that selecting did not load.
    EXPECT_FLOAT_EQ (blend(), 50.0f);
    EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue (ParameterIds::input)->load(), 5.0f);
    EXPECT_FALSE (b.reloadPending);
    EXPECT_EQ ((int) option (OptionKeys::presetIndex), 2);
}

TEST_F (PresetBarTest, StoredIndexOutsideTheListSelectsNothing)
{
    // Five presets give indexes 0 to 4, so 9 points past the end of the list.
    setOption (9, OptionKeys::presetIndex);
    auto& b = openBar();

    // Nothing selected shows the placeholder; a load needs a selection, so nothing loads.
    EXPECT_EQ (b.presetBox.getSelectedId(), 0);
    EXPECT_EQ (b.presetBox.getTextWhenNothingSelected(), "\t  Default");
    EXPECT_FLOAT_EQ (blend(), 50.0f);
}

TEST_F (PresetBarTest, LayoutFollowsTheHalfUnitGrid)
{
    auto& b = openBar();

    // The expected bounds are literal pixels because plain scaling does not give them. At width
    // 337, x = 76 scales to 56.9 but lands on 56, while x = 100 scales to 74.9 and lands on 75.
    struct Case { int w, h; juce::Rectangle<int> save, previous, next, saveAs, box; };
    const Case cases[] {
        { 450, 38, { 0, 0, 70, 38 }, { 76, 0, 22, 38 }, { 353, 0, 22, 38 }, { 380, 0, 70, 38 }, { 100, 0, 250, 38 } },
        { 337, 28, { 0, 0, 52, 28 }, { 56, 0, 16, 28 }, { 264, 0, 16, 28 }, { 284, 0, 52, 28 }, { 75, 0, 187, 28 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        b.setSize (c.w, c.h);
        EXPECT_EQ (b.saveButton.getBounds(), c.save);
        EXPECT_EQ (b.previousButton.getBounds(), c.previous);
        EXPECT_EQ (b.nextButton.getBounds(), c.next);
        EXPECT_EQ (b.saveAsButton.getBounds(), c.saveAs);
        EXPECT_EQ (b.presetBox.getBounds(), c.box);
        // The look keeps sizes of its own, so resizing the bar has to update them along with the
        // button bounds.
        EXPECT_FLOAT_EQ (b.saveAsLook.areaWidth, (float) c.saveAs.getWidth());
        EXPECT_FLOAT_EQ (b.saveAsLook.imageHeight, (float) c.h);
    }

    EXPECT_EQ (b.saveLook.momentaryMs, 100);
    EXPECT_EQ (b.nextLook.momentaryMs, 100);
}

TEST_F (PresetBarTest, NextAndPreviousStepWithoutWrappingAndKeepInstanceOptions)
{
    // Set before the bar opens and checked again after the last step, to show that loading several
    // presets in between does not touch them.
    setOption (2.0, OptionKeys::expandFx);
    setOption (2.0, OptionKeys::expandLowerBar);
    setOption (2.0, OptionKeys::meterTheme);
    setOption (1.5, OptionKeys::vuScrew);
    auto& b = openBar();
    // The steps below count from Default, so the test ends here if the bar starts elsewhere.
    ASSERT_EQ (b.presetBox.getSelectedId(), 1);

    b.buttonClicked (&b.previousButton);      // first entry: nothing to step to
    pumpMessages();
    EXPECT_EQ (b.presetBox.getSelectedId(), 1);
    EXPECT_FALSE (b.reloadPending);

    // Blends of 10, A, b and _x in list order. The first step goes from id 1 to id 2 and stores
    // index 1; the fourth reaches id 5 and index 4.
    const float expected[] { 10.0f, 20.0f, 30.0f, 40.0f };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        b.buttonClicked (&b.nextButton);
        EXPECT_FLOAT_EQ (blend(), expected[i]);   // loaded at once...
        // The step also changes the combo box selection, whose notification arrives later. The
        // values are checked on both sides of it, so a second load that picked another preset
        // would show.
        pumpMessages();                           // ...and again by the notification
        EXPECT_FLOAT_EQ (blend(), expected[i]);
        EXPECT_EQ (b.presetBox.getSelectedId(), i + 2);
        EXPECT_EQ ((int) option (OptionKeys::presetIndex), i + 1);
        EXPECT_EQ ((int) option (OptionKeys::presetModified), 0);
        EXPECT_EQ ((int) option (OptionKeys::version), 0);
        EXPECT_TRUE (b.reloadPending);
        EXPECT_TRUE (processor->presetLoading.load());
    }

    EXPECT_EQ (option (OptionKeys::presetName).toString(), "_x");
    EXPECT_EQ (b.presetBox.getText(), "_x");

    // The earlier steps left this set. Without clearing it, the check below could not tell whether
    // the click at the end of the list had loaded something.
    b.reloadPending = false;
    b.buttonClicked (&b.nextButton);           // last entry
    pumpMessages();
    EXPECT_EQ (b.presetBox.getSelectedId(), 5);
    EXPECT_FALSE (b.reloadPending);

    // Steps from id 5 back to id 4, which is b with a blend of 30.
    b.buttonClicked (&b.previousButton);
    pumpMessages();
    EXPECT_FLOAT_EQ (blend(), 30.0f);

    // The preset files hold other values for these; the instance keeps its own.
    EXPECT_DOUBLE_EQ ((double) option (OptionKeys::expandFx), 2.0);
    EXPECT_DOUBLE_EQ ((double) option (OptionKeys::expandLowerBar), 2.0);
    EXPECT_DOUBLE_EQ ((double) option (OptionKeys::meterTheme), 2.0);
    EXPECT_DOUBLE_EQ ((double) option (OptionKeys::vuScrew), 1.5);
}

TEST_F (PresetBarTest, UserPicksLoadOnlyOnceTheListWasOpenedAndReChoosingReloads)
{
    auto& b = openBar();

    // The bar's own selections load nothing until the list has been shown; the box goes back
    // to the entry of the loaded preset's name.
    b.presetBox.setSelectedId (3, juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_FLOAT_EQ (blend(), 50.0f);
    // The pick of id 3 is undone: the selection returns to Default at id 1 and the stored index
    // stays 0.
    EXPECT_EQ (b.presetBox.getSelectedId(), 1);
    EXPECT_EQ ((int) option (OptionKeys::presetIndex), 0);

    b.boxLook.loadEnabled = 1;                 // as after drawing the drop-down list
    b.presetBox.setSelectedId (4, juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_FLOAT_EQ (blend(), 30.0f);

    // Only the selected item carries the reload action.
    std::function<void()> action;
    int withAction = 0;
    // Walks the top level of the box's menu. The action is copied out, so it can be called after
    // the iteration has ended.
    for (juce::PopupMenu::MenuItemIterator it (*b.presetBox.getRootMenu()); it.next();)
    {
        if (it.getItem().action != nullptr)
        {
            ++withAction;
            EXPECT_EQ (it.getItem().itemID, 4);
            action = it.getItem().action;
        }
    }
    // An empty std::function throws when called, so the test stops here if no action was found.
    ASSERT_EQ (withAction, 1);

    // A combo box sends no change when its selected id is chosen again, so the item's action has
    // to do the reload. Moving the blend to 66 first makes the return to 30 proof that the preset
    // was really loaded.
    setParameter (ParameterIds::dlyBlend, 66.0f);
    action();
    EXPECT_FLOAT_EQ (blend(), 30.0f);
}

TEST_F (PresetBarTest, ModifiedDotLightsOnlyAfterTheHandOverAndLoadsClearIt)
{
    auto& b = openBar();
    EXPECT_TRUE (b.isTimerRunning (PresetManagerGui::dotRepaintTimer));
    EXPECT_TRUE (b.isTimerRunning (PresetManagerGui::modifiedHandOverTimer));
    EXPECT_FALSE (processor->isTimerRunning (PluginProcessor::modifiedIndicatorTimer));

    // Within the first second nothing is tracked.
    setParameter (ParameterIds::dlyBlend, 60.0f);
    EXPECT_FALSE (processor->modifiedPending.load());

    // Called directly instead of waiting for the timer. The hand-over happens once: it stops its
    // own timer and starts the processor's indicator timer, and only from then on do changes
    // count.
    b.timerCallback (PresetManagerGui::modifiedHandOverTimer);
    EXPECT_FALSE (b.isTimerRunning (PresetManagerGui::modifiedHandOverTimer));
    EXPECT_TRUE (processor->isTimerRunning (PluginProcessor::modifiedIndicatorTimer));
    EXPECT_FALSE (dotIsDrawn());

    // Lighting the dot takes two stages: the change itself, then the processor's timer callback,
    // which sets the modified option that the dot follows.
    setParameter (ParameterIds::dlyBlend, 61.0f);
    processor->timerCallback (PluginProcessor::modifiedIndicatorTimer);
    EXPECT_EQ ((int) option (OptionKeys::presetModified), 1);
    EXPECT_TRUE (dotIsDrawn());

    // A load stops the tracking, clears the dot, and its own changes do not light it.
    b.buttonClicked (&b.nextButton);
    EXPECT_FALSE (processor->isTimerRunning (PluginProcessor::modifiedIndicatorTimer));
    // The load puts the bar back in its waiting phase, so the hand-over has to run again before
    // changes are tracked.
    EXPECT_TRUE (b.isTimerRunning (PresetManagerGui::modifiedHandOverTimer));
    EXPECT_FALSE (processor->modifiedPending.load());
    EXPECT_FALSE (dotIsDrawn());

    // Runs both stages after the load without a new edit. The dot would light here if the load's
    // own parameter changes had been counted.
    b.timerCallback (PresetManagerGui::modifiedHandOverTimer);
    processor->timerCallback (PluginProcessor::modifiedIndicatorTimer);
    EXPECT_FALSE (dotIsDrawn());

    // The editor's size button lights it without a parameter change; a save clears it.
    processor->modifiedPending = true;
    processor->timerCallback (PluginProcessor::modifiedIndicatorTimer);
    EXPECT_TRUE (dotIsDrawn());
    b.buttonClicked (&b.saveButton);
    EXPECT_FALSE (dotIsDrawn());
    // Clearing the option alone would not be enough: with this flag still set, the next timer
    // callback would light the dot again.
    EXPECT_FALSE (processor->modifiedPending.load());
}

TEST_F (PresetBarTest, SaveOverwritesTheSelectedPresetOnly)
{
    auto& b = openBar();
    b.buttonClicked (&b.nextButton);
    pumpMessages();
    b.buttonClicked (&b.nextButton);           // A
    pumpMessages();
    // Background writes have to finish before the file contents are recorded, or they could look
    // like changes made by the save.
    processor->waitForOptionWrites (5000);
    b.reloadPending = false;

    const auto fileA = docs.presetFile ("A");
    // The order matters, since the recorded contents are matched to these files by position
    // further down.
    const auto untouched = { docs.presetFile ("Default"), docs.presetFile ("10"), docs.presetFile ("b"), docs.presetFile ("_x") };
    std::vector<juce::MemoryBlock> before;
    for (const auto& f : untouched)
        before.push_back (bytesOf (f));

    setParameter (ParameterIds::dlyBlend, 77.0f);
    setOption (1, OptionKeys::presetModified);
    b.buttonClicked (&b.saveButton);

    auto xml = TempDocumentsFolder::readPreset (fileA);
    ASSERT_NE (xml, nullptr);
    // Stays false both when the parameter is missing from the file and when it holds another
    // value, such as A's earlier 20.
    bool found = false;
    for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
        if (e->getStringAttribute ("id") == ParameterIds::dlyBlend)
            found = (e->getDoubleAttribute ("value") == 77.0);
    EXPECT_TRUE (found);
    EXPECT_EQ (TempDocumentsFolder::optionIn (fileA, OptionKeys::presetName), "A");
    // The option was 1 when Save was clicked, yet the file must say 0, so that a saved preset does
    // not describe itself as modified.
    EXPECT_EQ (TempDocumentsFolder::optionIn (fileA, OptionKeys::presetModified), "0");

    int i = 0;
    for (const auto& f : untouched)
        EXPECT_EQ (bytesOf (f), before[(size_t) i++]) << f.getFileName();

    EXPECT_TRUE (b.reloadPending);
    EXPECT_TRUE (b.errors.isEmpty());
    EXPECT_TRUE (hiddenFilesIn (docs.presetFolder()).isEmpty());
}

TEST_F (PresetBarTest, SaveWritesThePresetTheListShowsAfterAnotherInstanceAddedOne)
{
    auto& b = openBar();
    b.buttonClicked (&b.nextButton);           // "10", list position 1
    pumpMessages();
    processor->waitForOptionWrites (5000);

    // Another instance saves "0 new", which now sorts at position 1 of a fresh listing.
    const auto added = docs.writePreset ("0 new", presetXml (5.0f));
    const auto addedBytes = bytesOf (added);

    // Differs from the 10 already in the file, so reading 12.5 back proves that the file was
    // rewritten.
    setParameter (ParameterIds::dlyBlend, 12.5f);
    b.buttonClicked (&b.saveButton);

    // A fresh listing would be Default, 0 new, 10 and so on. Looking up the remembered position 1
    // there would overwrite the other instance's preset instead of the selected one.
    EXPECT_EQ (bytesOf (added), addedBytes);
    PluginProcessor check;
    // Both temporary blocks live until the end of this full expression, so the data pointer stays
    // valid throughout the call.
    check.setStateInformation (bytesOf (docs.presetFile ("10")).getData(), (int) bytesOf (docs.presetFile ("10")).getSize());
    EXPECT_FLOAT_EQ (check.parameters.getRawParameterValue (ParameterIds::dlyBlend)->load(), 12.5f);
}

TEST_F (PresetBarTest, FailedSaveReportsAndLeavesNameAndDotAsTheyWere)
{
    auto& b = openBar();
    setOption (1, OptionKeys::presetModified);

    // The preset's file name is now taken by a folder, so the file cannot be written.
    const auto target = docs.presetFile ("Default");
    // A directory of the same name blocks the write even for root, whom file permissions would not
    // stop.
    target.deleteFile();
    target.createDirectory();

    b.buttonClicked (&b.saveButton);

    EXPECT_EQ (b.errors.joinIntoString (";"), "Error whilst saving | Couldn't write to the specified file!");
    // The settings are still unsaved after the failure, so the dot has to stay lit and no reload
    // may be announced.
    EXPECT_EQ ((int) option (OptionKeys::presetModified), 1);
    EXPECT_EQ (option (OptionKeys::presetName).toString(), "Default");
    EXPECT_FALSE (b.reloadPending);
    EXPECT_TRUE (target.isDirectory());
}

TEST_F (PresetBarTest, SaveWithNothingSelectedWritesNothingAndKeepsTheDot)
{
    setOption (9, OptionKeys::presetIndex);
    auto& b = openBar();
    setOption (1, OptionKeys::presetModified);
    processor->waitForOptionWrites (5000);   // the bar's folder tidy runs in the background
    const auto before = folderFiles();

    b.buttonClicked (&b.saveButton);

    EXPECT_EQ (folderFiles(), before);
    EXPECT_EQ ((int) option (OptionKeys::presetModified), 1);
    EXPECT_FALSE (b.reloadPending);
}

TEST_F (PresetBarTest, SaveAsIntoThePresetFolderAddsSortsLoadsAndSelects)
{
    auto& b = openBar();
    // The click only counts a dialog. The chosen file is handed to handleSaveResult below, in
    // place of the dialog's answer.
    b.buttonClicked (&b.saveAsButton);
    EXPECT_EQ (b.dialogsShown, 1);

    setParameter (ParameterIds::dlyBlend, 33.0f);
    setOption (1, OptionKeys::presetModified);
    // Linux dialogs return the name as typed; the extension is added.
    b.handleSaveResult (docs.presetFolder().getChildFile ("B take"));
    pumpMessages();

    const auto saved = docs.presetFile ("B take");
    ASSERT_TRUE (saved.existsAsFile());
    // Sorting ignores case: "B take" falls between "b" and "_x", pushing _x from id 5 to id 6. The
    // new preset therefore has id 5 and stored index 4.
    EXPECT_EQ (b.itemTexts().joinIntoString (","), "1:Default,2:10,3:A,4:b,5:B take,6:_x");
    EXPECT_EQ (b.presetBox.getSelectedId(), 5);
    EXPECT_EQ ((int) option (OptionKeys::presetIndex), 4);
    EXPECT_EQ (option (OptionKeys::presetName).toString(), "B take");
    EXPECT_EQ ((int) option (OptionKeys::presetModified), 0);
    EXPECT_TRUE (processor->guiChanged.load());
    EXPECT_EQ (TempDocumentsFolder::optionIn (saved, OptionKeys::presetName), "B take");
    EXPECT_FLOAT_EQ (blend(), 33.0f);
    EXPECT_TRUE (b.errors.isEmpty());
    EXPECT_TRUE (hiddenFilesIn (docs.presetFolder()).isEmpty());

    // A cancelled dialog changes nothing.
    const auto files = folderFiles();
    b.handleSaveResult (juce::File());
    EXPECT_EQ (folderFiles(), files);
    EXPECT_TRUE (b.errors.isEmpty());
}

TEST_F (PresetBarTest, SaveAsElsewhereNeverLoadsTheFolderPresetOfTheSameName)
{
    auto& b = openBar();
    const auto other = docs.root.getChildFile ("Elsewhere");
    other.createDirectory();
    const auto listBefore = b.itemTexts();

    setParameter (ParameterIds::dlyBlend, 71.0f);
    // The file name equals that of a listed preset, so a load that went by name alone would fetch
    // the wrong file and set the blend to 20.
    b.handleSaveResult (other.getChildFile ("A.T604Preset"));
    pumpMessages();

    EXPECT_TRUE (other.getChildFile ("A.T604Preset").existsAsFile());
    EXPECT_FLOAT_EQ (blend(), 71.0f);                 // not replaced by the folder's A (20)
    EXPECT_EQ (b.itemTexts(), listBefore);
    EXPECT_EQ (b.presetBox.getSelectedId(), 1);
    EXPECT_TRUE (b.errors.isEmpty());
}

TEST_F (PresetBarTest, SaveAsRefusesNamesThatCannotBePresets)
{
    auto& b = openBar();
    processor->waitForOptionWrites (5000);   // the bar's folder tidy runs in the background
    const auto folder = docs.presetFolder();
    const auto before = folderFiles();
    setOption (1, OptionKeys::presetModified);

    // Hidden names would be deleted by the next folder tidy; empty and blank names list as
    // nothing; ".." names the folder above, not a file.
    const juce::File chosen[] { folder.getChildFile (".T604Preset"), folder.getChildFile (".hidden"),
                                folder.getChildFile ("   .T604Preset"), folder.getChildFile ("..") };

    for (const auto& f : chosen)
    {
        SCOPED_TRACE (f.getFullPathName().toStdString());
        // Cleared for each name, so that the count of one belongs to this name alone.
        b.errors.clear();
        b.handleSaveResult (f);
        EXPECT_EQ (b.errors.size(), 1);
    }

    // Lets background work finish first, so that a late write to the folder would still show in
    // the comparison.
    processor->waitForOptionWrites (5000);
    EXPECT_EQ (folderFiles(), before);
    EXPECT_EQ ((int) option (OptionKeys::presetModified), 1);
    EXPECT_EQ (option (OptionKeys::presetName).toString(), "Default");

    // A missing folder cannot be written: reported, nothing else changes.
    b.errors.clear();
    // The parent folder is never created, so the write has nowhere to go.
    b.handleSaveResult (docs.root.getChildFile ("missing").getChildFile ("X.T604Preset"));
    EXPECT_EQ (b.errors.joinIntoString (";"), "Error whilst saving | Couldn't write to the specified file!");
    EXPECT_EQ ((int) option (OptionKeys::presetModified), 1);
    EXPECT_EQ (option (OptionKeys::presetName).toString(), "Default");
}

TEST_F (PresetBarTest, SaveAsAsksBeforeReplacingAPresetTheDialogDidNotWarnAbout)
{
    auto& b = openBar();
    processor->waitForOptionWrites (5000);
    const auto fileA = docs.presetFile ("A");
    const auto bytesA = bytesOf (fileA);
    setParameter (ParameterIds::dlyBlend, 88.0f);

    b.overwriteAnswer = false;
    // The typed "A" becomes "A.T604Preset", which exists. The dialog only saw the name without the
    // extension, so the bar itself has to ask.
    b.handleSaveResult (docs.presetFolder().getChildFile ("A"));
    EXPECT_EQ (b.overwriteQuestions.joinIntoString (","), "A.T604Preset");
    // Refusing must leave the file byte for byte as it was, even though the blend is now 88.
    EXPECT_EQ (bytesOf (fileA), bytesA);

    b.overwriteAnswer = true;
    b.handleSaveResult (docs.presetFolder().getChildFile ("A"));
    pumpMessages();
    EXPECT_NE (bytesOf (fileA), bytesA);
    EXPECT_EQ (b.presetBox.getText(), "A");

    // With the extension typed, the dialog's own warning was enough.
    b.overwriteQuestions.clear();
    b.handleSaveResult (fileA);
    EXPECT_TRUE (b.overwriteQuestions.isEmpty());
}

TEST_F (PresetBarTest, DamagedAndVanishedPresetsLeaveTheSettingsAndFilesAlone)
{
    // Cut off mid-text: listed, but not a state.
    juce::MemoryBlock blob;
    StateBlob::write (*juce::parseXML (presetXml (99.0f)), blob);
    // Shrinking a memory block keeps its beginning, so the file starts like a proper preset and
    // then breaks off.
    blob.setSize (blob.getSize() / 2);
    const auto damaged = docs.presetFile ("Broken");
    damaged.replaceWithData (blob.getData(), blob.getSize());
    // Valid blob with a foreign root tag.
    const auto foreign = docs.writePreset ("Foreign", "<OTHER><PARAM id=\"bq_t604_deciblend_sldr\" value=\"98\"/></OTHER>");
    const auto damagedBytes = bytesOf (damaged), foreignBytes = bytesOf (foreign);

    auto& b = openBar();
    // The ids used below depend on this order, with Broken at 5 and Foreign at 6, so the test
    // stops if the list differs.
    ASSERT_EQ (b.itemTexts().joinIntoString (","), "1:Default,2:10,3:A,4:b,5:Broken,6:Foreign,7:_x");
    // Without this no pick would load, and the checks below would pass without testing the damaged
    // files.
    b.boxLook.loadEnabled = 1;
    // No preset here holds 55, so a load of any of them would show in the blend.
    setParameter (ParameterIds::dlyBlend, 55.0f);
    setOption (1, OptionKeys::presetModified);

    // Picked from the list: nothing loads, and the list, the stored index and the dot stay
    // with the loaded Default.
    for (int id : { 5, 6 })
    {
        SCOPED_TRACE (id);
        b.presetBox.setSelectedId (id, juce::sendNotificationAsync);
        pumpMessages();
        EXPECT_FLOAT_EQ (blend(), 55.0f);
        EXPECT_EQ (b.presetBox.getSelectedId(), 1);
        EXPECT_EQ ((int) option (OptionKeys::presetIndex), 0);
        EXPECT_EQ ((int) option (OptionKeys::presetModified), 1);
        EXPECT_TRUE (dotIsDrawn());
    }

    // Stepped onto: the step's own later notification must not reload the previous preset
    // over the current settings either.
    b.presetBox.setSelectedId (4, juce::sendNotificationAsync);
    pumpMessages();
    ASSERT_FLOAT_EQ (blend(), 30.0f);
    // Moves the blend away from b's stored 30, so that an unwanted reload of b becomes visible.
    setParameter (ParameterIds::dlyBlend, 56.0f);
    setOption (1, OptionKeys::presetModified);
    b.reloadPending = false;
    // Next goes from b at id 4 to Broken at id 5. The load fails, so the selection returns to id 4
    // and the stored index stays 3.
    b.buttonClicked (&b.nextButton);
    pumpMessages();
    EXPECT_FLOAT_EQ (blend(), 56.0f);
    EXPECT_EQ (b.presetBox.getSelectedId(), 4);
    EXPECT_EQ (b.presetBox.getText(), "b");
    EXPECT_EQ ((int) option (OptionKeys::presetIndex), 3);
    EXPECT_EQ ((int) option (OptionKeys::presetModified), 1);
    EXPECT_FALSE (b.reloadPending);

    // Later steps and picks work as before.
    b.buttonClicked (&b.previousButton);
    pumpMessages();
    EXPECT_FLOAT_EQ (blend(), 20.0f);
    EXPECT_EQ (b.presetBox.getSelectedId(), 3);

    processor->waitForOptionWrites (5000);
    EXPECT_EQ (bytesOf (damaged), damagedBytes);
    EXPECT_EQ (bytesOf (foreign), foreignBytes);

    // A preset deleted behind the list's back is not loaded and its index not stored.
    b.presetBox.setSelectedId (2, juce::sendNotificationAsync);
    pumpMessages();
    ASSERT_FLOAT_EQ (blend(), 10.0f);
    // The open bar still lists A at id 3, so the pick below leads to a file that is gone. The
    // preset named 10, at id 2 and index 1, has to stay current.
    docs.presetFile ("A").deleteFile();
    b.presetBox.setSelectedId (3, juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_FLOAT_EQ (blend(), 10.0f);
    EXPECT_EQ ((int) option (OptionKeys::presetIndex), 1);
    EXPECT_EQ (b.presetBox.getSelectedId(), 2);
}

TEST (PresetFileWriteTest, FailedWritesKeepTheOldPresetIntact)
{
    TempDocumentsFolder docs;
    const auto target = docs.writePreset ("Keep", presetXml (42.0f));
    const auto original = bytesOf (target);

    // An empty blob would delete the file through File::replaceWithData.
    EXPECT_FALSE (StateBlob::replaceFileSafely (target, juce::MemoryBlock()));
    EXPECT_EQ (bytesOf (target), original);

    // A write that runs out of space (here: the file-size limit) must not truncate the old file.
    juce::MemoryBlock large (64 * 1024, true);
    rlimit old {};
    getrlimit (RLIMIT_FSIZE, &old);
    // Writing past the file-size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error instead.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    tiny.rlim_cur = 1024;
    setrlimit (RLIMIT_FSIZE, &tiny);
    // The result is kept and checked only after the limit and the handler are restored. Both apply
    // to the whole process, so test output written to a file in between could hit the limit too.
    const bool written = StateBlob::replaceFileSafely (target, large);
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (bytesOf (target), original);
    EXPECT_TRUE (hiddenFilesIn (target.getParentDirectory()).isEmpty());

    // The same data succeeds once the limit is lifted, which shows that the limit caused the
    // failure and not the data or the target.
    EXPECT_TRUE (StateBlob::replaceFileSafely (target, large));
    EXPECT_EQ (target.getSize(), (juce::int64) large.getSize());
    EXPECT_TRUE (hiddenFilesIn (target.getParentDirectory()).isEmpty());
}
