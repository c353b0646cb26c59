// t604_benchmark: real-time factor of the processor (seconds of stereo audio processed per
// second of one core) for several settings, precisions, sample rates and block sizes, and
// the memory of one prepared instance. With --editor: the editor case instead (EditorBench.h);
// with --stages: the split of processBlock by chain stage instead (StageCostBench.h).
#include "tools/T604Benchmark/EditorBench.h"
#include "tools/T604Benchmark/ProcessorBench.h"
#include "tools/T604Benchmark/StageCostBench.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
    // CPU time of the calling thread alone: time spent waiting, or work done on other threads,
    // does not enter the real-time factor.
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    void runBench (benchmark::State& state, BenchmarkSettings settings, double sampleRate, int blockSize, bool useDouble)
    {
        // Built before the clock is read, so preparing the processor and its settling blocks are
        // not part of the measured time.
        ProcessorBench bench (settings, sampleRate, blockSize, useDouble);

        const auto start = threadCpuSeconds();
        for (auto _ : state)
            bench.processOneBlock();
        const auto elapsed = threadCpuSeconds() - start;

        // For example, 1000 iterations of 512 frames at 48000 Hz are 10.67 s of audio; if they
        // took 0.1 s of CPU time, the counter shows 106.7.
        const auto audioSeconds = (double) blockSize * (double) state.iterations() / sampleRate;
        state.counters["x_realtime"] = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
    }

    void registerAll()
    {
        // Each setting yields 18 cases: two precisions, three rates and three block sizes.
        for (const auto& settings : BenchmarkSettings::all())
            for (const bool useDouble : { false, true })
                for (const double rate : { 44100.0, 48000.0, 96000.0 })
                    for (const int block : { 64, 512, 2048 })
                    {
                        // Gives names such as "default/double/48000/512", which the benchmark
                        // library's filter option can select by pattern.
                        const auto name = settings.name + "/" + (useDouble ? "double" : "float") + "/"
                                          + juce::String ((int) rate) + "/" + juce::String (block);
                        benchmark::RegisterBenchmark (name.toRawUTF8(), runBench, settings, rate, block, useDouble)
                            ->Unit (benchmark::kMicrosecond);
                    }
    }
}

int main (int argc, char** argv)
{
    // Constructing processors tidies the preset folder: keep that away from the user's presets.
    juce::File documents;
    // This must come before the first processor is constructed. If the variable is already set,
    // its folder is used as it is and documents stays an empty path.
    if (juce::SystemStats::getEnvironmentVariable ("T604_DOCUMENTS_DIR", {}).isEmpty())
    {
        // createTempFile only picks an unused name, so the directory has to be created separately.
        documents = juce::File::createTempFile ("t604bench");
        documents.createDirectory();
        setenv ("T604_DOCUMENTS_DIR", documents.getFullPathName().toRawUTF8(), 1);
    }

    int result = 0;
    bool editorCase = false, stagesCase = false;
    double secondsPerWidth = 10.0, secondsPerStageCase = 3.0;
    int stageBlockSize = 512;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        editorCase = editorCase || arg == "--editor";
        stagesCase = stagesCase || arg == "--stages";
        if (arg.startsWith ("--editor_seconds="))
            secondsPerWidth = juce::jmax (1.0, arg.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
        // Text that does not parse as a number reads as 0 and is raised to the minimum, here 0.01
        // s.
        if (arg.startsWith ("--stages_seconds="))
            secondsPerStageCase = juce::jmax (0.01, arg.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
        // Out-of-range sizes are clamped and not refused: 0 becomes 1 and 10000 becomes 8192.
        if (arg.startsWith ("--stages_block="))
            stageBlockSize = juce::jlimit (1, 8192, arg.fromFirstOccurrenceOf ("=", false, false).getIntValue());
    }

    // The editor case wins when both switches are given. Arguments this program does not know are
    // ignored in these first two branches.
    if (editorCase)
    {
        result = EditorBench::run (secondsPerWidth);
    }
    else if (stagesCase)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = StageCostBench::run (secondsPerStageCase, stageBlockSize);
    }
    else
    {
        juce::ScopedJuceInitialiser_GUI juce;

        // Initialize removes the arguments it recognises from argv, and whatever is left is
        // reported as an error. An option such as --editor_seconds=5 without --editor therefore
        // ends here with exit code 1.
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
        {
            result = 1;
        }
        else
        {
            // Warm the process-wide state first so the figure holds only what one instance adds.
            ProcessorBench::measurePreparedInstanceBytes (48000.0, 512);
            // Each call builds and destroys its own processor, so the two figures do not share an
            // instance.
            std::printf ("memory of one prepared instance: 48 kHz/512: %.1f KiB, 96 kHz/2048: %.1f KiB (sizeof %zu bytes)\n",
                         (double) ProcessorBench::measurePreparedInstanceBytes (48000.0, 512) / 1024.0,
                         (double) ProcessorBench::measurePreparedInstanceBytes (96000.0, 2048) / 1024.0,
                         sizeof (PluginProcessor));
            std::fflush (stdout);

            // Registration has to precede the run. Cases registered by static objects elsewhere in
            // the program are already in the list and run along with these.
            registerAll();
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }

    // Runs after the branches have released their processors. With a folder supplied from outside,
    // documents is an empty path, exists() is false and nothing is deleted.
    if (documents.exists())
        documents.deleteRecursively();
    return result;
}
