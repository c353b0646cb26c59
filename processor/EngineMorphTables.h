#pragma once

#include <array>
#include <cstddef>

// The stored tables behind the level-dependent engine morph. For each tape formula F (0 or 1)
// and tape speed S (0 or 1) there are four tables of the 81 engine values, one per level
// anchor, and the four anchor thresholds in dB.
class EngineMorphTables
{
public:
    static constexpr int numValues = 81;

    // Anchors from the highest level to the lowest.
    enum Anchor { t0 = 0, t1 = 1, t2 = 2, t3 = 3 };

    using Table = std::array<float, numValues>;

    static bool hasTables (int formula, int speed) noexcept;

    // Only valid where hasTables (formula, speed) is true.
    static const Table& table (int formula, int speed, Anchor anchor) noexcept;
    static const std::array<float, 4>& thresholds (int formula, int speed) noexcept;

    // How many rows of the typed data set each engine value; every entry is 1 when the
    // data are complete and free of duplicates.
    static std::array<int, numValues> coverage() noexcept;
};
