#pragma once

// The stage split: for default and everything-on at 48 kHz (block 512 unless told), double and float, the share
// of each chain stage in processBlock (%), its nanoseconds per sample frame, and the rest not
// inside any stage. Timed with the processor's stage probe (processor/StageCosts.h).
class StageCostBench
{
public:
    static int run (double secondsPerCase, int blockSize);
};
