#include "ProcessorTestSupport.h"
#include "processor/ProcessWideValues.h"

#include <cmath>
#include <string>

using namespace processortest;

namespace
{
    int expectedLatency (double sampleRate)
    {
        if (sampleRate == 44100.0) return 48;
        if (sampleRate == 48000.0) return 52;
        if (sampleRate == 96000.0) return 105;
        ADD_FAILURE() << "no expected latency for " << sampleRate;
        return 0;
    }

    template <typename Sample>
    juce::AudioBuffer<Sample> noise (int channels, int samples, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<Sample> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                b.setSample (c, i, (Sample) (random.nextDouble() * 1.6 - 0.8));
        return b;
    }

    enum class Entry { processDouble, processFloat, bypassedDouble, bypassedFloat };

    // Runs one entry over a whole signal in blocks of the given size.
    template <typename Sample>
    void runEntry (PluginProcessor& p, Entry entry, juce::AudioBuffer<Sample>& signal, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<Sample> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);

            if (entry == Entry::bypassedDouble || entry == Entry::bypassedFloat)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
        }
    }

    // Largest difference between the output and the input delayed by `delay` samples.
    template <typename Sample>
    double delayedError (const juce::AudioBuffer<Sample>& output, const juce::AudioBuffer<Sample>& input,
                         int delay, int from = 0)
    {
        double worst = 0.0;
        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = from; i < output.getNumSamples(); ++i)
            {
                const double expected = i >= delay ? (double) input.getSample (c, i - delay) : 0.0;
                worst = std::max (worst, std::abs ((double) output.getSample (c, i) - expected));
            }
        return worst;
    }
}

//==============================================================================================
TEST (ProcessorLatency, ReportedPerRateWithTheDefaults)
{
    TestProcessor p;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        p.prepare (rate, 512);

        const int expected = expectedLatency (rate);
        EXPECT_EQ (p->getLatencySamples(), expected);
        EXPECT_EQ (p->modulationLatencySamples(), expected);
        EXPECT_EQ ((int) p->latencyDelay->getDelaySamples(), expected);
        EXPECT_GT (p->latencyDelay->getRingSize(), 0);

        setParameter (*p, ParameterIds::flangeSw, 1.0f);
        EXPECT_EQ (p->getLatencySamples(), 0);
        setParameter (*p, ParameterIds::flangeSw, 0.0f);
        EXPECT_EQ (p->getLatencySamples(), expected);

        setParameter (*p, ParameterIds::modulationSw, 0.0f);
        EXPECT_EQ (p->getLatencySamples(), 0);
        setParameter (*p, ParameterIds::modulationSw, 1.0f);
        EXPECT_EQ (p->getLatencySamples(), expected);
    }
}

// With Bypass (the parameter or the host's own bypass) the output is the input delayed by
// exactly the reported latency, in both precisions and for host blocks longer than prepared.
TEST (ProcessorBypass, OutputIsTheInputDelayedByTheReportedLatency)
{
    struct Case { const char* what; double rate; int prepared, hostBlock; Entry entry; bool modulation; };
    const Case cases[] = {
        { "Bypass, double, 44.1 kHz",              44100.0, 512, 512,  Entry::processDouble,  true },
        { "Bypass, float, 96 kHz, long blocks",    96000.0, 256, 1000, Entry::processFloat,   true },
        { "Bypass, double, Modulation off",        48000.0, 512, 300,  Entry::processDouble,  false },
        { "host bypass, double, long blocks",      48000.0, 128, 700,  Entry::bypassedDouble, true },
        { "host bypass, float",                    44100.0, 512, 512,  Entry::bypassedFloat,  true },
        { "host bypass, float, Modulation off",    48000.0, 512, 512,  Entry::bypassedFloat,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestProcessor p;
        setParameter (*p, ParameterIds::modulationSw, c.modulation ? 1.0f : 0.0f);
        if (c.entry == Entry::processDouble || c.entry == Entry::processFloat)
            setParameter (*p, ParameterIds::bypass, 1.0f);
        p.prepare (c.rate, c.prepared);

        const int latency = p->getLatencySamples();
        EXPECT_EQ (latency, c.modulation ? expectedLatency (c.rate) : 0);

        if (c.entry == Entry::processFloat || c.entry == Entry::bypassedFloat)
        {
            auto input = noise<float> (2, 4000, 7);
            auto output = input;
            runEntry (*p, c.entry, output, c.hostBlock);
            EXPECT_EQ (delayedError (output, input, latency), 0.0);
        }
        else
        {
            auto input = noise<double> (2, 4000, 7);
            auto output = input;
            runEntry (*p, c.entry, output, c.hostBlock);
            EXPECT_EQ (delayedError (output, input, latency), 0.0);
        }
    }
}

TEST (ProcessorBypass, TheChainProcessesSilenceMeanwhile)
{
    TestProcessor p;
    setParameter (*p, ParameterIds::bypass, 1.0f);
    p.prepare (48000.0, 512);

    auto signal = noise<double> (2, 512 * 8, 3);
    processInBlocks (*p, signal, 512);
    (void) p->readInputRms (0);   // the first means still count the 0 dB the history starts with
    (void) p->readInputRms (1);
    processInBlocks (*p, signal, 512);

    // The input meters see the cleared block (-100 dB) and so stay on their floor.
    EXPECT_FLOAT_EQ (p->readInputRms (0), -63.0f);
    EXPECT_FLOAT_EQ (p->readInputRms (1), -63.0f);
    EXPECT_FLOAT_EQ (p->readInputPeak (0), -63.0f);
    EXPECT_FLOAT_EQ (p->readInputPeak (1), -63.0f);
}

// In THRU (Tape SW 1) the 1.1 ms modulated delay does not run, yet the latency stays reported:
// the output must still be the input delayed by that latency, as it is under Bypass.
TEST (ProcessorThru, StaysAlignedWithTheReportedLatency)
{
    for (const bool modulation : { true, false })
    {
        SCOPED_TRACE (modulation ? "Modulation SW on" : "Modulation SW off");
        TestProcessor p;
        setParameter (*p, ParameterIds::tapeSw, 1.0f);
        setParameter (*p, ParameterIds::modulationSw, modulation ? 1.0f : 0.0f);
        p.prepare (44100.0, 512);
        ASSERT_EQ (p->tapeSwState.load(), 1);

        const int latency = p->getLatencySamples();
        EXPECT_EQ (latency, modulation ? 48 : 0);

        juce::AudioBuffer<double> signal (2, 8192);
        fillImpulse (signal, 6000);
        processInBlocks (*p, signal, 512);

        EXPECT_EQ (indexOfLargest (signal, 0), 6000 + latency);
        EXPECT_EQ (indexOfLargest (signal, 1), 6000 + latency);
        EXPECT_NEAR (signal.getSample (0, 6000 + latency), 1.0, 0.02);

        // Bypass on the same instance lands at the same place.
        setParameter (*p, ParameterIds::bypass, 1.0f);
        fillImpulse (signal, 6000);
        processInBlocks (*p, signal, 512);
        EXPECT_EQ (indexOfLargest (signal, 0), 6000 + latency);
    }
}

// With the tape in, the 1.1 ms wow/flutter delay carries the latency: an impulse comes out
// within the modulation's swing of the reported latency, with either delay and with neither.
TEST (ProcessorTapeIn, ImpulseArrivesAtTheReportedLatency)
{
    struct Case { float modulationMode, modulation; };
    const Case cases[] = { { 1, 1 }, { 0, 1 }, { 1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.modulationMode) + "/" + juce::String (c.modulation));
        TestProcessor p;
        setParameter (*p, ParameterIds::modulationMode, c.modulationMode);
        setParameter (*p, ParameterIds::modulationSw, c.modulation);
        setParameter (*p, ParameterIds::wow, 0.0f);
        setParameter (*p, ParameterIds::flutter, 0.0f);
        p.prepare (44100.0, 512);

        juce::AudioBuffer<double> signal (2, 6144);
        fillImpulse (signal, 4000, 0.5);
        processInBlocks (*p, signal, 512);

        // Energy centroid of the response.
        double energy = 0.0, moment = 0.0;
        for (int i = 3900; i < 4400; ++i)
        {
            const double e = signal.getSample (0, i) * signal.getSample (0, i);
            energy += e;
            moment += e * (i - 4000);
        }

        ASSERT_GT (energy, 0.0);
        EXPECT_NEAR (moment / energy, p->getLatencySamples(), 3.0);
    }
}

// In THRU only the input stage, shelves and output stage act: after the start-up glides the
// output is the delayed input, scaled by the output gain and negated by the polarity switch.
TEST (ProcessorThru, OutputGainAndPolarity)
{
    struct Case { float outputDb; bool flip; double gain; };
    const Case cases[] = { { 0.0f, false, 1.0 }, { 6.0f, false, 1.9953 }, { -12.0f, true, -0.2512 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outputDb);
        TestProcessor p;
        setParameter (*p, ParameterIds::tapeSw, 1.0f);
        setParameter (*p, ParameterIds::output, c.outputDb);
        setParameter (*p, ParameterIds::polarityFlip, c.flip ? 1.0f : 0.0f);
        p.prepare (48000.0, 512);

        auto input = noise<double> (2, 48000 / 4, 11);
        auto output = input;
        processInBlocks (*p, output, 512);

        const int from = 4800;   // 100 ms
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < output.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (output.getSample (ch, i) - c.gain * input.getSample (ch, i - 52)));

        EXPECT_LT (worst, 2.0e-3 * std::abs (c.gain));
    }
}

//==============================================================================================
// Float and double host buffers give the same result: to float precision where nothing random
// runs (THRU), and closely with the whole chain (its detectors drift a little per instance).
TEST (ProcessorPrecision, FloatAndDoubleEntriesAgree)
{
    struct Case { const char* what; bool thru; double tolerance; };
    const Case cases[] = { { "THRU", true, 1.0e-6 }, { "whole chain", false, 2.0e-3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestProcessor d, f;

        for (auto* p : { &d, &f })
        {
            setParameter (**p, ParameterIds::tapeSw, c.thru ? 1.0f : 0.0f);
            p->prepare (48000.0, 512);
        }

        auto input = noise<double> (2, 48000 / 5, 5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, (double) (float) input.getSample (ch, i));

        juce::AudioBuffer<double> outDouble (input);
        juce::AudioBuffer<float> outFloat (2, input.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                outFloat.setSample (ch, i, (float) input.getSample (ch, i));

        runEntry (*d, Entry::processDouble, outDouble, 480);
        runEntry (*f, Entry::processFloat, outFloat, 480);

        double worst = 0.0, peak = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                worst = std::max (worst, std::abs (outDouble.getSample (ch, i) - (double) outFloat.getSample (ch, i)));
                peak = std::max (peak, std::abs (outDouble.getSample (ch, i)));
            }

        EXPECT_GT (peak, 0.1);
        EXPECT_LT (worst, c.tolerance);
    }
}

//==============================================================================================
// Robustness: every tape switch combination with silence, full-scale noise and DC, at rates
// from 22.05 to 192 kHz, block sizes from 1 to 8192 (changing from block to block and longer
// than prepared), both precisions and both layouts. No output sample may be NaN, infinite or
// denormal.
namespace
{
    enum class Signal { silence, noise, dc };

    struct RobustnessCase
    {
        const char* what;
        double rate;
        int prepared;
        int channels;
        bool useFloat;
        std::vector<int> blocks;   // host block sizes, used in turn
        int samplesPerSignal;
        bool everythingOn;
    };

    template <typename Sample>
    bool isClean (Sample x)
    {
        return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL;
    }

    template <typename Sample>
    void runRobustness (PluginProcessor& p, const RobustnessCase& c, Signal signal, juce::Random& random,
                        int& blockCounter, std::string& failure)
    {
        juce::AudioBuffer<Sample> buffer (c.channels, 8192);
        juce::MidiBuffer midi;
        int done = 0;

        while (done < c.samplesPerSignal && failure.empty())
        {
            const int n = c.blocks[(size_t) (blockCounter++ % (int) c.blocks.size())];
            buffer.setSize (c.channels, n, false, false, true);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, signal == Signal::silence ? (Sample) 0
                                            : signal == Signal::dc ? (Sample) 1
                                                                   : (Sample) (random.nextDouble() * 2.0 - 1.0));

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < c.channels && failure.empty(); ++ch)
                for (int i = 0; i < n; ++i)
                    if (! isClean (buffer.getSample (ch, i)))
                    {
                        failure = "sample " + std::to_string (done + i) + " of channel " + std::to_string (ch)
                                  + " is " + std::to_string ((double) buffer.getSample (ch, i));
                        break;
                    }

            done += n;
        }
    }
}

TEST (ProcessorRobustness, NoNaNInfinityOrDenormalAnywhere)
{
    const RobustnessCase cases[] = {
        { "22.05 kHz, blocks of 1",                   22050.0,  1,    2, false, { 1 },                        96,   false },
        { "44.1 kHz, sizes changing, some too long",  44100.0,  512,  2, true,  { 512, 1, 77, 2048, 300, 8192 }, 2048, false },
        { "48 kHz mono, everything on",               48000.0,  256,  1, true,  { 256, 31 },                 1024, true },
        { "96 kHz, blocks of 8192",                   96000.0,  8192, 2, false, { 8192 },                     8192, false },
        { "192 kHz, everything on, too-long blocks",  192000.0, 64,   2, false, { 1000, 64, 3 },              2048, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestProcessor p (c.channels);

        // Switches apply at once, so every combination below runs straight away.
        p->parameterChanged (ParameterIds::fxDim, 0.0f);

        if (c.everythingOn)
        {
            for (const auto* id : { &ParameterIds::dlySw, &ParameterIds::lofiSw, &ParameterIds::flangeSw })
                setParameter (*p, *id, 1.0f);
            setParameter (*p, ParameterIds::hiss, 100.0f);
            setParameter (*p, ParameterIds::wow, 100.0f);
            setParameter (*p, ParameterIds::flutter, 100.0f);
            setParameter (*p, ParameterIds::dlyFeedback, 100.0f);
            setParameter (*p, ParameterIds::lofiRange, 10.0f);
            setParameter (*p, ParameterIds::biasLowRange, -10.0f);
            setParameter (*p, ParameterIds::biasHighRange, 10.0f);
            setParameter (*p, ParameterIds::input, 18.0f);
            setParameter (*p, ParameterIds::output, 18.0f);
            setParameter (*p, ParameterIds::modulationMode, 0.0f);
        }

        p.prepare (c.rate, c.prepared);
        p->parameterChanged (ParameterIds::fxDim, 0.0f);

        juce::Random random (42);
        int blockCounter = 0;

        for (int combination = 0; combination < 8; ++combination)
        {
            setParameter (*p, ParameterIds::tapeSw, (float) (combination & 1));
            setParameter (*p, ParameterIds::formulaSw, (float) ((combination >> 1) & 1));
            setParameter (*p, ParameterIds::ipsSw, (float) ((combination >> 2) & 1));
            ASSERT_EQ (p->tapeSwState.load(), combination & 1);

            for (const auto signal : { Signal::noise, Signal::dc, Signal::silence })
            {
                std::string failure;
                if (c.useFloat)
                    runRobustness<float> (*p, c, signal, random, blockCounter, failure);
                else
                    runRobustness<double> (*p, c, signal, random, blockCounter, failure);

                EXPECT_TRUE (failure.empty()) << "tape/formula/ips " << (combination & 1) << ((combination >> 1) & 1)
                                              << ((combination >> 2) & 1) << ", signal " << (int) signal << ": " << failure;
            }
        }

        // The meters stay finite too.
        for (int row = 0; row < 2; ++row)
        {
            EXPECT_TRUE (std::isfinite (p->readOutputRms (row)));
            EXPECT_TRUE (std::isfinite (p->readOutputPeak (row)));
        }
        EXPECT_TRUE (std::isfinite (p->readGainReduction()));
    }
}

//==============================================================================================
TEST (ProcessorLayouts, MonoAndStereoBothProcess)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        TestProcessor p (channels);
        ASSERT_EQ (p->getTotalNumInputChannels(), channels);
        p.prepare (48000.0, 512);
        EXPECT_EQ ((int) p->processSpec.numChannels, channels);

        juce::AudioBuffer<float> signal (channels, 4096);
        fillSine (signal, 440.0, 48000.0, 0.5, 0);
        juce::MidiBuffer midi;
        for (int start = 0; start < 4096; start += 512)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), channels, start, 512);
            p->processBlock (block, midi);
        }

        // Sound comes out of every channel.
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_GT (signal.getRMSLevel (ch, 2048, 2048), 0.05f) << "channel " << ch;

        // With one input channel the right readers show the left peaks.
        if (channels == 1)
        {
            EXPECT_EQ (p->readOutputPeak (1), p->readOutputPeak (0));
            EXPECT_EQ (p->readInputPeak (1), p->readInputPeak (0));
        }
        else
        {
            EXPECT_GT (p->readOutputPeak (1), -63.0f);
        }
    }
}

// A reader that finds a new value takes it and leaves the floor behind; reading again before
// the next block gives the same value.
TEST (ProcessorMeters, RmsReadersTakeAndClear)
{
    TestProcessor p;
    p.prepare (48000.0, 512);

    juce::AudioBuffer<double> signal (2, 512 * 4);
    fillSine (signal, 1000.0, 48000.0, 0.5, 0);
    processInBlocks (*p, signal, 512);

    const float first = p->readOutputRms (0);
    EXPECT_GT (first, -63.0f);
    EXPECT_LT (first, 0.0f);
    EXPECT_DOUBLE_EQ (p->rmsMeters[PluginProcessor::outputLeft].getHeldValue(), -63.0);
    EXPECT_EQ (p->readOutputRms (0), first);

    // Peak ramps fall only through the decay timer (a quiet block sets their target).
    juce::AudioBuffer<double> quiet (2, 1024);
    quiet.clear();
    processInBlocks (*p, quiet, 512);
    const float peak = p->readOutputPeak (0);
    for (int i = 0; i < 12; ++i)
        p->timerCallback (PluginProcessor::peakDecayTimer);
    EXPECT_LT (p->readOutputPeak (0), peak);
    EXPECT_FLOAT_EQ (p->readOutputPeak (0), -63.0f);
}

// The input meters measure after the input gain, or the raw host input while the
// process-wide metering point is 0.
TEST (ProcessorMeters, MeteringPointChoosesTheRawOrTheGainedInput)
{
    struct Case { float meteringPoint; double expectedDb; };
    const double sineDb = 20.0 * std::log10 (0.1 / std::sqrt (2.0));
    const Case cases[] = { { 1.0f, sineDb + 12.0 }, { 0.0f, sineDb } };

    TestProcessor p;
    setParameter (*p, ParameterIds::input, 12.0f);
    p.prepare (48000.0, 512);

    juce::AudioBuffer<double> signal (2, 512 * 12);
    int64_t position = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meteringPoint);
        const float previous = ProcessWideValues::meteringPoint.exchange (c.meteringPoint);

        fillSine (signal, 375.0, 48000.0, 0.1, position);
        position += signal.getNumSamples();
        processInBlocks (*p, signal, 512);
        (void) p->readInputRms (0);

        // A falling level only shows once the reader took the higher one.
        fillSine (signal, 375.0, 48000.0, 0.1, position);
        position += signal.getNumSamples();
        processInBlocks (*p, signal, 512);
        const float measured = p->readInputRms (0);

        ProcessWideValues::meteringPoint = previous;
        EXPECT_NEAR (measured, c.expectedDb, 0.2);
    }
}

// With Hiss Dim on, the hiss only sounds while the host's transport plays (here there is no
// play head, so never).
TEST (ProcessorHiss, DimmedHissIsSilentWhileTheTransportStands)
{
    TestProcessor p;
    setParameter (*p, ParameterIds::hiss, 100.0f);
    p.prepare (48000.0, 512);

    juce::AudioBuffer<double> silence (2, 512 * 20);
    auto tailRms = [&]
    {
        silence.clear();
        processInBlocks (*p, silence, 512);
        return silence.getRMSLevel (0, 512 * 10, 512 * 10);
    };

    const double hiss = tailRms();
    EXPECT_GT (hiss, 1.0e-5);

    setParameter (*p, ParameterIds::hissDim, 1.0f);
    const double dimmed = tailRms();
    setParameter (*p, ParameterIds::hissDim, 0.0f);

    EXPECT_LT (dimmed, hiss * 0.01);   // at least 40 dB down
    EXPECT_FALSE (p->transportPlaying.load());
}
