/*
 * Feeds malformed and unusual XML state to the processor by two routes, host state blobs and
 * preset files on disk, and checks that bad input changes neither the settings nor the files.
 * damagedFixtures() supplies the same blobs to both routes. A third test takes the opposite case:
 * odd but accepted state has to reach a form that saves and loads without further change. In each
 * test the TempDocumentsFolder is declared before the processor so that it outlives it, and
 * waitForOptionWrites() runs before the folder goes away.
 */
#include <gtest/gtest.h>

#include "editor/PresetManagerGui.h"
#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProgramConstants.h"
#include "processor/StateBlob.h"
#include "tests/unit/ProcessorTestSupport.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace juce
{
    // Declared by hand so that pumpMessages() can call it; the definition comes from JUCE when
    // linking.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Delivers queued messages on the calling thread and stops as soon as none is pending. The
    // limit of 200 keeps a message that posts another from looping forever.
    void pumpMessages()
    {
        for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    // Takes ints because a value such as 0xd4 does not fit a signed char and would be refused as a
    // narrowing conversion in the braces.
    juce::MemoryBlock bytes (std::initializer_list<int> list)
    {
        juce::MemoryBlock b;
        for (int v : list)
            b.append (&v, 1);           // little-endian: the low byte
        return b;
    }

    // Magic, byte count of the text, the text, the closing zero.
    juce::MemoryBlock blobOf (const std::string& text)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt ((int) StateBlob::magicNumber);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        // The stream may grow the block beyond what was written; flushing trims it to the real
        // length before it is copied out. Without this the blob could carry extra bytes at its
        // end.
        out.flush();
        return b;
    }

    // Each blob that crashed, hung or could not be saved and loaded again: an unfinished
    // UTF-8 sequence at the end of the text (read past the end), a processing instruction or
    // comment before text in an element (never returned), an exponent that overflowed the
    // number parser, and a name byte that did not survive a save.
    struct Fixture { const char* name; juce::MemoryBlock blob; };

    // The first entry is spelled out in bytes: its count of 7 covers the six characters of <T604>
    // and the lone lead byte 0xd4, so the closing zero sits where a continuation byte belongs. The
    // others have well-formed framing from blobOf(), and their trouble lies in the text alone.
    std::vector<Fixture> damagedFixtures()
    {
        return {
            { "UTF-8 lead byte before the end", bytes ({ 'V', 'C', '2', '!', 7, 0, 0, 0, '<', 'T', '6', '0', '4', '>', 0xd4, 0 }) },
            { "processing instruction then text", blobOf ("<T604><?a?>b</T604>") },
            { "comment then text", blobOf ("<T604><!--c-->b</T604>") },
            { "exponent overflow", blobOf ("<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"1e9999999999\"/></T604>") },
            { "overlong name byte", blobOf ("<T604><A\xc0\xb2/></T604>") },
        };
    }

    using processortest::setParameter;
    using processortest::stateOf;

    float valueOf (PluginProcessor& p, const juce::String& id)
    {
        return processortest::parameterValue (p, id);
    }

    // Reads the raw file so that comparisons are byte for byte. A file that cannot be read gives
    // an empty block, which equals none of the fixtures.
    juce::MemoryBlock fileBytes (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    // The stored index of 99 fits no position among the few presets written here, so a corrected
    // index shows that the file was rewritten.
    juce::String presetXml (float blend)
    {
        return "<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"" + juce::String (blend) + "\"/>"
               "<EXTRA id=\"bq_t604_presetindex\" value=\"99\"/></T604>";
    }

    // hissDim is shared by the whole process, so it is reset on both sides of a test to keep a
    // value from leaking into or out of it.
    class DamagedStateTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ProcessWideValues::hissDim = 0.0f; }
        void TearDown() override { ProcessWideValues::hissDim = 0.0f; }
    };
}

TEST_F (DamagedStateTest, HostStatesAreRefusedAndChangeNothing)
{
    TempDocumentsFolder docs;
    PluginProcessor processor;
    setParameter (processor, ParameterIds::dlyBlend, 30.0f);
    processor.setStateOption ("Mine", OptionKeys::presetName, ProgramConstants::optionGroup);
    // Taken after a parameter and an option have been changed, so a fall back to defaults would
    // show as well as a partial load. One processor serves all fixtures because each of them must
    // leave this state as it was.
    const auto before = stateOf (processor);

    for (const auto& f : damagedFixtures())
    {
        SCOPED_TRACE (f.name);
        EXPECT_EQ (StateBlob::read (f.blob.getData(), f.blob.getSize()), nullptr);
        processor.setStateInformation (f.blob.getData(), (int) f.blob.getSize());
        EXPECT_EQ (stateOf (processor), before);
    }

    processor.waitForOptionWrites (5000);
}

TEST_F (DamagedStateTest, DamagedPresetFilesAreSkippedLeftAloneAndNeverStopAnInstance)
{
    for (const auto& f : damagedFixtures())
    {
        SCOPED_TRACE (f.name);

        // Beside intact presets: the tidy and the initial load go on without it.
        {
            TempDocumentsFolder docs;
            docs.writePreset ("Default", presetXml (30.0f));
            const auto zed = docs.writePreset ("Zed", presetXml (40.0f));
            const auto broken = docs.presetFile ("Broken");
            broken.replaceWithData (f.blob.getData(), f.blob.getSize());

            // The files have to exist first, since the Default preset is expected to be loaded by
            // the time the constructor returns. Held by pointer so that it can be destroyed while
            // the folder still exists.
            auto processor = std::make_unique<PluginProcessor>();
            EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIds::dlyBlend), 30.0f);
            // The stored 99 has become 2, so the damaged file still takes up a place in the
            // numbering: the bar below lists it at item 1, ahead of Zed.
            EXPECT_EQ (TempDocumentsFolder::optionIn (zed, OptionKeys::presetIndex), "2");
            EXPECT_EQ (fileBytes (broken), f.blob);

            // The preset bar's load of the broken entry keeps the settings.
            {
                // The bar refers to the processor, so this scope ends before the processor is
                // reset.
                PresetManagerGui bar (*processor);
                bar.setSize (PresetManagerGui::designWidth, PresetManagerGui::designHeight);
                pumpMessages();
                // Item positions count from 0 while the id selected below is 2 for this entry.
                // Stopping here matters, because selecting some other preset would make the check
                // on the settings meaningless.
                ASSERT_EQ (bar.presetBox.getItemText (1), "Broken");
                bar.boxLook.loadEnabled = 1;
                // 55 differs from both the 30 in Default and the 40 in Zed, so loading either of
                // them by mistake would be noticed.
                setParameter (*processor, ParameterIds::dlyBlend, 55.0f);
                bar.presetBox.setSelectedId (2, juce::sendNotificationAsync);
                // The selection is announced asynchronously; without pumping, the check would pass
                // before a load had even been tried.
                pumpMessages();
                EXPECT_FLOAT_EQ (valueOf (*processor, ParameterIds::dlyBlend), 55.0f);
            }

            processor->waitForOptionWrites (5000);
            // The file is compared again after destruction, which catches a write made during
            // shutdown.
            processor.reset();
            EXPECT_EQ (fileBytes (broken), f.blob);
        }

        // As the Default preset itself: the instance comes up at the parameter defaults.
        {
            TempDocumentsFolder docs;
            const auto defaultFile = docs.presetFile ("Default");
            // No writePreset() call has run in this folder, so the directory is made before the
            // file is written into it.
            docs.presetFolder().createDirectory();
            defaultFile.replaceWithData (f.blob.getData(), f.blob.getSize());

            PluginProcessor processor;
            auto* blendParameter = processor.parameters.getParameter (ParameterIds::dlyBlend);
            // Both values are in the normalised 0..1 form, so no conversion to the parameter's own
            // range is needed.
            EXPECT_FLOAT_EQ (blendParameter->getValue(), blendParameter->getDefaultValue());
            EXPECT_EQ ((int) processor.readStoredOption (OptionKeys::fxDim, ProgramConstants::optionGroup), -1);
            // Tries both ways of writing options to preset files, and waits for them, before
            // checking that the damaged file kept its bytes.
            processor.writeOptionToAllPresets (2, OptionKeys::meterTheme, ProgramConstants::optionGroup);
            processor.writeDefaultPresetOption (2, OptionKeys::fxDim, ProgramConstants::optionGroup);
            processor.waitForOptionWrites (5000);
            EXPECT_EQ (fileBytes (defaultFile), f.blob);
        }
    }
}

TEST_F (DamagedStateTest, AcceptedStatesSaveAsStatesThatLoadAndSaveTheSame)
{
    TempDocumentsFolder docs;
    PluginProcessor processor;

    // Unknown children, nested, with references, single quotes, a decoded base64 property,
    // text content (which the tree drops) and a lower-case root.
    const auto blob = blobOf ("<t604 note='a&amp;b'><PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/>"
                              "<EXTRA id=\"bq_t604_presetname\" value=\"&#x1F3B5; &lt;&#233;&gt;&#9;\"/>"
                              "<Foo a:b='\"' base64:data=\"3.ABCD\">text<Bar x=\"1\"/> more</Foo></t604>");
    ASSERT_NE (StateBlob::read (blob.getData(), blob.getSize()), nullptr);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_FLOAT_EQ (valueOf (processor, ParameterIds::dlyBlend), 70.0f);

    // The comparison starts from the first save, not from the input blob, because loading drops
    // the text content. From here on, load and save must reproduce the same bytes.
    const auto saved = stateOf (processor);
    ASSERT_NE (StateBlob::read (saved.getData(), saved.getSize()), nullptr);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (processor), saved);
    // The character references arrive decoded: &#x1F3B5; as one character beyond 16 bits, &#233;
    // as the two UTF-8 bytes c3 a9, and &#9; as a tab that attribute parsing must not turn into a
    // space.
    EXPECT_EQ (processor.getStateOption (OptionKeys::presetName, ProgramConstants::optionGroup).toString(),
               juce::String::charToString (0x1f3b5) + juce::String::fromUTF8 (" <\xc3\xa9>\t"));

    // A tree whose names the reader would refuse (built in code, past the text checks) loses
    // those parts and keeps the rest.
    juce::XmlElement root ("T604");
    root.createNewChildElement ("PARAM")->setAttribute ("id", ParameterIds::dlyBlend);
    root.getChildByName ("PARAM")->setAttribute ("value", 20.0);
    root.createNewChildElement ("1st");
    root.createNewChildElement (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
    auto* kept = root.createNewChildElement ("Kept");
    kept->setAttribute (juce::String::fromUTF8 ("b\xc3\xa9"), "1");
    kept->setAttribute ("c", "2");

    // Two children go because of their names, one starting with a digit and one with non-ASCII
    // letters. Kept stays but loses the attribute with the accented name, leaving one property of
    // two.
    const auto restored = StateBlob::toRestorableTree (root, processor.parameters);
    EXPECT_FALSE (restored.getChildWithName ("1st").isValid());
    EXPECT_FALSE (restored.getChildWithName (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9")).isValid());
    ASSERT_TRUE (restored.getChildWithName ("Kept").isValid());
    EXPECT_EQ (restored.getChildWithName ("Kept").getNumProperties(), 1);

    // Putting the filtered tree into the processor and saving again shows that the result is
    // readable and that the valid PARAM still takes effect with its 20.
    processor.parameters.replaceState (restored);
    const auto resaved = stateOf (processor);
    EXPECT_NE (StateBlob::read (resaved.getData(), resaved.getSize()), nullptr);
    EXPECT_FLOAT_EQ (valueOf (processor, ParameterIds::dlyBlend), 20.0f);
    processor.waitForOptionWrites (5000);
}
