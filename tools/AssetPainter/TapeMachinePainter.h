#pragma once

#include <juce_graphics/juce_graphics.h>

// The tape-FX page: the deck with its lamp panel, the turning reels (opaque films that carry the
// deck behind them, so a crossfade shows no seam), the head block, the spinning roller, the lit
// lamps, the tape-lifted overlay, and the maker's logo.
class TapeMachinePainter
{
public:
    enum class Formula { f900, f456 };

    explicit TapeMachinePainter();

    const juce::Image& deck() const { return deckImage; }
    const juce::Image& headModule() const { return moduleImage; }

    juce::Image reelFilm (bool leftReel, Formula formula, int frames) const;
    juce::Image rollerFilm (int frames) const;
    juce::Image thruOverlay() const;

    static juce::Image lamp (int index, bool lit);
    static juce::Image logo();

    // A lamp's picture covers its page rectangle; the neighbouring rectangles overlap by a few
    // pixels, so the lamp itself is painted only inside its body, which keeps clear of the others.
    struct LampPlace
    {
        const char* identifier;
        const char* label;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> body;
        juce::uint32 colour;
    };
    static const std::vector<LampPlace>& lamps();

    static constexpr int leftReelX = 97, rightReelX = 868, reelY = 110, reelHeight = 342;
    static constexpr int leftReelWidth = 604, rightReelWidth = 605;
    static constexpr int moduleX = 644, moduleY = 319, moduleWidth = 281, moduleHeight = 265;
    static constexpr int rollerX = 709, rollerY = 387, rollerWidth = 150, rollerHeight = 201;

private:
    juce::Image paintDeck() const;
    juce::Image paintModule (bool tapeLifted) const;
    void drawTapePath (juce::Graphics& g) const;

    juce::Image deckImage, moduleImage;
};
