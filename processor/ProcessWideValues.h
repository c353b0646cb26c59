#pragma once

#include <atomic>

// Values shared by every instance in the process (not saved with an instance's state).
struct ProcessWideValues
{
    // Non-zero: hiss only sounds while the host transport plays.
    static std::atomic<float> hissDim;
    // 0: input meters read the raw host block; non-zero: after input gain and early shelves.
    static std::atomic<float> meteringPoint;
    // Non-zero: the editor draws colour-blind images.
    static std::atomic<float> colourBlindMode;
};
