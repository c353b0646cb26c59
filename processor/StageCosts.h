#pragma once

#include <array>
#include <chrono>
#include <cstdint>

// Time spent in each stage of the signal chain, summed over the blocks processed while a
// processor points at one (PluginProcessor::stageCosts; the benchmark and the tests set it).
// In normal use the pointer is null and every probe costs one predictable branch: no clock is
// read, nothing is allocated or locked. One thread writes it: the one running processBlock.
class StageCosts
{
public:
    // In the order the chain runs them.
    enum Stage
    {
        parameters,           // pending parameters, delay mix ramps
        conversion,           // float to double and back
        inputGuard,
        dryCopies,            // dry copy and the latency ring
        meters,
        workCopy,
        inputGain,
        shelves,              // low and high shelves, before or after the tape
        thruAlignment,        // THRU alignment ring, and its copy while the tape is out
        tapeTrims,            // pre/post-tape gains and the formula/IPS trims
        keyCopy,
        lofi,
        band1, band2, band3, band4, band5,
        levelMorph,
        biasHighFilters,
        tapeEngine,
        wowFlutter,
        delayModule1,
        delayModule2,
        crosstalk,
        biasLowFilters,
        toneFilterA,
        toneTrioA,
        toneTrioB,
        toneFilterB,
        outputSaturators,
        toneFilterC,
        stereoWidth,
        bandwidthLimiter,
        formulaShelf,
        hiss,
        outputGain,
        dryWet,
        tapeFade,
        polarity,
        outputGuard,
        bypassCopy,
        numStages
    };

    using Clock = std::chrono::steady_clock;

    static const char* nameOf (int stage) noexcept;
    static Stage band (int index) noexcept { return (Stage) (band1 + index); }

    void reset() noexcept;

    std::int64_t nanoseconds (int stage) const noexcept { return stageNanoseconds[(size_t) stage]; }
    std::int64_t calls (int stage) const noexcept       { return stageCalls[(size_t) stage]; }
    std::int64_t accountedNanoseconds() const noexcept;

    // Whole processBlock calls, stages and the rest.
    std::int64_t totalNanoseconds() const noexcept { return blockNanoseconds; }
    std::int64_t blocks() const noexcept           { return blockCalls; }

    // True when two probes ran at once, so a stage would have been counted twice.
    bool probesOverlapped() const noexcept { return overlapped; }

    // Times one function's stages: enter() ends the stage running (if any) and starts the next
    // one, leave() ends it without starting another, as does the destructor.
    class Probe
    {
    public:
        explicit Probe (StageCosts* target) noexcept : costs (target) {}
        ~Probe() { leave(); }

        void enter (Stage stage) noexcept
        {
            if (costs != nullptr)
                costs->switchTo (*this, stage);
        }

        void leave() noexcept
        {
            if (costs != nullptr && current >= 0)
                costs->finish (*this);
        }

    private:
        friend class StageCosts;
        StageCosts* const costs;
        int current = -1;
        Clock::time_point start {};

        Probe (const Probe&) = delete;
        Probe& operator= (const Probe&) = delete;
    };

    // Times a whole processBlock call.
    class BlockScope
    {
    public:
        explicit BlockScope (StageCosts* target) noexcept : costs (target)
        {
            if (costs != nullptr)
                start = Clock::now();
        }

        ~BlockScope()
        {
            if (costs != nullptr)
                costs->addBlock (Clock::now() - start);
        }

    private:
        StageCosts* const costs;
        Clock::time_point start {};

        BlockScope (const BlockScope&) = delete;
        BlockScope& operator= (const BlockScope&) = delete;
    };

private:
    void switchTo (Probe& probe, Stage stage) noexcept;
    void finish (Probe& probe) noexcept;
    void addBlock (Clock::duration elapsed) noexcept;
    void add (int stage, Clock::duration elapsed) noexcept;

    std::array<std::int64_t, numStages> stageNanoseconds {};
    std::array<std::int64_t, numStages> stageCalls {};
    std::int64_t blockNanoseconds = 0, blockCalls = 0;
    int openProbes = 0;
    bool overlapped = false;
};
