/*
 * Takes parameter changes by index and runs audio through a chain of drive, tone filters,
 * dynamics, saturation and limiting. setParameter stores a value in its slot and passes derived
 * settings on to filters, shapers, detector and limiters; the chain reads the remaining slots
 * while it runs. processBlock cuts a block into pieces, applies the input gain and makes two
 * copies: the main signal, which is processed, and the key, which steers the detector. processCore
 * takes these through the stages and mixes the result with the dry signal left in the work buffer.
 * Until prepare has finished, processBlock leaves the audio as it came.
 */
#include "dsp/MultibandEngine.h"
#include "dsp/FiniteCheck.h"

#include <cmath>
#include <cstring>

namespace
{
// Built-in parameter set, in index order. Indices 29, 41 and 64 have no effect.
constexpr std::array<float, MultibandEngine::numParameters> defaultValues {
    80.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.11f, 0.004042f,               //  0.. 9
    0.081f, 6.0f, 0.04f, 0.0f, 1.0f, 0.023f, 60.0f, 0.0f, 18230.0f, 1.0f,            // 10..19
    0.0f, 1.90735e-6f, 0.0f, 0.0f, 0.0f, 0.0f, 19.0f, 0.033f, 949.0f, 1.0f,          // 20..29
    1.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0035f, 3.2f, 0.0f, 0.0f, 0.0f,                   // 30..39
    1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,                      // 40..49
    0.0f, 25.0f, -6.9f, 5.6f, -1.9f, 1.9f, 0.0f, 0.0f, 0.0f, 1.0f,                   // 50..59
    0.0f, 97.0f, 1.0f, 0.0f, 1.0f                                                    // 60..64
};

// What the slots hold between construction and the first preparation.
constexpr std::array<float, MultibandEngine::numParameters> constructionValues {
    0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.022841f,                 //  0.. 9
    0.081001f, 50.0f, 0.0f, 0.0f, 0.0f, 0.0f, 45.0f, 0.0f, 9000.0f, 1.0f,            // 10..19
    1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 45.0f, 0.0f, 9000.0f, 0.0f,                  // 20..29
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0.0f, 0.0f,                     // 30..39
    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,                      // 40..49
    0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f,                    // 50..59
    0.0f, 100.0f, 1.0f, 1.0f, 0.0f                                                   // 60..64
};

// Slots of one tone section: amount, frequency, section on, mode; and its shelf Q.
struct ToneSectionSlots
{
    // These are slot indices, not values: the settings are read through slot() at the time of use,
    // so the table itself stays constant.
    int amount, frequency, on, mode;
    float shelfQ;
    bool onKey;
};

// The position in this table is the section number used for the filters, band buffers and idle
// flags. Even positions must be the low sections and odd ones the high sections, because the
// constructor gives even shelves type 7 and odd ones type 8.
constexpr std::array<ToneSectionSlots, 4> toneSections { {
    { 15, 16, 43, 30, 0.907f, false },   // main low
    { 17, 18, 44, 31, 0.707f, false },   // main high
    { 25, 26, 45, 32, 0.707f, true },    // key low
    { 27, 28, 46, 33, 0.707f, true },    // key high
} };

// The sixteen tone filters lie in one array: four shelves, four band-passes, then a pair of peaks
// per section. Section 2, for example, owns entries 2, 6, 12 and 13.
constexpr int shelfIndex (int section) noexcept    { return section; }
constexpr int bandPassIndex (int section) noexcept { return 4 + section; }
constexpr int peak1Index (int section) noexcept    { return 8 + 2 * section; }
constexpr int peak2Index (int section) noexcept    { return 9 + 2 * section; }

constexpr int softClipper = 0;
constexpr int sineShaper = 1;

// The subtracted constant is 6^-0.5 x 0.1, so an e of 0 gives an amount of practically 0. The
// curve then rises exponentially: an e of 0.6 gives 6^0.1 x 0.1 - 0.0408, about 0.079.
float driveClipperAmount (float e) noexcept
{
    return (float) (std::pow (6.0, (double) e - 0.5) * 0.1 - 0.0408248);
}

// A straight line from 0.045 at v = -10 to 1.8 at v = 10. The built-in -6.9 gives (3.1 x 0.0975 +
// 0.05) x 0.9, about 0.317. applyDynamics multiplies the measured averages by this factor.
float autoTimeFactor (float v) noexcept
{
    return ((v + 10.0f) * 1.95f / 20.0f + 0.05f) * 0.9f;
}
} // namespace

//==============================================================================
float MultibandEngine::getDefaultValue (int index) noexcept
{
    // An index outside the table gives 0 instead of reading past its end. The three indices
    // without effect still return their table entries here, unlike in getParameter.
    return juce::isPositiveAndBelow (index, numParameters) ? defaultValues[(size_t) index] : 0.0f;
}

// Gatekeeper for both access directions: setParameter ignores an index refused here and
// getParameter returns 0 for it.
bool MultibandEngine::hasSlot (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numParameters) && index != 29 && index != 41 && index != 64;
}

// At -100 dB and below the result is exactly 0 rather than a tiny factor; above that it is the
// usual amplitude ratio, so -20 dB gives 0.1.
float MultibandEngine::dbToGain (double db) noexcept
{
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db / 20.0);
}

void MultibandEngine::copyInto (juce::AudioBuffer<double>& dest, const juce::AudioBuffer<double>& src,
                                int numChannels, int numSamples)
{
    // Sized in prepare: with avoidReallocating this never touches the heap for blocks up to that size.
    dest.setSize (numChannels, numSamples, false, false, true);
    // The destination has taken on the requested shape by now. Stages further down read their
    // channel and sample counts from the buffers, so a shorter last piece is carried along by the
    // buffer size itself.
    for (int ch = 0; ch < numChannels; ++ch)
        dest.copyFrom (ch, 0, src, ch, 0, numSamples);
}

//==============================================================================
MultibandEngine::MultibandEngine()
{
    // Plain stores: nothing is derived from these values here. Indices 9 and 10 are read back from
    // attackSlot and releaseSlot, so their entries in this array are not what getParameter
    // reports.
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].store (constructionValues[i]);

    grShaper1 = T_319::create (context);
    grShaper2 = T_319::create (context);
    drive1Clipper = T_319::create (context);
    drive1Sine = T_319::create (context);
    drive2Clipper = T_319::create (context);
    drive2Sine = T_319::create (context);
    tapeSine = T_319::create (context);
    tapeClipper = T_319::create (context);

    limiterA = LimiterStage::create();

    // 7 is the low shelf and 8 the high shelf, alternating in the order of the toneSections table.
    for (int s = 0; s < 4; ++s)
        toneFilters[(size_t) shelfIndex (s)] = std::make_unique<MultiModeBiquad> (s % 2 == 0 ? 7 : 8);
    for (int s = 0; s < 4; ++s)
        toneFilters[(size_t) bandPassIndex (s)] = std::make_unique<MultiModeBiquad> (5);
    // Two peaks per section, used in series by tone mode 2: the first cuts and the second boosts.
    for (int p = 8; p < 16; ++p)
        toneFilters[(size_t) p] = std::make_unique<MultiModeBiquad> (4);

    detector = std::make_unique<LevelDetector>();

    parallel1 = T_319::create (context);
    parallel2 = T_319::create (context);
    parallel3 = T_319::create (context);
    parallel4 = T_319::create (context);

    holdOversampler1 = std::make_unique<HoldOversampler>();
    holdOversampler2 = std::make_unique<HoldOversampler>();

    limiterB = LimiterStage::create();
    keyHighPass = std::make_unique<MultiModeBiquad> (3);

    grShaper1->setShaper (softClipper);
    grShaper2->setShaper (sineShaper);
    drive1Clipper->setShaper (softClipper);
    drive1Sine->setShaper (sineShaper);
    drive2Clipper->setShaper (softClipper);
    drive2Sine->setShaper (sineShaper);
    tapeSine->setShaper (sineShaper);
    tapeClipper->setShaper (softClipper);
    parallel1->setShaper (softClipper);
    parallel2->setShaper (softClipper);
    parallel3->setShaper (sineShaper);
    parallel4->setShaper (sineShaper);

    // The alignment delays get a valid ring right away, so that any early setParameter is harmless.
    dryDelay1.prepareWithDelay (spec, 0);
    dryDelay2.prepareWithDelay (spec, 0);
}

MultibandEngine::~MultibandEngine() = default;

//==============================================================================
void MultibandEngine::prepareBands()
{
    // Puts the parts back to a starting state outside prepare. The oversamplers made here have had
    // no initProcessing yet, so prepare has to follow before audio runs through them.
    buildOversamplers();

    grShaper1->setShaper (softClipper);
    grShaper2->setShaper (sineShaper);
    tapeSine->setShaper (sineShaper);
    tapeClipper->setShaper (softClipper);
    drive1Sine->setShaper (sineShaper);
    drive1Clipper->setShaper (softClipper);
    drive2Sine->setShaper (sineShaper);
    drive2Clipper->setShaper (softClipper);

    auto resetLimiter = [this] (LimiterStage& stage)
    {
        stage.reset();
        stage.limiterThreshold = slot (34);
        stage.configure();
        stage.limiterRelease = 10.0;
        stage.configure();
    };

    resetLimiter (*limiterA);
    detector->resetEnvelopes();

    keyFilter.reset();
    keyFilter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    // Slot 0 is read again because the filter's cutoff is derived from the slot, with limits that
    // depend on the current sample rate.
    setKeyFilterCutoff (slot (0));

    resetLimiter (*limiterB);
}

// The order counts: the rate and sizes in spec come first, since filter designs, cutoff limits and
// buffers follow from them, and the defaults are pushed once the parts they reach are prepared.
// Values set earlier do not survive, because pushDefaults overwrites the slots; owners send their
// own settings afterwards.
void MultibandEngine::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    spec.numChannels = juce::jmax (1u, spec.numChannels);
    // A block size of 0 would leave processBlock's loop stepping by 0 samples without end, so at
    // least one sample is assumed, just as at least one channel is above.
    spec.maximumBlockSize = juce::jmax (1u, spec.maximumBlockSize);

    context.setSampleRate (spec.sampleRate);
    context.rateDivisor = 1;

    parallel1->setShaper (softClipper);
    parallel2->setShaper (softClipper);
    parallel3->setShaper (sineShaper);
    parallel4->setShaper (sineShaper);

    // Each filter is redesigned for the new rate from the settings it holds now, and its glide and
    // memory restart. The setters called by pushDefaults then design against this rate.
    prepareFilters (spec);

    grShaper2->setAmount (0.01f);
    grShaper1->setAmount (0.01f);

    auto prepareLimiter = [this] (LimiterStage& stage)
    {
        stage.sampleRate = spec.sampleRate;
        stage.compressorDetector.prepare (spec);
        stage.limiterDetector.prepare (spec);
        stage.configure();
        stage.reset();
    };

    prepareLimiter (*limiterA);
    detector->prepare (spec);

    keyFilter.reset();
    keyFilter.prepare (spec);
    // Done after spec has been replaced, because the upper limit is 0.499 of the sample rate: at
    // 8000 Hz a request for 9000 becomes 3992 Hz.
    setKeyFilterCutoff (slot (0));

    prepareLimiter (*limiterB);

    // The oversamplers were built for the previous channel count; follow a changed layout.
    if (oversamplerChannels != (int) spec.numChannels)
        buildOversamplers();

    // The oversamplers need their inner buffers sized for the longest piece before they can run.
    // This comes after a possible rebuild, as new objects start without them.
    for (auto& os : oversamplers1)
        os->initProcessing (spec.maximumBlockSize);
    for (auto& os : oversamplers2)
        os->initProcessing (spec.maximumBlockSize);

    // The factor of 2 goes together with the hold buffers, which allocateBuffers makes twice as
    // long as a piece.
    holdOversampler1->setFactor (2.0f);
    holdOversampler2->setFactor (2.0f);
    holdOversampler1->prepare (spec);
    holdOversampler2->prepare (spec);

    allocateBuffers();

    // Alignment delays start as pass-throughs with a valid ring; the default push may re-set them.
    dryDelay1.prepareWithDelay (spec, 0);
    dryDelay2.prepareWithDelay (spec, 0);

    // The flag is lowered before the push, not after it: a request that arrives during the push
    // stays pending and is served by the next processBlock instead of being lost.
    defaultPushPending.store (false);
    pushDefaults();

    // The shapers are never given T_319::prepare (that would ramp their amounts over 50 ms,
    // where the engine sets them per sample); their DC blockers start again here instead.
    for (auto* s : allShapers())
        s->resetState();

    // Raised last, since processBlock takes this flag as proof that buffers, filters and
    // oversamplers are ready.
    prepared = true;
}

std::array<T_319*, 12> MultibandEngine::allShapers() const noexcept
{
    return { grShaper1.get(), grShaper2.get(), drive1Clipper.get(), drive1Sine.get(), drive2Clipper.get(),
             drive2Sine.get(), tapeSine.get(), tapeClipper.get(),
             parallel1.get(), parallel2.get(), parallel3.get(), parallel4.get() };
}

// Clears signal memory and leaves the slots and derived settings alone, so sound resumes with the
// same settings. processBlock relies on this to recover from a piece that came out not finite.
void MultibandEngine::resetState()
{
    for (auto* s : allShapers())
        s->resetState();

    keyHighPass->resetState();
    for (auto& f : toneFilters)
        f->resetState();

    keyFilter.reset();
    detector->resetState();
    limiterA->reset();
    limiterB->reset();
    resetOversamplers();
    holdOversampler1->reset();
    holdOversampler2->reset();
}

void MultibandEngine::allocateBuffers()
{
    const int channels = (int) spec.numChannels;
    const int samples = (int) spec.maximumBlockSize;

    // Sized once for the longest piece. Later setSize calls ask for the same or a smaller shape
    // with avoidReallocating, so they stay within this storage on the audio thread.
    for (auto* b : { &workBuffer, &keyBuffer, &mainBuffer, &dryBuffer, &parallelA, &parallelB, &midBuffer, &sideBuffer,
                     &bandBuffers[0], &bandBuffers[1], &bandBuffers[2], &bandBuffers[3] })
    {
        b->setSize (channels, samples);
        b->clear();
    }

    monoKey.setSize (1, samples);
    monoKey.clear();

    // Twice the piece length because the hold oversamplers run at factor 2: a maximum of 512
    // samples needs 1024 here.
    for (auto* b : { &holdBuffer1, &holdBuffer2 })
    {
        b->setSize (channels, samples * 2);
        b->clear();
    }
}

void MultibandEngine::prepareFilters (const juce::dsp::ProcessSpec& newSpec)
{
    keyHighPass->prepare (newSpec);
    for (auto& f : toneFilters)
        f->prepare (newSpec);
}

// Builds the four orders for both drive stages in advance, so a change of oversampling picks
// another object and allocates nothing. The order is an exponent: entries 0 to 3 run at 1, 2, 4
// and 8 times the rate. The stages have separate sets because the half-band filters remember their
// signal.
void MultibandEngine::buildOversamplers()
{
    const auto channels = (size_t) juce::jmax (1u, spec.numChannels);

    for (size_t order = 0; order < 4; ++order)
    {
        for (auto* array : { &oversamplers1, &oversamplers2 })
            (*array)[order] = std::make_unique<juce::dsp::Oversampling<double>> (
                channels, order, juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true, false);
    }

    // Remembered so that prepare can tell when the channel layout has changed and these objects no
    // longer fit.
    oversamplerChannels = (int) channels;
    resetOversamplers();
}

void MultibandEngine::resetOversamplers()
{
    // The null check covers the time before the first build, when the arrays are still empty.
    for (auto* array : { &oversamplers1, &oversamplers2 })
        for (auto& os : *array)
            if (os != nullptr)
                os->reset();
}

// Derives the oversampling order and the matching dry delays from slots 39 and 40 and the sample
// rate. Both must change together: processCore delays the dry signal by what the drive stages add
// to the main one, and a mismatch would comb-filter the mix.
void MultibandEngine::updateOversampling()
{
    const float on = slot (39);
    const float kind = slot (40);
    const double rate = spec.sampleRate;

    if (on == 0.0f)
        oversamplingOrder = 0;
    else if (kind == 1.0f)
        oversamplingOrder = 1;
    else if (kind == 2.0f)
        oversamplingOrder = rate <= 48000.0 ? 3 : ((rate >= 88200.0 && rate <= 96000.0) ? 2 : 1);
    else
        oversamplingOrder = 0;

    // The oversamplers are built without forcing a whole-sample latency, so the cast keeps the
    // whole part. Before the first build there is no object to ask and the delay is 0.
    auto latencyOf = [this] (const std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, 4>& array)
    {
        auto& os = array[(size_t) oversamplingOrder];
        return os != nullptr ? (int) os->getLatencyInSamples() : 0;
    };

    if (on == 0.0f)
    {
        dryDelay1.setDelaySamples (0);
        dryDelay2.setDelaySamples (0);
    }
    else if (kind == 0.0f)
    {
        // For the hold path each delay stands for one drive stage. They run in series in
        // processCore, so the dry signal is held back by 40 samples in total.
        dryDelay1.setDelaySamples (20);
        dryDelay2.setDelaySamples (20);
    }
    else if (kind == 1.0f || kind == 2.0f)
    {
        dryDelay1.setDelaySamples (latencyOf (oversamplers1));
        dryDelay2.setDelaySamples (latencyOf (oversamplers2));
    }
}

//==============================================================================
void MultibandEngine::pushDefaults()
{
    // Settings that depend on two slots are derived again by the later one: index 15 recomputes
    // its tone section with the old frequency, then 16 repeats it with both new values. No
    // separate final update is needed.
    for (int i = 0; i < numParameters; ++i)
        setParameter (i, defaultValues[(size_t) i]);
}

double MultibandEngine::getParameter (int index) const noexcept
{
    if (! hasSlot (index))
        return 0.0;
    // Attack and release live in their own double slots, so they keep more precision than the
    // float array would.
    if (index == 9)
        return attackSlot.load();
    if (index == 10)
        return releaseSlot.load();
    return (double) slot (index);
}

// Stores first and derives second, because the helpers called from the switch read the slots
// rather than the argument. One call can therefore redo work that depends on several slots.
void MultibandEngine::setParameter (int index, float value)
{
    if (! hasSlot (index))
        return;

    if (index == 9)
        attackSlot.exchange ((double) value);
    else if (index == 10)
        releaseSlot.exchange ((double) value);
    else
        slots[(size_t) index].exchange (value);

    const float v = index == 9 || index == 10 ? value : slot (index);
    auto& det = *detector;

    switch (index)
    {
        case 0:
            // The cutoff goes to both high-pass filters, since slot 57 chooses between them while
            // audio runs and either one has to be ready.
            setKeyFilterCutoff (v);
            setToneFilter (*keyHighPass, v, 0.5f, 1.0f);
            break;

        case 1:
            // A negative value leaves the shaper amounts where they were. Otherwise 24 gives e =
            // 0.6 and 12 gives 0.3; below 0.04 the result falls under 0.001 and is taken as 0.
            if (v >= 0.0f)
            {
                float e = v * 0.6f / 24.0f;
                if (e < 0.001f)
                    e = 0.0f;
                drive2Sine->setAmount (e);
                drive2Clipper->setAmount (driveClipperAmount (e));
            }
            break;

        case 2:
        {
            // Twice as steep as for index 1: 12 already gives 0.6. Negative values end at 0
            // through the test below, so here they do reset the shapers.
            float e = v * 0.6f / 12.0f;
            if (e < 0.001f)
                e = 0.0f;
            drive1Sine->setAmount (e);
            drive1Clipper->setAmount (driveClipperAmount (e));
            break;
        }

        case 7:  det.threshold = v;  det.update(); break;
        case 8:  det.ratio = v;      det.update(); break;
        // The stored time is multiplied by 1000 for the detector: the built-in 0.004042 becomes
        // 4.042.
        case 9:  det.attack = 1000.0 * attackSlot.load();   det.update(); break;
        case 10: det.release = 1000.0 * releaseSlot.load(); det.update(); break;
        case 11: det.gainFloor = v;  det.update(); break;
        case 12: det.kneeWidth = v;  det.update(); break;

        case 15: case 16: recomputeToneSection (mainLow);  break;
        case 17: case 18: recomputeToneSection (mainHigh); break;
        case 25: case 26: recomputeToneSection (keyLow);   break;
        case 27: case 28: recomputeToneSection (keyHigh);  break;

        case 19:
            det.autoRelease = v != 0.0f;
            det.release = 1000.0 * releaseSlot.load();
            det.update();
            break;

        case 20:
            det.autoAttack = v != 0.0f;
            det.attack = 1000.0 * attackSlot.load();
            det.update();
            break;

        // The update reads slots 39 and 40; for the other indices it arrives at the same order and
        // delays again.
        case 4: case 22: case 23: case 37: case 39: case 40:
            updateOversampling();
            break;

        case 34:
            limiterA->limiterThreshold = v;
            limiterA->configure();
            break;

        case 35:
            setParallelSaturation (v);
            break;

        case 36:
            setInnerTimeScale (v);
            break;

        case 38:
            det.direction = v == 1.0f ? LevelDetector::expander : LevelDetector::compressor;
            det.update();
            break;

        case 49:
            limiterB->limiterThreshold = v;
            limiterB->configure();
            break;

        case 51:
            // The tape amounts must be set first: the parallel shapers take theirs from the tape
            // shapers, so the reverse order would derive them from the old setting.
            setTapeSaturation (v);
            setParallelSaturation (slot (35));
            break;

        case 52: det.autoAttackFactor = autoTimeFactor (v);  break;
        case 53: det.autoReleaseFactor = autoTimeFactor (v); break;

        case 60:
        {
            static constexpr float cutoffs[] = { 3.0f, 5.0f, 10.0f, 15.0f, 20.0f };
            // The exact comparisons keep the array index in range. A 2 selects 10 Hz, while 2.5, 7
            // or NaN fall back to 3 Hz.
            const float hz = (v == 0.0f || v == 1.0f || v == 2.0f || v == 3.0f || v == 4.0f) ? cutoffs[(int) v] : 3.0f;
            for (auto* s : { grShaper1.get(), grShaper2.get(), drive1Clipper.get(), drive1Sine.get(),
                             drive2Clipper.get(), drive2Sine.get(), tapeSine.get(), tapeClipper.get(),
                             parallel1.get(), parallel2.get(), parallel3.get(), parallel4.get() })
                s->setCutoff (hz);
            break;
        }

        case 62: det.attackDriftEnabled = v != 0.0f;  break;
        case 63: det.releaseDriftEnabled = v != 0.0f; break;

        default:
            break;   // stored only, read by the processing chain
    }
}

void MultibandEngine::setKeyFilterCutoff (float hz)
{
    // The filter's design is only valid strictly between 0 Hz and the Nyquist frequency.
    keyFilter.setCutoffFrequency (juce::jlimit (0.01, 0.499 * spec.sampleRate, (double) hz));
}

void MultibandEngine::setInnerTimeScale (float v)
{
    // This is 90 v + 100, held between 10 and 1000: the built-in 3.2 gives 388, 10 reaches the
    // top, and -1 or less the bottom.
    detector->innerTimeScale = juce::jmin (1000.0f, juce::jmax (10.0f, v * 900.0f / 10.0f + 100.0f));
    detector->updateInnerCoefficients();
}

// Both shapers are set although applyTapeSaturation runs one of them, because the parallel shapers
// are derived from both. A v of 25 gives 0.025 for the sine and 0.02 for the clipper.
void MultibandEngine::setTapeSaturation (float v)
{
    tapeSine->setAmount (v * 0.1f / 100.0f);
    tapeClipper->setAmount (v * 0.08f / 100.0f);
}

// Shapers 1 and 3 copy the tape amounts and form the reference path; 2 and 4 get about 0.22 v more
// and form the driven path. applyParallelSaturation adds the difference between the two, so at v =
// 0 both paths have equal amounts.
void MultibandEngine::setParallelShaperAmounts (float v)
{
    const float a = tapeClipper->getAmount();
    const float b = tapeSine->getAmount();

    // Sent every block by the level morph, mostly unchanged. Setting the same amounts again
    // changes nothing (their ramps keep their targets), so the same inputs are skipped.
    if (v == parallelInputs[0] && a == parallelInputs[1] && b == parallelInputs[2])
        return;

    parallelInputs = { v, a, b };
    parallel1->setAmount (a);
    parallel3->setAmount (b);
    // Apart from rounding this is a + 0.22 v: an a of 0.02 and a v of 0.5 give 0.13.
    parallel2->setAmount (((a + 0.22f) - a) * (150.0f * v) / 150.0f + a);
    parallel4->setAmount (((b + 0.22f) - b) * (150.0f * v) / 150.0f + b);
}

// Sets the amounts together with the level of the added difference, which falls as v rises.
// applyDrift calls setParallelShaperAmounts directly, so drift moves the amounts and leaves this
// level alone.
void MultibandEngine::setParallelSaturation (float v)
{
    setParallelShaperAmounts (v);
    parallelGain = parallelGainKept.get (-(double) (v * 2.5f));
}

// Keeps the filters of all three tone modes up to date, so a mode switch needs no design. For an
// amount of 0.6 the shelf gain is 1.6, the first peak cuts to 0.7 and the second lifts to about
// 1.1. The band-pass stays at gain 1, since processCore scales its output by the amount.
void MultibandEngine::recomputeToneSection (int section)
{
    const auto& s = toneSections[(size_t) section];
    const float amount = slot (s.amount);
    const float frequency = slot (s.frequency);

    setToneFilter (*toneFilters[(size_t) shelfIndex (section)], frequency, s.shelfQ, amount + 1.0f);
    setToneFilter (*toneFilters[(size_t) bandPassIndex (section)], frequency, bandPassQ, 1.0f);

    auto& peak1 = *toneFilters[(size_t) peak1Index (section)];
    // Runs from peakQLow at an amount of 0 to peakQHigh at 1.2.
    const float peak1Q = (peakQHigh - peakQLow) * amount / 1.2f + peakQLow;
    const float cut = amount * 0.6f / 1.2f;
    setToneFilter (peak1, frequency, peak1Q, (float) (1.0 - (double) cut));

    // The Q is read back from the first peak, so that filter has to be set before this one.
    setToneFilter (*toneFilters[(size_t) peak2Index (section)], frequency, 2.0f * peak1.getQ (0),
                   amount * 0.20000005f / 1.2f + 1.0f);
}

void MultibandEngine::setToneFilter (MultiModeBiquad& filter, float frequency, float q, float gain)
{
    // The comparison also sends NaN to 5 Hz, which setFrequency's own test for values at or below
    // 0 would let through. Offsets set by detuneFilter are kept and still apply to the new values.
    filter.setFrequency (frequency > 0.0f ? frequency : 5.0f, frequency > 0.0f ? frequency : 5.0f);
    filter.setQ (q, q);
    filter.setGain (gain, gain);
    filter.updateCoefficients();
}

// Shifts the left channel's frequency, Q and gain by the relative amount m and keeps the right at
// its set values, so the channels drift slightly apart. With m = 0.0015, a left frequency of 1000
// Hz becomes 1001.5 Hz. The caller must pass as previous the offset that is in force now.
void MultibandEngine::detuneFilter (MultiModeBiquad& filter, float m, float previous)
{
    // One setter after another designs three times, and only the last accepted design reaches
    // the audio: designing once from the final offsets gives the same targets, unless that
    // design is not taken (not finite) while an earlier one would have been. Both channels'
    // designs are taken or refused together, so the left targets tell which happened.
    std::array<double, SmootherBank::maxTargets> before {}, after {};
    // Asking for the bank also makes a design that was noted but deferred, so the comparison
    // starts from the response really in place.
    filter.getBank (0).copyTargets (before.data());

    filter.holdDesign();
    filter.setFrequencyModulation (m, 0.0f);
    filter.setQModulation (m, 0.0f);
    filter.setGainModulation (m, 0.0f);
    filter.releaseDesign();

    filter.getBank (0).copyTargets (after.data());
    // Both arrays start zeroed, so entries that copyTargets might leave unwritten compare equal. A
    // difference means the combined design was taken and the work is done.
    if (std::memcmp (before.data(), after.data(), sizeof (after)) != 0)
        return;

    // Unchanged targets may mean the final design was refused: go back to the previous offsets
    // (their design is the one in place) and take the three steps one by one.
    filter.holdDesign();
    filter.setFrequencyModulation (previous, 0.0f);
    filter.setQModulation (previous, 0.0f);
    filter.setGainModulation (previous, 0.0f);
    filter.releaseDesign();

    // Not held this time: each setter designs at once, so if the last design is refused, an
    // earlier accepted step stays in place.
    filter.setFrequencyModulation (m, 0.0f);
    filter.setQModulation (m, 0.0f);
    filter.setGainModulation (m, 0.0f);
}

//==============================================================================
const T_319& MultibandEngine::getShaper (Shaper which) const noexcept
{
    switch (which)
    {
        case Shaper::gainReduction1: return *grShaper1;
        case Shaper::gainReduction2: return *grShaper2;
        case Shaper::drive1Clipper:  return *drive1Clipper;
        case Shaper::drive1Sine:     return *drive1Sine;
        case Shaper::drive2Clipper:  return *drive2Clipper;
        case Shaper::drive2Sine:     return *drive2Sine;
        case Shaper::tapeSine:       return *tapeSine;
        case Shaper::tapeClipper:    return *tapeClipper;
        case Shaper::parallel1:      return *parallel1;
        case Shaper::parallel2:      return *parallel2;
        case Shaper::parallel3:      return *parallel3;
        case Shaper::parallel4:      break;
    }
    return *parallel4;
}

const MultiModeBiquad& MultibandEngine::getToneFilter (int section, int filter) const noexcept
{
    // The section is clamped rather than rejected, and an unknown filter number falls to the
    // second peak, so the returned reference is valid for odd arguments too.
    section = juce::jlimit (0, 3, section);
    switch (filter)
    {
        case shelf:    return *toneFilters[(size_t) shelfIndex (section)];
        case bandPass: return *toneFilters[(size_t) bandPassIndex (section)];
        case peak1:    return *toneFilters[(size_t) peak1Index (section)];
        default:       return *toneFilters[(size_t) peak2Index (section)];
    }
}

//==============================================================================
void MultibandEngine::processBlock (juce::AudioBuffer<double>& buffer)
{
    // Recursive filters fading towards silence would otherwise pass through denormal numbers,
    // which can be very slow to compute.
    juce::ScopedNoDenormals noDenormals;

    // The exchange reads and lowers the flag in one step, so a request is served once and one
    // raised meanwhile is kept. This runs before the prepared check.
    if (defaultPushPending.exchange (false))
        pushDefaults();

    const int channels = juce::jmin ((int) spec.numChannels, buffer.getNumChannels());
    const int total = buffer.getNumSamples();

    // Channels beyond the prepared count also keep their input, as the loops below stop at the
    // smaller count.
    if (! prepared || channels <= 0 || total <= 0)
        return;

    // Blocks longer than prepared are run in pieces so no buffer is outgrown.
    const int maxBlock = (int) spec.maximumBlockSize;

    // With a maximum of 512, a block of 1200 runs as 512, 512 and 176 samples. To processCore
    // every piece is a block of its own, so drift draws and automatic times are updated once per
    // piece.
    for (int start = 0; start < total; start += maxBlock)
    {
        const int n = juce::jmin (maxBlock, total - start);

        // (parallel buffers A and B need no clearing: the parallel saturation overwrites both)
        const float gain = slot (4) == 0.0f ? inputGain.get (slot (54)) : 1.0f;

        if (buffer.hasBeenCleared() || gain == 0.0f)
        {
            // The buffer operations' own handling of clear buffers and of a gain of 0.
            workBuffer.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                workBuffer.copyFrom (ch, 0, buffer, ch, start, n);

            workBuffer.applyGain (gain);
            copyInto (keyBuffer, workBuffer, channels, n);
            // The false tells processCore that mainBuffer still has to be filled from the work
            // buffer; the fast path below has done so already.
            processCore (workBuffer, false);
        }
        else
        {
            // The input gain, the key copy and the main copy in one pass.
            for (auto* b : { &workBuffer, &keyBuffer, &mainBuffer })
                if (b->getNumChannels() != channels || b->getNumSamples() != n)
                    b->setSize (channels, n, false, false, true);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* x = buffer.getReadPointer (ch, start);
                // Taking write pointers also removes the buffers' cleared mark, which could remain
                // from an earlier silent piece and make later buffer operations treat them as
                // empty.
                auto* w = workBuffer.getWritePointer (ch);
                auto* k = keyBuffer.getWritePointer (ch);
                auto* m = mainBuffer.getWritePointer (ch);

                if (gain == 1.0f)
                {
                    for (int j = 0; j < n; ++j)
                        w[j] = k[j] = m[j] = x[j];
                }
                else
                {
                    const auto g = (double) gain;
                    for (int j = 0; j < n; ++j)
                        w[j] = k[j] = m[j] = x[j] * g;
                }
            }

            processCore (workBuffer, true);
        }

        // One NaN or infinity would circulate in the filters' feedback from then on. The affected
        // piece is replaced by silence and the memories are cleared, so the next piece can
        // recover.
        if (! FiniteCheck::isFinite (workBuffer, channels, n))
        {
            resetState();
            workBuffer.clear();
        }

        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, start, workBuffer, ch, 0, n);
    }
}

// On entry out holds the input after its gain and serves as the dry side until the mix, where it
// becomes the output. mainBuffer is the signal being worked on, and keyBuffer steers the detector
// and can be sent out for listening.
void MultibandEngine::processCore (juce::AudioBuffer<double>& out, bool mainBufferFilled)
{
    const int C = out.getNumChannels();
    const int N = out.getNumSamples();

    if (! mainBufferFilled)
        copyInto (mainBuffer, out, C, N);

    if (slot (39) > 0.5f)
    {
        // The two delays run one after the other, one per drive stage, and touch the dry signal
        // alone. The main signal picks up the same lag inside the stages.
        dryDelay1.process (out);
        dryDelay2.process (out);
    }

    // The dry copy is only read by delta listening.
    const bool delta = slot (42) != 0.0f;
    // Copied after the delays, so the later subtraction compares samples of the same moment.
    if (delta)
        copyInto (dryBuffer, out, C, N);

    if (slot (5) != 0.0f)
        invertPolarity (mainBuffer);

    // Decides where limiter A runs: 0 at the main input, 1 after the tape saturation, 2 in the
    // output stage, 3 on the key. It is read once per piece, so a change from another thread
    // cannot run the same limiter state twice.
    const float limiterPlace = slot (37);
    if (limiterPlace == 0.0f)
        runLimiter (*limiterA, mainBuffer);
    else if (limiterPlace == 3.0f)
        runLimiter (*limiterA, keyBuffer);

    // The mid and side copies are only read in the mid or side modes.
    const float stereoMode = slot (47);
    // One of the two copies replaces the main signal and goes through the chain; the other waits
    // unprocessed until decodeMidSide joins them again.
    if (C > 1 && (stereoMode == 1.0f || stereoMode == 2.0f))
    {
        copyInto (midBuffer, mainBuffer, C, N);
        encodeMid (midBuffer);
        copyInto (sideBuffer, mainBuffer, C, N);
        encodeSide (sideBuffer);

        if (stereoMode == 1.0f)
            copyInto (mainBuffer, midBuffer, C, N);
        else if (stereoMode == 2.0f)
            copyInto (mainBuffer, sideBuffer, C, N);
    }

    runDriveStage (0);

    // Key high-pass, off below 10 Hz.
    if (slot (0) >= 10.0f)
    {
        // Slot 57 picks between two filters of the same cutoff: 0 takes the gliding biquad, other
        // values the sample-by-sample state variable filter.
        if (slot (57) == 0.0f)
        {
            keyHighPass->process (keyBuffer);
        }
        else
        {
            for (int ch = 0; ch < C; ++ch)
            {
                auto* k = keyBuffer.getWritePointer (ch);
                for (int j = 0; j < N; ++j)
                    k[j] = keyFilter.processSample (ch, k[j]);
            }
        }
    }

    // Band-passed copies feed the "band" mode of the tone sections. A band that its section
    // does not add (section off, another mode, or amount 0, which makes the band silent) is
    // not filtered at all; its band-pass starts from silence when it is added again.
    std::array<bool, 4> bandAdded {};
    for (int s = 0; s < 4; ++s)
    {
        const auto& section = toneSections[(size_t) s];
        const float amount = slot (section.amount);
        auto& filter = *toneFilters[(size_t) bandPassIndex (s)];

        bandAdded[(size_t) s] = slot (section.on) != 0.0f && slot (section.mode) == 1.0f && amount != 0.0f;
        if (! bandAdded[(size_t) s])
        {
            bandPassIdle[(size_t) s] = true;
            continue;
        }

        if (bandPassIdle[(size_t) s])
        {
            // While idle the filter saw no signal, so its memory belongs to audio from an earlier
            // time and would leak into the band as a click.
            filter.resetState();
            bandPassIdle[(size_t) s] = false;
        }

        auto& band = bandBuffers[(size_t) s];
        // The copies are taken before any section has changed the signal. Added bands therefore
        // derive from the untoned input, whereas shelves and peaks in the next loop act on what
        // earlier sections left.
        copyInto (band, section.onKey ? keyBuffer : mainBuffer, C, N);
        filter.process (band);
        band.applyGain ((double) amount);
    }

    for (int s = 0; s < 4; ++s)
    {
        const auto& section = toneSections[(size_t) s];
        if (slot (section.on) == 0.0f)
            continue;

        auto& signal = section.onKey ? keyBuffer : mainBuffer;
        const float mode = slot (section.mode);

        // Mode 2 runs the cutting and the boosting peak in series, 1 adds the band prepared above,
        // and 0 runs the shelf. Another value leaves the signal as it is.
        if (mode == 2.0f)
        {
            toneFilters[(size_t) peak1Index (s)]->process (signal);
            toneFilters[(size_t) peak2Index (s)]->process (signal);
        }
        else if (mode == 1.0f)
        {
            if (bandAdded[(size_t) s])
                for (int ch = 0; ch < C; ++ch)
                    signal.addFrom (ch, 0, bandBuffers[(size_t) s], ch, 0, N);
        }
        else if (mode == 0.0f)
        {
            toneFilters[(size_t) shelfIndex (s)]->process (signal);
        }
    }

    // Key stereo link: each key channel moves toward the mean of both.
    if (slot (24) != 0.0f && C == 2)
    {
        // At k = 0.97, levels of 0.5 and 0.1 with a mean of 0.3 move to 0.306 and 0.294; at 1 both
        // channels become the mean. The 1 added and taken off again affects the rounding alone.
        const double k = (double) slot (61) / 100.0;
        auto* l = keyBuffer.getWritePointer (0);
        auto* r = keyBuffer.getWritePointer (1);

        for (int j = 0; j < N; ++j)
        {
            const double lp = l[j] + 1.0;
            const double rp = r[j] + 1.0;
            const double a = (lp + rp) / 2.0;
            l[j] = (a - lp) * k + lp - 1.0;
            r[j] = (a - rp) * k + rp - 1.0;
        }
    }

    // The key must have gone through its filters, tone sections and link by this point, because
    // the detector measures it as it stands.
    applyDynamics (keyBuffer, mainBuffer);
    applyTapeSaturation (mainBuffer);
    applyDrift();

    if (limiterPlace == 1.0f)
        runLimiter (*limiterA, mainBuffer);

    runDriveStage (1);

    if (C > 1 && (stereoMode == 1.0f || stereoMode == 2.0f))
    {
        // The processed signal goes back into the copy it was taken from, so decoding joins it
        // with the other, unprocessed half.
        copyInto (stereoMode == 1.0f ? midBuffer : sideBuffer, mainBuffer, C, N);
        decodeMidSide (midBuffer, sideBuffer, mainBuffer);
    }

    // Output stage.
    const double d = (double) slot (3);
    // Nonzero puts the parallel saturation on the finished mix, dry part included; 0 puts it on
    // the processed signal before the mix.
    const bool parallelAfterMix = slot (59) != 0.0f;

    // The mix of the main signal into the dry one; with the parallel saturation right after it,
    // the same pass also fills that stage's two copies.
    auto mix = [&] (bool intoParallelCopies)
    {
        if (intoParallelCopies)
            sizeParallelCopies (C, N);

        for (int ch = 0; ch < C; ++ch)
        {
            const auto* m = mainBuffer.getReadPointer (ch);
            auto* o = out.getWritePointer (ch);

            if (intoParallelCopies)
            {
                auto* a = parallelA.getWritePointer (ch);
                auto* b = parallelB.getWritePointer (ch);
                for (int j = 0; j < N; ++j)
                {
                    // d is the dry share: at 0.25 the result is 0.75 of the main sample plus 0.25
                    // of the dry one. The dry sample is read from o before the result overwrites
                    // it.
                    const double v = (1.0 - d) * m[j] + d * o[j];
                    o[j] = v;
                    a[j] = v;
                    b[j] = v;
                }
            }
            else
            {
                for (int j = 0; j < N; ++j)
                    o[j] = (1.0 - d) * m[j] + d * o[j];
            }
        }
    };

    // Output gains that directly follow the parallel saturation are applied in its last pass
    // (a gain of 1 multiplies exactly; a gain of 0 clears instead, so it keeps its own pass).
    const float outGain = outputGain.get (slot (21));
    const float lastGain = finalGain.get (slot (55));
    const bool limiterBOn = slot (48) != 0.0f;
    bool lastGainApplied = false;

    // With slot 56 at 1, limiter A and the output gain act before the mix and leave the dry part
    // alone. Otherwise they come after it and act on both parts.
    if (slot (56) == 1.0f)
    {
        if (limiterPlace == 2.0f)
            runLimiter (*limiterA, mainBuffer);
        mainBuffer.applyGain ((double) outGain);
        if (! parallelAfterMix)
            applyParallelSaturation (mainBuffer, false, 1.0, 1.0);
        mix (parallelAfterMix);
        if (parallelAfterMix)
        {
            // Limiter B stands between the output gain and the last gain. While it is on, the last
            // gain cannot move into the saturation pass, or the limiter would see a different
            // level.
            lastGainApplied = ! limiterBOn && lastGain != 0.0f;
            applyParallelSaturation (out, true, 1.0, lastGainApplied ? (double) lastGain : 1.0);
        }
    }
    else
    {
        if (! parallelAfterMix)
            applyParallelSaturation (mainBuffer, false, 1.0, 1.0);
        mix (parallelAfterMix);

        // Limiter A at place 2 has to see the mix before the output gain, so the gain stays
        // separate in that case.
        const bool outGainApplied = parallelAfterMix && limiterPlace != 2.0f && outGain != 0.0f;
        if (parallelAfterMix)
        {
            // The last gain may be folded in when the output gain already was; otherwise it would
            // overtake a limiter or a clearing that has yet to come.
            lastGainApplied = outGainApplied && ! limiterBOn && lastGain != 0.0f;
            applyParallelSaturation (out, true, outGainApplied ? (double) outGain : 1.0,
                                     lastGainApplied ? (double) lastGain : 1.0);
        }
        if (limiterPlace == 2.0f)
            runLimiter (*limiterA, out);
        if (! outGainApplied)
            out.applyGain ((double) outGain);
    }

    if (limiterBOn)
        runLimiter (*limiterB, out);

    if (! lastGainApplied)
        out.applyGain ((double) lastGain);

    // Delta listening: what the engine adds or removes.
    if (delta)
    {
        // Dry minus output: a dry sample of 0.5 and an output of 0.3 leave 0.2, the part that was
        // taken away.
        for (int ch = 0; ch < C; ++ch)
            dryBuffer.addFrom (ch, 0, out, ch, 0, N, -1.0);
        copyInto (out, dryBuffer, C, N);
    }

    // The key replaces whatever was made so far, delta included, and is heard without the output
    // gains. The polarity switch below still applies to it.
    if (slot (13) != 0.0f)
        copyInto (out, keyBuffer, C, N);

    if (slot (6) != 0.0f)
        invertPolarity (out);
}

//==============================================================================
void MultibandEngine::runDriveStage (int stage)
{
    const bool first = stage == 0;
    auto& sine = first ? *drive1Sine : *drive2Sine;
    auto& clipper = first ? *drive1Clipper : *drive2Clipper;
    const float gain = driveGains[first ? 0 : 1].get (slot (first ? 2 : 1));
    const int curve = (int) slot (first ? 22 : 23);

    const float kind = slot (40);
    // Three routes follow from slots 39 and 40: real oversampling for kinds 1 and 2, sample
    // holding for kind 0, and the plain rate when switched off or for another kind.
    const bool oversampled = slot (39) != 0.0f && (kind == 1.0f || kind == 2.0f);
    const bool held = slot (39) != 0.0f && kind == 0.0f;

    if (oversampled)
    {
        auto& os = *(first ? oversamplers1 : oversamplers2)[(size_t) oversamplingOrder];
        mainBuffer.applyGain ((double) gain);

        juce::dsp::AudioBlock<double> block (mainBuffer);
        // The raised signal lies in the oversampler's own memory and is shaped there, to be read
        // back by processSamplesDown. Even without a curve it goes up and down, so the latency
        // matches the dry delays.
        auto up = os.processSamplesUp (block);

        T_319* shaper = curve == 1 ? &sine : (curve == 2 ? &clipper : nullptr);
        if (shaper != nullptr)
            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
                shaper->processBlock (up.getChannelPointer (ch), (int) up.getNumSamples(), (int) ch);

        os.processSamplesDown (block);
        return;
    }

    if (held)
    {
        auto& hold = first ? *holdOversampler1 : *holdOversampler2;
        auto& buffer = first ? holdBuffer1 : holdBuffer2;
        hold.upsample (mainBuffer, buffer);
        // Gain and curve are applied at the doubled length, between the two conversions, so the
        // shaper runs on the raised signal.
        applyPlainDrive (buffer, gain, curve, sine, clipper);
        hold.downsample (mainBuffer, buffer);
        return;
    }

    applyPlainDrive (mainBuffer, gain, curve, sine, clipper);
}

void MultibandEngine::applyPlainDrive (juce::AudioBuffer<double>& buffer, float gain, int curve, T_319& sine, T_319& clipper)
{
    buffer.applyGain ((double) gain);

    T_319* shaper = curve == 1 ? &sine : (curve == 2 ? &clipper : nullptr);
    // Curve 1 is the sine and 2 the clipper; with another value the stage is the gain already
    // applied above.
    if (shaper == nullptr)
        return;

    if (buffer.getNumChannels() == 2)
        shaper->processBlockPair (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    else
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            shaper->processBlock (buffer.getWritePointer (ch), buffer.getNumSamples(), ch);
}

// First derives the automatic times for the whole piece from a mono key, then goes through each
// channel in runs: detect, then saturate by how much was reduced.
void MultibandEngine::applyDynamics (juce::AudioBuffer<double>& keyBuf, juce::AudioBuffer<double>& mainBuf)
{
    auto& det = *detector;
    const int C = mainBuf.getNumChannels();
    const int N = mainBuf.getNumSamples();

    det.autoAttack = slot (20) != 0.0f;
    det.autoRelease = slot (19) != 0.0f;

    if (det.autoAttack || det.autoRelease)
    {
        monoKey.setSize (1, N, false, false, true);
        // A key marked as clear goes through the buffer operations instead, which carry that mark
        // along.
        if (keyBuf.getNumChannels() == 2 && ! keyBuf.hasBeenCleared())
        {
            // The copy, the sum and the halving of the buffer operations below, in one pass.
            const auto* l = keyBuf.getReadPointer (0);
            const auto* r = keyBuf.getReadPointer (1);
            auto* mono = monoKey.getWritePointer (0);
            for (int j = 0; j < N; ++j)
                mono[j] = (l[j] + r[j]) * 0.5;
        }
        else
        {
            monoKey.copyFrom (0, 0, keyBuf, 0, 0, N);
            if (keyBuf.getNumChannels() > 1)
            {
                for (int ch = 1; ch < keyBuf.getNumChannels(); ++ch)
                    monoKey.addFrom (0, 0, keyBuf, ch, 0, N);
                monoKey.applyGain (0, 0, N, 1.0 / keyBuf.getNumChannels());
            }
        }

        det.analyseCrest (monoKey.getReadPointer (0), N);

        // Both smoothers advance while either automatic time is on, so they stay in step even if
        // one result is unused.
        const double attackAverage = det.attackSmoother.process (det.crest.attackAverage);
        const double releaseAverage = det.releaseSmoother.process (det.crest.releaseAverage);

        if (det.autoAttack)
        {
            // An average of 0.002 with a factor of 1 gives 0.002 x 1000 x 2 = 4. The release below
            // has no doubling.
            det.innerAttackTime = det.autoAttackFactor * (attackAverage * 1000.0) * 2.0;
            det.innerAttackCoefficient = LevelDetector::timeToCoefficient (det.exponentBase, det.innerAttackTime);
        }
        if (det.autoRelease)
        {
            det.innerReleaseTime = det.autoReleaseFactor * (releaseAverage * 1000.0);
            det.innerReleaseCoefficient = LevelDetector::timeToCoefficient (det.exponentBase, det.innerReleaseTime);
        }
    }

    const bool grSaturation = slot (14) > 0.5f;

    // The detector reads only the key, so a run of samples can be detected first and then go
    // through GR shaper 1 and GR shaper 2 with the amounts each sample set. The amounts' draws
    // come from the engine's own generator, one per sample in order, as before.
    constexpr int run = T_319::chunkSize;
    float gains[run], amounts1[run], amounts2[run];

    // Channels are handled one after the other, so the random draws for a whole piece of channel 0
    // come before those of channel 1.
    for (int i = 0; i < C; ++i)
    {
        const auto* k = keyBuf.getReadPointer (i);
        auto* m = mainBuf.getWritePointer (i);

        for (int start = 0; start < N; start += run)
        {
            const int count = juce::jmin (run, N - start);
            const bool reduced = det.processRun (i, k + start, m + start, gains, count);

            if (! grSaturation)
                continue;

            for (int j = 0; j < count; ++j)
            {
                // One draw per sample, taken even when the amounts come out as 0.
                const double t = (2.0 * (double) random.nextFloat() - 1.0) * 0.01;
                const float lastGain = gains[j];

                if (lastGain == 1.0f)
                {
                    // No gain reduction: both amounts are (-)0.
                    amounts1[j] = 0.0f;
                    amounts2[j] = 0.0f;
                }
                else
                {
                    // A gain of 0.5 is 6.02 dB of reduction and gives amounts near 0.045 and
                    // 0.075. Both caps are reached at 40 dB, giving 0.3 and 0.5, and t varies the
                    // result by up to 1 percent. The gain test keeps log10 away from 0.
                    const double gainDb = lastGain > 0.0f ? juce::jmax (-100.0, 20.0 * std::log10 ((double) lastGain)) : -100.0;
                    const double gr = -gainDb;
                    const double m1 = juce::jmin (0.75 * gr, 30.0);
                    const double m2 = juce::jmin (1.25 * gr, 50.0);
                    amounts1[j] = (float) (m1 * (1.0 + t) / 100.0);
                    amounts2[j] = (float) (m2 * (1.0 + t) / 100.0);
                }
            }

            if (reduced)
            {
                grShaper1->processBlockWithAmounts (m + start, amounts1, count, i);
                grShaper2->processBlockWithAmounts (m + start, amounts2, count, i);
            }
            else
            {
                // Without reduction the amounts filled above are not used, but the signal still
                // goes through both shapers in the same order.
                grShaper1->processBlockAtZeroAmount (m + start, count, i);
                grShaper2->processBlockAtZeroAmount (m + start, count, i);
            }
        }
    }
}

void MultibandEngine::applyTapeSaturation (juce::AudioBuffer<double>& buffer)
{
    const bool clipper = slot (14) != 0.0f;
    auto& shaper = clipper ? *tapeClipper : *tapeSine;

    const float amount = slot (51);
    // The level compensates for the curve in use. At an amount of 25, b is 0.475 for the clipper,
    // so the level goes down, and -0.025 for the sine, so it goes slightly up.
    const double b = clipper ? 0.7 * amount / 100.0 + 0.3 : 0.3 * amount / 100.0 - 0.1;
    const auto gain = (double) tapeGain.get (-b);

    // The gain goes into the shaper's pass; a gain of 0 clears and a gain of 1 does nothing, as
    // the buffer's own gain does.
    if (buffer.getNumChannels() == 2 && gain != 0.0 && gain != 1.0)
    {
        shaper.processBlockPairThenScale (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), gain);
        return;
    }

    if (buffer.getNumChannels() == 2)
        shaper.processBlockPair (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    else
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            shaper.processBlock (buffer.getWritePointer (ch), buffer.getNumSamples(), ch);

    buffer.applyGain (gain);
}

// Varies settings slightly over time, in two groups with separate clocks: the limiter and
// saturation group waits longer, the tone filters move often.
void MultibandEngine::applyDrift()
{
    const juce::uint32 now = clock();

    // The draw lies between -0.01 and 0.0099 and is taken for every piece, even when too little
    // time has passed. It shares its generator with applyDynamics, so skipping a draw would shift
    // the later ones.
    drift1 = (float) (random.nextInt (200) - 100) / 10000.0f;
    // The wait depends on the draw itself, from 1200 at -0.01 to about 1797 at 0.0099. The
    // unsigned difference stays right when the clock wraps past its largest value.
    if (drift1 != lastDrift1 && (double) (now - drift1Time) >= ((double) drift1 * 20.0 + 1.0) * 1500.0)
    {
        limiterA->limiterThreshold = ((double) drift1 * 0.5 + 1.0) * slot (34);
        limiterA->configure();
        // Tape before parallel once more, as the parallel amounts are read from the tape shapers.
        // A drift of 0.01 scales the settings by 1.0015.
        setTapeSaturation ((drift1 * 0.15f + 1.0f) * slot (51));
        setParallelShaperAmounts ((drift1 * 0.15f + 1.0f) * slot (35));
        lastDrift1 = drift1;
        drift1Time = now;
    }

    drift2 = (float) (random.nextInt (200) - 100) / 10000.0f;
    if (drift2 != lastDrift2 && (double) (now - drift2Time) >= ((double) drift2 * 0.15 + 1.0) * 30.0)
    {
        const float m = drift2 * 0.15f;
        for (int s = 0; s < 4; ++s)
        {
            detuneFilter (*toneFilters[(size_t) shelfIndex (s)], m, toneDetune);
            detuneFilter (*toneFilters[(size_t) bandPassIndex (s)], m, toneDetune);
            detuneFilter (*toneFilters[(size_t) peak1Index (s)], m, toneDetune);
            detuneFilter (*toneFilters[(size_t) peak2Index (s)], m, toneDetune);
        }
        // Updated after all sixteen filters, because each call needs the offset that was in force
        // before this round.
        toneDetune = m;
        lastDrift2 = drift2;
        drift2Time = now;
    }
}

// The contents are undefined afterwards; callers overwrite both copies in full.
void MultibandEngine::sizeParallelCopies (int numChannels, int numSamples)
{
    for (auto* copy : { &parallelA, &parallelB })
        if (copy->getNumChannels() != numChannels || copy->getNumSamples() != numSamples)
            copy->setSize (numChannels, numSamples, false, false, true);
}

// Runs one copy through shapers 2 and 4 and the other through 1 and 3, then adds their scaled
// difference to x, so what both paths share cancels. With copiesMade the caller guarantees that
// both copies already hold x at this size. The two gains follow in order.
void MultibandEngine::applyParallelSaturation (juce::AudioBuffer<double>& x, bool copiesMade, double gain1, double gain2)
{
    const int C = x.getNumChannels();
    const int N = x.getNumSamples();

    // Both copies in one pass (a clear buffer holds zeros, which copy as they are).
    if (! copiesMade)
    {
        sizeParallelCopies (C, N);
        for (int ch = 0; ch < C; ++ch)
        {
            const auto* y = x.getReadPointer (ch);
            auto* a = parallelA.getWritePointer (ch);
            auto* b = parallelB.getWritePointer (ch);
            for (int j = 0; j < N; ++j)
            {
                a[j] = y[j];
                b[j] = y[j];
            }
        }
    }

    // Each shaper keeps its own state per channel, so a whole block through one shaper and then
    // the next gives what passing every sample through the pair does.
    if (C == 2)
    {
        auto* const* a = parallelA.getArrayOfWritePointers();
        auto* const* b = parallelB.getArrayOfWritePointers();
        // Within a path the order is fixed: the clipper comes before the sine, and swapping two
        // nonlinear curves would change the result.
        parallel2->processBlockPair (a[0], a[1], N);
        parallel4->processBlockPair (a[0], a[1], N);
        parallel1->processBlockPair (b[0], b[1], N);
        parallel3->processBlockPair (b[0], b[1], N);
    }
    else
    {
        for (int ch = 0; ch < C; ++ch)
        {
            auto* a = parallelA.getWritePointer (ch);
            auto* b = parallelB.getWritePointer (ch);
            parallel2->processBlock (a, N, ch);
            parallel4->processBlock (a, N, ch);
            parallel1->processBlock (b, N, ch);
            parallel3->processBlock (b, N, ch);
        }
    }

    // x + (A - B) g, rounded as the buffer operations would: A += -1 B, A *= g, x += A; then
    // the gains that follow, each a multiply of its own.
    const auto g = (double) parallelGain;
    for (int ch = 0; ch < C; ++ch)
    {
        const auto* a = parallelA.getReadPointer (ch);
        const auto* b = parallelB.getReadPointer (ch);
        auto* y = x.getWritePointer (ch);
        for (int j = 0; j < N; ++j)
            y[j] = ((y[j] + (a[j] + b[j] * -1.0) * g) * gain1) * gain2;
    }
}

void MultibandEngine::runLimiter (LimiterStage& stage, juce::AudioBuffer<double>& buffer)
{
    // The block refers to the buffer's own memory, so the limiter works in place and nothing is
    // copied back.
    juce::dsp::AudioBlock<double> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<double> (block));
}

// Writes the mid to both channels, so later stages keep their two-channel form. Needs at least two
// channels, which processCore checks. Left 0.6 and right 0.2 give 0.4, rounded to float precision.
void MultibandEngine::encodeMid (juce::AudioBuffer<double>& buffer)
{
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);
    for (int j = 0; j < buffer.getNumSamples(); ++j)
        l[j] = r[j] = (double) (float) ((l[j] + r[j]) * 0.5);
}

// The counterpart with half the difference: 0.6 and 0.2 give 0.2, which decodeMidSide adds to and
// takes from the mid of 0.4 to recover both channels.
void MultibandEngine::encodeSide (juce::AudioBuffer<double>& buffer)
{
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);
    for (int j = 0; j < buffer.getNumSamples(); ++j)
        l[j] = r[j] = (double) (float) ((l[j] - r[j]) * 0.5);
}

void MultibandEngine::decodeMidSide (const juce::AudioBuffer<double>& mid, const juce::AudioBuffer<double>& side,
                                     juce::AudioBuffer<double>& out)
{
    // out must be neither mid nor side, since it is emptied before they are read. Channels above
    // the second stay silent.
    out.clear();
    const auto* m = mid.getReadPointer (0);
    const auto* s = side.getReadPointer (0);
    auto* l = out.getWritePointer (0);
    auto* r = out.getWritePointer (1);

    const float stereoMode = slot (47);
    // Solo drops the unprocessed half: in side mode the side is heard with opposite signs left and
    // right, in mid mode the mid on both channels.
    const bool solo = slot (50) == 1.0f;

    for (int j = 0; j < out.getNumSamples(); ++j)
    {
        if (stereoMode == 2.0f && solo)
        {
            l[j] = s[j];
            r[j] = -s[j];
        }
        else if (stereoMode == 1.0f && solo)
        {
            l[j] = r[j] = m[j];
        }
        else
        {
            l[j] = m[j] + s[j];
            r[j] = m[j] - s[j];
        }
    }
}

void MultibandEngine::invertPolarity (juce::AudioBuffer<double>& buffer)
{
    buffer.applyGain (-1.0);
}
