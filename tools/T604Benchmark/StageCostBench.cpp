/*
 * Measures how processBlock time divides among the processor's stages and prints the result as one
 * table. The run method picks two of the shared settings, measures them in double and then in
 * float, and keeps the counters of each case; the rows are printed afterwards from those counters.
 * The block size lives at file level and has to be set before measuring, because both the bench
 * and the per-frame figures read it. The result is a process exit code, which is 1 when the
 * counters report overlapping probes.
 */
#include "tools/T604Benchmark/StageCostBench.h"

#include "processor/StageCosts.h"
#include "tools/T604Benchmark/BenchmarkSettings.h"
#include "tools/T604Benchmark/ProcessorBench.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    // Overwritten once by run before the first case. A change between measuring and printing would
    // falsify the per-frame figures, since the counters record blocks and not frames.
    int blockSize = 512;

    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    struct Case
    {
        juce::String name;
        StageCosts costs;
    };

    void measure (Case& c, const BenchmarkSettings& settings, bool useDouble, double seconds)
    {
        ProcessorBench bench (settings, sampleRate, blockSize, useDouble);
        // Attached after the bench constructor has returned, so the settling blocks it plays stay
        // out of the counters.
        bench.getProcessor().stageCosts = &c.costs;

        const auto start = threadCpuSeconds();
        // The CPU clock is read once per batch of about 8192 frames, for example 16 blocks of 512,
        // so a case may run over its time by up to one batch. The lower bound of 1 matters for
        // blocks above 8192, where the division gives 0 and the inner loop would process nothing.
        const int blocksPerCheck = juce::jmax (1, 8192 / blockSize);
        while (threadCpuSeconds() - start < seconds)
            for (int n = 0; n < blocksPerCheck; ++n)
                bench.processOneBlock();

        bench.getProcessor().stageCosts = nullptr;
    }

    double nsPerFrame (const StageCosts& costs, std::int64_t ns)
    {
        // For example, 1000 blocks of 512 are 512000 frames, so 51200000 ns come to 100 ns per
        // frame. A case without blocks gives 0 instead of a division by zero.
        const auto frames = (double) costs.blocks() * (double) blockSize;
        return frames > 0.0 ? (double) ns / frames : 0.0;
    }

    double percentOf (const StageCosts& costs, std::int64_t ns)
    {
        return costs.totalNanoseconds() > 0 ? 100.0 * (double) ns / (double) costs.totalNanoseconds() : 0.0;
    }

    // The picker is a plain function pointer, so the lambdas passed in must not capture anything.
    // The rows for totals ignore the stage index and pass 0.
    void printRow (const char* label, const std::vector<Case>& cases, std::int64_t (*pick) (const StageCosts&, int), int stage)
    {
        std::printf ("%-24s", label);
        for (const auto& c : cases)
        {
            const auto ns = pick (c.costs, stage);
            std::printf ("  %6.1f %8.1f", percentOf (c.costs, ns), nsPerFrame (c.costs, ns));
        }
        std::printf ("\n");
    }
}

int StageCostBench::run (double secondsPerCase, int blockSizeToUse)
{
    blockSize = blockSizeToUse;
    std::vector<BenchmarkSettings> chosen;
    for (const auto& s : BenchmarkSettings::all())
        if (s.name == "default" || s.name == "everything")
            chosen.push_back (s);

    // Sized in full before measuring, two precisions per setting, because the processor writes
    // through a pointer into an element while it runs; growing the vector then would move it.
    std::vector<Case> cases (chosen.size() * 2);
    size_t index = 0;
    for (const bool useDouble : { true, false })
        for (const auto& settings : chosen)
        {
            auto& c = cases[index++];
            c.name = settings.name + "/" + (useDouble ? "double" : "float");
            measure (c, settings, useDouble, secondsPerCase);
        }

    std::printf ("stage split at 48 kHz/%d, %.1f s of thread CPU time per case: share of processBlock (%%) "
                 "and ns per sample frame\n", blockSize, secondsPerCase);
    std::printf ("%-24s", "stage");
    for (const auto& c : cases)
        std::printf ("  %15s", c.name.toRawUTF8());
    std::printf ("\n%-24s", "");
    for (size_t i = 0; i < cases.size(); ++i)
        std::printf ("  %6s %8s", "%", "ns");
    std::printf ("\n");

    const auto stageNs = [] (const StageCosts& costs, int s) { return costs.nanoseconds (s); };
    for (int s = 0; s < StageCosts::numStages; ++s)
    {
        // A stage gets a row as soon as one case called it, and the other cases then show 0 there.
        // Stages that no case reached are left out of the table.
        bool ran = false;
        for (const auto& c : cases)
            ran = ran || c.costs.calls (s) > 0;
        if (ran)
            printRow (StageCosts::nameOf (s), cases, stageNs, s);
    }

    printRow ("sum of stages", cases, [] (const StageCosts& costs, int) { return costs.accountedNanoseconds(); }, 0);
    printRow ("rest (unaccounted)", cases,
              [] (const StageCosts& costs, int) { return costs.totalNanoseconds() - costs.accountedNanoseconds(); }, 0);
    printRow ("processBlock", cases, [] (const StageCosts& costs, int) { return costs.totalNanoseconds(); }, 0);

    std::printf ("%-24s", "x real time");
    for (const auto& c : cases)
    {
        const auto ns = nsPerFrame (c.costs, c.costs.totalNanoseconds());
        // At 100 ns per frame, one second of audio costs 48000 * 100 ns = 4.8 ms, which prints as
        // 208.3.
        std::printf ("  %15.1f", ns > 0.0 ? 1.0e9 / (ns * sampleRate) : 0.0);
    }
    std::printf ("\n");
    std::fflush (stdout);

    // Checked after the table is out, so the figures can still be read when the exit code is 1.
    // The first overlapping case ends the check.
    for (const auto& c : cases)
        if (c.costs.probesOverlapped())
        {
            std::fprintf (stderr, "%s: stage probes overlapped, the split counts some time twice\n", c.name.toRawUTF8());
            return 1;
        }

    return 0;
}
