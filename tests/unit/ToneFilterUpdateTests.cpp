// The level morph designs the tone filters once per block, after all its values are sent: the
// result must be the design of the final values, as if every value had redesigned them.

#include "ProcessorTestSupport.h"
#include "tests/unit/ChainRenderSupport.h"

#include <cmath>
#include <vector>

using namespace processortest;

TEST (ProcessorToneFilters, LevelMorphLeavesTheDesignOfItsFinalValues)
{
    TestProcessor p;
    p.prepare (48000.0, 512);

    juce::AudioBuffer<double> block (2, 512);
    const std::vector<double> before = chainrender::toneStage (*p, false);
    bool moved = false;

    // Levels through every zone of the morph, rising and falling.
    for (const double levelDb : { -60.0, -35.0, -22.0, -12.0, -6.0, -1.0, -9.0, -18.0, -30.0, -45.0 })
    {
        SCOPED_TRACE (levelDb);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), std::pow (10.0, levelDb / 20.0), 512);

        for (int repeat = 0; repeat < 4; ++repeat)
            p->updateLevelMorph (block);

        const auto afterMorph = chainrender::toneStage (*p, false);
        moved = moved || afterMorph != before;

        p->updateToneFilters (0.0f, -1.0f);
        EXPECT_EQ (chainrender::toneStage (*p, false), afterMorph);
    }

    EXPECT_TRUE (moved);   // the morph did move the tone filters

    // Outside the morph, a tone value still redesigns at once.
    p->setEngineValue (EngineValues::toneFrequency, 33.0f);
    EXPECT_FLOAT_EQ (p->toneFilterA->getFrequency (0), 33.0f);
}
