/*
 * Tests what happens to the preset folder when a PluginProcessor is constructed, and how options
 * stored in the preset files are read and written afterwards. A fixture test fills its own
 * documents folder with small hand-written presets, builds a processor on it, then checks the
 * files, the parameter values or the A/B snapshots. The order of these steps matters: presets
 * written before construction go through the tidy, which sets their name and index, while those
 * written later are changed just by the option writes a test makes. Name sorting is tested without
 * a processor.
 */
#include <gtest/gtest.h>

#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFiles.h"
#include "processor/ProcessWideValues.h"
#include "processor/StoredOptions.h"
#include "tests/unit/TempDocumentsFolder.h"

namespace
{
    // Same tag as the EXTRA elements in the XML below; a different group would make the option
    // reads miss them.
    const juce::String group { "EXTRA" };

    // Builds a preset with one parameter and pastes extra in unescaped, so callers must pass
    // well-formed elements. Tests give blend different values, such as 30 and 60, to tell which
    // file a processor loaded.
    juce::String presetXml (const juce::String& extra, float blend = 50.0f)
    {
        return "<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"" + juce::String (blend) + "\"/>" + extra + "</T604>";
    }

    // Returns the raw content, so that even a rewrite giving equivalent XML counts as a change. A
    // file that can't be read gives an empty block.
    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    // Serialises a valid preset as a state blob and keeps the first half of it. The index of 7
    // inside must not turn up in a later read.
    juce::File writeDamaged (const juce::File& f)
    {
        juce::MemoryBlock blob;
        StateBlob::write (*juce::parseXML (presetXml ("<EXTRA id=\"bq_t604_presetindex\" value=\"7\"/>")), blob);
        blob.setSize (blob.getSize() / 2);              // cut off mid-text
        // No processor has run yet, so the folder may not exist and the write below would fail.
        f.getParentDirectory().createDirectory();
        f.replaceWithData (blob.getData(), blob.getSize());
        return f;
    }

    // Gives each test a fresh docs member, which outlives the processors the test body creates.
    class PresetFilesTest : public ::testing::Test
    {
    protected:
        // The value is shared by the whole process, so it is reset on both sides of a test to keep
        // one test's setting out of the next.
        void SetUp() override { ProcessWideValues::hissDim = 0.0f; }
        void TearDown() override { ProcessWideValues::hissDim = 0.0f; }

        TempDocumentsFolder docs;
    };
}

TEST_F (PresetFilesTest, FolderIsUnderTheDocumentsOverride)
{
    EXPECT_EQ (docs.presetFolder(), docs.root.getChildFile ("Brelix Quandel").getChildFile ("T604 ZLT Tape").getChildFile ("Presets"));
}

// The names are picked so that the order depends on comparing in upper case: "_" comes after "B"
// but before "b", so a plain comparison would put "_x" ahead of "b".
TEST_F (PresetFilesTest, ConstructionOrdersNumbersAndNamesThePresets)
{
    const char* names[] { "b", "A", "Default", "_x", "10" };
    // An index of 99 fits no position in so short a list, so a file the numbering skipped would be
    // noticed.
    for (auto* n : names)
        docs.writePreset (n, presetXml ("<EXTRA id=\"bq_t604_presetindex\" value=\"99\"/>"));
    docs.writePreset ("NoIndex", presetXml ({}));
    // A leftover of an interrupted write, and another writer's save still in progress.
    const auto leftover = docs.writePreset (".junk", presetXml ({}));
    // Age separates the two dot files: the one backdated by two minutes is removed, the one just
    // written is kept.
    leftover.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2));
    const auto inProgress = docs.writePreset (".Other_temp1234", presetXml ({}));

    PluginProcessor processor;

    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (inProgress.exists());
    // Default has to be moved to the front before sorting. The sort then leaves it there, although
    // "10" would otherwise come first.
    auto list = PresetFiles::sortPresetFiles (PresetFiles::moveDefaultFirst (PresetFiles::listPresetFiles (docs.presetFolder())));
    juce::StringArray order;
    for (auto& f : list)
        order.add (PresetFiles::presetName (f));
    EXPECT_EQ (order.joinIntoString (","), "Default,10,A,b,NoIndex,_x");

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& f = list.getReference (i);
        SCOPED_TRACE (f.getFileName().toStdString());
        EXPECT_EQ (TempDocumentsFolder::optionIn (f, OptionKeys::presetName), PresetFiles::presetName (f));
        // The index is the position in the sorted list: Default 0, 10 1, A 2, b 3, _x 5. NoIndex
        // takes up position 4, but an index is only updated where one exists, so none is added to
        // it. The name is added even where it was missing.
        EXPECT_EQ (TempDocumentsFolder::optionIn (f, OptionKeys::presetIndex),
                   PresetFiles::presetName (f) == "NoIndex" ? juce::String ("<none>") : juce::String (i));
    }
}

TEST_F (PresetFilesTest, EmptyFolderGetsADefaultHoldingTheCurrentState)
{
    PluginProcessor processor;
    const auto def = docs.presetFile ("Default");

    ASSERT_TRUE (def.existsAsFile());
    EXPECT_EQ (TempDocumentsFolder::optionIn (def, OptionKeys::presetName), "Default");
    // A newly made Default gets its name but no index, just as the tidy adds no index to a file
    // without one.
    EXPECT_EQ (TempDocumentsFolder::optionIn (def, OptionKeys::presetIndex), "<none>");

    auto xml = TempDocumentsFolder::readPreset (def);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "T604");
    EXPECT_EQ (xml->getNumChildElements(), 36);      // 35 parameters and the name

    // The initial state is the Default preset, and both A/B snapshots hold it.
    juce::MemoryBlock live;
    processor.getStateInformation (live);
    // Compared byte for byte with the serialised live state, so switching sides right after
    // start-up changes nothing.
    EXPECT_EQ (processor.firstSnapshot, live);
    EXPECT_EQ (processor.secondSnapshot, live);
    EXPECT_EQ (processor.abSide, 0);
}

// Relies on a case-sensitive file system; elsewhere looking up "Default" would find the "DEFAULT"
// file.
TEST_F (PresetFilesTest, DefaultIsRecognisedInAnyCaseAndNotOverwritten)
{
    const auto upper = docs.writePreset ("DEFAULT", presetXml ({}, 30.0f));
    // Alpha sorts before DEFAULT, so finding DEFAULT in front shows that it was recognised and not
    // just sorted there. The blend of 60 against 30 shows which of the two was loaded.
    docs.writePreset ("Alpha", presetXml ({}, 60.0f));

    PluginProcessor processor;

    EXPECT_FALSE (docs.presetFolder().getChildFile ("Default.T604Preset").existsAsFile());
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (ParameterIds::dlyBlend)->load(), 30.0f);
    EXPECT_EQ (PresetFiles::moveDefaultFirst (PresetFiles::listPresetFiles (docs.presetFolder())).getFirst(), upper);
}

TEST_F (PresetFilesTest, ASecondInstanceLoadsTheDefaultWithoutOverwritingIt)
{
    {
        PluginProcessor first;
    }

    // The user's Default, saved with a changed value.
    const auto def = docs.writePreset ("Default", presetXml ("<EXTRA id=\"bq_t604_presetname\" value=\"Default\"/>", 30.0f));
    // The name in the file is already right and there is no index to renumber, so the tidy has
    // nothing to change and the bytes must stay identical.
    const auto before = bytesOf (def);

    PluginProcessor second;
    EXPECT_FLOAT_EQ (second.parameters.getRawParameterValue (ParameterIds::dlyBlend)->load(), 30.0f);
    EXPECT_EQ (bytesOf (def), before);
}

// The key is in upper case on purpose: the tidy must find it regardless of case, or it would
// append a second name option.
TEST_F (PresetFilesTest, RenamedPresetGetsItsNewNameAtTheNextTidy)
{
    const auto f = docs.writePreset ("Old", presetXml ("<EXTRA id=\"BQ_T604_PRESETNAME\" value=\"Old\"/>"));
    // Moving the file changes its name on disk only; the option inside still says "Old" until a
    // processor is constructed.
    f.moveFileTo (docs.presetFile ("New"));

    PluginProcessor processor;
    auto xml = TempDocumentsFolder::readPreset (docs.presetFile ("New"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("EXTRA")->getStringAttribute ("value"), "New");
    EXPECT_EQ (xml->getNumChildElements(), 2);       // updated in place, not appended
}

TEST_F (PresetFilesTest, DamagedFilesAreNeitherReadNorRewritten)
{
    const auto damaged = writeDamaged (docs.presetFile ("Broken"));
    const auto damagedDefault = writeDamaged (docs.presetFile ("Default"));
    const auto before = bytesOf (damaged), beforeDefault = bytesOf (damagedDefault);

    PluginProcessor processor;
    // Both kinds of write are tried, one over all presets and one on Default alone, so each has a
    // damaged file to leave alone.
    processor.writeOptionToAllPresets (2, OptionKeys::meterTheme, group);
    processor.writeDefaultPresetOption (2, OptionKeys::windowWidth, group);
    // Pending writes must be finished before the bytes are compared, or a late rewrite would go
    // unnoticed.
    ASSERT_TRUE (processor.waitForOptionWrites (5000));

    EXPECT_EQ (bytesOf (damaged), before);
    EXPECT_EQ (bytesOf (damagedDefault), beforeDefault);
    // -1 means not found; getting 7 would mean the cut-off text had been used.
    EXPECT_EQ ((int) processor.readStoredOption (OptionKeys::presetIndex, group), -1);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (ParameterIds::dlyBlend)->load(), 50.0f);
}

TEST_F (PresetFilesTest, ReadStoredOptionMatchesKeysExactly)
{
    docs.writePreset ("Default", presetXml ("<EXTRA id=\"bq_t604_fxdim_btn\" value=\"2\"/><extra id=\"bq_t604_cblind_btn\" value=\"1.5\"/>"));
    // Holds the link key in a preset other than Default, to show that the read does not search the
    // other files.
    docs.writePreset ("Aaa", presetXml ("<EXTRA id=\"bq_t604_link_btn\" value=\"2\"/>"));
    PluginProcessor processor;

    EXPECT_EQ (processor.readStoredOption (OptionKeys::fxDim, group).toString(), "2");
    EXPECT_EQ (processor.readStoredOption (OptionKeys::colourBlind, group).toString(), "1.5");   // tag ignores case
    // Keys are compared with case, unlike tags: the same key in upper case is not found.
    EXPECT_EQ ((int) processor.readStoredOption ("BQ_T604_FXDIM_BTN", group), -1);
    EXPECT_EQ ((int) processor.readStoredOption (OptionKeys::link, group), -1);                  // not in Default
    // A folder that does not exist gives the same -1 as a missing key.
    EXPECT_EQ ((int) StoredOptions::read (docs.root.getChildFile ("nowhere"), OptionKeys::fxDim, group), -1);
}

TEST_F (PresetFilesTest, AllPresetsWriteReachesFilesWithOptionsOnly)
{
    PluginProcessor processor;     // creates Default with its name option
    // Written after construction on purpose: the tidy would have added a name option, and with an
    // option in it the file would no longer be passed over.
    const auto bare = docs.writePreset ("Bare", "<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"50\"/></T604>");
    // The key appears twice, and both copies must be updated so that no stale value is left in the
    // file.
    const auto other = docs.writePreset ("Other", presetXml ("<EXTRA id=\"bq_metertheme_btn\" value=\"1\"/><EXTRA id=\"bq_metertheme_btn\" value=\"1\"/>"));
    const auto shadow = docs.writePreset ("Shadow", presetXml ("<EXTRA id=\"bq_t604_presetname\" value=\"Shadow\"/>"
                                                                "<PARAM id=\"bq_t604_hissdim_sldr\" value=\"0\"/>"));

    processor.writeOptionToAllPresets (2, OptionKeys::meterTheme, group);
    // The type of the value decides the text stored: the double 2.0 becomes "2.0", the int above
    // "2".
    processor.writeOptionToAllPresets (2.0, OptionKeys::hissDim, group);

    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::meterTheme), "2");
    EXPECT_EQ (TempDocumentsFolder::optionIn (bare, OptionKeys::meterTheme), "<none>");
    auto otherXml = TempDocumentsFolder::readPreset (other);
    int themes = 0;
    for (auto* e : otherXml->getChildWithTagNameIterator ("EXTRA"))
    {
        if (e->getStringAttribute ("id") == OptionKeys::meterTheme)
        {
            EXPECT_EQ (e->getStringAttribute ("value"), "2");
            ++themes;
        }
    }
    EXPECT_EQ (themes, 2);
    EXPECT_EQ (TempDocumentsFolder::optionIn (other, OptionKeys::hissDim), "2.0");   // no such key yet: appended

    // A key present under any tag is not added as an option: here it would shadow the parameter.
    EXPECT_EQ (TempDocumentsFolder::optionIn (shadow, OptionKeys::hissDim), "<none>");
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::hissDim), "<none>");
}

TEST_F (PresetFilesTest, DefaultPresetWriteTouchesOnlyTheDefault)
{
    const auto other = docs.writePreset ("Other", presetXml ("<EXTRA id=\"bq_t604_wwidth\" value=\"800\"/>"));
    PluginProcessor processor;

    // The new Default has no width yet, so this write adds the option and the next one has to
    // replace its value.
    processor.writeDefaultPresetOption (1000, OptionKeys::windowWidth, group);
    EXPECT_EQ (processor.readStoredOption (OptionKeys::windowWidth, group).toString(), "1000");
    processor.writeDefaultPresetOption (1200, OptionKeys::windowWidth, group);
    EXPECT_EQ (processor.readStoredOption (OptionKeys::windowWidth, group).toString(), "1200");
    EXPECT_EQ (TempDocumentsFolder::optionIn (other, OptionKeys::windowWidth), "800");

    // With Default gone the write must do nothing, not create a preset holding a single option.
    docs.presetFile ("Default").deleteFile();
    processor.writeDefaultPresetOption (900, OptionKeys::windowWidth, group);
    EXPECT_FALSE (docs.presetFile ("Default").exists());
}

TEST_F (PresetFilesTest, UnwritableFolderLeavesTheDefaults)
{
    // A plain file where the company folder should be: nothing below it can be created.
    docs.root.getChildFile ("Brelix Quandel").replaceWithText ("not a folder");

    PluginProcessor processor;
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (ParameterIds::dlyLowPass)->load(), 21000.0f);
    // No Default could be written or loaded, so the snapshot is never filled and the parameters
    // keep their initial values.
    EXPECT_TRUE (processor.firstSnapshot.isEmpty());
    EXPECT_EQ ((int) processor.readStoredOption (OptionKeys::fxDim, group), -1);
}

TEST (PresetFileNames, SortAndCompareOnUpperCase)
{
    EXPECT_TRUE (PresetFiles::sortsBefore ("10", "A"));
    // In upper case "B" is below "_"; comparing the lower-case "b" directly would reverse the
    // result.
    EXPECT_TRUE (PresetFiles::sortsBefore ("b", "_x"));
    EXPECT_TRUE (PresetFiles::sortsBefore ("ab", "ABC"));
    EXPECT_FALSE (PresetFiles::sortsBefore ("ABC", "ab"));
    // Names differing only in case rank as equal, so neither comes before the other, as a sort
    // needs from its comparison.
    EXPECT_FALSE (PresetFiles::sortsBefore ("a", "A"));
    EXPECT_TRUE (PresetFiles::equalsIgnoringCase ("default.T604PRESET", "Default.T604Preset"));

    // Dots in both the folder and the name check that only the final extension is removed.
    const juce::File f ("/tmp/some.dir/My.Preset.T604Preset");
    EXPECT_EQ (PresetFiles::fileName (f), "My.Preset.T604Preset");
    EXPECT_EQ (PresetFiles::stem (f), "My.Preset");
    EXPECT_EQ (PresetFiles::presetName (f), "My.Preset");
    // A file name without the preset extension gives an empty preset name, not the bare file name.
    EXPECT_EQ (PresetFiles::presetName (juce::File ("/tmp/short")), "");
}

TEST_F (PresetFilesTest, DocumentsFolderFallsBackWhenTheOverrideIsEmpty)
{
    EXPECT_EQ (PlatformPaths::commonDocumentsFolder(), docs.root);

    // An empty variable counts as not set. Which fallback is used depends on the machine, so three
    // are accepted.
    setenv (PlatformPaths::documentsOverrideVariable, "", 1);
    const auto fallback = PlatformPaths::commonDocumentsFolder();
    EXPECT_TRUE (fallback == juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                 || fallback == juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                 || fallback == juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_NE (fallback.getFullPathName(), "/opt");

    setenv (PlatformPaths::documentsOverrideVariable, "relative/docs", 1);
    // A relative override is resolved against the working directory.
    EXPECT_EQ (PlatformPaths::commonDocumentsFolder(), juce::File::getCurrentWorkingDirectory().getChildFile ("relative/docs"));
    // The fixture restores the variable.
}
