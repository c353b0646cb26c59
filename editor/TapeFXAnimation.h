#pragma once

#include "assets/FilmFrames.h"
#include "assets/PrescaledImage.h"
#include "assets/ScaledFrameCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

// The tape machine picture of the FX page: reels that spin up while the host plays and run
// down when it stops or the plug-in is bypassed, and layers that crossfade when the tape model
// or the tape mode changes. Drawn on a 1568 x 660 grid scaled to the current size.
class TapeFXAnimation : public juce::Component,
                        public juce::Button::Listener,
                        public juce::Slider::Listener,
                        public juce::MultiTimer
{
public:
    enum TimerIds
    {
        leftReelTimer = 0,     // 25 ms while the reels move
        rightReelTimer = 1,    // 17 ms while the reels move
        transportTimer = 2,    // 10 ms, speed state machine
        crossfadeTimer = 3     // 40 ms, layer opacities
    };

    explicit TapeFXAnimation (PluginProcessor& processor);
    ~TapeFXAnimation() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void resized() override { placeAreas(); }
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override {}
    void buttonClicked (juce::Button*) override {}
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerId) override;

    // Opens the film strips; their frames are decoded as the reels reach them and the ones of a
    // turn kept (the reels loop over the same frames while they run at an even speed).
    void loadImages();

    enum class Film { leftReel, rightReel, small };

    // What a step of a film from one frame to another repaints: where the frames drawn for
    // it differ (the reels: of each model layer being drawn).
    juce::Rectangle<int> frameChangeArea (Film film, int from, int to);

    // Pixels the next paint covers with fully opaque frames (the reels and the small film),
    // whatever is under them: the page need not draw its background there.
    juce::RectangleList<int> opaqueAreas();

    // A rectangle of the 1568 x 660 grid in pixels of the current size.
    juce::Rectangle<float> gridToPixels (float x, float y, float w, float h) const;

    PluginProcessor& processor;

    FilmFrames leftFramesModel0, leftFramesModel1;
    FilmFrames rightFramesModel0, rightFramesModel1;
    FilmFrames smallFrames;
    juce::Image stillPicture;
    juce::Image modeOverlay;
    PrescaledImage modeOverlayPicture;   // resampled once per size

    juce::Rectangle<float> leftArea, rightArea, smallArea, stillArea;

    int longFrameCount = 90;
    int shortFrameCount = 60;
    float leftPosition = 0.0f;
    float rightPosition = 0.0f;
    bool lastPlaying = false, lastBypassed = false;
    bool accelerating = false;
    float speed = 0.6f;
    bool decelerating = false;
    float targetSpeed = 2.0f;
    int lastSpeedSetting = -1;
    bool slowingToLowerSpeed = false;
    int slowTarget = 1, fastTarget = 2;
    float modeAlpha = 0.0f;
    float model0Alpha = 0.0f;
    float model1Alpha = 0.0f;
    const float fullAlpha = 1.0f;

    static constexpr float acceleration = 0.042f;
    static constexpr float slowDeceleration = 0.084f;   // tape speed 0
    static constexpr float fastDeceleration = 0.056f;   // any other tape speed
    static constexpr float stopSpeed = 0.55f;
    static constexpr float fadeStep = 0.2f;

    // Frames kept per film at the size they are drawn: a whole turn at the slow tape speed
    // (1.5 frames a tick). The decoded frames themselves are needed only to make those copies.
    static constexpr int longCacheFrames = 64;
    static constexpr int shortCacheFrames = 44;
    static constexpr int decodedCacheFrames = 4;

private:
    void stepTransport();
    void stepCrossfades();
    void drawReel (juce::Graphics& g, const FilmFrames& model0Frames, ScaledFrameCache& model0Copies,
                   const FilmFrames& model1Frames, ScaledFrameCache& model1Copies, float position,
                   juce::Rectangle<float> area, float tapeModel);
    static void drawFrame (juce::Graphics& g, const FilmFrames& frames, ScaledFrameCache& copies, float position,
                           juce::Rectangle<float> area, float opacity = 1.0f);

    ScaledFrameCache leftCopies0 { longCacheFrames }, leftCopies1 { longCacheFrames };
    ScaledFrameCache rightCopies0 { shortCacheFrames }, rightCopies1 { shortCacheFrames };
    ScaledFrameCache smallCopies { longCacheFrames };
    ScaledFrameCache stillCopy { 1 };
    void placeAreas();
    bool onScreen() const;
    void repaintFrameChange (Film film, int from, int to);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeFXAnimation)
};
