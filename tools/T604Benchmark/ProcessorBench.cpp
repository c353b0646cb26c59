#include "tools/T604Benchmark/ProcessorBench.h"

#include <malloc.h>

namespace
{
    // The tape drift is paced by a millisecond clock. The benchmark runs many times faster
    // than real time, so the wall clock would let the drift fire far less often per second of
    // audio than in a host playing in real time; it follows the audio played instead.
    double playedMilliseconds = 0.0;
    juce::uint32 audioClock() { return (juce::uint32) playedMilliseconds; }
}

ProcessorBench::ProcessorBench (const BenchmarkSettings& settings, double sampleRate, int blockSize, bool shouldUseDouble)
    : processor (std::make_unique<PluginProcessor>()), useDouble (shouldUseDouble)
{
    // Set before preparing: preparation sends every parameter through the dispatch, so the
    // tape switches take effect without waiting for the fade timers.
    applySettings (*processor, settings);
    playedMilliseconds = 0.0;
    processor->tapeEngine.setClock (&audioClock);
    millisecondsPerBlock = 1000.0 * blockSize / sampleRate;

    processor->setNonRealtime (false);
    processor->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision
                                                 : juce::AudioProcessor::singlePrecision);
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // Noise at about -12 dBFS, fixed seed. One stretch, longer than any block and a multiple of
    // every block size timed, is played block after block, so every block size hears the same
    // signal (one repeated block would be a tone at the block rate, and a different one per size).
    juce::Random random (604);
    sourceLength = juce::jmax (sourceFrames, blockSize);
    floatSource.setSize (2, sourceLength);
    doubleSource.setSize (2, sourceLength);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sourceLength; ++i)
        {
            const auto v = (random.nextDouble() * 2.0 - 1.0) * 0.25;
            floatSource.setSample (ch, i, (float) v);
            doubleSource.setSample (ch, i, v);
        }
    floatBlock.setSize (2, blockSize);
    doubleBlock.setSize (2, blockSize);

    // Let smoothers and level followers settle for about a second before timing.
    for (int n = 0; n < (int) (sampleRate / blockSize) + 1; ++n)
        processOneBlock();

    if (settings.silenceAfterSignal)
    {
        floatSource.clear();
        doubleSource.clear();
        for (int n = 0; n < 5 * ((int) (sampleRate / blockSize) + 1); ++n)
            processOneBlock();
    }
}

void ProcessorBench::processOneBlock()
{
    const int n = useDouble ? doubleBlock.getNumSamples() : floatBlock.getNumSamples();
    if (sourcePosition + n > sourceLength)
        sourcePosition = 0;

    if (useDouble)
    {
        for (int ch = 0; ch < 2; ++ch)
            doubleBlock.copyFrom (ch, 0, doubleSource, ch, sourcePosition, n);
        processor->processBlock (doubleBlock, midi);
    }
    else
    {
        for (int ch = 0; ch < 2; ++ch)
            floatBlock.copyFrom (ch, 0, floatSource, ch, sourcePosition, n);
        processor->processBlock (floatBlock, midi);
    }

    sourcePosition += n;
    playedMilliseconds += millisecondsPerBlock;
}

void ProcessorBench::applySettings (PluginProcessor& p, const BenchmarkSettings& settings)
{
    for (auto* parameter : p.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (settings.values.containsKey (withId->getParameterID()))
            {
                const auto value = settings.values[withId->getParameterID()].getFloatValue();
                withId->setValueNotifyingHost (withId->convertTo0to1 (value));
            }
}

juce::int64 ProcessorBench::measurePreparedInstanceBytes (double sampleRate, int blockSize)
{
    // The test signal is made first, so it is not counted.
    juce::AudioBuffer<double> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (604);

    const auto before = mallinfo2();
    auto p = std::make_unique<PluginProcessor>();
    p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);

    // Measured after a second of processing, so whatever the first blocks bring in counts.
    for (int n = 0; n < (int) (sampleRate / blockSize) + 1; ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, (random.nextDouble() * 2.0 - 1.0) * 0.25);
        p->processBlock (block, midi);
    }
    const auto after = mallinfo2();
    // Heap in use (small blocks plus mmapped blocks) grown by the one instance.
    return (juce::int64) (after.uordblks + after.hblkhd) - (juce::int64) (before.uordblks + before.hblkhd);
}
