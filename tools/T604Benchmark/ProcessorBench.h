#pragma once

#include "processor/PluginProcessor.h"
#include "tools/T604Benchmark/BenchmarkSettings.h"

#include <memory>

// One prepared processor with a stretch of noise, ready to be timed.
class ProcessorBench
{
public:
    ProcessorBench (const BenchmarkSettings& settings, double sampleRate, int blockSize, bool useDouble);

    void processOneBlock();

    PluginProcessor& getProcessor() noexcept { return *processor; }

    // Heap bytes held by one processor constructed and prepared at this rate and block size,
    // after a second of processing.
    static juce::int64 measurePreparedInstanceBytes (double sampleRate, int blockSize);

private:
    static void applySettings (PluginProcessor&, const BenchmarkSettings&);

    std::unique_ptr<PluginProcessor> processor;
    bool useDouble;
    static constexpr int sourceFrames = 8192;
    int sourceLength = 0, sourcePosition = 0;
    double millisecondsPerBlock = 0.0;
    juce::AudioBuffer<float> floatSource, floatBlock;
    juce::AudioBuffer<double> doubleSource, doubleBlock;
    juce::MidiBuffer midi;
};
