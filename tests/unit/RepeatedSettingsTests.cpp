// Settings that repeat the last ones skip the design work; the targets must be what designing
// every time gives.
#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/FilterTrio.h"
#include "dsp/MultiModeBiquad.h"

#include <array>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Copies the bank's targets into an array of the largest possible size, then returns just the
// first n, the count copyTargets reports, so unused slots never enter a comparison.
std::vector<double> targetsOf (const SmootherBank& bank)
{
    std::array<double, SmootherBank::maxTargets> t {};
    const int n = bank.copyTargets (t.data());
    return { t.begin(), t.begin() + n };
}

// NaN compares unequal even to itself, so a plain == against the last setting can't recognise this
// one as a repeat.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Drives two filters through the same setters and forces updateCoefficients on one of them after
// each step. A setter that skipped a design it needed would leave the other filter's targets
// different.
TEST (RepeatedSettings, FilterSettersDesignAsACallAfterEverySetterWould)
{
    using Step = std::function<void (MultiModeBiquad&)>;
    // Order matters, as each step acts on what the earlier ones left. Besides plain repeats, 0.0f
    // is followed by -0.0f, equal under == but with other bits, and the same gain modulation comes
    // again after the base gain has moved to 1.5.
    const Step steps[] = {
        [] (MultiModeBiquad& f) { f.setFrequency (1000.0f); },
        [] (MultiModeBiquad& f) { f.setFrequency (1000.0f); },
        [] (MultiModeBiquad& f) { f.setGain (2.0f, 0.5f); },
        [] (MultiModeBiquad& f) { f.setGain (2.0f, 0.5f); },
        [] (MultiModeBiquad& f) { f.setGain (2.0f, 0.7f); },   // the right channel alone
        [] (MultiModeBiquad& f) { f.setQ (notANumber); },            // rejected, the last design stays
        [] (MultiModeBiquad& f) { f.setQ (notANumber); },
        [] (MultiModeBiquad& f) { f.setQ (0.9f); },
        [] (MultiModeBiquad& f) { f.setQ (0.9f); },
        [] (MultiModeBiquad& f) { f.setGain (0.0f); },
        [] (MultiModeBiquad& f) { f.setGain (-0.0f); },
        [] (MultiModeBiquad& f) { f.setGainModulation (0.1f, -0.1f); },
        [] (MultiModeBiquad& f) { f.setGain (1.5f); },
        [] (MultiModeBiquad& f) { f.setGainModulation (0.1f, -0.1f); },
        [] (MultiModeBiquad& f) { f.setFrequencyModulation (0.2f, 0.0f); },
        [] (MultiModeBiquad& f) { f.setFrequencyModulation (0.2f, 0.1f); },
        [] (MultiModeBiquad& f) { f.setQModulation (0.0f, 0.0f); },
        [] (MultiModeBiquad& f) { f.holdDesign(); f.setFrequency (2000.0f); f.setFrequency (1000.0f); f.releaseDesign(); },
        [] (MultiModeBiquad& f) { f.holdDesign(); f.setGain (3.0f); f.releaseDesign(); },
        [] (MultiModeBiquad& f) { f.holdDesign(); f.releaseDesign(); },
        [] (MultiModeBiquad& f) { f.setFrequency (30000.0f); },   // above the ceiling
        [] (MultiModeBiquad& f) { f.setFrequency (31000.0f); },   // the same clamped frequency
        [] (MultiModeBiquad& f) { f.prepare ({ 96000.0, 256, 2 }); },
        [] (MultiModeBiquad& f) { f.setFrequency (31000.0f); },
        [] (MultiModeBiquad& f) { f.setFrequency (-1.0f, -1.0f); },
        [] (MultiModeBiquad& f) { f.setFrequency (5.0f, 5.0f); },
    };

    for (const int type : { (int) MultiModeBiquad::peak, (int) MultiModeBiquad::lowPass, (int) MultiModeBiquad::highShelf })
    {
        MultiModeBiquad skipping (type), reference (type);
        for (auto* f : { &skipping, &reference })
            f->prepare ({ 48000.0, 256, 2 });

        int index = 0;
        for (const auto& step : steps)
        {
            step (skipping);
            step (reference);
            reference.updateCoefficients();   // every setter designed (or found its design) again

            for (int c = 0; c < 2; ++c)
            {
                // Compared bit for bit after each step, since a tolerance could hide a design made
                // from slightly stale settings.
                EXPECT_TRUE (BitExact::sameBits (targetsOf (skipping.getBank (c)), targetsOf (reference.getBank (c))))
                    << "type " << type << " step " << index << " channel " << c;
                EXPECT_TRUE (BitExact::sameBits ((double) skipping.getGain (c), (double) reference.getGain (c)));
                EXPECT_TRUE (BitExact::sameBits ((double) skipping.getEffectiveFrequency (c), (double) reference.getEffectiveFrequency (c)));
            }
            // Counts from 0 in the failure text: step 5 is the first rejected Q.
            ++index;
        }
    }
}

// One trio lives through the whole sequence while a new one gets just the current row. The new
// trio has no earlier settings to match, so its targets show what a full design gives.
TEST (RepeatedSettings, TrioUpdatesDesignAsAFreshTrioWould)
{
    struct Settings { float base, index, row, gainOffset, left, right; };
    // Row 1 repeats row 0, and rows 2 to 5 change one group of inputs at a time: gain offset,
    // index with Q row, left and right values, base frequency. The last row returns from -200 to
    // the earlier offset, so a design left over from the floored gain would show.
    const Settings sequence[] = {
        { 1234.0f, -5.0f, 2.0f, 0.0f, 0.0f, -1.0f },
        { 1234.0f, -5.0f, 2.0f, 0.0f, 0.0f, -1.0f },
        { 1234.0f, -5.0f, 2.0f, -0.3f, 0.0f, -1.0f },
        { 1234.0f, 7.0f, 1.0f, -0.3f, 0.0f, -1.0f },
        { 1234.0f, 7.0f, 1.0f, -0.3f, 0.01f, -0.02f },
        { 800.0f, 7.0f, 1.0f, -0.3f, 0.01f, -0.02f },
        { 800.0f, -0.0f, 0.0f, -0.3f, 0.0f, -1.0f },
        { 800.0f, 0.0f, 0.0f, -0.3f, 0.0f, -1.0f },
        { 800.0f, -12.0f, 0.0f, -200.0f, 0.0f, -1.0f },   // gain below the floor
        { 800.0f, -12.0f, 0.0f, -0.3f, 0.0f, -1.0f },
    };

    auto apply = [] (FilterTrio& trio, const Settings& s)
    {
        trio.baseFrequency = s.base;
        trio.tableIndex = s.index;
        trio.qRow = s.row;
        trio.gainOffset = s.gainOffset;
        trio.updateFilters (s.left, s.right);
    };

    // Created and prepared once, outside the loop, so whatever it remembers carries from row to
    // row.
    auto kept = FilterTrio::create();
    kept->prepare ({ 48000.0, 256, 2 });

    int index = 0;
    for (const auto& s : sequence)
    {
        apply (*kept, s);

        auto fresh = FilterTrio::create();
        fresh->prepare ({ 48000.0, 256, 2 });
        apply (*fresh, s);

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_TRUE (BitExact::sameBits (targetsOf (kept->getFirst().getBank (c)), targetsOf (fresh->getFirst().getBank (c)))) << "step " << index;
            EXPECT_TRUE (BitExact::sameBits (targetsOf (kept->getThird().getBank (c)), targetsOf (fresh->getThird().getBank (c)))) << "step " << index;
            // The second filter is compared just for negative indices: rows 0 to 2, 8 and 9. Row 6
            // is left out despite its -0.0f, because -0.0f < 0.0f is false.
            if (s.index < 0.0f)
                EXPECT_TRUE (BitExact::sameBits (targetsOf (kept->getSecond().getBank (c)), targetsOf (fresh->getSecond().getBank (c)))) << "step " << index;
        }
        ++index;
    }
}
