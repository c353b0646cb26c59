/*
 * Saves and restores the processor's state as a binary blob and checks the byte layout, the round
 * trip, the refusal of damaged input and the handling of options. The tests go through the same
 * getStateInformation() and setStateInformation() calls that a host makes, and several compare the
 * bytes of a save taken before an operation with one taken after it. Parameter values are set in
 * their own units and read back from the parameter tree, and in places from the processor's
 * mirrors too. Each test gets a fresh processor, but hissDim is shared by the whole process and
 * has to be reset around each test.
 */
#include <gtest/gtest.h>

#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProgramConstants.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <atomic>
#include <thread>

namespace
{
    class StateBlobTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ProcessWideValues::hissDim = 0.0f; }
        void TearDown() override
        {
            // Pending option writes get a bounded time to finish while the processor and the
            // temporary folder still exist, since both are destroyed after TearDown().
            processor.waitForOptionWrites (5000);
            ProcessWideValues::hissDim = 0.0f;
        }

        juce::MemoryBlock save()
        {
            juce::MemoryBlock b;
            processor.getStateInformation (b);
            return b;
        }

        void restore (const juce::MemoryBlock& b) { processor.setStateInformation (b.getData(), (int) b.getSize()); }

        // Takes the value in the parameter's own units and converts it, because
        // setValueNotifyingHost() expects 0 to 1. The id must name an existing parameter, as the
        // pointer is used directly.
        void set (const juce::String& id, float value)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        float get (const juce::String& id)
        {
            return processor.parameters.getRawParameterValue (id)->load();
        }

        // Uses the production writer, so magic, count and closing zero are right and a test varies
        // only the XML. The text has to parse, which is why the malformed case further down is put
        // together by hand.
        static juce::MemoryBlock blobFromXml (const juce::String& xmlText)
        {
            juce::MemoryBlock b;
            auto xml = juce::parseXML (xmlText);
            EXPECT_NE (xml, nullptr);
            StateBlob::write (*xml, b);
            return b;
        }

        // Declared before the processor, so it is constructed first and destroyed last and covers
        // the processor's whole lifetime.
        TempDocumentsFolder docs;
        PluginProcessor processor;
    };
}

TEST_F (StateBlobTest, BlobHasMagicLengthSingleLineXmlAndZeroByte)
{
    processor.setStateOption (2, OptionKeys::link, ProgramConstants::optionGroup);
    const auto blob = save();
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    // The fixed parts take 9 bytes: 4 of magic, 4 of count and the closing zero. This is an ASSERT
    // because the reads below would run past the end of a shorter blob.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56); EXPECT_EQ (bytes[1], 0x43); EXPECT_EQ (bytes[2], 0x32); EXPECT_EQ (bytes[3], 0x21);
    // The count covers the text alone, in little-endian order: a blob of 1009 bytes would hold
    // 1000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <T604>")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("<EXTRA id=\"bq_t604_link_btn\" value=\"2\"/>"));

    // One PARAM per parameter (in the framework's order), id first, value second.
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    juce::StringArray ids;
    for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ASSERT_EQ (e->getNumAttributes(), 2);
        EXPECT_EQ (e->getAttributeName (0), "id");
        EXPECT_EQ (e->getAttributeName (1), "value");
        ids.add (e->getAttributeValue (0));
    }
    // An exact total together with a lookup of each id catches missing, repeated and surplus
    // entries alike, given that forIndex() returns distinct ids.
    EXPECT_EQ (ids.size(), 35);
    for (int i = 0; i < 35; ++i)
        EXPECT_TRUE (ids.contains (ParameterIds::forIndex (static_cast<ParameterIndex> (i))));
}

TEST_F (StateBlobTest, RoundTripRestoresValuesAndOptionsByteForByte)
{
    set (ParameterIds::dlyBlend, 30.0f);
    set (ParameterIds::input, -4.5f);
    set (ParameterIds::tapeSw, 1.0f);
    processor.setStateOption ("Mine", OptionKeys::presetName, ProgramConstants::optionGroup);
    const auto saved = save();

    // Everything is moved away from the saved values first, so a restore that did nothing would
    // fail the checks below.
    set (ParameterIds::dlyBlend, 80.0f);
    set (ParameterIds::input, 9.0f);
    set (ParameterIds::tapeSw, 0.0f);
    processor.setStateOption ("Other", OptionKeys::presetName, ProgramConstants::optionGroup);

    restore (saved);
    EXPECT_FLOAT_EQ (get (ParameterIds::dlyBlend), 30.0f);
    EXPECT_FLOAT_EQ (get (ParameterIds::input), -4.5f);
    // The mirrors hold the values separately from the parameter tree, so they are checked for
    // having followed the restore.
    EXPECT_FLOAT_EQ (processor.mirrors.get (ParameterIndex::dlyBlend), 30.0f);
    EXPECT_FLOAT_EQ (processor.mirrors.get (ParameterIndex::tapeSw), 1.0f);
    EXPECT_EQ (processor.getStateOption (OptionKeys::presetName, "EXTRA").toString(), "Mine");
    // Equal bytes mean that child order and number formatting also survive the trip, not just the
    // values.
    EXPECT_EQ (save(), saved);
}

TEST_F (StateBlobTest, BadBlobsChangeNothing)
{
    set (ParameterIds::dlyBlend, 30.0f);
    processor.setStateOption (2, OptionKeys::link, ProgramConstants::optionGroup);
    const auto before = save();

    // Carries 70 where the processor holds 30, so if a damaged copy were applied after all, the
    // next save would show it.
    const auto valid = blobFromXml ("<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/></T604>");
    auto truncated = valid;
    // The count in the header still announces the full text, which now runs past the end of the
    // block.
    truncated.setSize (valid.getSize() / 2);
    auto oversized = valid;                                  // announces more text than it holds
    // Element 1 of the block seen as 32-bit words is bytes 4 to 7, the count.
    static_cast<juce::uint32*> (oversized.getData())[1] = 0x7fffffff;
    auto hugeCount = valid;                                  // a count that is negative as int
    // Read as a signed int this is -16, which a plain "count is not larger than the size" test on
    // signed values would let through.
    static_cast<juce::uint32*> (hugeCount.getData())[1] = 0xfffffff0;
    auto zeroCount = valid;
    static_cast<juce::uint32*> (zeroCount.getData())[1] = 0;
    auto badMagic = valid;
    static_cast<juce::uint8*> (badMagic.getData())[0] = 0x57;

    juce::MemoryBlock random (4096);
    juce::Random rng (604);
    rng.fillBitsRandomly (random.getData(), random.getSize());

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", {} },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "truncated", truncated },
        { "oversized count", oversized },
        { "negative count", hugeCount },
        { "zero count", zeroCount },
        { "bad magic", badMagic },
        { "random", random },
        { "wrong root", blobFromXml ("<Foo><PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/></Foo>") },
        { "malformed xml", [] { juce::MemoryBlock b; juce::MemoryOutputStream out (b, false);
                                 // Written little-endian, the first integer gives the bytes 56 43
                                 // 32 21 of the magic. The 20 bytes of text are 19 characters plus
                                 // the literal's own terminator, so the count fits and it is the
                                 // unclosed tag that must be turned down.
                                 out.writeInt (0x21324356); out.writeInt (20); out.write ("<T604><PARAM id=\"x\"", 20); out.writeByte (0);
                                 return b; }() },
    };

    for (const auto& [name, blob] : cases)
    {
        // No restore between cases: each one must leave the state untouched, so a single reference
        // save serves them all.
        restore (blob);
        EXPECT_EQ (save(), before) << name;
    }

    // Bad arguments around good data: a null pointer with a positive size, then a valid blob with
    // a negative size.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (valid.getData(), -5);
    EXPECT_EQ (save(), before);
}

TEST_F (StateBlobTest, RootTagIsMatchedWithoutCaseAndWrittenBackAsT604)
{
    restore (blobFromXml ("<t604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/></t604>"));
    EXPECT_FLOAT_EQ (get (ParameterIds::dlyBlend), 70.0f);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "T604");

    // Makes two saves, one for the pointer and one for the size. Both temporaries live until the
    // end of the statement, and the sizes agree because nothing changes in between.
    auto xml = StateBlob::read (save().getData(), save().getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "T604");
}

TEST_F (StateBlobTest, NonFiniteValuesLeaveTheirParameterUnchanged)
{
    set (ParameterIds::input, 3.0f);
    set (ParameterIds::output, -3.0f);
    set (ParameterIds::wow, 20.0f);
    set (ParameterIds::hiss, 40.0f);

    // The bad values become non-finite at different points. -1e999 is already beyond the range of
    // a double, while 1e40 is a finite double and turns infinite only when narrowed to float,
    // whose limit is about 3.4e38. The good value at the end shows that the rest of the blob is
    // still applied.
    restore (blobFromXml ("<T604>"
                          "<PARAM id=\"bq_t604_input_sldr\" value=\"nan\"/>"
                          "<PARAM id=\"bq_t604_output_sldr\" value=\"inf\"/>"
                          "<PARAM id=\"bq_t604_wowperc_sldr\" value=\"-1e999\"/>"
                          "<EXTRA id=\"bq_t604_hiss_sldr\" value=\"1e40\"/>"
                          "<PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/>"
                          "</T604>"));

    EXPECT_FLOAT_EQ (get (ParameterIds::input), 3.0f);
    EXPECT_FLOAT_EQ (get (ParameterIds::output), -3.0f);
    EXPECT_FLOAT_EQ (get (ParameterIds::wow), 20.0f);
    EXPECT_FLOAT_EQ (get (ParameterIds::hiss), 40.0f);
    EXPECT_FLOAT_EQ (get (ParameterIds::dlyBlend), 70.0f);
    EXPECT_FLOAT_EQ (processor.mirrors.get (ParameterIndex::input), 3.0f);
}

TEST_F (StateBlobTest, ParametersMissingFromTheBlobKeepTheirValue)
{
    set (ParameterIds::wow, 20.0f);
    set (ParameterIds::tapeSw, 1.0f);
    restore (blobFromXml ("<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/></T604>"));
    EXPECT_FLOAT_EQ (get (ParameterIds::dlyBlend), 70.0f);
    EXPECT_FLOAT_EQ (get (ParameterIds::wow), 20.0f);
    EXPECT_FLOAT_EQ (get (ParameterIds::tapeSw), 1.0f);
}

TEST_F (StateBlobTest, MutatedBlobsNeverCrashOrLeaveNonFiniteValues)
{
    set (ParameterIds::dlyBlend, 30.0f);
    processor.setStateOption (2, OptionKeys::link, ProgramConstants::optionGroup);
    const auto original = save();
    // A fixed seed makes the sequence repeatable, so the round number in a failure message is
    // enough to find the blob again.
    juce::Random rng (1604);

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock blob (original);
        auto* bytes = static_cast<juce::uint8*> (blob.getData());
        const int edits = 1 + rng.nextInt (8);

        for (int e = 0; e < edits; ++e)
        {
            switch (rng.nextInt (4))
            {
                case 0: bytes[rng.nextInt ((int) blob.getSize())] = (juce::uint8) rng.nextInt (256); break;
                case 1: bytes[rng.nextInt ((int) blob.getSize())] ^= (juce::uint8) (1 << rng.nextInt (8)); break;
                // The new size is anything from 0 up to the current size, so the blob can end up
                // empty or uncut.
                case 2: blob.setSize ((size_t) rng.nextInt ((int) blob.getSize() + 1)); break;
                // Puts a character that matters to XML or to number parsing somewhere after the
                // 8-byte header. The literal has 11 usable characters, indices 0 to 10; the \0 is
                // a single zero byte because the e after it is not an octal digit.
                default: bytes[8 + rng.nextInt ((int) blob.getSize() - 8)] = (juce::uint8) "<>\"=/ \0e9.-"[rng.nextInt (11)]; break;
            }

            // setSize() may move the data, so the pointer is fetched again before the next edit.
            bytes = static_cast<juce::uint8*> (blob.getData());
            // Below 9 bytes the default edit would ask nextInt() for a range of zero or less. At
            // exactly 9 the range is 1 and the edit lands on byte 8.
            if (blob.getSize() < 9)
                break;
        }

        restore (blob);

        // A mutated blob can still be readable and change values, so finiteness is the only thing
        // required here.
        for (auto* p : processor.getParameters())
            ASSERT_TRUE (std::isfinite (p->getValue())) << "round " << round;

        // Goes back to the known state in rounds 0, 200, 400 and so on, so changes from accepted
        // mutations do not pile up over the whole run.
        if (round % 200 == 0)
            restore (original);
    }

    restore (original);
    EXPECT_EQ (save(), original);
}

TEST_F (StateBlobTest, OptionsMatchWithoutCaseAndAppendOnce)
{
    const auto& group = ProgramConstants::optionGroup;
    // Counts the direct children of type EXTRA, to tell a replaced option from an appended one.
    const auto extraCount = [this] { return (int) processor.parameters.state.getChildWithName ("EXTRA").isValid()
                                            ? [this] { int n = 0; for (auto c : processor.parameters.state) n += c.hasType ("EXTRA"); return n; }()
                                            : 0; };

    restore (blobFromXml ("<T604><PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/></T604>"));
    EXPECT_EQ (processor.getStateOption (OptionKeys::link, group).toString(), "Invalid Tree!!");
    // The marker text converts to the integer 0, so code that subtracts one from a missing option
    // gets -1.
    EXPECT_EQ ((int) processor.getStateOption (OptionKeys::link, group) - 1, -1);

    processor.setStateOption (2, OptionKeys::link, group);
    EXPECT_EQ (extraCount(), 1);
    // Key and group both differ in case from the first write, yet the existing child must be
    // found: the count stays 1 and its value goes from 2 to 1.
    processor.setStateOption (1, "BQ_T604_LINK_BTN", "extra");
    EXPECT_EQ (extraCount(), 1);
    EXPECT_EQ ((int) processor.getStateOption (OptionKeys::link, group), 1);
    // The same marker comes back when options exist but none has this key, not only when there are
    // none at all.
    EXPECT_EQ (processor.getStateOption (OptionKeys::meterTheme, group).toString(), "Invalid Tree!!");

    // Two children with one key: both are written, the first is read.
    restore (blobFromXml ("<T604><EXTRA id=\"k\" value=\"1\"/><EXTRA id=\"K\" value=\"2\"/></T604>"));
    EXPECT_EQ ((int) processor.getStateOption ("k", group), 1);
    // "k" and "K" count as one key, so the write has to reach both children.
    processor.setStateOption (5, "k", group);
    for (auto c : processor.parameters.state)
        if (c.hasType ("EXTRA"))
            EXPECT_EQ ((int) c.getProperty ("value"), 5);

    // The "has any option" test is exact on the type.
    restore (blobFromXml ("<T604><extra id=\"k\" value=\"1\"/></T604>"));
    EXPECT_EQ (processor.getStateOption ("k", group).toString(), "Invalid Tree!!");
}

TEST_F (StateBlobTest, OptionWritesAreUndoableAndARestoreClearsTheHistory)
{
    const auto before = save();
    // Opens a new transaction, so the option write that follows is what canUndo() reports.
    processor.undoManager.beginNewTransaction();
    processor.setStateOption (2, OptionKeys::link, ProgramConstants::optionGroup);
    EXPECT_TRUE (processor.undoManager.canUndo());

    restore (before);
    EXPECT_FALSE (processor.undoManager.canUndo());
    // The save was taken before the option was written, so restoring it removes the option as well
    // as the undo step.
    EXPECT_EQ (processor.getStateOption (OptionKeys::link, "EXTRA").toString(), "Invalid Tree!!");
}

TEST_F (StateBlobTest, HostThreadStateCallsRaceSafelyWithOptionWrites)
{
    std::atomic<bool> stop { false };
    // Failures on the host thread are only counted there and asserted on the main thread after the
    // join.
    std::atomic<int> unreadable { 0 };

    // Saves, parses and restores in a loop. A restore can put back a snapshot older than the
    // latest option write, so the test makes no claim about the final option values, only that
    // each save was readable.
    std::thread host ([&]
    {
        while (! stop)
        {
            juce::MemoryBlock b;
            processor.getStateInformation (b);
            if (StateBlob::read (b.getData(), b.getSize()) == nullptr)
                ++unreadable;
            processor.setStateInformation (b.getData(), (int) b.getSize());
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        // Cycles through seven keys, so the 300 writes both add options and overwrite existing
        // ones while the other thread swaps the state.
        processor.setStateOption (i, "bq_t604_key" + juce::String (i % 7), ProgramConstants::optionGroup);
        (void) processor.getStateOption ("bq_t604_key3", ProgramConstants::optionGroup);
    }

    // The thread uses the processor and these locals by reference, so it has to be joined before
    // the test body ends.
    stop = true;
    host.join();
    EXPECT_EQ (unreadable.load(), 0);
}
