/*
 * Keeps running totals of time and entries for each stage of an audio block, and of whole blocks.
 * A Probe calls switchTo on entering a stage and finish on leaving; both charge the elapsed time
 * to the stage that was running. BlockScope reports the whole call separately through addBlock, so
 * the block total less accountedNanoseconds is the time that no stage claimed.
 */
#include "processor/StageCosts.h"

// Returns string literals, so the caller never frees them. A negative index, or numStages itself,
// gives "?".
const char* StageCosts::nameOf (int stage) noexcept
{
    switch (stage)
    {
        case parameters:       return "parameters, mix ramps";
        case conversion:       return "float conversion";
        case inputGuard:       return "input guard";
        case dryCopies:        return "dry copy, latency ring";
        case meters:           return "meters";
        case workCopy:         return "working copy";
        case inputGain:        return "input gain";
        case shelves:          return "low/high shelves";
        case thruAlignment:    return "THRU alignment";
        case tapeTrims:        return "tape gains and trims";
        case keyCopy:          return "band key copy";
        case lofi:             return "lo-fi band limiter";
        case band1:            return "band 1";
        case band2:            return "band 2";
        case band3:            return "band 3";
        case band4:            return "band 4";
        case band5:            return "band 5";
        case levelMorph:       return "level morph";
        case biasHighFilters:  return "bias high filters";
        case tapeEngine:       return "tape engine";
        case wowFlutter:       return "wow and flutter";
        case delayModule1:     return "delay module 1";
        case delayModule2:     return "delay module 2";
        case crosstalk:        return "crosstalk";
        case biasLowFilters:   return "bias low filters";
        case toneFilterA:      return "tone filter A";
        case toneTrioA:        return "tone trio A";
        case toneTrioB:        return "tone trio B";
        case toneFilterB:      return "tone filter B";
        case outputSaturators: return "output saturation";
        case toneFilterC:      return "tone filter C";
        case stereoWidth:      return "stereo width";
        case bandwidthLimiter: return "band-width limiter";
        case formulaShelf:     return "formula shelf";
        case hiss:             return "hiss";
        case outputGain:       return "output gain";
        case dryWet:           return "dry/wet";
        case tapeFade:         return "tape-switch fade";
        case polarity:         return "polarity";
        case outputGuard:      return "output guard";
        case bypassCopy:       return "bypass copy";
        default:               return "?";
    }
}

void StageCosts::reset() noexcept
{
    // openProbes is left alone: a probe still open across a reset will take itself off the count
    // in finish.
    stageNanoseconds.fill (0);
    stageCalls.fill (0);
    blockNanoseconds = 0;
    blockCalls = 0;
    overlapped = false;
}

std::int64_t StageCosts::accountedNanoseconds() const noexcept
{
    std::int64_t sum = 0;

    for (const auto ns : stageNanoseconds)
        sum += ns;

    return sum;
}

void StageCosts::switchTo (Probe& probe, Stage stage) noexcept
{
    // One clock reading ends the old stage and starts the new one, so no time falls between them.
    // Entering at 100 ns and switching at 250 ns charges 150 ns to the first stage.
    const auto now = Clock::now();

    // Only a probe that was idle raises the open count; one moving between stages is already in
    // it.
    if (probe.current >= 0)
        add (probe.current, now - probe.start);
    else if (++openProbes > 1)
        overlapped = true;

    probe.current = stage;
    probe.start = now;
    // Counts entries, not blocks: a stage entered twice in one block adds two.
    ++stageCalls[(size_t) stage];
}

void StageCosts::finish (Probe& probe) noexcept
{
    // Needs a running stage, since current is used as an array index; leave() checks that. Setting
    // it to -1 makes the destructor's later leave() do nothing.
    add (probe.current, Clock::now() - probe.start);
    probe.current = -1;
    --openProbes;
}

void StageCosts::addBlock (Clock::duration elapsed) noexcept
{
    blockNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count();
    ++blockCalls;
}

void StageCosts::add (int stage, Clock::duration elapsed) noexcept
{
    stageNanoseconds[(size_t) stage] += std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count();
}
