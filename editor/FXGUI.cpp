/*
 * Draws a page made of a background, status lamps and an animation that covers the whole area,
 * with four click areas in front. The lamps follow the processor's mirrors and its transport flag;
 * a 250 ms timer compares them with what it saw last and repaints just the changed ones. For that
 * it needs lampAreas, which paint fills in. Clicks are forwarded to controls held by pointer, and
 * are dropped where the pointer is null.
 */
#include "editor/FXGUI.h"

#include "assets/EmbeddedAssets.h"
#include "processor/PluginProcessor.h"

namespace
{
    struct LampPlacement
    {
        int x, y, w, h;
    };

    // POWER, 30 IPS, LOAD, PRE, PLAY, RECORD, STOP, SYNC on the 1568 x 660 grid.
    constexpr LampPlacement lampPlacements[FXGUI::numLamps] = {
        { 211, 521, 136, 75 }, { 339, 520, 99, 42 }, { 1132, 521, 91, 41 }, { 431, 559, 87, 37 },
        { 1227, 559, 109, 37 }, { 1029, 559, 109, 37 }, { 1135, 559, 94, 37 }, { 434, 522, 90, 42 },
    };
}

FXGUI::FXGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      animation (p)
{
    using A = EmbeddedAssets;

    background = A::getImage (A::_T604_background_fx_png);
    // The background covers the page at every width, so a repaint of a meter, reel or knob
    // on it stops here instead of repainting the editor behind.
    setOpaque (true);
    // The order must match lampPlacements and the cases of lampLit, as one index serves all three.
    const A::Asset* lampAssets[numLamps] = {
        &A::T604_LED_panel_POWER_png, &A::T604_LED_panel_30_IPS_png, &A::T604_LED_panel_LOAD_png,
        &A::T604_LED_panel_PRE_png, &A::T604_LED_panel_PLAY_png, &A::T604_LED_panel_RECORD_png,
        &A::T604_LED_panel_STOP_png, &A::T604_LED_panel_SYNC_png,
    };

    for (int i = 0; i < numLamps; ++i)
        lamps[i] = A::getImage (*lampAssets[i]);

    addMouseListener (this, true);
    // Added before the toggles, so that they lie in front of the animation and get the clicks.
    addAndMakeVisible (animation);

    startTimer (lampTimer, 250);
    timerCallback (lampTimer);

    addToggle (powerToggle, powerLook);
    addToggle (speedToggle, speedLook);
    addToggle (modeOneToggle, modeOneLook);
    addToggle (modeZeroToggle, modeZeroLook);
}

FXGUI::~FXGUI()
{
    stopTimer (lampTimer);
    removeMouseListener (this);

    // A look that dies while a component still uses it trips a JUCE assertion, so the toggles let
    // go of theirs first.
    for (auto* toggle : { &powerToggle, &speedToggle, &modeOneToggle, &modeZeroToggle })
    {
        toggle->removeListener (this);
        toggle->setLookAndFeel (nullptr);
    }
}

void FXGUI::addToggle (juce::ToggleButton& toggle, LAFs::ButtonLAF& look)
{
    toggle.setClickingTogglesState (true);
    toggle.setLookAndFeel (&look);
    addAndMakeVisible (toggle);
    toggle.addListener (this);
}

void FXGUI::placeToggle (float x, float y, float w, float h, juce::ToggleButton& toggle, LAFs::ButtonLAF& look,
                         float ix, float iy, float cx, float cy)
{
    // Equal to width / 1568: at 784 x 330 the power toggle's 220, 520, 120, 80 becomes 110, 260,
    // 60, 40.
    const float sx = 0.5f * (float) getWidth() / 784.0f;
    const float sy = 0.5f * (float) getHeight() / 330.0f;

    toggle.setBounds ((int) (x * sx), (int) (y * sy), (int) (w * sx), (int) (h * sy));
    look.setImageArea ((float) toggle.getWidth(), (float) toggle.getHeight(), ix * sx, iy * sy, cx * sx, cy * sy);
}

void FXGUI::resized()
{
    animation.setBounds (0, 0, getWidth(), getHeight());

    placeToggle (220.0f, 520.0f, 120.0f, 80.0f, powerToggle, powerLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeToggle (350.0f, 520.0f, 70.0f, 40.0f, speedToggle, speedLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeToggle (440.0f, 520.0f, 70.0f, 40.0f, modeZeroToggle, modeZeroLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeToggle (440.0f, 560.0f, 70.0f, 40.0f, modeOneToggle, modeOneLook, 0.0f, 0.0f, 0.0f, 0.0f);
}

bool FXGUI::lampLit (int lamp) const
{
    const float b = processor.mirrors.get (ParameterIndex::bypass);
    const float m = processor.mirrors.get (ParameterIndex::tapeSw);
    const float s = processor.mirrors.get (ParameterIndex::ipsSw);
    const bool playing = processor.transportPlaying.load();

    // Bypass puts out every lamp, POWER included, whatever the other values are.
    if (b != 0.0f)
        return false;

    switch (lamp)
    {
        case 0: return true;                          // POWER
        case 1: return s == 1.0f && m == 0.0f;        // 30 IPS
        case 2: return m == 1.0f;                     // LOAD
        case 3: return m == 1.0f;                     // PRE
        case 4: return playing;                       // PLAY
        case 5: return playing;                       // RECORD
        case 6: return ! playing;                     // STOP
        case 7: return m == 0.0f;                     // SYNC
        default: return false;
    }
}

void FXGUI::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    // What the animation covers with opaque frames would only be painted over.
    const juce::Graphics::ScopedSaveState saved (g);

    // A hidden animation covers nothing, so its areas may be cut out only while it is visible.
    // They come in its own coordinates, hence the shift by its position. The cut also applies to
    // the lamps drawn below.
    if (skipCoveredBackground && animation.isVisible())
        for (const auto& covered : animation.opaqueAreas())
            g.excludeClipRegion (covered + animation.getPosition());

    backgroundPicture.draw (g, background, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) (width * 660 / 1568)));

    for (int i = 0; i < numLamps; ++i)
    {
        const auto& place = lampPlacements[i];
        // The areas keep their fractions: at 784 x 330 POWER gets 105.5, 260.5, 68, 37.5. They are
        // set for unlit lamps too, as the timer needs them when a lamp comes on.
        lampAreas[i] = { (float) (place.x * width) * 0.5f / 784.0f, (float) (place.y * height) * 0.5f / 330.0f,
                         (float) (place.w * width) * 0.5f / 784.0f, (float) (place.h * height) * 0.5f / 330.0f };

        if (lampLit (i))
            g.drawImage (lamps[i], lampAreas[i], juce::RectanglePlacement::stretchToFit);
    }
}

void FXGUI::timerCallback (int timerId)
{
    if (timerId != lampTimer)
        return;

    // Only a lamp that went on or off since the last look needs its area repainted.
    for (int i = 0; i < numLamps; ++i)
    {
        const int lit = lampLit (i) ? 1 : 0;

        if (lit != lampsLooked[i])
        {
            lampsLooked[i] = lit;
            // Rounds outwards to whole pixels, so that no edge of the old picture is left: 105.5
            // to 173.5 becomes 105 to 174.
            repaint (lampAreas[i].getSmallestIntegerContainer());
        }
    }
}

void FXGUI::buttonClicked (juce::Button* button)
{
    if (button == &powerToggle)
    {
        // Power is the inverse of bypass: switching the toggle on switches bypass off.
        if (bypassButton != nullptr)
            bypassButton->setToggleState (! powerToggle.getToggleState(), juce::sendNotification);
    }
    else if (button == &speedToggle)
    {
        // Inverted as well: toggle on sets 0, toggle off sets 1.
        if (tapeSpeedSlider != nullptr)
            tapeSpeedSlider->setValue (speedToggle.getToggleState() ? 0.0 : 1.0, juce::sendNotification);
    }
    else if (button == &modeZeroToggle)
    {
        // The two mode toggles send a fixed value whatever their own state, so a repeated click
        // leaves the mode as it is.
        if (tapeModeSlider != nullptr)
            tapeModeSlider->setValue (0.0, juce::sendNotification);
    }
    else if (button == &modeOneToggle)
    {
        if (tapeModeSlider != nullptr)
            tapeModeSlider->setValue (1.0, juce::sendNotification);
    }
}
