/*
 * Draws toggle buttons from film strips, with one frame for off and one for on. The style number
 * selects an embedded strip, which is cut into frames, and selectImageForState and
 * reloadStyleImage choose which two of them are shown. The button becomes known only when it is
 * first drawn after setImageArea; from then on this object listens to it. Mouse releases start
 * timers that switch the button off again or make its lit picture blink.
 */
#include "controls/ButtonLAF.h"

namespace LAFs
{
ButtonLAF::ButtonLAF (int styleToUse, bool blink, bool momentary)
    : style (styleToUse), blinkOnRelease (blink), momentaryOnRelease (momentary)
{
    loadStyleImages (styleToUse);
}

ButtonLAF::~ButtonLAF()
{
    stopTimer (momentaryTimerId);
    stopTimer (blinkTimerId);

    // Owners destroy the button first; if one outlives us, stop it calling into a dead listener.
    if (auto* b = button.getComponent())
    {
        b->removeMouseListener (this);
        b->removeListener (this);
    }
}

// Null means the style has no embedded picture, which loadStyleImages relies on. The second
// argument matters only for styles 2 and 3, where 1 selects the CB strip.
const EmbeddedAssets::Asset* ButtonLAF::stripForStyle (int s, int cb)
{
    using A = EmbeddedAssets;

    switch (s)
    {
        case 1:  return &A::ICON_Close_BTN_png;
        case 2:  return cb == 1 ? &A::T604_LED_M_CB_BTN_png : &A::T604_LED_M_BTN_png;
        case 3:  return cb == 1 ? &A::T604_LED_L_CB_BTN_png : &A::T604_LED_L_BTN_png;
        case 5:  return &A::ICON_01_bypass_png;
        case 6:  return &A::ICON_02_phase_png;
        case 17: return &A::BTN_RED_power_png;
        case 18: return &A::direction_png;
        case 19: return &A::ICON_11_state_switch_png;
        case 20: return &A::ICON_12_state_copy_png;
        case 21: return &A::ICON_15_menu_png;
        case 25: return &A::ICON_06_save_png;
        case 26: return &A::ICON_10_save_as_png;
        case 27: return &A::ICON_07_arrow_LEFT_png;
        case 28: return &A::ICON_09_arrow_RIGHT_png;
        case 29: return &A::S_button_png;
        case 30: return &A::BTN_RMS_PK_switch_png;
        case 31: return &A::ICON_BTM_01_onoff_png;
        case 32: return &A::T27_DISP_MIX_POS_mode_png;
        case 33: return &A::T604_LED_BTN_lock_IO_png;
        case 34: return &A::ICON_19_LMTR_png;
        case 35: return &A::T604_BTN_TAPE_png;
        case 36: return &A::T604_BTN_THRU_png;
        case 37: return &A::T604_BTN_900_png;
        case 38: return &A::T604_BTN_456_png;
        case 39: return &A::T604_BTN_15_png;
        case 40: return &A::T604_BTN_30_png;
        case 41: return &A::T604_SWITCH_FX_png;
        case 42: return &A::ICON_55_delay_png;
        case 43: return &A::ICON_52_lofi_png;
        case 45: return &A::ICON_51_WF_png;
        case 46: return &A::T604_XPND_REELS_png;
        case 47: return &A::T604_XPND_FX_png;
        case 48: return &A::T604_BTN_rawIN_png;
        case 49: return &A::ICON_51_WF_png;
        case 50: return &A::ICON_04_stereo_png;
        case 51: return &A::T604_BTN_FX_png;
        case 52: return &A::ICON_20_WIDENER_png;
        default: return nullptr;
    }
}

void ButtonLAF::loadStyleImages (int s)
{
    if (auto* asset = stripForStyle (s, colourBlind))
        strip = EmbeddedAssets::getImage (*asset);

    // Only style 2 loads an overlay, so the overlay test in drawToggleButton does nothing for the
    // other styles.
    if (s == 2)
        overlayImage = EmbeddedAssets::getImage (EmbeddedAssets::T604_LED_BTN_orange_png);

    // Must be set before setStripImage, which cuts the strip by this count. The four frames of
    // style 20 are two off and on pairs, chosen between in reloadStyleImage.
    frameCount = s == 9 ? 3 : (s == 20 ? 4 : 2);

    // Styles 8 and 9 keep their (empty) frames; the styles with no picture have none at all.
    if (stripForStyle (s, colourBlind) == nullptr && s != 8 && s != 9)
    {
        frames.clear();
        offImage = {};
        onImage = {};
        selectImageForState (-1);
        return;
    }

    setStripImage (strip);

    // A reload (the colour-blind switch) keeps a forced-unlit look until its owner lifts it,
    // rather than showing the button lit until the owner's next look tick.
    if (forcedUnlit)
        selectImageForState (1);
}

void ButtonLAF::setStripImage (const juce::Image& newStrip)
{
    strip = newStrip;
    frames = EmbeddedAssets::cutFilmStrip (strip, frameCount);
    offImage = frameOrEmpty (0);
    onImage = frameOrEmpty (1);
    // With -1 the call repaints and leaves the forced-unlit flag alone, so the caller can apply
    // that look again afterwards.
    selectImageForState (-1);
}

juce::Image ButtonLAF::frameOrEmpty (int index) const
{
    // A strip with too few frames, or none, gives an invalid image, which drawToggleButton skips.
    return juce::isPositiveAndBelow (index, frames.size()) ? frames.getReference (index) : juce::Image();
}

void ButtonLAF::repaintButton()
{
    if (style != 0)
        if (auto* b = button.getComponent())
            b->repaint();
}

// A centre of zero or less means the middle of the area, and an image width of zero or less means
// the image fills it. An area of 40 by 20 with an image of 30 by 16 has its centre at (20, 10), so
// the image is drawn from (5, 2).
void ButtonLAF::setImageArea (float width, float height, float imgWidth, float imgHeight, float centreX, float centreY)
{
    areaWidth = width;
    areaHeight = height;
    imageCentreX = centreX > 0.0f ? centreX : width / 2.0f;
    imageCentreY = centreY > 0.0f ? centreY : height / 2.0f;

    if (imgWidth > 0.0f)
    {
        imageWidth = imgWidth;
        imageHeight = imgHeight;
    }
    else
    {
        imageWidth = width;
        imageHeight = height;
    }

    // The next draw registers the listeners again, as the button is not passed in here.
    needsAttach = true;
}

// Takes 0 for the normal off and on frames, -1 to repaint with the pictures as they are, and other
// values to show the off frame in both toggle states.
void ButtonLAF::selectImageForState (int s)
{
    // Images compare by shared pixel data, and the frames array hands out the same images each
    // time, so asking again for the same look compares equal.
    const auto shownOff = offImage, shownOn = onImage;

    if (s != -1)
        forcedUnlit = s != 0;

    if (s == 0)
    {
        offImage = frameOrEmpty (0);
        onImage = frameOrEmpty (1);
    }
    else if (s != -1)
    {
        offImage = frameOrEmpty (0);
        onImage = frameOrEmpty (0);
    }

    // Owners ask for the state on every look tick; only a new picture needs a repaint. -1
    // follows newly loaded pictures.
    if (s == -1 || offImage != shownOff || onImage != shownOn)
        repaintButton();
}

void ButtonLAF::reloadStyleImage (bool otherSide)
{
    if (style != 20)
        return;

    // Frames 0 and 1 serve one side, 2 and 3 the other. The pictures are set directly, without
    // touching the forced-unlit flag.
    strip = EmbeddedAssets::getImage (EmbeddedAssets::ICON_12_state_copy_png);
    frameCount = 4;
    frames = EmbeddedAssets::cutFilmStrip (strip, frameCount);
    offImage = frameOrEmpty (otherSide ? 2 : 0);
    onImage = frameOrEmpty (otherSide ? 3 : 1);
    repaintButton();
}

void ButtonLAF::setCompanionValue (const juce::Slider& companion)
{
    // Cuts to two decimals toward zero, so 0.009 becomes exactly 0. The equality test for the
    // overlay therefore holds for values closer to zero than 0.01.
    companionValue = (float) (int) (companion.getValue() * 100.0) / 100.0f;
    repaintButton();
}

void ButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool, bool)
{
    if (needsAttach)
    {
        button = &toggle;
        toggle.addMouseListener (this, true);
        // Removing first keeps a single registration when the same button is attached again after
        // a new setImageArea.
        toggle.removeListener (this);
        toggle.addListener (this);
        needsAttach = false;
    }

    imageBounds = { imageCentreX - imageWidth / 2.0f, imageCentreY - imageHeight / 2.0f, imageWidth, imageHeight };

    const bool on = toggle.getToggleState();
    const auto& picture = on ? onImage : offImage;

    if (picture.isValid())
        g.drawImage (picture, imageBounds);

    // Drawn over the lit picture, so the order of these two draws matters.
    if (on && companionValue == 0.0f && overlayImage.isValid())
        g.drawImage (overlayImage, imageBounds);
}

void ButtonLAF::mouseUp (const juce::MouseEvent&)
{
    if (momentaryOnRelease)
        startTimer (momentaryTimerId, momentaryMs);

    if (blinkOnRelease)
    {
        // Makes the first tick, 500 ms after the release, show the off frame, since the button has
        // been showing its lit one until then.
        blinkPhase = true;
        startTimer (blinkTimerId, 500);
    }
}

void ButtonLAF::timerCallback (int timerId)
{
    if (timerId == momentaryTimerId)
    {
        // The button may have been destroyed since the release, hence the check. No notification
        // is sent, so listeners do not take the reset for a click.
        if (auto* b = button.getComponent())
            b->setToggleState (false, juce::dontSendNotification);

        // Makes the timer fire once per release; a new release starts it again.
        stopTimer (momentaryTimerId);
    }
    else if (timerId == blinkTimerId)
    {
        // Only the lit picture alternates, so the blink shows just while the toggle is on. This
        // timer is not stopped here and keeps swapping the frames.
        onImage = frameOrEmpty (blinkPhase ? 0 : 1);
        blinkPhase = ! blinkPhase;
        repaintButton();
    }
}
} // namespace LAFs
