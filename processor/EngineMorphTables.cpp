#include "processor/EngineMorphTables.h"

namespace
{
// Column of a (formula, speed, anchor) table in the typed rows below.
constexpr int column (int formula, int speed, EngineMorphTables::Anchor anchor) noexcept
{
    const int group = formula == 1 ? (speed == 0 ? 0 : 1) : (speed == 0 ? 2 : 3);
    return group * 4 + (3 - static_cast<int> (anchor));
}

struct VaryingRow
{
    int index;
    float values[16];
};

struct CommonRow
{
    int index;
    float value;
};

constexpr VaryingRow varyingRows[] = {
    // index, what it sets, then 1/0 t3 t2 t1 t0, 1/1 t3..t0, 0/0 t3..t0, 0/1 t3..t0
    { 1, { 24.12f, 24.12f, 26.49f, 26.49f, 24.12f, 24.12f, 24.12f, 24.12f, 24.12f, 24.12f, 24.12f, 24.12f, 24.31f, 24.12f, 24.12f, 24.12f } }, // band 1 frequency (Hz)
    { 2, { 1.17f, 1.17f, 1.17f, 1.17f, 0.93f, 0.93f, 0.93f, 0.93f, 0.9f, 0.9f, 0.9f, 0.9f, 0.24f, 0.9f, 0.9f, 0.9f } }, // band 1 Q
    { 4, { 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } }, // band 1 dynamics mode
    { 5, { -21.1f, -25.1f, -27.2f, -27.2f, -16.0f, -18.0f, -22.0f, -22.0f, -25.1f, -25.1f, -25.1f, -25.1f, -18.7f, -25.1f, -25.1f, -25.1f } }, // band 1 threshold (dB)
    { 6, { 20.0f, 20.0f, 18.5f, 18.5f, 19.5f, 19.5f, 19.5f, 19.5f, 18.3f, 20.0f, 20.0f, 20.0f, 30.6f, 20.0f, 20.0f, 20.0f } }, // band 1 release (ms)
    { 7, { 61.8f, 61.8f, 31.4f, 31.4f, 27.1f, 27.1f, 27.1f, 27.1f, 10.7f, 61.8f, 61.8f, 61.8f, 39.0f, 61.8f, 61.8f, 61.8f } }, // band 1 attack (ms)
    { 8, { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.8f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f } }, // band 1 knee (dB)
    { 13, { 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } }, // band 2 active
    { 14, { 62.89f, 43.84f, 62.89f, 62.89f, 85.62f, 79.58f, 79.58f, 79.58f, 47.34f, 43.84f, 51.05f, 51.05f, 91.6f, 91.6f, 91.6f, 91.6f } }, // band 2 frequency (Hz)
    { 15, { 3.58f, 3.5f, 3.5f, 3.5f, 1.0f, 0.6f, 0.6f, 0.6f, 3.5f, 3.5f, 3.3f, 3.3f, 3.69f, 3.46f, 3.37f, 3.37f } }, // band 2 Q
    { 16, { 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 0.3f, 0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f, 0.3f } }, // band 2 gain (dB)
    { 18, { -23.0f, -26.6f, -26.6f, -26.6f, -16.4f, -18.2f, -22.2f, -22.2f, -30.2f, -30.0f, -30.0f, -30.0f, -30.8f, -31.6f, -30.2f, -30.2f } }, // band 2 threshold (dB)
    { 19, { 12.0f, 12.0f, 12.0f, 12.0f, 81.5f, 81.5f, 81.5f, 81.5f, 12.0f, 12.0f, 12.0f, 12.0f, 13.3f, 12.0f, 12.0f, 12.0f } }, // band 2 release (ms)
    { 21, { 0.9f, 0.9f, 0.9f, 0.9f, 1.2f, 1.2f, 1.2f, 1.2f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f } }, // band 2 knee (dB)
    { 22, { 2.3f, 2.3f, 2.3f, 2.3f, 3.8f, 3.8f, 3.8f, 3.8f, 2.3f, 2.3f, 2.3f, 2.3f, 2.3f, 2.4f, 2.3f, 2.3f } }, // band 2 ratio
    { 23, { 121.27f, 121.27f, 121.27f, 121.27f, 201.96f, 201.96f, 201.96f, 201.96f, 121.27f, 121.27f, 121.27f, 121.27f, 121.27f, 121.27f, 121.27f, 121.27f } }, // band 2 side-chain low-pass (Hz)
    { 24, { 10.0f, 20.0f, 10.0f, 10.0f, 40.02f, 40.02f, 40.02f, 40.02f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f } }, // band 2 side-chain high-pass (Hz)
    { 27, { 143.67f, 173.79f, 173.79f, 173.79f, 778.14f, 778.14f, 778.14f, 778.14f, 178.82f, 170.0f, 167.39f, 167.39f, 170.0f, 180.72f, 169.2f, 169.2f } }, // band 3 frequency (Hz)
    { 28, { 1.0f, 1.0f, 1.0f, 1.0f, 1.13f, 1.13f, 1.13f, 1.13f, 1.06f, 1.06f, 1.03f, 1.03f, 1.21f, 1.37f, 1.22f, 1.22f } }, // band 3 Q
    { 29, { 1.78814e-7f, 0.2f, 0.2f, 0.2f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 0.4f, 0.3f, 0.4f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f } }, // band 3 gain (dB)
    { 31, { -20.0f, -20.4f, -20.4f, -20.4f, -16.2f, -16.2f, -20.2f, -20.2f, -22.9f, -18.9f, -17.9f, -17.9f, -21.1f, -20.7f, -19.9f, -19.9f } }, // band 3 threshold (dB)
    { 32, { 42.7f, 44.8f, 44.8f, 44.8f, 46.7f, 46.9f, 46.9f, 46.9f, 60.0f, 60.0f, 57.5f, 57.5f, 60.0f, 44.1f, 60.0f, 60.0f } }, // band 3 release (ms)
    { 33, { 48.1f, 48.1f, 48.1f, 48.1f, 53.8f, 53.8f, 53.8f, 53.8f, 25.7f, 25.7f, 25.7f, 25.7f, 25.7f, 21.9f, 25.7f, 25.7f } }, // band 3 attack (ms)
    { 35, { 1.6f, 1.6f, 1.6f, 1.6f, 1.6f, 1.6f, 1.6f, 1.6f, 2.1f, 2.1f, 2.1f, 2.1f, 2.1f, 2.1f, 2.1f, 2.1f } }, // band 3 ratio
    { 36, { 653.66f, 678.15f, 678.15f, 678.15f, 2162.0f, 2162.0f, 2162.0f, 2162.0f, 454.62f, 561.09f, 561.09f, 561.09f, 561.09f, 561.09f, 561.09f, 561.09f } }, // band 3 side-chain low-pass (Hz)
    { 37, { 60.46f, 71.64f, 71.64f, 71.64f, 98.16f, 98.16f, 98.16f, 98.16f, 98.97f, 71.64f, 71.64f, 71.64f, 71.64f, 71.64f, 71.64f, 71.64f } }, // band 3 side-chain high-pass (Hz)
    { 40, { 2564.5f, 2615.94f, 2560.0f, 2560.0f, 2397.46f, 2397.46f, 2501.06f, 2501.06f, 2615.94f, 2615.94f, 2615.94f, 2615.94f, 2615.94f, 2615.94f, 2615.94f, 2615.94f } }, // band 4 frequency (Hz)
    { 41, { 1.56f, 0.92f, 0.92f, 0.92f, 1.89f, 1.89f, 1.89f, 1.89f, 0.89f, 0.92f, 0.79f, 0.79f, 0.92f, 0.92f, 0.92f, 0.92f } }, // band 4 Q
    { 42, { -0.2f, -0.3f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, -0.2f, -0.3f, -0.3f, -0.3f, -0.2f, -0.2f, -0.3f, -0.3f } }, // band 4 gain (dB)
    { 43, { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } }, // band 4 dynamics mode
    { 44, { -36.6f, -20.1f, -20.1f, -20.1f, -18.8f, -18.8f, -19.8f, -19.8f, -23.0f, -19.3f, -19.6f, -19.6f, -22.6f, -19.5f, -19.9f, -19.9f } }, // band 4 threshold (dB)
    { 45, { 7.1f, 4.3f, 5.4f, 5.4f, 25.9f, 26.5f, 30.2f, 30.2f, 4.3f, 4.3f, 4.3f, 4.3f, 4.3f, 4.3f, 4.3f, 4.3f } }, // band 4 release (ms)
    { 46, { 13.6f, 26.5f, 26.5f, 26.5f, 32.4f, 32.4f, 32.4f, 32.4f, 26.5f, 26.5f, 26.5f, 26.5f, 26.5f, 26.5f, 26.5f, 26.5f } }, // band 4 attack (ms)
    { 47, { 1.7f, 0.6f, 0.6f, 0.6f, 0.2f, 0.2f, 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f } }, // band 4 knee (dB)
    { 48, { 2.5f, 4.1f, 4.1f, 4.1f, 4.0f, 4.0f, 4.0f, 4.0f, 4.1f, 4.1f, 4.1f, 4.1f, 4.1f, 4.1f, 4.1f, 4.1f } }, // band 4 ratio
    { 50, { 927.24f, 20.0f, 20.0f, 20.0f, 479.61f, 479.61f, 479.61f, 479.61f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f } }, // band 4 side-chain high-pass (Hz)
    { 53, { 9210.0f, 9590.0f, 9590.0f, 9590.0f, 9561.79f, 9561.79f, 9561.79f, 9561.79f, 9911.5f, 9911.5f, 9911.5f, 9911.5f, 11000.0f, 11000.0f, 11000.0f, 11000.0f } }, // band 5 frequency (Hz)
    { 54, { 0.56f, 0.56f, 0.56f, 0.56f, 1.46f, 1.46f, 1.46f, 1.46f, 0.52f, 0.52f, 0.52f, 0.52f, 0.4f, 0.4f, 0.4f, 0.4f } }, // band 5 Q
    { 55, { -0.2f, -0.2f, -0.2f, -0.2f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, 1.78814e-7f, -0.2f, -0.2f, -0.2f, -0.2f, 1.78814e-7f, 0.1f, 0.1f, 0.1f } }, // band 5 gain (dB)
    { 56, { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f } }, // band 5 dynamics mode
    { 57, { -23.5f, -16.1f, -16.1f, -16.1f, -9.4f, -9.4f, -13.4f, -13.4f, -18.5f, -13.9f, -13.6f, -13.6f, -19.1f, -12.5f, -12.5f, -12.5f } }, // band 5 threshold (dB)
    { 58, { 229.1f, 48.2f, 124.0f, 124.0f, 61.5f, 61.5f, 61.5f, 61.5f, 48.2f, 48.2f, 48.2f, 48.2f, 17.9f, 3.8f, 3.8f, 3.8f } }, // band 5 release (ms)
    { 59, { 93.0f, 24.1f, 93.0f, 93.0f, 10.6f, 10.6f, 10.6f, 10.6f, 24.1f, 24.1f, 24.1f, 24.1f, 5.1f, 5.1f, 5.1f, 5.1f } }, // band 5 attack (ms)
    { 60, { 4.0f, 4.0f, 4.0f, 4.0f, 2.9f, 2.9f, 2.9f, 2.9f, 4.0f, 4.0f, 4.0f, 4.0f, 6.8f, 6.8f, 6.8f, 6.8f } }, // band 5 knee (dB)
    { 61, { 3.1f, 3.1f, 3.1f, 3.1f, 3.6f, 3.6f, 3.6f, 3.6f, 3.1f, 3.1f, 3.1f, 3.1f, 3.1f, 3.1f, 3.1f, 3.1f } }, // band 5 ratio
    { 63, { 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 15.3f, 15.3f, 15.3f, 15.3f } }, // band 5 side-chain high-pass (Hz)
    { 65, { 10.0f, 9.0f, 10.0f, 10.0f, 16.0f, 16.0f, 16.0f, 16.0f, 11.0f, 10.0f, 7.0f, 7.0f, 6.0f, 9.0f, 11.0f, 11.0f } }, // modulation depth %
    { 66, { 1.0f, 3.0f, 1.0f, 1.0f, 9.0f, 9.0f, 9.0f, 9.0f, 2.0f, 2.0f, 2.0f, 2.0f, 3.0f, 3.0f, 3.0f, 3.0f } }, // modulation rate %
    { 69, { 3.0f, 3.0f, 3.0f, 3.0f, 4.0f, 4.0f, 4.0f, 4.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f } }, // chain stage mode
    { 70, { 1.14f, 1.14f, 1.14f, 1.14f, 3.98f, 12.94f, 12.94f, 12.94f, 30.45f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f } }, // engine parallel saturation
    { 72, { 21.7f, 21.7f, 21.7f, 21.7f, 36.6f, 36.6f, 36.6f, 36.6f, 22.1f, 21.7f, 21.7f, 21.7f, 31.3f, 31.3f, 31.3f, 31.3f } }, // output tone frequency (Hz)
    { 73, { 75.0f, 75.0f, 70.0f, 70.0f, 60.0f, 89.0f, 89.0f, 89.0f, 37.0f, 39.0f, 39.0f, 39.0f, 39.0f, 39.0f, 39.0f, 39.0f } }, // output tone amount
    { 75, { -7.1f, -4.6f, -2.8f, 0.0f, -4.0f, -3.6f, -2.0f, 0.0f, -6.2f, -4.7f, -2.6f, 0.0f, -6.2f, -3.0f, -1.4f, 0.0f } }, // limiter threshold (dB)
    { 76, { 3.3f, 3.0f, 3.0f, 3.0f, 3.1f, 3.1f, 4.1f, 4.1f, 3.0f, 3.0f, 3.1f, 3.1f, 3.1f, 3.0f, 3.0f, 3.0f } }, // limiter release (ms)
    { 77, { 10.0f, 11.2f, 14.7f, 14.7f, 19.3f, 21.9f, 25.5f, 25.5f, 9.3f, 7.1f, 7.9f, 7.9f, 3.0f, 6.5f, 6.5f, 6.5f } }, // saturator drive (%)
    { 78, { 0.38f, 1.49f, 0.38f, 0.38f, 0.2f, 0.19f, 0.19f, 0.19f, 2.24f, 2.24f, 2.74f, 2.74f, 2.84f, 2.84f, 2.84f, 2.84f } }, // side gain before division (dB)
    { 79, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f } }, // stereo stage place
    { 80, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } }, // side gain follows limiting
};

// Values that are the same in all sixteen tables.
constexpr CommonRow commonRows[] = {
    { 0, 1.0f }, // band 1 active
    { 3, 1.78814e-7f }, // band 1 gain (dB)
    { 9, 1.2f }, // band 1 ratio
    { 10, 120.0f }, // band 1 side-chain low-pass (Hz)
    { 11, 10.0f }, // band 1 side-chain high-pass (Hz)
    { 12, 0.0f }, // band 1 solo
    { 17, 0.0f }, // band 2 dynamics mode
    { 20, 182.3f }, // band 2 attack (ms)
    { 25, 0.0f }, // band 2 solo
    { 26, 1.0f }, // band 3 active
    { 30, 0.0f }, // band 3 dynamics mode
    { 34, 0.9f }, // band 3 knee (dB)
    { 38, 0.0f }, // band 3 solo
    { 39, 1.0f }, // band 4 active
    { 49, 20000.0f }, // band 4 side-chain low-pass (Hz)
    { 51, 0.0f }, // band 4 solo
    { 52, 1.0f }, // band 5 active
    { 62, 20000.0f }, // band 5 side-chain low-pass (Hz)
    { 64, 0.0f }, // band 5 solo
    { 67, 1.0f }, // engine on
    { 68, 1.0f }, // chain stage switch
    { 71, 1.0f }, // output filters on
    { 74, 1.0f }, // limiter on
};

struct AllTables
{
    EngineMorphTables::Table tables[16] {};

    AllTables() noexcept
    {
        for (const auto& row : commonRows)
            for (auto& t : tables)
                t[(std::size_t) row.index] = row.value;

        for (const auto& row : varyingRows)
            for (int c = 0; c < 16; ++c)
                tables[c][(std::size_t) row.index] = row.values[c];
    }
};

const AllTables& allTables() noexcept
{
    static const AllTables instance;
    return instance;
}

// Thresholds t0..t3 in dB, indexed [formula][speed].
constexpr std::array<float, 4> zoneThresholds[2][2] = {
    { { -12.9f, -18.9f, -22.6f, -50.0f }, { -13.9f, -19.9f, -24.6f, -40.2f } },
    { { -14.9f, -18.9f, -22.6f, -50.0f }, { -13.9f, -17.9f, -22.2f, -50.0f } },
};
} // namespace

bool EngineMorphTables::hasTables (int formula, int speed) noexcept
{
    return (formula == 0 || formula == 1) && (speed == 0 || speed == 1);
}

const EngineMorphTables::Table& EngineMorphTables::table (int formula, int speed, Anchor anchor) noexcept
{
    return allTables().tables[column (formula, speed, anchor)];
}

const std::array<float, 4>& EngineMorphTables::thresholds (int formula, int speed) noexcept
{
    return zoneThresholds[formula][speed];
}

std::array<int, EngineMorphTables::numValues> EngineMorphTables::coverage() noexcept
{
    std::array<int, numValues> counts {};
    for (const auto& row : varyingRows)
        if (row.index >= 0 && row.index < numValues)
            ++counts[(std::size_t) row.index];
    for (const auto& row : commonRows)
        if (row.index >= 0 && row.index < numValues)
            ++counts[(std::size_t) row.index];
    return counts;
}
