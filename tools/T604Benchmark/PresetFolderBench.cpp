// Message-thread cost of the preset folder with few and many presets: constructing an instance,
// preparing instances as a session opens, destroying one right after preparing it, and loading
// presets from the preset bar. Each case runs in its own temporary documents folder holding
// Default plus (count - 1) copies of it.
#include "editor/PresetManagerGui.h"
#include "processor/PlatformPaths.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFiles.h"
#include "processor/PresetWriteQueue.h"
#include "processor/ProgramConstants.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // Points the documents folder at a fresh temporary folder with `count` presets for the
    // lifetime of the object, then restores the previous folder.
    class PresetFolderFixture
    {
    public:
        explicit PresetFolderFixture (int count)
            : root (juce::File::createTempFile ("t604presetbench"))
        {
            root.createDirectory();
            previous = juce::SystemStats::getEnvironmentVariable (PlatformPaths::documentsOverrideVariable, {});
            setenv (PlatformPaths::documentsOverrideVariable, root.getFullPathName().toRawUTF8(), 1);

            // The first instance writes Default; the others are copies under other names.
            std::make_unique<PluginProcessor>().reset();
            const juce::File folder (PresetFiles::presetFolder());
            const auto defaultFile = folder.getChildFile (ProgramConstants::defaultPresetName + ProgramConstants::presetExtension);

            for (int i = 1; i < count; ++i)
                defaultFile.copyFileTo (folder.getChildFile ("Preset " + juce::String (i).paddedLeft ('0', 3)
                                                             + ProgramConstants::presetExtension));

            // One tidy names the copies, as the folder of a user who has used them stands.
            std::make_unique<PluginProcessor>().reset();
            PresetWriteQueue::waitUntilIdle (60000);
        }

        ~PresetFolderFixture()
        {
            PresetWriteQueue::waitUntilIdle (60000);
            setenv (PlatformPaths::documentsOverrideVariable, previous.toRawUTF8(), 1);
            root.deleteRecursively();
        }

    private:
        juce::File root;
        juce::String previous;
    };

    void prepare (PluginProcessor& p)
    {
        p.setPlayConfigDetails (2, 2, 48000.0, 512);
        p.prepareToPlay (48000.0, 512);
    }

    void construction (benchmark::State& state, int count)
    {
        PresetFolderFixture folder (count);

        for (auto _ : state)
        {
            const auto start = Clock::now();
            auto p = std::make_unique<PluginProcessor>();
            state.SetIterationTime (secondsSince (start));
            p.reset();
        }
    }

    // Instances constructed and prepared in turn, as when a session opens; up to eight stay
    // alive, so each preparation meets the option writes the earlier ones queued.
    void preparation (benchmark::State& state, int count)
    {
        PresetFolderFixture folder (count);
        std::deque<std::unique_ptr<PluginProcessor>> alive;

        for (auto _ : state)
        {
            alive.push_back (std::make_unique<PluginProcessor>());
            const auto start = Clock::now();
            prepare (*alive.back());
            state.SetIterationTime (secondsSince (start));

            if (alive.size() > 8)
                alive.pop_front();
        }

        alive.clear();
    }

    void destruction (benchmark::State& state, int count)
    {
        PresetFolderFixture folder (count);

        for (auto _ : state)
        {
            auto p = std::make_unique<PluginProcessor>();
            prepare (*p);
            const auto start = Clock::now();
            p.reset();
            state.SetIterationTime (secondsSince (start));
        }
    }

    // Quick steps between the second and third presets of the bar, each a load.
    void presetBarLoad (benchmark::State& state, int count)
    {
        PresetFolderFixture folder (count);
        auto p = std::make_unique<PluginProcessor>();
        prepare (*p);

        {
            PresetManagerGui bar (*p);
            bar.boxLook.loadEnabled = 1;
            int id = 2;

            for (auto _ : state)
            {
                bar.presetBox.setSelectedId (juce::jmin (id, bar.presetBox.getNumItems()), juce::dontSendNotification);
                const auto start = Clock::now();
                bar.comboBoxChanged (&bar.presetBox);
                state.SetIterationTime (secondsSince (start));
                id = id == 2 ? 3 : 2;
            }
        }

        p.reset();
    }

    struct Registration
    {
        Registration()
        {
            for (const int count : { 1, 300 })
            {
                const auto suffix = "/presets:" + juce::String (count);
                auto add = [&] (const char* name, void (*fn) (benchmark::State&, int), int iterations)
                {
                    benchmark::RegisterBenchmark ((juce::String ("PresetFolder/") + name + suffix).toRawUTF8(), fn, count)
                        ->UseManualTime()
                        ->Iterations (iterations)
                        ->Unit (benchmark::kMillisecond);
                };

                add ("construct", construction, 8);
                add ("prepare", preparation, 8);
                add ("destroy", destruction, 8);
                add ("presetBarLoad", presetBarLoad, 10);
            }
        }
    };

    // Registered with the other cases before main runs them.
    const Registration registration;
}
