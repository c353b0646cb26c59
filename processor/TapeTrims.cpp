#include "processor/TapeTrims.h"

float TapeTrims::beforeTape (int f, int i) noexcept
{
    if (f == 1 && i == 0)
        return -0.015f;
    if (i == 1 && (f == 0 || f == 1))
        return -0.045f;
    return 0.0f;
}

float TapeTrims::afterTape (int f, int i) noexcept
{
    if (f == 1 && (i == 0 || i == 1))
        return -0.015f;
    if (f == 0 && i == 0)
        return -0.015f;
    if (f == 0 && i == 1)
        return 0.0225f;
    return 0.0f;
}
