#pragma once

// The level trims around the tape section, by the tape formula state f and the tape speed
// state i: powers of ten in single precision (the processor multiplies by 10^power). A state
// pair without a trim gives 0, which the processor skips.
struct TapeTrims
{
    // Before the bands, after the lo-fi bands.
    static float beforeTape (int f, int i) noexcept;
    // After the hiss and the post-tape gain.
    static float afterTape (int f, int i) noexcept;
};
