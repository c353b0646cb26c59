/*
 * Turns a slider's value into pictures, and clicks and hovering into value changes and label
 * fades. The constructor loads the pictures for a style; the first drawRotarySlider call then
 * attaches the look to the slider as listener, and each draw works out the picture bounds and the
 * switch rectangles that mouseDown later tests. Clicks in modes 1 and 2 go through
 * setValueAsGesture. Hover events only start and stop three timers, and timerCallback does the
 * actual fading. Slider and label are held by safe pointers, because either can be deleted while
 * this object lives.
 */
#include "controls/SliderLAF.h"
#include "controls/MSlider.h"

#include <cmath>

namespace LAFs
{
SliderLAF::SliderLAF (int styleToUse, int modeToUse)
    : mode (modeToUse), style (styleToUse), textFont (17.0f, juce::Font::plain)
{
    loadStyleImages (styleToUse);
}

SliderLAF::~SliderLAF()
{
    // The timers stop first so that no callback runs during teardown. Clearing onDragStart matters
    // because the lambda set in attachTo captures this.
    stopTimer (fadeInTimerId);
    stopTimer (fadeOutTimerId);
    stopTimer (leaveCheckTimerId);

    // Owners destroy the slider first; if one outlives us, stop it calling into a dead listener.
    if (auto* s = slider.getComponent())
    {
        s->removeListener (this);
        s->removeMouseListener (this);
        s->removeKeyListener (this);
        s->onDragStart = nullptr;
    }

    if (auto* l = valueLabel.getComponent())
        l->removeListener (this);
}

// Splits a two-state picture into its upper half (index 0, the base state) and lower half (index
// 1, drawn over it when selected). An odd height loses its last row: 41 rows give 0 to 19 and 20
// to 39. An invalid picture still yields two entries, both null, which drawPicture skips.
juce::Array<juce::Image> SliderLAF::halvesOf (const juce::Image& picture)
{
    if (! picture.isValid())
        return { juce::Image(), juce::Image() };

    const int half = (int) ((float) picture.getHeight() * 0.5f);
    return { picture.getClippedImage ({ 0, 0, picture.getWidth(), half }),
             picture.getClippedImage ({ 0, half, picture.getWidth(), half }) };
}

// The argument only chooses pictures and frameCount; the style member, which steers drawing and
// clicks, stays as it is. Styles built from segment pictures leave stripAsset null and so end with
// an empty strip.
void SliderLAF::loadStyleImages (int s)
{
    using A = EmbeddedAssets;
    const A::Asset* stripAsset = nullptr;
    bool hasRow = true;

    switch (s)
    {
        case 1:  stripAsset = &A::KNB_main_png;        frameCount = 151; break;
        case 2:  stripAsset = &A::T604_KNBIG_OUT_png;  frameCount = 151; break;
        case 3:  stripAsset = &A::T604_KNBIG_IN_png;   frameCount = 151; break;
        case 4:  stripAsset = &A::ICON_63_mix_png;     frameCount = 135; break;
        case 9:
            stripAsset = &A::T604_KNsml_SCREW_png;
            // Drawn over the knob by drawRotarySlider while the value is practically zero.
            overlayImage = A::getImage (A::T604_KNsml_SCREW_OVERLAP_png);
            frameCount = 140;
            break;
        case 10: stripAsset = &A::T604_KNsml_LO_png;   frameCount = 121; break;
        case 11: stripAsset = &A::T604_KNsml_HI_png;   frameCount = 121; break;
        case 12: stripAsset = &A::ICON_53_wow_png;     frameCount = 135; break;
        case 13: stripAsset = &A::ICON_54_flutter_png; frameCount = 135; break;
        case 15: stripAsset = &A::ICON_61_fdbk_png;    frameCount = 135; break;
        case 16: stripAsset = &A::ICON_62_ofst_png;    frameCount = 135; break;
        case 17: stripAsset = &A::ICON_63_mix_png;     frameCount = 135; break;
        case 14:
        {
            // colourBlind is read only here, so a change to it shows only after the images are
            // loaded again. The three LEDs share one pair of halves.
            const auto leds = halvesOf (A::getImage (colourBlind ? A::T604_LED_L_CB_BTN_png : A::T604_LED_L_BTN_png));
            segment1 = leds;
            segment3 = leds;
            segment4 = leds;
            ledOffImage = A::getImage (A::T604_LED_L_BTN_OFF_png);
            frameCount = 3;
            break;
        }
        // Style 18 stacks its buttons and keeps the second in segment3; styles 19 and 20 sit side
        // by side and use segment2. drawRotarySlider relies on the same split.
        case 18:
            segment1 = halvesOf (A::getImage (A::T604_BTN_TAPE_png));
            segment3 = halvesOf (A::getImage (A::T604_BTN_THRU_png));
            frameCount = 2;
            break;
        case 19:
            segment1 = halvesOf (A::getImage (A::T604_BTN_15_png));
            segment2 = halvesOf (A::getImage (A::T604_BTN_30_png));
            frameCount = 2;
            break;
        case 20:
            segment1 = halvesOf (A::getImage (A::T604_BTN_900_png));
            segment2 = halvesOf (A::getImage (A::T604_BTN_456_png));
            frameCount = 2;
            break;
        case 21: stripAsset = &A::T604_SWITCH_FX_png;  frameCount = 2; break;
        case 22: stripAsset = &A::ICON_51_WF_SLDR_png; frameCount = 3; break;
        case 23: stripAsset = &A::T604_KNsmlFX1_png;   frameCount = 121; break;
        case 24: stripAsset = &A::T604_KNsmlFX2_png;   frameCount = 121; break;
        case 25: stripAsset = &A::T604_KNsmlFX3_png;   frameCount = 121; break;
        case 26: stripAsset = &A::T604_KNsmlFX4_png;   frameCount = 121; break;
        case 27: stripAsset = &A::T604_SWITCH_png;     frameCount = 2; break;
        case 28: stripAsset = &A::SLD_04_stereo_png;   frameCount = 3; break;
        case 29: stripAsset = &A::T604_KNsmlVU_png;    frameCount = 81; break;
        default: hasRow = false; break;
    }

    juce::ignoreUnused (hasRow);

    // Knob strips are long: their frames are decoded as they are first shown (a knob shows one
    // at a time), not the whole strip at once.
    if (stripAsset != nullptr && frameCount > framesDecodedWhole)
    {
        strip = {};
        frames = FilmFrames::fromAsset (*stripAsset, frameCount, knobCacheFrames);
        return;
    }

    setStripImage (stripAsset != nullptr ? A::getImage (*stripAsset) : juce::Image());
}

// Set frameCount before calling this, because the cut depends on it.
void SliderLAF::setStripImage (const juce::Image& newStrip)
{
    strip = newStrip;
    frames = EmbeddedAssets::cutFilmStrip (strip, frameCount);
}

// Scaling by count - 1 makes position 1 land on the last frame: with 151 frames, 0.5 gives 75 and
// 1.0 gives 150. With 2 frames, 0.5 gives 0.5, which rounds up to frame 1.
int SliderLAF::frameForPosition (int count, float sliderPos)
{
    // std::round takes halves away from zero, which the strips' frame law expects.
    return (int) std::round ((float) (count - 1) * sliderPos);
}

void SliderLAF::setImageArea (float width, float height, float imgWidth, float imgHeight, float centreX, float centreY)
{
    areaWidth = width;
    areaHeight = height;

    // Zero or negative values mean "keep what is there", so a caller can change the area alone.
    if (imgWidth > 0.0f)  imageWidth = imgWidth;
    if (imgHeight > 0.0f) imageHeight = imgHeight;
    if (centreX > 0.0f)   imageCentreX = centreX;
    if (centreY > 0.0f)   imageCentreY = centreY;

    // The next draw runs attachTo again, which passes the new area to the text box. Registering
    // again is harmless, as JUCE keeps a given listener only once.
    needsAttach = true;
}

void SliderLAF::setKnobHidden (int hidden)
{
    // Owners set it on every look tick; only a change shows.
    if (knobHidden == hidden)
        return;

    knobHidden = hidden;

    if (style != 0)
        if (auto* s = slider.getComponent())
            s->repaint();
}

// Asked again at each use, because the slider owns the label and may replace or delete it; the
// safe pointer then reads as null.
bool SliderLAF::labelActive() const
{
    return valueLabel != nullptr && textBoxShown;
}

juce::Label* SliderLAF::createSliderTextBox (juce::Slider& s)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (s);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (textFont);
    label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
    label->setColour (juce::Label::backgroundColourId, style == 4 ? juce::Colour (0x00000000) : juce::Colour (0x99000000));
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff000000));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    // The slider owns the label. This pointer is what the fading, the hiding and the double-click
    // editor work on, so it must follow each newly built text box.
    valueLabel = label;
    return label;
}

// Sizes the text box from the parent's width, not the slider's, so labels under knobs of different
// sizes match. A parent 784 wide gives t = 17 and b = 125; a 90 by 90 slider then gets x = 45 - 62
// = -17 and y = 81 - 8 = 73, so the box overhangs both sides and ends at the bottom edge.
// sliderBounds stays empty, which does no harm here because drawRotarySlider ignores the rectangle
// it is given.
juce::Slider::SliderLayout SliderLAF::getSliderLayout (juce::Slider& s)
{
    float parentWidth = 784.0f;

    if (auto* parent = s.getParentComponent())
        parentWidth = (float) parent->getWidth();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        parentWidth = (float) display->totalArea.getWidth();

    const int t = (int) (parentWidth * 0.835f * 0.027f);
    const int b = (int) (parentWidth * 0.16f);
    const int x = (int) ((float) s.getWidth() * 0.5f) - b / 2;
    const int y = (int) ((float) s.getHeight() - parentWidth * 0.835f * 0.0135f) - t / 2;

    // A side effect others depend on: createSliderTextBox and the editor take their font height
    // from here, 13.6 for a box 17 high.
    textFont.setHeight (0.8f * (float) t);

    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = { x, y, b, t };
    return layout;
}

void SliderLAF::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor& editor)
{
    if (editor.getJustificationType() != juce::Justification::centred)
        editor.setJustification (juce::Justification::centred);

    // Only re-apply when it differs: applying always would repaint the editor in a loop.
    if (editor.getFont().getHeight() != textFont.getHeight())
        editor.applyFontToAllText (textFont);
}

void SliderLAF::attachTo (juce::Slider& s)
{
    // Called only for its side effect on textFont, so that a label built by setTextBoxStyle below
    // already has the right height.
    getSliderLayout (s);

    slider = &s;
    s.addListener (this);
    // The true also brings in events from child components, so hovering over the label counts as
    // hovering over the knob.
    s.addMouseListener (this, true);
    s.addKeyListener (this);

    if (mode == 1 || mode == 2)
    {
        if (auto* ms = dynamic_cast<MSlider*> (&s))
        {
            // The look makes every click one complete gesture; the framework's own press must
            // not open a drag that the switch never closes.
            ms->clicksHandledByLook = true;
        }
        else
        {
            s.onDragStart = [this]
            {
                if (style != 0)
                    if (auto* attached = slider.getComponent())
                        attached->setEnabled (false);
            };
        }

        if (labelActive())
            valueLabel->setVisible (false);
    }
    else
    {
        // The height passed is tiny (90 * 0.01 truncates to 0), but the box is really placed by
        // getSliderLayout.
        s.setTextBoxStyle (textBoxShown ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox,
                           false, (int) areaWidth, (int) (areaHeight * 0.01f));
    }

    // Checked only now because setTextBoxStyle above may have created or removed the label. In
    // mode 3 the label stays hidden until a double-click, so the slider's own double-click reset
    // is switched off; otherwise it starts fully transparent, ready for the hover fade.
    if (labelActive())
    {
        if (mode == 3)
        {
            valueLabel->setVisible (false);
            valueLabel->addListener (this);
            s.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
        }
        else
        {
            valueLabel->setAlpha (0.0f);
        }
    }

    needsAttach = false;
}

// The height follows from the frame's aspect ratio, and without frames it is 0, so nothing is
// drawn. A missing centre is derived once and stored. With area width 90, imageWidth 60,
// imageHeight 90 and square frames, the centres become 30 / 90 and 45 / 60, which puts the picture
// at x = 0, y = 15. Note that the vertical centre is a fraction of the picture's height, not of
// the area's.
void SliderLAF::updatePictureBounds()
{
    const float aspect = frames.getFrameWidth() > 0 && frames.getFrameHeight() > 0
                           ? (float) frames.getFrameHeight() / (float) frames.getFrameWidth() : 0.0f;

    if (imageCentreX > 0.0f || imageCentreY > 0.0f || imageWidth > 0.0f || imageHeight > 0.0f)
    {
        const float dw = imageWidth;
        const float dh = dw * aspect;

        if (imageCentreX == 0.0f)
            imageCentreX = (imageWidth / 2.0f) / areaWidth;

        if (imageCentreY == 0.0f && dh != 0.0f)
            imageCentreY = (imageHeight / 2.0f) / dh;

        imageBounds = { imageCentreX * areaWidth - dw / 2.0f, imageCentreY * dh - dh / 2.0f, dw, dh };
    }
    else
    {
        imageBounds = { 0.0f, 0.0f, areaWidth, areaWidth * aspect };
    }
}

void SliderLAF::drawPicture (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isValid() && ! area.isEmpty())
        g.drawImage (image, area);
}

void SliderLAF::drawFrame (juce::Graphics& g, int index, juce::Rectangle<float> area) const
{
    // The range check matters in mode 2, where the index is the raw slider value.
    if (juce::isPositiveAndBelow (index, frames.size()))
        drawPicture (g, frames[index], area);
}

static const juce::Image& pictureAt (const juce::Array<juce::Image>& pictures, int index)
{
    // Static, so the reference returned for a bad index stays valid after the call.
    static const juce::Image none;
    return juce::isPositiveAndBelow (index, pictures.size()) ? pictures.getReference (index) : none;
}

void SliderLAF::drawRotarySlider (juce::Graphics& g, int, int, int, int,
                                  float sliderPos, float, float, juce::Slider& s)
{
    if (needsAttach)
        attachTo (s);

    updatePictureBounds();

    const double value = s.getValue();

    if (mode == 2)
    {
        drawFrame (g, (int) value, imageBounds);
    }
    else if (mode == 3)
    {
        if (labelActive())
            drawFrame (g, frameForPosition (frameCount, sliderPos), imageBounds);
    }
    else if (mode == 1 && (style == 18 || style == 19 || style == 20))
    {
        const bool vertical = style == 18;
        const auto first = vertical ? juce::Rectangle<float> (0.0f, 0.0f, areaWidth, areaHeight / 2.0f)
                                    : juce::Rectangle<float> (0.0f, 0.0f, areaWidth / 2.0f, areaHeight);
        const auto second = vertical ? juce::Rectangle<float> (0.0f, areaHeight / 2.0f, areaWidth, areaHeight / 2.0f)
                                     : juce::Rectangle<float> (areaWidth / 2.0f, 0.0f, areaWidth / 2.0f, areaHeight);
        const auto& firstPictures = segment1;
        const auto& secondPictures = vertical ? segment3 : segment2;

        // Kept for mouseDown, so clicks are tested against what was last drawn.
        switchRects[0] = first;
        switchRects[vertical ? 2 : 1] = second;

        if (value == 0.0 || value == 1.0)
        {
            // Both buttons are drawn in their base state first, then the selected one is covered
            // by its second half. With the knob hidden, neither is marked as selected.
            drawPicture (g, pictureAt (firstPictures, 0), first);
            drawPicture (g, pictureAt (secondPictures, 0), second);

            if (knobHidden == 0)
            {
                if (value == 0.0)
                    drawPicture (g, pictureAt (firstPictures, 1), first);
                else
                    drawPicture (g, pictureAt (secondPictures, 1), second);
            }
        }

        g.setOpacity (1.0f);
    }
    else if (mode == 1 && style == 14)
    {
        const juce::Array<juce::Image>* leds[3] { &segment1, &segment3, &segment4 };

        // Three equal rows: an area 90 high puts them at 0, 30 and 60.
        for (int k = 0; k < 3; ++k)
            switchRects[k] = { 0.0f, (float) k * areaHeight / 3.0f, areaWidth, areaHeight / 3.0f };

        if (knobHidden == 0)
        {
            if (value == 0.0 || value == 1.0 || value == 2.0)
            {
                for (int k = 0; k < 3; ++k)
                    drawPicture (g, pictureAt (*leds[k], 0), switchRects[k]);

                const int lit = (int) value;
                drawPicture (g, pictureAt (*leds[lit], 1), switchRects[lit]);
            }
        }
        else
        {
            for (int k = 0; k < 3; ++k)
                drawPicture (g, ledOffImage, switchRects[k]);
        }

        g.setOpacity (1.0f);
    }
    else
    {
        drawFrame (g, frameForPosition (frameCount, sliderPos), imageBounds);
    }

    // Drawn last so it lies on top. The rounding gives zero a small tolerance: 0.00004 still
    // counts, 0.00006 does not.
    if (std::round (value * 10000.0) == 0.0)
        drawPicture (g, overlayImage, imageBounds);
}

void SliderLAF::setValueAsGesture (double newValue)
{
    auto* s = slider.getComponent();

    // Clicking the button that is already selected stops here, so no empty gesture is sent.
    if (s == nullptr || newValue == s->getValue())
        return;

    // One complete host gesture per click: begin, the value, end.
    juce::Slider::ScopedDragNotification gesture (*s);
    // Synchronous, so listeners hear the value before the scoped gesture ends; an asynchronous
    // message would arrive after it.
    s->setValue (newValue, juce::sendNotificationSync);
}

void SliderLAF::mouseDown (const juce::MouseEvent& e)
{
    auto* s = slider.getComponent();

    if (s == nullptr || style == 0)
        return;

    // Sets what swaps normal and velocity dragging: Ctrl for a left press, the right button itself
    // for a right press, so a right drag is in the swapped mode from its start.
    if (e.mods.isLeftButtonDown())
        s->setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::ctrlModifier);
    else if (e.mods.isRightButtonDown())
        s->setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::rightButtonModifier);

    const int current = (int) s->getValue();
    // Comparing the raw flags demands exactly one button and no modifier keys.
    const bool leftAlone = e.mods.getRawFlags() == juce::ModifierKeys::leftButtonModifier;
    const bool rightAlone = e.mods.getRawFlags() == juce::ModifierKeys::rightButtonModifier;
    // The event may come from the label, while switchRects is in the slider's coordinates.
    const auto point = e.getEventRelativeTo (s).getPosition().toFloat();

    if (mode == 2)
    {
        if (e.mods.isLeftButtonDown())
        {
            // Wraps upwards: with stepCount 3 the values go 0, 1, 2, 0.
            setValueAsGesture (current + 1 < stepCount ? current + 1 : 0);
        }
        else if (e.mods.isRightButtonDown())
        {
            // Steps down and wraps from 0 to stepCount - 1. A value above stepCount restarts at 0.
            int next = current <= stepCount ? current - 1 : 0;

            if (next < 0)
                next = stepCount - 1;

            setValueAsGesture (next);
        }
    }
    else if (mode == 1 && style == 14)
    {
        if (leftAlone)
        {
            for (int k = 0; k < 3; ++k)
            {
                if (switchRects[k].contains (point))
                {
                    setValueAsGesture (k);
                    break;
                }
            }
        }
        else if (rightAlone)
        {
            setValueAsGesture (s->getValue() + 1.0 > 2.0 ? 0.0 : s->getValue() + 1.0);
        }
    }
    else if (mode == 1 && (style == 18 || style == 19 || style == 20))
    {
        // Whatever lies outside the first rectangle selects the second button. For style 18 in an
        // area 90 high, y = 44 gives 0 and y = 45 gives 1.
        if (leftAlone)
            setValueAsGesture (switchRects[0].contains (point) ? 0.0 : 1.0);
        else if (rightAlone)
            setValueAsGesture (s->getValue() == 0.0 ? 1.0 : 0.0);
    }
}

void SliderLAF::mouseEnter (const juce::MouseEvent&)
{
    if (mode == 3)
        return;

    stopTimer (fadeOutTimerId);
    startTimer (fadeInTimerId, 25);
}

void SliderLAF::mouseMove (const juce::MouseEvent&)
{
    // Restarting a running timer resets its countdown, so steady movement faster than 25 ms would
    // keep the fade from ever ticking.
    if (mode == 3 || isTimerRunning (fadeInTimerId))
        return;

    stopTimer (fadeOutTimerId);
    startTimer (fadeInTimerId, 25);
}

void SliderLAF::mouseExit (const juce::MouseEvent&)
{
    if (mode == 3)
        return;

    // Leaving starts a check, not the fade itself: the pointer may only have crossed to the label,
    // or the label may be in use.
    startTimer (leaveCheckTimerId, 1000);
}

void SliderLAF::mouseDoubleClick (const juce::MouseEvent&)
{
    if (mode != 3 || ! labelActive())
        return;

    // attachTo and editorHidden leave the label hidden, so it has to be shown before its editor
    // opens.
    valueLabel->setVisible (true);
    valueLabel->showEditor();
}

void SliderLAF::editorHidden (juce::Label* label, juce::TextEditor&)
{
    if (label != nullptr)
        label->setVisible (false);
}

void SliderLAF::timerCallback (int timerId)
{
    auto* s = slider.getComponent();
    auto* label = valueLabel.getComponent();

    if (s == nullptr || style == 0 || label == nullptr || ! textBoxShown)
        return;

    // Keeps a click on an invisible label from opening the editor as a fade-in begins. It judges
    // the alpha before this tick's step: the first tick from 0 leaves the label locked, the next
    // sees 0.2 and unlocks it.
    label->setEditable (label->getAlpha() >= 0.01f, false, false);

    if (timerId == fadeInTimerId)
    {
        // Five ticks of 25 ms take the label from clear to opaque.
        label->setAlpha (label->getAlpha() + 0.2f);

        if (label->getAlpha() >= 1.0f)
            stopTimer (fadeInTimerId);
    }
    else if (timerId == leaveCheckTimerId)
    {
        // Repeats each second until the pointer has left both slider and label and no edit is
        // open.
        if (! s->isMouseOver (true) && ! label->isMouseOver (true) && ! label->isBeingEdited())
        {
            stopTimer (leaveCheckTimerId);
            startTimer (fadeOutTimerId, 50);
        }
    }
    else if (timerId == fadeOutTimerId)
    {
        label->setAlpha (label->getAlpha() - 0.1f);

        if (label->getAlpha() <= 0.0f)
        {
            stopTimer (fadeOutTimerId);
            // The true discards text still being typed.
            label->hideEditor (true);
        }
    }
}

bool SliderLAF::keyPressed (const juce::KeyPress&, juce::Component*)
{
    juce::ModifierKeys::getCurrentModifiersRealtime();
    // False leaves the key unconsumed, so it travels on to other handlers.
    return false;
}
} // namespace LAFs
