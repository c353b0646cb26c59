/*
 * Makes two sliders move together, in opposite or equal steps, while they are linked or Shift is
 * held. takeSnapshot stores a reference position for each, and sliderValueChanged moves the
 * partner by the distance the dragged slider has travelled from its own. The drag callbacks record
 * which slider the user holds, since only a user's change moves the partner. movingPartner marks
 * the linker's own changes, so their callbacks do not feed back.
 */
#include "controls/SliderLinker.h"
#include "processor/PluginProcessor.h"

// Either slider may be null, but one that is given must outlive the linker, because the destructor
// still calls it.
SliderLinker::SliderLinker (PluginProcessor& p, juce::Slider* input, juce::Slider* output)
    : processor (p), inputSlider (input), outputSlider (output)
{
    for (auto* s : { inputSlider, outputSlider })
    {
        if (s != nullptr)
        {
            s->addListener (this);
            s->addMouseListener (this, true);
        }
    }
}

SliderLinker::~SliderLinker()
{
    endPartnerGesture();

    for (auto* s : { inputSlider, outputSlider })
    {
        if (s != nullptr)
        {
            s->removeListener (this);
            s->removeMouseListener (this);
        }
    }
}

void SliderLinker::takeSnapshot()
{
    if (inputSlider != nullptr)  inputRef = (float) inputSlider->getValue();
    if (outputSlider != nullptr) outputRef = (float) outputSlider->getValue();
}

void SliderLinker::readModifiers (bool& shiftOnly, bool& shiftAlt) const
{
    // Without a modifierSource no key counts as held. Ctrl turns both combinations off.
    const auto mods = modifierSource ? modifierSource() : juce::ModifierKeys();
    shiftOnly = mods.isShiftDown() && ! mods.isAltDown() && ! mods.isCtrlDown();
    shiftAlt = mods.isShiftDown() && mods.isAltDown() && ! mods.isCtrlDown();
}

void SliderLinker::setLinkState (bool shouldBeLinked)
{
    linked = shouldBeLinked;
    takeSnapshot();
}

void SliderLinker::mouseDown (const juce::MouseEvent&)
{
    bool shiftOnly = false, shiftAlt = false;
    readModifiers (shiftOnly, shiftAlt);

    if (shiftOnly || shiftAlt)
        takeSnapshot();

    // Remember what this press saw, so a drag that starts with Shift held keeps its first step
    // instead of re-referencing on it.
    lastShiftOnly = shiftOnly;
    lastShiftAlt = shiftAlt;
}

void SliderLinker::sliderDragStarted (juce::Slider* s)
{
    if (movingPartner)
        return;

    if (s == inputSlider)  inputGesture = true;
    if (s == outputSlider) outputGesture = true;
}

void SliderLinker::sliderDragEnded (juce::Slider* s)
{
    if (movingPartner)
        return;

    if (s == inputSlider)  inputGesture = false;
    if (s == outputSlider) outputGesture = false;

    // The partner's gesture closes when the slider driving it is released, not when the partner
    // itself is.
    if (s != partnerInGesture)
        endPartnerGesture();
}

bool SliderLinker::isUserChanging (const juce::Slider* s) const
{
    return (s == inputSlider && inputGesture) || (s == outputSlider && outputGesture);
}

void SliderLinker::endPartnerGesture()
{
    if (! partnerGesture.has_value())
        return;

    // Closing the gesture calls sliderDragEnded for the partner, which must not pass for the user
    // letting go.
    const juce::ScopedValueSetter<bool> moving (movingPartner, true);
    partnerGesture.reset();
    partnerInGesture = nullptr;
}

void SliderLinker::movePartner (juce::Slider& partner, double newValue)
{
    const juce::ScopedValueSetter<bool> moving (movingPartner, true);

    // Opened on the first move and kept for later ones, so a whole drag is one gesture for the
    // host.
    if (partnerInGesture != &partner)
    {
        partnerGesture.reset();
        partnerGesture.emplace (partner);
        partnerInGesture = &partner;
    }

    // Synchronously, so the host sees the value inside the gesture.
    partner.setValue (newValue, juce::sendNotificationSync);
}

void SliderLinker::sliderValueChanged (juce::Slider* s)
{
    if (s != inputSlider && s != outputSlider)
        return;

    if (movingPartner)
        return;

    // A preset load moves both knobs itself; an outside change (state restore, A/B switch,
    // automation) moves one alone. Either way the new positions become the reference, so the
    // next user move does not make the partner jump.
    if (processor.presetLoading || ! isUserChanging (s))
    {
        takeSnapshot();
        return;
    }

    bool shiftOnly = false, shiftAlt = false;
    readModifiers (shiftOnly, shiftAlt);

    // When the keys change in mid-drag, the current positions become the reference. The distance
    // is then 0 for this step, so the partner stays put instead of jumping.
    if (shiftOnly != lastShiftOnly || shiftAlt != lastShiftAlt)
        takeSnapshot();

    lastShiftOnly = shiftOnly;
    lastShiftAlt = shiftAlt;

    if (! linked && ! shiftOnly && ! shiftAlt)
        return;

    const bool fromInput = s == inputSlider;
    auto* partner = fromInput ? outputSlider : inputSlider;

    if (partner == nullptr)
        return;

    const float v = (float) s->getValue();
    const float own = fromInput ? inputRef : outputRef;
    const float partnerRef = fromInput ? outputRef : inputRef;
    // With references 2 and -1, moving the input to 5 sends the output to -1 - 3 = -4, or with
    // Shift+Alt to -1 + 3 = 2. Measuring from the reference, not the last step, lets a partner
    // stopped at its range limit come back along the same line.
    const float newValue = (shiftAlt && ! shiftOnly) ? partnerRef + (v - own)
                                                     : partnerRef - (v - own);

    movePartner (*partner, newValue);
}
