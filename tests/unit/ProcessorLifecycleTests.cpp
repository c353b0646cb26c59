/*
 * Exercises a PluginProcessor without a host: what it reports, which bus layouts it accepts, and
 * how it behaves before preparation, across instances and at destruction. Much of it follows
 * option writes: a processor queues them as jobs, the jobs rewrite the preset files on disk, and
 * the tests read the values back from a temporary documents folder. A test must therefore either
 * wait for the writes or destroy the processor before reading a file. The fixture resets the
 * process-wide values around the tests, since processors in one process share them.
 */
#include <gtest/gtest.h>

#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "processor/SetGlobalOptionJob.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <thread>

namespace
{
    // Matches the EXTRA element in the preset texts written below, which holds an option as an id
    // and value pair.
    const juce::String group { "EXTRA" };

    class ProcessorLifecycleTest : public ::testing::Test
    {
    protected:
        // Other tests (the editor's) move the process-wide values: start from their initial
        // values and give the previous ones back.
        void SetUp() override
        {
            // exchange stores the initial value and returns the old one in a single step, ready
            // for TearDown.
            previousMeteringPoint = ProcessWideValues::meteringPoint.exchange (1.0f);
            previousColourBlind = ProcessWideValues::colourBlindMode.exchange (0.0f);
            // Unlike the other two, this value is not saved: it is set to 0 before and after the
            // test, whatever it held.
            ProcessWideValues::hissDim = 0.0f;
        }

        void TearDown() override
        {
            ProcessWideValues::hissDim = 0.0f;
            ProcessWideValues::meteringPoint = previousMeteringPoint;
            ProcessWideValues::colourBlindMode = previousColourBlind;
        }

        float previousMeteringPoint = 1.0f, previousColourBlind = 0.0f;

        // Outlives the processors, which are local to the test bodies, so writes finished during
        // their destruction still find the folder.
        TempDocumentsFolder docs;
    };

    juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }
}

TEST_F (ProcessorLifecycleTest, ReportsWhatHostsExpect)
{
    PluginProcessor p;
    EXPECT_EQ (p.getName(), "T604 ZLT Tape");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isNotEmpty());
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.isUsingDoublePrecision());
    EXPECT_TRUE (p.hasEditor());
    ASSERT_NE (p.getBypassParameter(), nullptr);
    // The cast is needed to reach paramID. The ASSERT above ends the test first if there is no
    // bypass parameter.
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getBypassParameter())->paramID, ParameterIds::bypass);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p.operatingSystemName.isNotEmpty());
    EXPECT_EQ (p.wrapperTypeName, "Undefined");

    // Declared after the processor, so it is destroyed before it; a JUCE editor must not outlive
    // its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_NE (editor, nullptr);
}

TEST_F (ProcessorLifecycleTest, BusLayoutRule)
{
    PluginProcessor p;
    using S = juce::AudioChannelSet;
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (S::mono(), S::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (S::stereo(), S::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::mono(), S::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::stereo(), S::mono())));
    // Equal input and output sets are not enough: beyond mono and stereo, even a matching pair is
    // refused.
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (S::create5point1(), S::create5point1())));
}

TEST_F (ProcessorLifecycleTest, BlocksPassThroughUnchangedUntilPrepared)
{
    PluginProcessor p;
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> f (2, 64);
    juce::AudioBuffer<double> d (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
        {
            // The channels and the two buffers get different ramps, so swapped or mixed data would
            // show: at i = 10 on channel 1, the float buffer holds 9/64 and the double buffer
            // 11/64. Division by 64 is exact here, which allows EXPECT_EQ later.
            f.setSample (ch, i, (float) (i - ch) / 64.0f);
            d.setSample (ch, i, (double) (i + ch) / 64.0);
        }
    const juce::AudioBuffer<float> f0 (f);
    const juce::AudioBuffer<double> d0 (d);

    // prepareToPlay has deliberately not been called.
    p.processBlock (f, midi);
    p.processBlock (d, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_EQ (f.getSample (ch, i), f0.getSample (ch, i));
            EXPECT_EQ (d.getSample (ch, i), d0.getSample (ch, i));
        }
}

TEST_F (ProcessorLifecycleTest, InstancesShareTheProcessWideValues)
{
    PluginProcessor a, b;
    a.parameters.getParameter (ParameterIds::hissDim)->setValueNotifyingHost (1.0f);
    // Set through a and read through b, so the change must have crossed between instances.
    EXPECT_FLOAT_EQ (b.mirrors.get (ParameterIndex::hissDim), 1.0f);
    a.parameters.getParameter (ParameterIds::hissDim)->setValueNotifyingHost (0.0f);
    EXPECT_FLOAT_EQ (b.mirrors.get (ParameterIndex::hissDim), 0.0f);
    EXPECT_FLOAT_EQ (ProcessWideValues::meteringPoint.load(), 1.0f);
    EXPECT_FLOAT_EQ (ProcessWideValues::colourBlindMode.load(), 0.0f);
    // Changing Hiss Dim can also queue option writes, so both instances get time to finish them;
    // the result is not checked.
    a.waitForOptionWrites (5000);
    b.waitForOptionWrites (5000);
}

TEST_F (ProcessorLifecycleTest, ModifiedFlagIsRecordedOnlyWhileTimerOneRuns)
{
    PluginProcessor p;
    auto* blend = p.parameters.getParameter (ParameterIds::dlyBlend);

    blend->setValueNotifyingHost (0.1f);
    // No timer is running yet, so the change leaves no mark.
    EXPECT_FALSE (p.modifiedPending.load());

    p.startTimer (PluginProcessor::modifiedIndicatorTimer, 1000);
    blend->setValueNotifyingHost (0.2f);
    EXPECT_TRUE (p.modifiedPending.load());

    // Called by hand, so the test need not wait for the 1000 ms interval. The callback clears the
    // flag and records the option as 1.
    p.timerCallback (PluginProcessor::modifiedIndicatorTimer);
    EXPECT_FALSE (p.modifiedPending.load());
    EXPECT_EQ ((int) p.getStateOption (OptionKeys::presetModified, group), 1);
}

TEST_F (ProcessorLifecycleTest, QueuedOptionWritesKeepTheirOrder)
{
    PluginProcessor p;
    for (int i = 1; i <= 40; ++i)
        p.queueGlobalOptionWrite (i, OptionKeys::vuScrew, group);

    // ASSERT rather than EXPECT: after a timeout the file could still be changing.
    ASSERT_TRUE (p.waitForOptionWrites (10000));
    // All 40 writes use one key, so any value but the last queued means they ran out of order.
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::vuScrew), "40");
}

TEST_F (ProcessorLifecycleTest, ConcurrentOptionWritesFromTwoInstancesAreAllKept)
{
    // A second preset, so that an option write has more than one file to update.
    docs.writePreset ("Other", "<T604><EXTRA id=\"bq_t604_presetname\" value=\"Other\"/></T604>");
    PluginProcessor a, b;

    // The 30 keys are distinct, so no write replaces another; a missing value means one rewrite of
    // a file discarded another's result.
    std::thread t ([&] { for (int i = 0; i < 15; ++i) b.queueGlobalOptionWrite (i, "bq_t604_b" + juce::String (i), group); });
    for (int i = 0; i < 15; ++i)
        a.queueGlobalOptionWrite (i, "bq_t604_a" + juce::String (i), group);
    // Joined before the waits below, as b could otherwise still be queuing when its wait returns.
    t.join();

    // The preset bar's sequence of list and rewrite, racing with the jobs.
    for (int i = 0; i < 5; ++i)
        PresetFiles::renumberPresetIndices (PresetFiles::listPresetFiles (docs.presetFolder()));

    ASSERT_TRUE (a.waitForOptionWrites (10000));
    ASSERT_TRUE (b.waitForOptionWrites (10000));

    for (auto name : { "Default", "Other" })
        for (int i = 0; i < 15; ++i)
        {
            EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile (name), "bq_t604_a" + juce::String (i)), juce::String (i)) << name;
            EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile (name), "bq_t604_b" + juce::String (i)), juce::String (i)) << name;
        }
}

TEST_F (ProcessorLifecycleTest, OptionWriteQueuedJustBeforeClosingIsNotLost)
{
    auto p = std::make_unique<PluginProcessor>();
    for (int i = 1; i <= 10; ++i)
        p->queueGlobalOptionWrite (i + 1, OptionKeys::fxDim, group);
    // No wait beforehand: the destructor has to see the queued writes through. The values run from
    // 2 to 11, so 11 must remain.
    p.reset();

    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::fxDim), "11");
}

TEST_F (ProcessorLifecycleTest, HissDimChangedOffTheMessageThreadIsStillWritten)
{
    // Keep the key absent from the files' parameters so the write is visible as an option.
    docs.writePreset ("Default", "<T604><EXTRA id=\"bq_t604_presetname\" value=\"Default\"/></T604>");
    auto p = std::make_unique<PluginProcessor>();

    std::thread audio ([&] { p->parameterChanged (ParameterIds::hissDim, 1.0f); });
    audio.join();
    // The shared value has changed as soon as parameterChanged returns, ahead of the file write.
    EXPECT_FLOAT_EQ (ProcessWideValues::hissDim.load(), 1.0f);

    // Closed before the message loop ran: the pending write is made at destruction.
    p.reset();
    // A parameter value of 1 is stored in the preset as 2.0.
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::hissDim), "2.0");
}

TEST_F (ProcessorLifecycleTest, JobWithoutProcessorDoesNothingAndDoesNotBlockLaterJobs)
{
    PluginProcessor p;
    // The true argument makes the pool delete the job once it has finished.
    p.threadPool.addJob (new SetGlobalOptionJob (nullptr, 2, OptionKeys::link, group), true);
    p.queueGlobalOptionWrite (3, OptionKeys::link, group);
    ASSERT_TRUE (p.waitForOptionWrites (10000));
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::link), "3");
}

TEST_F (ProcessorLifecycleTest, ManyInstancesComeAndGo)
{
    for (int i = 0; i < 20; ++i)
    {
        PluginProcessor p;
        p.queueGlobalOptionWrite (i, OptionKeys::vuScrew, group);
    }

    // Instances are destroyed without waiting, so 19 remains only if the last one's write finished
    // and no earlier one landed after it.
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::vuScrew), "19");
}
