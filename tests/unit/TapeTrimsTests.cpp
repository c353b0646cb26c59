#include <gtest/gtest.h>

#include "processor/TapeTrims.h"

// The level trims around the tape section by (Formula SW state, IPS SW state), as powers of
// ten; 0 is no trim. States other than 0 and 1 get none.
TEST (TapeTrims, ByFormulaAndSpeed)
{
    struct Row { int f, i; float before, after; };
    const Row rows[] = {
        { 0, 0,  0.0f,   -0.015f },
        { 0, 1, -0.045f,  0.0225f },
        { 1, 0, -0.015f, -0.015f },
        { 1, 1, -0.045f, -0.015f },
        { 2, 0,  0.0f,    0.0f },
        { 0, 2,  0.0f,    0.0f },
        { -1, 1, 0.0f,    0.0f },
        { 1, -1, 0.0f,    0.0f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "F " << r.f << ", I " << r.i);
        EXPECT_EQ (TapeTrims::beforeTape (r.f, r.i), r.before);
        EXPECT_EQ (TapeTrims::afterTape (r.f, r.i), r.after);
    }
}
