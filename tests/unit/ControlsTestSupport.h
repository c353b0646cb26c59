#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Helpers for the control and look tests: synthetic strips whose frames carry their index in
// the red channel, mouse events without a window, and pixel reads.
namespace ControlsTestSupport
{
inline juce::Colour frameColour (int index)
{
    return juce::Colour ((juce::uint8) (index & 0xff), (juce::uint8) 100, (juce::uint8) 200);
}

inline juce::Image makeStrip (int width, int frameHeight, int frames)
{
    juce::Image strip (juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        g.setColour (frameColour (i));
        g.fillRect (0, i * frameHeight, width, frameHeight);
    }

    return strip;
}

inline juce::Image makeSolid (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

inline juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, position, now, clicks, false);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// Renders a component's own paint() into a transparent image of its size.
template <typename ComponentType>
juce::Image render (ComponentType& c, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

// The frame index drawn at a point (red channel), or -1 when nothing was drawn there.
inline int frameAt (const juce::Image& image, int x, int y)
{
    const auto pixel = image.getPixelAt (x, y);
    return pixel.getAlpha() < 250 ? -1 : (int) pixel.getRed();
}
} // namespace ControlsTestSupport
