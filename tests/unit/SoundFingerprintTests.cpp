// Sound fingerprints of the whole processor. Each case renders a seeded one-second signal
// through a fresh PluginProcessor with one group of settings, then reduces the render to the
// RMS and peak (dB) of each channel in every 50 ms window, and compares that with the stored
// table tests/unit/fingerprints/<case>.txt within 0.05 dB.
//
// Environment:
//   T604_FINGERPRINT_WRITE=1    write the reference tables from this build instead of comparing
//                               (only when the sound is meant to change; review the diff).
//   T604_FINGERPRINT_DUMP=DIR   also write each render as DIR/<case>.wav (32-bit float), so the
//                               renders of two builds can be nulled:
//                               bash tools/null-renders.sh OLD_DIR NEW_DIR
//                               (or ./build/t604host compare OLD_DIR/x.wav NEW_DIR/x.wav).

#include "ProcessorTestSupport.h"

#include "dsp/RandomSeeds.h"
#include "processor/ProcessWideValues.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef T604_FINGERPRINT_DIR
 #error "the build passes the folder of the reference tables"
#endif

using namespace processortest;

namespace
{
    constexpr double windowSeconds = 0.05;
    constexpr double renderSeconds = 1.0;
    constexpr double toleranceDb = 0.05;
    constexpr double floorDb = -200.0;

    struct Setting
    {
        const juce::String* id;
        float value;
    };

    struct FingerprintCase
    {
        std::string name;          // the settings' name; rate, block and precision are appended
        std::vector<Setting> settings;
        double rate;
        int block;
        bool useDouble;
        std::uint32_t seed;
        bool silentInput = false;   // only for stages that add noise

        std::string fullName() const
        {
            return name + "_" + std::to_string ((int) rate) + "_" + std::to_string (block)
                   + (useDouble ? "_double" : "_float");
        }
    };

    using Ids = ParameterIds;

    std::vector<FingerprintCase> allCases()
    {
        std::vector<FingerprintCase> cases;

        // Each case's seed follows from its name, so adding a case leaves the others' renders alone.
        auto add = [&] (const std::string& name, std::vector<Setting> settings, double rate, int block, bool useDouble)
        {
            cases.push_back ({ name, std::move (settings), rate, block, useDouble, 0 });
            cases.back().seed = (std::uint32_t) juce::String (cases.back().fullName()).hashCode();
        };

        // Defaults in every rate, block size and precision.
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int block : { 64, 512 })
                for (bool useDouble : { false, true })
                    add ("defaults", {}, rate, block, useDouble);

        // Every switch on, with the tape section in (Tape SW on would pass it by) and the
        // controls the switches bring in away from neutral. Bypass and InfoDump are left out:
        // neither is part of the sound.
        const std::vector<Setting> everySwitch {
            { &Ids::polarityFlip, 1.0f }, { &Ids::centerSw, 1.0f },
            { &Ids::dlySw, 1.0f }, { &Ids::dlyFeedback, 30.0f }, { &Ids::dlyOffset, 1.5f },
            { &Ids::hiss, 40.0f },
            { &Ids::shelfPosition, 1.0f }, { &Ids::lowShelfSw, 1.0f }, { &Ids::lowShelfGain, 4.0f },
            { &Ids::highShelfSw, 1.0f }, { &Ids::highShelfGain, -3.0f },
            { &Ids::ipsSw, 1.0f }, { &Ids::formulaSw, 1.0f },
            { &Ids::lofiSw, 1.0f }, { &Ids::lofiRange, 4.0f },
            { &Ids::biasLowSw, 1.0f }, { &Ids::biasLowRange, 5.0f },
            { &Ids::biasHighSw, 1.0f }, { &Ids::biasHighRange, -5.0f },
            { &Ids::modulationSw, 1.0f }, { &Ids::modulationMode, 1.0f },
            { &Ids::wow, 40.0f }, { &Ids::flutter, 40.0f }, { &Ids::flangeSw, 1.0f },
        };
        add ("everySwitchOn", everySwitch, 48000.0, 512, true);
        add ("everySwitchOn", everySwitch, 44100.0, 64, false);
        add ("everySwitchOn", everySwitch, 96000.0, 512, false);

        // The benchmark's "everything" setting.
        const std::vector<Setting> everything {
            { &Ids::dlySw, 1.0f }, { &Ids::dlyFeedback, 40.0f }, { &Ids::dlyOffset, 2.0f },
            { &Ids::lofiSw, 1.0f }, { &Ids::lofiRange, 3.0f }, { &Ids::modulationSw, 1.0f },
            { &Ids::wow, 60.0f }, { &Ids::flutter, 60.0f }, { &Ids::hiss, 50.0f },
            { &Ids::formulaSw, 1.0f }, { &Ids::ipsSw, 1.0f },
        };
        add ("everything", everything, 48000.0, 512, true);
        add ("everything", everything, 48000.0, 64, false);

        // Formula/IPS pairs (0/0 is the default).
        add ("formula0ips1", { { &Ids::formulaSw, 0.0f }, { &Ids::ipsSw, 1.0f } }, 44100.0, 512, true);
        add ("formula1ips0", { { &Ids::formulaSw, 1.0f }, { &Ids::ipsSw, 0.0f } }, 48000.0, 64, false);
        add ("formula1ips1", { { &Ids::formulaSw, 1.0f }, { &Ids::ipsSw, 1.0f } }, 96000.0, 512, true);
        add ("formula1ips1", { { &Ids::formulaSw, 1.0f }, { &Ids::ipsSw, 1.0f } }, 44100.0, 64, false);

        // Tape SW: THRU (the tape section in is the default).
        add ("tapeThru", { { &Ids::tapeSw, 1.0f } }, 48000.0, 512, false);
        add ("tapeThru", { { &Ids::tapeSw, 1.0f } }, 96000.0, 64, true);
        add ("tapeThruNoModulation", { { &Ids::tapeSw, 1.0f }, { &Ids::modulationSw, 0.0f } }, 44100.0, 512, true);

        // DLY SW with feedback, at each tape speed.
        add ("delayFeedbackIps1", { { &Ids::dlySw, 1.0f }, { &Ids::dlyIps, 1.0f }, { &Ids::dlyFeedback, 60.0f } },
             44100.0, 512, false);
        add ("delayFeedbackIps0", { { &Ids::dlySw, 1.0f }, { &Ids::dlyIps, 0.0f }, { &Ids::dlyFeedback, 80.0f },
                                    { &Ids::dlyOffset, 5.0f }, { &Ids::dlyLowPass, 6000.0f }, { &Ids::dlyHighPass, 150.0f } },
             48000.0, 64, true);
        add ("delayFeedbackIps2", { { &Ids::dlySw, 1.0f }, { &Ids::dlyIps, 2.0f }, { &Ids::dlyFeedback, 40.0f },
                                    { &Ids::dlyBlend, 80.0f } },
             96000.0, 512, false);

        // Lo-fi both ways of its range.
        add ("lofiUp", { { &Ids::lofiSw, 1.0f }, { &Ids::lofiRange, 6.0f } }, 48000.0, 512, true);
        add ("lofiDown", { { &Ids::lofiSw, 1.0f }, { &Ids::lofiRange, -6.0f } }, 44100.0, 64, false);

        // Hiss (drawn from the seeded noise).
        add ("hiss", { { &Ids::hiss, 70.0f } }, 48000.0, 64, false);
        add ("hiss", { { &Ids::hiss, 70.0f } }, 96000.0, 512, true);
        add ("hissFormula1", { { &Ids::hiss, 100.0f }, { &Ids::formulaSw, 1.0f } }, 44100.0, 512, true);
        add ("hissInSilence", { { &Ids::hiss, 50.0f } }, 48000.0, 512, true);
        cases.back().silentInput = true;

        // Wow and flutter in both modes, the flange and modulation off.
        const std::vector<Setting> fast { { &Ids::modulationSw, 1.0f }, { &Ids::modulationMode, 1.0f },
                                          { &Ids::wow, 70.0f }, { &Ids::flutter, 70.0f } };
        const std::vector<Setting> slow { { &Ids::modulationSw, 1.0f }, { &Ids::modulationMode, 0.0f },
                                          { &Ids::wow, 70.0f }, { &Ids::flutter, 70.0f } };
        add ("wowFlutterFast", fast, 48000.0, 512, false);
        add ("wowFlutterFast", fast, 96000.0, 64, true);
        add ("wowFlutterSlow", slow, 44100.0, 512, true);
        add ("wowFlutterSlow", slow, 48000.0, 64, false);
        add ("flange", { { &Ids::flangeSw, 1.0f }, { &Ids::wow, 50.0f } }, 44100.0, 512, false);
        add ("modulationOff", { { &Ids::modulationSw, 0.0f } }, 48000.0, 512, true);

        // Shelves and bias on both sides of the tape, and a hot input into the tape.
        add ("shelvesAfterTape", { { &Ids::lowShelfGain, 6.0f }, { &Ids::highShelfGain, -6.0f },
                                   { &Ids::biasLowRange, -4.0f }, { &Ids::biasHighRange, 7.0f } },
             96000.0, 512, true);
        add ("shelvesBeforeTape", { { &Ids::shelfPosition, 1.0f }, { &Ids::lowShelfGain, -5.0f },
                                    { &Ids::highShelfGain, 5.0f } },
             44100.0, 64, true);
        add ("hotInput", { { &Ids::input, 12.0f }, { &Ids::output, -6.0f } }, 48000.0, 512, false);
        add ("centerStage", { { &Ids::centerSw, 1.0f }, { &Ids::stageFocus, 0.0f } }, 48000.0, 64, true);

        return cases;
    }

    // A repeatable signal with content across the spectrum and level steps: three sines per
    // channel, a logarithmic sweep to 20 kHz and seeded noise bursts, under a gain that steps
    // every 125 ms from -30 dB to +3 dB.
    juce::AudioBuffer<double> testSignal (double rate, std::uint32_t seed)
    {
        const int length = (int) std::lround (renderSeconds * rate);
        juce::AudioBuffer<double> signal (2, length);
        juce::Random random ((juce::int64) seed);

        const double steps[] = { 0.5, 0.1, 1.0, 0.25, 0.7, 0.03, 1.4, 0.35 };
        const double sines[2][3] = { { 110.0, 1000.0, 6500.0 }, { 165.0, 2200.0, 9000.0 } };
        const double twoPi = juce::MathConstants<double>::twoPi;
        const double sweepStart = 20.0, sweepEnd = 20000.0;
        const double sweepRate = std::log (sweepEnd / sweepStart) / renderSeconds;

        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            const double gain = steps[juce::jmin (7, (int) (t / 0.125))];
            const bool burst = std::fmod (t, 0.125) < 0.04;
            const double sweepPhase = twoPi * sweepStart * (std::exp (sweepRate * t) - 1.0) / sweepRate;

            for (int ch = 0; ch < 2; ++ch)
            {
                double v = 0.3 * std::sin (twoPi * sines[ch][0] * t)
                           + 0.2 * std::sin (twoPi * sines[ch][1] * t + 0.5 * ch)
                           + 0.08 * std::sin (twoPi * sines[ch][2] * t)
                           + 0.2 * std::sin (sweepPhase + 1.3 * ch);
                const double noise = random.nextDouble() * 2.0 - 1.0;   // drawn every sample, so both channels differ
                if (burst)
                    v += 0.3 * noise;
                signal.setSample (ch, i, gain * v);
            }
        }

        return signal;
    }

    // The tape engine paces its drift by a millisecond clock; renders run it from the rendered
    // time instead of the wall clock, so they repeat. It starts well above zero, as the system
    // clock does, so the first block draws the drift as it does in use.
    std::atomic<juce::uint32> renderClockMs { 0 };
    juce::uint32 renderClock() { return renderClockMs.load(); }
    constexpr juce::uint32 renderClockStartMs = 1000000;

    // Renders one case in blocks of its prepared size through the entry of its precision.
    juce::AudioBuffer<double> render (const FingerprintCase& c, std::uint32_t seed)
    {
        auto input = testSignal (c.rate, c.seed);
        if (c.silentInput)
            input.clear();

        // Hiss Dim is shared by every instance in the process; keep it off (hiss always sounds).
        const float hissDim = ProcessWideValues::hissDim.exchange (0.0f);

        RandomSeeds::fixForTesting (seed);
        juce::AudioBuffer<double> output (input);

        {
            TestProcessor p;

            // Set before preparing: the preparation applies every parameter, and the tape
            // switches are settled at once.
            for (const auto& s : c.settings)
                setParameter (*p, *s.id, s.value);

            p->tapeEngine.setClock (&renderClock);
            p->setProcessingPrecision (c.useDouble ? juce::AudioProcessor::doublePrecision
                                                   : juce::AudioProcessor::singlePrecision);
            p.prepare (c.rate, c.block);

            juce::MidiBuffer midi;
            juce::AudioBuffer<float> floatBlock (2, c.block);

            for (int start = 0; start < output.getNumSamples(); start += c.block)
            {
                const int n = juce::jmin (c.block, output.getNumSamples() - start);
                renderClockMs = renderClockStartMs + (juce::uint32) ((juce::int64) start * 1000 / (juce::int64) c.rate);

                if (c.useDouble)
                {
                    juce::AudioBuffer<double> block (output.getArrayOfWritePointers(), 2, start, n);
                    p->processBlock (block, midi);
                }
                else
                {
                    juce::AudioBuffer<float> block (floatBlock.getArrayOfWritePointers(), 2, 0, n);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < n; ++i)
                            block.setSample (ch, i, (float) output.getSample (ch, start + i));

                    p->processBlock (block, midi);

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < n; ++i)
                            output.setSample (ch, start + i, (double) block.getSample (ch, i));
                }
            }
        }

        RandomSeeds::useClock();
        ProcessWideValues::hissDim = hissDim;
        return output;
    }

    double toDb (double level)
    {
        return level > 0.0 ? juce::jmax (floorDb, 20.0 * std::log10 (level)) : floorDb;
    }

    // One row per window: L rms, L peak, R rms, R peak (dB).
    using Fingerprint = std::vector<std::array<double, 4>>;

    Fingerprint fingerprintOf (const juce::AudioBuffer<double>& audio, double rate)
    {
        const int window = (int) std::lround (windowSeconds * rate);
        Fingerprint rows;

        for (int start = 0; start + window <= audio.getNumSamples(); start += window)
        {
            std::array<double, 4> row {};

            for (int ch = 0; ch < 2; ++ch)
            {
                double sum = 0.0, peak = 0.0;
                for (int i = start; i < start + window; ++i)
                {
                    const double v = audio.getSample (ch, i);
                    sum += v * v;
                    peak = juce::jmax (peak, std::abs (v));
                }
                row[(size_t) (2 * ch)] = toDb (std::sqrt (sum / window));
                row[(size_t) (2 * ch + 1)] = toDb (peak);
            }

            rows.push_back (row);
        }

        return rows;
    }

    juce::File referenceFile (const FingerprintCase& c)
    {
        return juce::File (T604_FINGERPRINT_DIR).getChildFile (c.fullName() + ".txt");
    }

    juce::String tableText (const FingerprintCase& c, const Fingerprint& rows)
    {
        juce::String text;
        text << "# case window Lrms Lpeak Rrms Rpeak (dB, 50 ms windows)\n";

        for (size_t w = 0; w < rows.size(); ++w)
        {
            text << c.fullName() << " " << (int) w;
            for (double v : rows[w])
                text << " " << juce::String (v, 3);
            text << "\n";
        }

        return text;
    }

    bool readTable (const juce::File& file, Fingerprint& rows)
    {
        if (! file.existsAsFile())
            return false;

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        for (const auto& line : lines)
        {
            if (line.trim().isEmpty() || line.startsWith ("#"))
                continue;

            juce::StringArray fields;
            fields.addTokens (line, " ", {});
            fields.removeEmptyStrings();

            if (fields.size() != 6)
                return false;

            rows.push_back ({ fields[2].getDoubleValue(), fields[3].getDoubleValue(),
                              fields[4].getDoubleValue(), fields[5].getDoubleValue() });
        }

        return true;
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<double>& audio, double rate)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr) << file.getFullPathName();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();   // the writer owns it now

        juce::AudioBuffer<float> samples (2, audio.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                samples.setSample (ch, i, (float) audio.getSample (ch, i));

        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }

    bool environmentFlag (const char* name)
    {
        const char* v = std::getenv (name);
        return v != nullptr && *v != 0 && std::string (v) != "0";
    }

    class Table : public ::testing::TestWithParam<FingerprintCase> {};
}

// Guards the seeding: with the same seed a render repeats sample for sample (drift, noise and
// hiss included), and another seed moves the random parts.
TEST (SoundFingerprintSeeding, RendersRepeatSampleForSample)
{
    for (const auto& c : allCases())
    {
        if (c.fullName() != "everySwitchOn_48000_512_double" && c.fullName() != "hiss_48000_64_float"
            && c.fullName() != "wowFlutterSlow_48000_64_float")
            continue;

        SCOPED_TRACE (c.fullName());
        const auto first = render (c, c.seed);
        const auto second = render (c, c.seed);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* a = first.getReadPointer (ch);
            const auto* b = second.getReadPointer (ch);
            int firstDifference = -1;
            for (int i = 0; i < first.getNumSamples() && firstDifference < 0; ++i)
                if (std::memcmp (a + i, b + i, sizeof (double)) != 0)
                    firstDifference = i;

            EXPECT_EQ (firstDifference, -1) << "channel " << ch << " differs from sample " << firstDifference
                                            << " (" << (double) firstDifference / c.rate << " s)";
        }

        if (c.name == "hiss")
        {
            const auto other = render (c, c.seed + 1000);
            bool moved = false;
            for (int i = 0; i < other.getNumSamples() && ! moved; ++i)
                moved = other.getSample (0, i) != first.getSample (0, i);
            EXPECT_TRUE (moved) << "the hiss does not follow the seed";
        }
    }
}

TEST_P (Table, MatchesReference)
{
    const auto& c = GetParam();
    const auto audio = render (c, c.seed);
    const auto rows = fingerprintOf (audio, c.rate);
    ASSERT_EQ (rows.size(), (size_t) std::lround (renderSeconds / windowSeconds));

    if (const char* dump = std::getenv ("T604_FINGERPRINT_DUMP"); dump != nullptr && *dump != 0)
    {
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (dump));
        folder.createDirectory();
        writeWav (folder.getChildFile (c.fullName() + ".wav"), audio, c.rate);
    }

    const auto file = referenceFile (c);

    if (environmentFlag ("T604_FINGERPRINT_WRITE"))
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (tableText (c, rows)));
        return;
    }

    Fingerprint reference;
    ASSERT_TRUE (readTable (file, reference))
        << "no readable reference " << file.getFullPathName() << " (T604_FINGERPRINT_WRITE=1 writes it)";
    ASSERT_EQ (reference.size(), rows.size());

    const char* columns[] = { "L rms", "L peak", "R rms", "R peak" };
    int mismatches = 0;
    juce::String report;

    for (size_t w = 0; w < rows.size(); ++w)
        for (size_t k = 0; k < 4; ++k)
        {
            const double difference = rows[w][k] - reference[w][k];
            if (std::abs (difference) <= toleranceDb)
                continue;

            if (++mismatches <= 8)
                report << "  window " << (int) w << " (" << juce::String ((double) w * windowSeconds, 2) << " s) "
                       << columns[k] << ": " << juce::String (rows[w][k], 3) << " dB, reference "
                       << juce::String (reference[w][k], 3) << " dB (" << (difference > 0 ? "+" : "")
                       << juce::String (difference, 3) << ")\n";
        }

    EXPECT_EQ (mismatches, 0) << c.fullName() << ": " << mismatches << " values beyond "
                              << toleranceDb << " dB; first ones:\n" << report;
}

INSTANTIATE_TEST_SUITE_P (SoundFingerprint, Table, ::testing::ValuesIn (allCases()),
                          [] (const auto& info) { return info.param.fullName(); });
