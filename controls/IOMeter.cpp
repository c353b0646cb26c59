/*
 * Polls the level sources on a timer and turns them into two needles, two held numbers and an
 * overload lamp or glows. Each poll updates the holds, then the lamp state, then the needle
 * frames, and last asks for repaints of what differs from the previous paint. paint only draws
 * that stored state and records what it drew, which is what the next poll compares against. The
 * raw-input switch works apart from this: a click stores the option, publishes it process-wide and
 * mirrors it to the other meter's switch.
 */
#include "controls/IOMeter.h"

#include "assets/EmbeddedAssets.h"
#include "processor/OptionKeys.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProgramConstants.h"

#include <cmath>

IOMeter::IOMeter (PluginProcessor& p,
                  std::function<float()> inputHeld, std::function<float()> inputPeak,
                  std::function<float()> outputHeld, std::function<float()> outputPeak,
                  int whichMeter)
    : processor (p),
      inputHeldSource (std::move (inputHeld)),
      inputPeakSource (std::move (inputPeak)),
      outputHeldSource (std::move (outputHeld)),
      outputPeakSource (std::move (outputPeak)),
      which (whichMeter)
{
    // 220-step ramps: the rate and time only fix the step count.
    inputHold.reset (44100.0, 0.005);
    outputHold.reset (44100.0, 0.005);
    // Both holds start at the lowest value a poll can deliver, so the first poll counts as a rise
    // and shows its level at once.
    inputHold.setCurrentAndTargetValue (-60.0f);
    outputHold.setCurrentAndTargetValue (-60.0f);

    startTimer (pollTimerId, 30);

    blackNeedleFrames = FilmFrames::fromAsset (EmbeddedAssets::T604_VU_needle_BLK_png, numberOfFrames, needleCacheFrames);
    redNeedleFrames = FilmFrames::fromAsset (EmbeddedAssets::T604_VU_needle_RED_png, numberOfFrames, needleCacheFrames);

    // The rate is nominal: stepNeedle feeds one sample per poll, not 44100 a second. The attack
    // and release figures therefore act per poll, and a different poll interval would change the
    // needle speed.
    const juce::dsp::ProcessSpec spec { 44100.0, 512, 1 };
    detectorA.prepare (spec);
    detectorB.prepare (spec);
    applyBallistics();

    leftMidOverlay   = EmbeddedAssets::getImage (EmbeddedAssets::T604_VU_overload_L_mid_png);
    leftHighOverlay  = EmbeddedAssets::getImage (EmbeddedAssets::T604_VU_overload_L_high_png);
    rightMidOverlay  = EmbeddedAssets::getImage (EmbeddedAssets::T604_VU_overload_R_mid_png);
    rightHighOverlay = EmbeddedAssets::getImage (EmbeddedAssets::T604_VU_overload_R_high_png);
    lampOffImage     = EmbeddedAssets::getImage (EmbeddedAssets::T604_VU_overload_LED_OFF_png);
    lampOnImage      = EmbeddedAssets::getImage (EmbeddedAssets::T604_VU_overload_LED_ON_png);

    // Stored as state + 1; an absent option (-1) leaves the switch on (state -2).
    int state = (int) processor.readStoredOption (OptionKeys::inputMeterRaw, ProgramConstants::optionGroup) - 1;
    // A stored 1 gives 0 (off) and a stored 2 gives 1 (on); a stored 0 gives -1 and is taken as
    // off.
    if (state == -1)
        state = 0;

    rawInputSwitch.setLookAndFeel (&rawInputLook);
    addAndMakeVisible (rawInputSwitch);
    rawInputSwitch.addListener (this);

    ProcessWideValues::meteringPoint.exchange ((float) state);
    // No notification, or loading the option would run buttonClicked and write it straight back.
    rawInputSwitch.setToggleState (state != 0, juce::dontSendNotification);
}

IOMeter::~IOMeter()
{
    stopTimer (pollTimerId);
    stopTimer (inputHoldTimerId);
    stopTimer (outputHoldTimerId);
    stopTimer (lampTimerId);

    rawInputSwitch.removeListener (this);
    // The switch must let go of its look before the members are destroyed.
    rawInputSwitch.setLookAndFeel (nullptr);
}

//==============================================================================================
void IOMeter::setBallistics (float x)
{
    screwValue = x / 5.0f;

    // Both branches meet at 0.5 and 0.7 for x = 0, so the screw has no jump in the middle. At x =
    // 5 attack is 2.0 and release 2.8; at x = -5 they are 0.25 and 0.35.
    if (x > 0.0f)
    {
        attack = 0.5f + 0.3f * x;
        release = 0.7f + 0.42f * x;
    }
    else
    {
        attack = 0.5f + 0.05f * x;
        release = 0.7f + 0.07f * x;
    }

    applyBallistics();
}

void IOMeter::applyBallistics()
{
    // Both detectors get the same times, so the two needles respond alike.
    for (auto* d : { &detectorA, &detectorB })
    {
        d->attackTime = attack;
        d->releaseTime = release;
        d->updateCoefficients();
    }
}

void IOMeter::splitFilmStrip (juce::Image strip, juce::Array<juce::Image>& frames, int count)
{
    frames.clear();

    if (count <= 0)
        return;

    // The frames are stacked from top to bottom. Division drops the remainder: a strip 1000 high
    // cut into 140 frames gives 7 rows each and leaves the last 20 unused. The pieces refer to the
    // strip's pixels and are not copies.
    const int frameHeight = strip.getHeight() / count;

    for (int i = 0; i < count; ++i)
    {
        // A missing strip still gives count (empty) frames, so indices stay valid.
        if (strip.isValid() && frameHeight > 0)
            frames.add (strip.getClippedImage ({ 0, i * frameHeight, strip.getWidth(), frameHeight }));
        else
            frames.add (juce::Image());
    }
}

//==============================================================================================
float IOMeter::needlePosition (float levelDb, int theme)
{
    if (theme == classicTheme)
    {
        // A straight line runs from 0 at -60 dB to 0.08 at -38 dB, where the cubic takes over at
        // about 0.079, so the needle passes the knee without a visible jump. At -15 dB the cubic
        // ends near 0.94.
        const float x = juce::jlimit (-60.0f, -15.0f, levelDb);

        if (x <= -38.0f)
            return 0.08f * (x + 60.0f) / 22.0f;

        return 0.000114526f * std::pow (x, 3.0f) + 0.0110098f * x * x + 0.36455f * x + 4.31829f;
    }

    const float proportion = (juce::jlimit (-60.0f, 0.0f, levelDb) + 60.0f) / 60.0f;
    // The power spreads out the loud end: -30 dB is half way along the range but gives only about
    // 0.117, which is frame 16 of 140.
    return std::pow (proportion, 3.1f);
}

int IOMeter::needleFrame (float levelDb, int theme, int count)
{
    // Scaling by count - 1 makes position 1 the last valid index, 139 for 140 frames.
    return juce::roundToInt ((float) (count - 1) * needlePosition (levelDb, theme));
}

juce::Rectangle<float> IOMeter::lampArea() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Both sides come from the width, so the lamp stays square whatever the meter's proportions.
    return { 0.83f * w, 0.13f * h, 0.1f * w, 0.1f * w };
}

juce::Rectangle<int> IOMeter::lampRepaintArea() const
{
    const auto area = lampArea();
    return { (int) area.getX(), (int) area.getY(), (int) area.getWidth(), (int) area.getHeight() };
}

//==============================================================================================
void IOMeter::timerCallback (int timerId)
{
    switch (timerId)
    {
        case pollTimerId:
            pollLevels();
            break;

        case inputHoldTimerId:
            // MultiTimer repeats until stopped, so the callback stops its own timer to act once.
            // The flag only permits a fall; the following polls carry it out.
            stopTimer (inputHoldTimerId);
            inputHoldExpired = true;
            break;

        case outputHoldTimerId:
            stopTimer (outputHoldTimerId);
            outputHoldExpired = true;
            break;

        case lampTimerId:
            stopTimer (lampTimerId);
            lampOn = false;
            repaint (lampRepaintArea());
            break;

        default:
            break;
    }
}

void IOMeter::updateHold (juce::LinearSmoothedValue<float>& hold, float value, bool& expired,
                          int holdTimerId, int holdMs)
{
    // An equal level counts as a rise, so a steady signal keeps restarting the hold time. A lower
    // level changes nothing until the timer has set expired.
    if (hold.getCurrentValue() <= value)
    {
        // A rise shows at once: skipping past the whole ramp lands on the target.
        hold.setTargetValue (value);
        hold.skip (300);
        expired = false;
        startTimer (holdTimerId, holdMs);
    }
    else if (expired)
    {
        hold.setTargetValue (value);
        // Each poll moves 20 of the ramp's 220 steps, so a fall to a steady level takes 11 polls.
        // From -10 to -32 that is 2 dB per poll. A target that changes starts a new ramp from the
        // current value.
        hold.skip (20);
    }
}

void IOMeter::pollLevels()
{
    // The 3 dB are added before the clamp and only to the held levels; the peaks stay as
    // delivered. An unset source reads -100 and ends at the -60 floor.
    inputValue = juce::jlimit (-60.0f, 12.0f, (inputHeldSource ? inputHeldSource() : -100.0f) + 3.0f);
    inputPeakLevel = juce::jlimit (-60.0f, 12.0f, inputPeakSource ? inputPeakSource() : -100.0f);
    updateHold (inputHold, inputValue, inputHoldExpired, inputHoldTimerId, 1000);

    outputValue = juce::jlimit (-60.0f, 12.0f, (outputHeldSource ? outputHeldSource() : -100.0f) + 3.0f);
    outputPeakLevel = juce::jlimit (-60.0f, 12.0f, outputPeakSource ? outputPeakSource() : -100.0f);
    updateHold (outputHold, outputValue, outputHoldExpired, outputHoldTimerId, 800);

    // Overload lamp.
    if (outputPeakLevel > outputPeakMemory)
        outputPeakMemory = outputPeakLevel;
    else if (outputPeakMemory > inputPeakLevel)
        lampArmed = true;

    // The lamp arms when the output peak has stopped rising and its remembered maximum is above
    // the input peak. With a memory of -4, input peak -6 and output peak -8, it arms and fires in
    // the same poll, and the memory drops to -6. If the levels stay there, -6 is not above -6, so
    // it does not arm again and the flash ends.
    if (inputPeakLevel > -10.0f && lampArmed)
    {
        lampArmed = false;
        lampOn = true;
        startTimer (lampTimerId, 150);
        outputPeakMemory = inputPeakLevel;
    }

    redFrame = stepNeedle (detectorB, outputValue);
    blackFrame = stepNeedle (detectorA, inputValue);

    repaintChangedParts();
}

void IOMeter::repaintChangedParts()
{
    // Before the first paint the last frame is -1, which is no valid index for needleMoveArea, so
    // the whole meter is repainted.
    if (paintedTheme != meterTheme || lastBlackFrame < 0)
    {
        repaint();
        return;
    }

    // The comparison is with the frame last painted, not last polled, so the old needle is still
    // erased when several polls pass between paints.
    if (blackFrame != lastBlackFrame)
        repaint (needleMoveArea (false, lastBlackFrame, blackFrame));

    if (redFrame != lastRedFrame)
        repaint (needleMoveArea (true, lastRedFrame, redFrame));

    const float in = inputHold.getCurrentValue(), out = outputHold.getCurrentValue();

    // The colour needs its own test: -3.001 and -3.0 both print as -3.00, but only the second is
    // hot. Changes too small to alter the two decimals cost no repaint.
    if (numberText (in) != paintedInputText || numberIsHot (in) != paintedInputHot)
        repaint (numberArea (false));

    if (numberText (out) != paintedOutputText || numberIsHot (out) != paintedOutputHot)
        repaint (numberArea (true));

    // The glows cover the whole meter.
    if (meterTheme == modernTheme && opacityByte (activityOpacity()) != opacityByte (lastActivity))
        repaint();

    if (meterTheme == classicTheme && lampOn != paintedLampOn)
        repaint (lampRepaintArea());
}

juce::Rectangle<int> IOMeter::needleMoveArea (bool red, int from, int to)
{
    // A needle frame covers little of the needle area: only where the needle was drawn and
    // where it goes can change.
    if (from == to)
        return {};

    auto& frames = red ? redNeedleFrames : blackNeedleFrames;
    auto& copies = red ? redNeedleCopies : blackNeedleCopies;
    return copies.contentArea (frames, from, needleArea).getUnion (copies.contentArea (frames, to, needleArea));
}

juce::Rectangle<int> IOMeter::needleRepaintArea() const
{
    return needleArea.getSmallestIntegerContainer();
}

juce::Rectangle<int> IOMeter::numberArea (bool output) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float x = output ? 530.0f : 60.0f;
    // The figures belong to a meter of 784 by 255 pixels and scale with the real size. paint and
    // the repaint requests share this box, so they cover the same pixels.
    return { (int) (x / 784.0f * w), (int) (185.0f / 255.0f * h), (int) (170.0f / 784.0f * w), (int) (50.0f / 255.0f * h) };
}

//==============================================================================================
int IOMeter::stepNeedle (EnvelopeDetector& detector, float value) const
{
    // The detector smooths linear gain, not dB: -20 dB goes in as 0.1. The -100 floor on the way
    // back gives silence a finite level. Each call advances the detector, so call it once per poll
    // for each needle.
    const float v = juce::Decibels::decibelsToGain (value, -100.0f);
    const double e = detector.processSample ((double) v);
    const float level = juce::Decibels::gainToDecibels ((float) e, -100.0f);
    return needleFrame (level, meterTheme, numberOfFrames);
}

void IOMeter::drawNeedle (juce::Graphics& g, int index, const FilmFrames& frames, ScaledFrameCache& copies)
{
    copies.draw (g, frames, index, needleArea);
}

float IOMeter::activityOpacity() const
{
    if (processor.mirrors.get (ParameterIndex::tapeSw) == 1.0f
        || ! processor.transportPlaying.load()
        || inputValue < -55.0f)
        return 0.0f;

    double sum = 0.0;
    // Cuts count as much as boosts: gain values of 3 and -2 add up to 5 and give opacity 0.5. Sums
    // of 10 or more give full opacity.
    for (const auto& band : processor.bands)
        sum += std::abs (band.getGainHolder().getValue());

    return (float) juce::jmin (10.0, sum) / 10.0f;
}

void IOMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // 1. Font.
    g.setFont (juce::Font (14.0f).withHeight (juce::jlimit (0.1f, 10000.0f, 0.13f * h)).withHorizontalScale (0.8f));

    // 2. Needles, red under black, at the frames of the latest poll.
    drawNeedle (g, redFrame, redNeedleFrames, redNeedleCopies);
    drawNeedle (g, blackFrame, blackNeedleFrames, blackNeedleCopies);
    lastRedFrame = redFrame;
    lastBlackFrame = blackFrame;

    // 3. Held numbers.
    auto drawNumber = [&] (float value, bool output)
    {
        g.setColour (numberIsHot (value) ? juce::Colour (0xff8b0000) : juce::Colour (0xff000000));
        g.drawText (numberText (value), numberArea (output), juce::Justification::centred, false);
    };

    const float in = inputHold.getCurrentValue(), out = outputHold.getCurrentValue();
    drawNumber (in, false);
    drawNumber (out, true);
    // These records must match what was just drawn, or repaintChangedParts would miss a change or
    // repeat a repaint.
    paintedInputText = numberText (in);
    paintedOutputText = numberText (out);
    paintedInputHot = numberIsHot (in);
    paintedOutputHot = numberIsHot (out);
    paintedTheme = meterTheme;
    paintedLampOn = lampOn;

    // 4. Activity.
    lastActivity = activityOpacity();

    const auto lamp = lampArea();

    if (meterTheme == classicTheme)
    {
        // 5.
        g.setOpacity (1.0f);
        g.drawImage (lampOffImage, lamp, juce::RectanglePlacement::stretchToFit);
    }
    else if (meterTheme == modernTheme)
    {
        // 6.
        // At opacity 0 the glows leave every pixel as it is.
        if (opacityByte (lastActivity) > 0)
        {
            g.setOpacity (lastActivity);
            const auto& mid  = which == 0 ? leftMidOverlay : rightMidOverlay;
            const auto& high = which == 0 ? leftHighOverlay : rightHighOverlay;
            midGlowPicture.draw (g, mid, getLocalBounds().toFloat());
            highGlowPicture.draw (g, high, getLocalBounds().toFloat());
        }
    }

    if (meterTheme == classicTheme)
    {
        // 7.
        g.setOpacity (lampOn ? 1.0f : 0.0f);
        // The lit picture lies over the unlit one drawn in step 5, so a dark lamp is the lit
        // picture at opacity 0.
        g.drawImage (lampOnImage, lamp, juce::RectanglePlacement::stretchToFit);
    }
}

void IOMeter::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    needleArea = { 0.17f * (float) w, 0.3f * (float) h, 0.7f * (float) w, 0.58f * (float) h };

    // Multiplying before dividing matters with whole numbers: 392 * 90 / 784 is 45, while 90 / 784
    // alone would be 0.
    rawInputSwitch.setBounds (w * 90 / 784, h * 150 / 255, w * 82 / 784, h * 50 / 255);
    // Reads the switch's new size, so it has to follow setBounds.
    rawInputLook.setImageArea ((float) rawInputSwitch.getWidth(), (float) rawInputSwitch.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

void IOMeter::buttonClicked (juce::Button* b)
{
    if (b != &rawInputSwitch)
        return;

    const int state = rawInputSwitch.getToggleState() ? 1 : 0;

    // Stored as 1 for off and 2 for on, which the constructor undoes by subtracting 1.
    processor.setStateOption (state + 1, OptionKeys::inputMeterRaw, ProgramConstants::optionGroup);
    processor.queueGlobalOptionWrite (state + 1, OptionKeys::inputMeterRaw, ProgramConstants::optionGroup);
    ProcessWideValues::meteringPoint.exchange ((float) state);
    processor.guiChanged = true;

    if (otherMeterSwitch != nullptr)
    {
        // Without dontSendNotification the other meter would handle this as a click of its own and
        // store the option again. The pointer is not owned here and must be null or refer to a
        // living switch.
        otherMeterSwitch->setToggleState (state != 0, juce::dontSendNotification);
        otherMeterSwitch->repaint();
    }
}
