#pragma once

#include "assets/FilmFrames.h"
#include "assets/PrescaledImage.h"
#include "assets/ScaledFrameCache.h"
#include "controls/ButtonLAF.h"
#include "controls/MToggleButton.h"
#include "dsp/EnvelopeDetector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProcessor;

// Needle meter of one channel: a black needle for the input level and a red one for the
// output level, the held levels as numbers, an overload lamp (Classic theme) or activity
// glows (Modern theme), and the raw-input switch that picks where the processor meters its
// input. Levels arrive only through the four level sources, polled on the message thread.
class IOMeter : public juce::Component,
                public juce::MultiTimer,
                public juce::Slider::Listener,
                public juce::Button::Listener
{
public:
    enum TimerIds
    {
        pollTimerId = 0,        // 30 ms, runs for the meter's life
        inputHoldTimerId = 1,   // 1000 ms after the input number last rose
        outputHoldTimerId = 2,  // 800 ms after the output number last rose
        lampTimerId = 5         // 150 ms overload-lamp flash
    };

    enum Themes { modernTheme = 0, classicTheme = 1 };

    // Sources in dB: held input RMS, input peak, held output RMS, output peak. which is 0 for
    // the left meter and 1 for the right one (it picks the glow images).
    IOMeter (PluginProcessor& p,
             std::function<float()> inputHeld, std::function<float()> inputPeak,
             std::function<float()> outputHeld, std::function<float()> outputPeak,
             int which);
    ~IOMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback (int timerId) override;
    void buttonClicked (juce::Button* b) override;

    void sliderValueChanged (juce::Slider*) override {}

    // Screw value -5..5: positive values slow the needles a lot, negative ones speed them a little.
    void setBallistics (float x);

    static void splitFilmStrip (juce::Image strip, juce::Array<juce::Image>& frames, int count);

    // Needle position 0..1 for a detected level in dB, by theme (Modern: skewed scale over
    // -60..0 dB; Classic: VU-style law over -60..-15 dB that stops short of the end stop).
    static float needlePosition (float levelDb, int theme);
    // Frame to draw for that level: round ((count - 1) * position).
    static int needleFrame (float levelDb, int theme, int count);

    // Where the Classic overload lamp is drawn, in pixels.
    juce::Rectangle<float> lampArea() const;
    juce::Rectangle<int> lampRepaintArea() const;

    //==========================================================================================
    PluginProcessor& processor;

    std::function<float()> inputHeldSource, inputPeakSource, outputHeldSource, outputPeakSource;

    // Latest polled levels + 3 dB, clamped to -60..+12.
    float inputValue = -100.0f, outputValue = -100.0f;

    // Decoded frame by frame as the needles reach them; each frame is resampled to the needle
    // area once and the copy drawn from then on.
    FilmFrames blackNeedleFrames, redNeedleFrames;
    ScaledFrameCache blackNeedleCopies { 140 }, redNeedleCopies { 140 };

    // The printed numbers: jump up at once, fall after the hold time in 20-step glides.
    juce::LinearSmoothedValue<float> inputHold, outputHold;
    bool inputHoldExpired = false, outputHoldExpired = false;

    float inputPeakLevel = -60.0f, outputPeakLevel = -60.0f;

    const float lowestLevel = -60.0f, highestLevel = 0.0f, kneeLevel = -38.0f, topLevel = -15.0f;

    bool lampOn = false;
    float outputPeakMemory = -100.0f;
    bool lampArmed = false;

    int numberOfFrames = 140;
    juce::Rectangle<float> needleArea;

    EnvelopeDetector detectorA, detectorB;   // black (input) and red (output) needle

    juce::Image leftMidOverlay, leftHighOverlay, rightMidOverlay, rightHighOverlay;
    juce::Image lampOffImage, lampOnImage;
    PrescaledImage midGlowPicture, highGlowPicture;   // resampled once per size

    int meterTheme = modernTheme;
    int which = 0;
    float screwValue = 0.0f;
    float attack = 0.5f, release = 0.7f;

    LAFs::ButtonLAF rawInputLook { 48, false, false };
    MToggleButton rawInputSwitch;
    MToggleButton* otherMeterSwitch = nullptr;

    // Needle frames of the latest poll: the ballistics step once per poll, so the needles move
    // at the same speed however often the meter is painted.
    int blackFrame = 0, redFrame = 0;

    // Frames drawn by the last paint (-1 before the first); lets callers follow the needles.
    int lastBlackFrame = -1, lastRedFrame = -1;
    // Opacity of the Modern glows at the last paint.
    float lastActivity = 0.0f;

    // Where the needles are drawn, and the two numbers' boxes, in whole pixels (for repaints).
    juce::Rectangle<int> needleRepaintArea() const;
    // What a move of the red or black needle between two frames repaints: where either frame
    // draws anything.
    juce::Rectangle<int> needleMoveArea (bool red, int from, int to);
    juce::Rectangle<int> numberArea (bool output) const;

    static constexpr int holdRampSteps = 220;     // floor (44100 * 0.005)
    static constexpr int needleCacheFrames = 8;

private:
    // What the last paint showed, to repaint only what a poll changes.
    juce::String paintedInputText, paintedOutputText;
    bool paintedInputHot = false, paintedOutputHot = false;
    int paintedTheme = -1;
    bool paintedLampOn = false;

    void pollLevels();
    void updateHold (juce::LinearSmoothedValue<float>& hold, float value, bool& expired,
                     int holdTimerId, int holdMs);
    int stepNeedle (EnvelopeDetector& detector, float value) const;
    void drawNeedle (juce::Graphics& g, int index, const FilmFrames& frames, ScaledFrameCache& copies);
    void repaintChangedParts();
    static juce::String numberText (float value) { return juce::String (value, 2); }
    static bool numberIsHot (float value)         { return value >= -3.0f; }
    static int opacityByte (float opacity)        { return juce::Colours::black.withAlpha (opacity).getAlpha(); }
    float activityOpacity() const;
    void applyBallistics();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOMeter)
};
