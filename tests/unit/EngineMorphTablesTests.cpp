/*
 * Pins hand-entered table data to known values: first that the index coverage is complete, then
 * sampled cells and thresholds for each formula and speed pair, and last which pairs exist.
 */
#include <gtest/gtest.h>
#include "processor/EngineMorphTables.h"

TEST (EngineMorphTables, EveryIndexIsTypedExactlyOnce)
{
    // A count of 0 would mean an index was left out, 2 that it was entered twice.
    const auto counts = EngineMorphTables::coverage();
    for (int i = 0; i < EngineMorphTables::numValues; ++i)
        EXPECT_EQ (counts[(std::size_t) i], 1) << "engine value " << i;
}

TEST (EngineMorphTables, ColumnsLandInTheirTables)
{
    using T = EngineMorphTables;
    struct Case { int f, s; T::Anchor a; int index; float value; };
    // Near-equal neighbours expose swapped arguments: index 1 at t3 is 24.12 for F1 S0 but 24.31
    // for F0 S1.
    const Case cases[] = {
        { 1, 0, T::t3, 1, 24.12f },  { 1, 0, T::t1, 1, 26.49f },   { 0, 1, T::t3, 1, 24.31f },
        { 1, 0, T::t3, 75, -7.1f },  { 1, 0, T::t0, 75, 0.0f },    { 1, 1, T::t2, 70, 12.94f },
        { 0, 0, T::t3, 70, 30.45f }, { 0, 0, T::t2, 70, 0.35f },   { 0, 1, T::t0, 78, 2.84f },
        { 0, 0, T::t0, 79, 1.0f },   { 1, 1, T::t3, 73, 60.0f },   { 1, 0, T::t2, 13, 0.0f },
        { 0, 1, T::t1, 74, 1.0f },   { 1, 1, T::t0, 3, 1.78814e-7f }, { 0, 0, T::t1, 20, 182.3f },
    };
    // The comparison allows 4 ULPs, so a zero cannot pass for 1.78814e-7.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (T::table (c.f, c.s, c.a)[(std::size_t) c.index], c.value)
            << "F" << c.f << " S" << c.s << " anchor " << c.a << " index " << c.index;
}

TEST (EngineMorphTables, ThresholdsPerFormulaAndSpeed)
{
    EXPECT_FLOAT_EQ (EngineMorphTables::thresholds (1, 0)[0], -14.9f);
    EXPECT_FLOAT_EQ (EngineMorphTables::thresholds (1, 1)[2], -22.2f);
    EXPECT_FLOAT_EQ (EngineMorphTables::thresholds (0, 0)[1], -18.9f);
    EXPECT_FLOAT_EQ (EngineMorphTables::thresholds (0, 1)[3], -40.2f);
    // Out-of-range pairs must be refused on either argument, above or below.
    EXPECT_FALSE (EngineMorphTables::hasTables (2, 0));
    EXPECT_FALSE (EngineMorphTables::hasTables (0, -1));
    EXPECT_TRUE (EngineMorphTables::hasTables (0, 1));
}
