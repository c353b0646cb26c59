/*
 * Draws a tape machine with two turning reels and a small film over a still picture, all driven by
 * timers. The transport timer polls the processor, ramps the shared speed up or down, and starts
 * and stops the two reel timers. Each reel timer moves its position on by that speed and repaints
 * only the pixels that differ between the old and new frame. The crossfade timer moves the
 * opacities that blend the two tape models and the mode overlay. Painting changes no playback
 * state: it reads the positions and opacities the timers left behind.
 */
#include "editor/TapeFXAnimation.h"

#include "assets/EmbeddedAssets.h"
#include "processor/PluginProcessor.h"

namespace
{
    // Mode and model are compared with exactly 0 and 1 below, so a value in between matches
    // neither. Bypass counts as on at anything but 0.
    float tapeMode (const PluginProcessor& p)  { return p.mirrors.get (ParameterIndex::tapeSw); }
    float tapeModel (const PluginProcessor& p) { return p.mirrors.get (ParameterIndex::formulaSw); }
    float tapeSpeed (const PluginProcessor& p) { return p.mirrors.get (ParameterIndex::ipsSw); }
    float bypass (const PluginProcessor& p)    { return p.mirrors.get (ParameterIndex::bypass); }
}

TapeFXAnimation::TapeFXAnimation (PluginProcessor& p)
    : processor (p)
{
    stillPicture = EmbeddedAssets::getImage (EmbeddedAssets::T604_TAPE_head_module_png);
    modeOverlay = EmbeddedAssets::getImage (EmbeddedAssets::T604_TAPE_THRU_overlay_png);
    loadImages();

    // These two timers run for the component's whole life; stepTransport starts and stops the reel
    // timers.
    startTimer (transportTimer, 10);
    startTimer (crossfadeTimer, 40);
    // One step at once, so reels of a transport that is already playing start without waiting for
    // the first tick.
    timerCallback (transportTimer);

    lastSpeedSetting = (int) tapeSpeed (processor);
    // The opacities start at their end values, so opening the page shows the current settings
    // without a fade.
    modeAlpha = tapeMode (processor) == 1.0f ? 1.0f : 0.0f;
    model0Alpha = tapeModel (processor) == 0.0f ? 1.0f : 0.0f;
    model1Alpha = tapeModel (processor) == 1.0f ? 1.0f : 0.0f;
}

TapeFXAnimation::~TapeFXAnimation()
{
    for (int id : { leftReelTimer, rightReelTimer, transportTimer, crossfadeTimer })
        stopTimer (id);
}

void TapeFXAnimation::loadImages()
{
    using A = EmbeddedAssets;

    // Model 0 is the 456 tape, model 1 the 900; the 30 IPS films have the most frames.
    leftFramesModel0 = FilmFrames::fromAsset (A::T604_TAPE_reel_L_456_30_png, longFrameCount, decodedCacheFrames);
    leftFramesModel1 = FilmFrames::fromAsset (A::T604_TAPE_reel_L_900_30_png, longFrameCount, decodedCacheFrames);
    rightFramesModel0 = FilmFrames::fromAsset (A::T604_TAPE_reel_R_456_30_png, shortFrameCount, decodedCacheFrames);
    rightFramesModel1 = FilmFrames::fromAsset (A::T604_TAPE_reel_R_900_30_png, shortFrameCount, decodedCacheFrames);
    // Needs the same frame count as the left reel films, because it is indexed with leftPosition.
    smallFrames = FilmFrames::fromAsset (A::T604_TAPE_head_spin_30_png, longFrameCount, decodedCacheFrames);
}

// Maps a 1568 x 660 layout grid onto the current size, each axis on its own. At 784 x 330 pixels a
// grid unit is half a pixel, so the left reel's (97, 110, 604, 342) becomes (48.5, 55, 302, 171).
juce::Rectangle<float> TapeFXAnimation::gridToPixels (float x, float y, float w, float h) const
{
    const float sx = 0.5f * (float) getWidth() / 784.0f;
    const float sy = 0.5f * (float) getHeight() / 330.0f;
    return { x * sx, y * sy, w * sx, h * sy };
}

void TapeFXAnimation::drawFrame (juce::Graphics& g, const FilmFrames& frames, ScaledFrameCache& copies, float position,
                                 juce::Rectangle<float> area, float opacity)
{
    // A layer at opacity 0 leaves every pixel as it is: no need to decode or draw its frame.
    if (opacity <= 0.0f)
        return;

    // Truncated, so positions 12.0 and 12.5 both show frame 12. An index outside the film, or an
    // empty film, draws nothing.
    const int index = (int) position;

    if (juce::isPositiveAndBelow (index, frames.size()))
    {
        g.setOpacity (opacity);
        copies.draw (g, frames, index, area);
    }
}

// A model value other than 0 or 1 draws no reel, and stepCrossfades leaves both opacities alone
// for it.
void TapeFXAnimation::drawReel (juce::Graphics& g, const FilmFrames& model0Frames, ScaledFrameCache& model0Copies,
                                const FilmFrames& model1Frames, ScaledFrameCache& model1Copies, float position,
                                juce::Rectangle<float> area, float model)
{
    // The layer being left goes on top, so a crossfade first raises the new one underneath.
    if (model == 0.0f)
    {
        drawFrame (g, model0Frames, model0Copies, position, area, model0Alpha);
        drawFrame (g, model1Frames, model1Copies, position, area, model1Alpha);
    }
    else if (model == 1.0f)
    {
        drawFrame (g, model1Frames, model1Copies, position, area, model1Alpha);
        drawFrame (g, model0Frames, model0Copies, position, area, model0Alpha);
    }
}

bool TapeFXAnimation::onScreen() const
{
    // Like isShowing, without asking the window system whether the window is minimised on
    // every tick of the reels.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    // A component without a parent is its own top level, so this is false until it or its
    // outermost parent is on the desktop.
    return getTopLevelComponent()->isOnDesktop();
}

// Works on the rectangles last set by placeAreas. During a crossfade both models are visible, so
// the result is the union of both layers' changes; with neither visible it is empty.
juce::Rectangle<int> TapeFXAnimation::frameChangeArea (Film film, int from, int to)
{
    if (from == to)
        return {};

    if (film == Film::small)
        return smallCopies.changedArea (smallFrames, from, to, smallArea);

    const bool left = film == Film::leftReel;
    const auto area = left ? leftArea : rightArea;
    juce::Rectangle<int> changed;

    // Only the layers drawn count; each changes only where its two frames differ.
    if (model0Alpha > 0.0f)
        changed = changed.getUnion (left ? leftCopies0.changedArea (leftFramesModel0, from, to, area)
                                         : rightCopies0.changedArea (rightFramesModel0, from, to, area));
    if (model1Alpha > 0.0f)
        changed = changed.getUnion (left ? leftCopies1.changedArea (leftFramesModel1, from, to, area)
                                         : rightCopies1.changedArea (rightFramesModel1, from, to, area));

    return changed;
}

void TapeFXAnimation::repaintFrameChange (Film film, int from, int to)
{
    // Nothing to show while the page is collapsed; the reels still turn, unseen.
    if (from == to || ! onScreen())
        return;

    const auto changed = frameChangeArea (film, from, to);

    if (! changed.isEmpty())
        repaint (changed);
}

void TapeFXAnimation::placeAreas()
{
    leftArea = gridToPixels (97.0f, 110.0f, 604.0f, 342.0f);
    rightArea = gridToPixels (868.0f, 110.0f, 605.0f, 342.0f);
    stillArea = gridToPixels (644.0f, 319.0f, 281.0f, 265.0f);
    smallArea = gridToPixels (709.0f, 387.0f, 150.0f, 201.0f);
}

// Uses the same truncated positions as drawFrame, so the result belongs to the frames that a paint
// would show now. It must be asked for again after a frame, opacity or size change.
juce::RectangleList<int> TapeFXAnimation::opaqueAreas()
{
    juce::RectangleList<int> areas;

    // A layer drawn at full opacity hides what is under it, whichever layer is on top.
    auto addReel = [&] (const FilmFrames& model0Frames, ScaledFrameCache& model0Copies,
                        const FilmFrames& model1Frames, ScaledFrameCache& model1Copies, float position,
                        juce::Rectangle<float> area)
    {
        if (model0Alpha >= fullAlpha)
            areas.add (model0Copies.solidArea (model0Frames, (int) position, area));
        else if (model1Alpha >= fullAlpha)
            areas.add (model1Copies.solidArea (model1Frames, (int) position, area));
    };

    // Recomputed from the current size, so the result does not depend on a paint having run first.
    placeAreas();
    addReel (leftFramesModel0, leftCopies0, leftFramesModel1, leftCopies1, leftPosition, leftArea);
    addReel (rightFramesModel0, rightCopies0, rightFramesModel1, rightCopies1, rightPosition, rightArea);
    areas.add (smallCopies.solidArea (smallFrames, (int) leftPosition, smallArea));
    return areas;
}

void TapeFXAnimation::paint (juce::Graphics& g)
{
    // Read once, so both reels use the same layer order within one paint.
    const float model = tapeModel (processor);

    placeAreas();
    drawReel (g, leftFramesModel0, leftCopies0, leftFramesModel1, leftCopies1, leftPosition, leftArea, model);
    drawReel (g, rightFramesModel0, rightCopies0, rightFramesModel1, rightCopies1, rightPosition, rightArea, model);

    // drawFrame leaves its layer's opacity set on the context; without this reset the still
    // picture could be drawn half faded.
    g.setOpacity (1.0f);
    // Must come after the reels: it spans 644 to 925 on the grid, while the left reel ends at 701
    // and the right one begins at 868, so it covers 57 units of each.
    if (stillPicture.isValid())
        stillCopy.draw (g, juce::Array<juce::Image> { stillPicture }, 0, stillArea);

    drawFrame (g, smallFrames, smallCopies, leftPosition, smallArea);

    if (modeAlpha > 0.0f)
    {
        g.setOpacity (modeAlpha);
        modeOverlayPicture.draw (g, modeOverlay, getLocalBounds().toFloat());
    }
}

void TapeFXAnimation::timerCallback (int timerId)
{
    switch (timerId)
    {
        case leftReelTimer:
        {
            const int shown = (int) leftPosition;
            // At speed 0 this is half a frame per tick, so the picture changes on every second
            // tick: about 20 frames a second at 25 ms. The wrap goes back to exactly 0 and drops
            // any overshoot.
            leftPosition += 0.5f + speed;
            if (leftPosition >= (float) longFrameCount)
                leftPosition = 0.0f;

            // The small film follows the left position, so it changes only with it.
            repaintFrameChange (Film::leftReel, shown, (int) leftPosition);
            repaintFrameChange (Film::small, shown, (int) leftPosition);
            break;
        }

        case rightReelTimer:
        {
            const int shown = (int) rightPosition;
            // Same step as the left reel, but on a 17 ms timer, so this film runs faster: about 29
            // frames a second at speed 0.
            rightPosition += 0.5f + speed;
            if (rightPosition >= (float) shortFrameCount)
                rightPosition = 0.0f;

            repaintFrameChange (Film::rightReel, shown, (int) rightPosition);
            break;
        }

        case transportTimer:
            stepTransport();
            break;

        case crossfadeTimer:
            stepCrossfades();
            break;

        default:
            break;
    }
}

// Runs every 10 ms. If play resumes while the reels are still slowing to a stop, they count as
// running and the stop is completed first; the next tick then finds them stopped and starts them
// again.
void TapeFXAnimation::stepTransport()
{
    const bool playing = processor.transportPlaying.load();
    const bool bypassed = bypass (processor) != 0.0f;
    const float speedValue = tapeSpeed (processor);
    const int speedSetting = (int) speedValue;

    if (playing != lastPlaying || bypassed != lastBypassed || speedSetting != lastSpeedSetting)
    {
        targetSpeed = (float) (speedValue == 0.0f ? slowTarget : fastTarget);

        // Going from setting 1 to 0 during play makes slowTarget the target and sets both slowdown
        // flags, so speed falls to slowTarget with the reel timers still running. While stopped, a
        // new setting only changes the target.
        if (speedSetting != lastSpeedSetting && playing)
        {
            if (lastSpeedSetting > speedSetting)
            {
                slowingToLowerSpeed = true;
                decelerating = true;
            }
            else
            {
                accelerating = true;
            }
        }

        lastPlaying = playing;
        lastBypassed = bypassed;
        lastSpeedSetting = speedSetting;
    }

    // Starting asks whether both reels run and stopping whether either does, so a single running
    // reel is handled in both cases.
    const bool reelsRunning = isTimerRunning (leftReelTimer) && isTimerRunning (rightReelTimer);
    const bool anyReelRunning = isTimerRunning (leftReelTimer) || isTimerRunning (rightReelTimer);

    if (playing && ! bypassed)
    {
        if (! reelsRunning)
        {
            accelerating = true;
            startTimer (leftReelTimer, 25);
            startTimer (rightReelTimer, 17);
        }
    }
    else if (anyReelRunning)
    {
        // Set again on each tick until both reels have stopped. A stop that arrives during a
        // change to a lower speed therefore continues: that slowdown ends at slowTarget, and the
        // next tick resumes towards stopSpeed.
        decelerating = true;
    }

    if (accelerating)
    {
        speed += acceleration;
        // Tested after the step, so speed can settle slightly above targetSpeed.
        if (speed >= targetSpeed)
            accelerating = false;
    }

    if (decelerating)
    {
        if (slowingToLowerSpeed)
        {
            if (speed <= (float) slowTarget)
            {
                slowingToLowerSpeed = false;
                decelerating = false;
            }
        }
        else if (speed <= stopSpeed)
        {
            decelerating = false;
            stopTimer (leftReelTimer);
            stopTimer (rightReelTimer);
        }

        speed -= speedValue == 0.0f ? slowDeceleration : fastDeceleration;
    }
}

void TapeFXAnimation::stepCrossfades()
{
    const float mode = tapeMode (processor);

    if (mode == 1.0f)
    {
        if (modeAlpha < fullAlpha)
        {
            // The clamp makes the fade land exactly on its limit, which ends the repaints. The
            // whole component is repainted because the overlay covers all of it.
            modeAlpha = juce::jlimit (0.0f, fullAlpha, modeAlpha + fadeStep);
            repaint();
        }
    }
    else if (mode == 0.0f)
    {
        if (modeAlpha > 0.0f)
        {
            modeAlpha = juce::jlimit (0.0f, fullAlpha, modeAlpha - fadeStep);
            repaint();
        }
    }

    const float model = tapeModel (processor);
    float* incoming = nullptr;
    float* outgoing = nullptr;
    // Chosen together with the opacity pointers, so the films released are those of the layer that
    // reached 0. Switching back before that point keeps the returning model's frames.
    const FilmFrames* outgoingFilms[2] {};

    if (model == 0.0f)
    {
        incoming = &model0Alpha;
        outgoing = &model1Alpha;
        outgoingFilms[0] = &leftFramesModel1;
        outgoingFilms[1] = &rightFramesModel1;
    }
    else if (model == 1.0f)
    {
        incoming = &model1Alpha;
        outgoing = &model0Alpha;
        outgoingFilms[0] = &leftFramesModel0;
        outgoingFilms[1] = &rightFramesModel0;
    }

    if (incoming == nullptr)
        return;

    // The outgoing opacity moves only once the incoming one is full. Switching from model 0 to 1
    // first raises model1Alpha to fullAlpha and then lowers model0Alpha, so one layer stays full
    // throughout and the background does not show through. The rise asks for no repaint, as it
    // happens beneath the full outgoing layer.
    if (*incoming < fullAlpha)
    {
        *incoming = juce::jlimit (0.0f, fullAlpha, *incoming + fadeStep);
    }
    else if (*outgoing > 0.0f)
    {
        *outgoing = juce::jlimit (0.0f, fullAlpha, *outgoing - fadeStep);
        repaint();

        // The model faded out is no longer drawn: let go of its decoded frames.
        if (*outgoing <= 0.0f)
            for (auto* film : outgoingFilms)
                film->releaseDecoded();
    }
}
