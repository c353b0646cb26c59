// t604_preset_stress: two processes share one preset folder for a few seconds. Each saves new
// presets through the preset bar, overwrites its own, queues options for every preset, writes
// the Default preset's options and lists the folder, while the other does the same. Afterwards
// no preset may be lost or truncated and every saved value must read back.
//
//   t604_preset_stress [seconds]                  runs two workers and checks the folder
//   t604_preset_stress worker <docs> <id> <sec>   one worker (started by the above)
#include "editor/PresetManagerGui.h"
#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PlatformPaths.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFiles.h"
#include "processor/PresetWriteQueue.h"
#include "processor/ProgramConstants.h"
#include "processor/StateBlob.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace juce
{
    // The message loop's single step (juce_events); the code is built without modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // The tag name under which optionValue looks for options, and the group passed with each
    // option written here, so both sides must use the same text.
    const juce::String group { "EXTRA" };

    // One key per worker, for example bq_t604_stress_w1, so that a write lost by one process
    // cannot be hidden by a write of the other.
    juce::String optionKeyFor (int worker) { return "bq_t604_stress_w" + juce::String (worker); }
    // Kept apart from the queued key: the direct writes to the Default preset must not change the
    // value that runBoth compares with the last queued option.
    juce::String defaultKeyFor (int worker) { return "bq_t604_stress_d" + juce::String (worker); }

    // Searches direct children only and returns the first match. An absent id gives an empty
    // string, which sameValue rejects.
    juce::String paramValue (const juce::XmlElement& xml, const juce::String& id)
    {
        for (auto* e : xml.getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == id)
                return e->getStringAttribute ("value");
        return {};
    }

    juce::String optionValue (const juce::XmlElement& xml, const juce::String& key)
    {
        for (auto* e : xml.getChildWithTagNameIterator (group))
            if (e->getStringAttribute ("id") == key)
                return e->getStringAttribute ("value");
        return {};
    }

    // Empty text would parse as 0 and pass for an expected value near 0, so it is refused first.
    // The tolerance is absolute: with 0.5 expected, "0.5004" passes and "0.502" does not.
    bool sameValue (const juce::String& text, float expected)
    {
        return text.isNotEmpty() && std::abs (text.getFloatValue() - expected) < 1.0e-3f;
    }

    // The preset bar without dialogs: failures are counted.
    class QuietBar : public PresetManagerGui
    {
    public:
        using PresetManagerGui::PresetManagerGui;
        void showSaveDialog() override {}
        void showSaveError (const juce::String&, const juce::String&) override { ++saveErrors; }
        // Answers yes before returning, so an overwrite needs neither a user nor a later message.
        void confirmOverwrite (const juce::File&, std::function<void (bool)> answer) override { answer (true); }
        int saveErrors = 0;
    };

    // Hands its findings to runBoth through a result file and returns 0 even when it has found
    // problems. A non-zero exit code therefore means that the process itself broke down.
    int runWorker (const juce::File& docs, int id, double seconds)
    {
        // Must come before the first use of PresetFiles::presetFolder(), so that both workers
        // resolve the same folder below docs, where runBoth looks for it afterwards.
        setenv (PlatformPaths::documentsOverrideVariable, docs.getFullPathName().toRawUTF8(), 1);
        const juce::ScopedJuceInitialiser_GUI juceInit;

        const juce::File folder (PresetFiles::presetFolder());
        auto processor = std::make_unique<PluginProcessor>();
        auto bar = std::make_unique<QuietBar> (*processor);
        auto* blend = processor->parameters.getParameter (ParameterIds::dlyBlend);

        std::map<juce::String, float> saved;    // own preset name -> DLY Blend written last
        juce::StringArray problems;
        // The id is part of the seed, so workers started in the same millisecond still draw
        // different values.
        juce::Random random ((juce::int64) id * 7919 + juce::Time::currentTimeMillis());
        int lastOption = 0;

        // The random number is a normalised 0..1 value, while the raw parameter value is in the
        // parameter's own range. The latter is returned because it is what the saved XML is
        // compared with.
        auto setBlend = [&]
        {
            blend->setValueNotifyingHost (random.nextFloat());
            return processor->parameters.getRawParameterValue (ParameterIds::dlyBlend)->load();
        };

        // Reads the file itself instead of asking the bar, so it tests what is on disk. The other
        // worker may be rewriting the same file to add its option, and the blend value has to
        // survive that too.
        auto checkReadBack = [&] (const juce::File& file, float value)
        {
            auto xml = StateBlob::readFile (file);
            if (xml == nullptr || ! sameValue (paramValue (*xml, ParameterIds::dlyBlend), value))
                problems.add ("read back after save: " + file.getFileName());
        };

        // Listings and Default reads from another thread all along, as other instances do.
        std::atomic<bool> running { true };
        std::thread lister ([&]
        {
            while (running)
            {
                (void) PresetFiles::listPresetFiles (folder);
                (void) processor->readStoredOption (OptionKeys::fxDim, group);
            }
        });

        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

        for (int n = 0; juce::Time::getMillisecondCounterHiRes() < end; ++n)
        {
            // n % 6 picks the step and n / 6 counts the rounds: n = 13 is an overwrite in round 2.
            // As n only grows, each step comes round again as long as time is left.
            switch (n % 6)
            {
                // The round number makes the name unique within a worker and the id makes it
                // unique between them: worker 1 at n = 12 saves "W1-0002".
                case 0:
                {
                    // Save as a new preset: written, listed, loaded back and selected.
                    const auto name = "W" + juce::String (id) + "-" + juce::String (n / 6).paddedLeft ('0', 4);
                    const auto file = folder.getChildFile (name + ProgramConstants::presetExtension);
                    const float value = setBlend();
                    const int errorsBefore = bar->saveErrors;
                    bar->handleSaveResult (file);

                    // An unchanged error count means the save went through. Only then is the value
                    // recorded, so the map holds just what must be found on disk; a failed save is
                    // reported through the count at the end.
                    if (bar->saveErrors == errorsBefore)
                    {
                        saved[name] = value;
                        checkReadBack (file, value);
                    }
                    break;
                }

                case 1:
                {
                    // Overwrite one of its own presets with the save button.
                    if (saved.empty())
                        break;

                    auto it = saved.begin();
                    std::advance (it, random.nextInt ((int) saved.size()));
                    const auto file = folder.getChildFile (it->first + ProgramConstants::presetExtension);
                    const int index = bar->presetFiles.indexOf (file.getFullPathName());

                    // A name enters the map only after a successful save, so a listing without it
                    // counts as a problem and not as a reason to skip quietly.
                    if (index < 0)
                    {
                        problems.add ("own preset missing from the list: " + it->first);
                        break;
                    }

                    // Item ids are the list index plus one, since a juce::ComboBox keeps id 0 for
                    // "nothing selected". The selection tells the save button which preset to
                    // overwrite, so it is made before the click.
                    bar->presetBox.setSelectedId (index + 1, juce::dontSendNotification);
                    const float value = setBlend();
                    const int errorsBefore = bar->saveErrors;
                    bar->buttonClicked (&bar->saveButton);

                    if (bar->saveErrors == errorsBefore)
                    {
                        it->second = value;
                        checkReadBack (file, value);
                    }
                    break;
                }

                case 2:
                    // The value rises with each write, so an older value left in a preset can be
                    // told from the last one.
                    processor->queueGlobalOptionWrite (++lastOption, optionKeyFor (id), group);
                    break;

                case 3:
                    bar->refreshPresetList();
                    break;

                case 4:
                {
                    // n differs in each round (4, 10, 16 and so on) and no other process writes
                    // this key, so a value from an earlier round or an empty one shows up as a
                    // lost write.
                    processor->writeDefaultPresetOption (n, defaultKeyFor (id), group);
                    const auto back = processor->readStoredOption (defaultKeyFor (id), group).toString();
                    if (back != juce::String (n))
                        problems.add ("Default option read back " + back + " instead of " + juce::String (n));
                    break;
                }

                default:
                    // Another instance comes and goes: it tidies the folder.
                    std::make_unique<PluginProcessor>().reset();
                    break;
            }

            // Handles what is pending without waiting: the call returns false once the queue is
            // empty. The limit of 50 keeps a queue that refills itself from holding up the loop
            // past its end time.
            for (int i = 0; i < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
        }

        // The thread reads through processor, so it has to finish before processor is destroyed
        // below.
        running = false;
        lister.join();

        // The last option goes to every preset this worker saved (all saved before it).
        processor->queueGlobalOptionWrite (++lastOption, optionKeyFor (id), group);
        // Waits up to 20 seconds. The parent expects this last value in each preset of this
        // worker, so the worker must not go on to exit while the write is still queued.
        if (! processor->waitForOptionWrites (20000))
            problems.add ("option writes did not finish");

        if (bar->saveErrors > 0)
            problems.add (juce::String (bar->saveErrors) + " saves failed");

        // The bar was built on the processor and goes first. The queue is then given time to drain
        // before the result is written and the process ends.
        bar.reset();
        processor.reset();
        PresetWriteQueue::waitUntilIdle (20000);

        if (saved.empty())
            problems.add ("no preset was saved");

        juce::String report;
        // Tab-separated lines, read by runBoth. The option line has to come first, because the
        // check of each preset line needs its value. Six decimals are well below the tolerance of
        // sameValue.
        report << "option\t" << lastOption << "\n";
        for (const auto& [name, value] : saved)
            report << "preset\t" << name << "\t" << juce::String (value, 6) << "\n";
        for (const auto& p : problems)
            report << "problem\t" << p << "\n";

        // Written beside the preset tree and not inside it, so the folder check does not take it
        // for a preset.
        docs.getChildFile ("result-" + juce::String (id) + ".txt").replaceWithText (report);
        return 0;
    }

    // Starts this same executable twice, waits for both, then judges the folder from outside with
    // the workers' reports as the expected contents.
    int runBoth (double seconds)
    {
        // createTempFile only picks an unused name; the directory has to be created before the
        // workers use it.
        auto docs = juce::File::createTempFile ("t604presetstress");
        docs.createDirectory();
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

        juce::ChildProcess workers[2];
        for (int id = 1; id <= 2; ++id)
        {
            const juce::StringArray args { self.getFullPathName(), "worker", docs.getFullPathName(),
                                           juce::String (id), juce::String (seconds) };
            if (! workers[id - 1].start (args, juce::ChildProcess::wantStdErr))
            {
                std::fprintf (stderr, "could not start worker %d\n", id);
                return 1;
            }
        }

        juce::StringArray failures;
        for (int id = 1; id <= 2; ++id)
        {
            auto& w = workers[id - 1];
            // Blocks until the worker closes its stderr. Both workers are already running by now,
            // so waiting for the first does not stop them from overlapping.
            const auto output = w.readAllProcessOutput();
            if (! w.waitForProcessToFinish (120000) || w.getExitCode() != 0)
                failures.add ("worker " + juce::String (id) + " failed: " + output);
        }

        // Spelled out because this process does not set the override variable. It has to match the
        // folder that the workers resolve.
        const juce::File folder (docs.getChildFile (ProgramConstants::companyName)
                                     .getChildFile (ProgramConstants::productName).getChildFile ("Presets"));
        int presetsChecked = 0;

        // Every preset in the folder is whole.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*" + ProgramConstants::presetExtension))
        {
            auto xml = StateBlob::readFile (f);
            if (xml == nullptr || ! StateBlob::hasStateRoot (*xml))
                failures.add ("damaged or truncated: " + f.getFileName());
            // The search does not exclude hidden files, so a leftover with a leading dot and the
            // preset extension is found here, even when its content is whole.
            if (f.getFileName().startsWithChar ('.'))
                failures.add ("temporary file left: " + f.getFileName());
        }

        // Loaded once for both workers. If it is unreadable, that is one failure, and the option
        // comparisons below are skipped instead of using a null pointer.
        auto defaultXml = StateBlob::readFile (folder.getChildFile (ProgramConstants::defaultPresetName + ProgramConstants::presetExtension));
        if (defaultXml == nullptr)
            failures.add ("Default preset lost");

        for (int id = 1; id <= 2; ++id)
        {
            juce::StringArray lines;
            lines.addLines (docs.getChildFile ("result-" + juce::String (id) + ".txt").loadFileAsString());
            juce::String lastOption;

            for (const auto& line : lines)
            {
                juce::StringArray fields;
                // No quote characters are given, so spaces and quotes inside a problem text stay
                // in one field. Reading a missing field of a juce::StringArray gives an empty
                // string, so a blank line matches no branch.
                fields.addTokens (line, "\t", {});

                if (fields[0] == "option")
                {
                    lastOption = fields[1];
                    if (defaultXml != nullptr && optionValue (*defaultXml, optionKeyFor (id)) != lastOption)
                        failures.add ("Default lacks worker " + juce::String (id) + "'s last option");
                }
                else if (fields[0] == "problem")
                {
                    failures.add ("worker " + juce::String (id) + ": " + fields[1]);
                }
                else if (fields[0] == "preset")
                {
                    // Counted before the checks, so the total includes presets that fail. The
                    // chain below reports only the first fault of each preset, and the null check
                    // must stay at its head.
                    ++presetsChecked;
                    const auto file = folder.getChildFile (fields[1] + ProgramConstants::presetExtension);
                    auto xml = StateBlob::readFile (file);

                    if (xml == nullptr)
                        failures.add ("saved preset lost or unreadable: " + fields[1]);
                    else if (! sameValue (paramValue (*xml, ParameterIds::dlyBlend), fields[2].getFloatValue()))
                        failures.add ("saved value lost: " + fields[1] + " holds " + paramValue (*xml, ParameterIds::dlyBlend)
                                      + " instead of " + fields[2]);
                    else if (optionValue (*xml, OptionKeys::presetName) != fields[1])
                        failures.add ("preset name lost: " + fields[1]);
                    else if (optionValue (*xml, optionKeyFor (id)) != lastOption)
                        failures.add ("last option of worker " + juce::String (id) + " missing in " + fields[1]);
                }
            }

            // Also catches a missing result file, which loads as empty text and yields no option
            // line.
            if (lastOption.isEmpty())
                failures.add ("worker " + juce::String (id) + " reported nothing");
        }

        docs.deleteRecursively();

        for (const auto& f : failures)
            std::fprintf (stderr, "FAIL: %s\n", f.toRawUTF8());

        std::printf ("%d saved presets checked, %d problems\n", presetsChecked, failures.size());
        // A run that checked no preset fails as well, so an empty folder cannot pass as a success.
        return failures.isEmpty() && presetsChecked > 0 ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    if (argc >= 5 && juce::String (argv[1]) == "worker")
        return runWorker (juce::File (juce::String (argv[2])), juce::String (argv[3]).getIntValue(),
                          juce::String (argv[4]).getDoubleValue());

    // Text that is not a number parses as 0, so "abc", "0" and "-2" all end up as 3 seconds.
    const double seconds = argc >= 2 ? juce::String (argv[1]).getDoubleValue() : 3.0;
    return runBoth (seconds > 0.0 ? seconds : 3.0);
}
