/*
 * Lays out and paints the about box in proportions of its current size, so it scales with whatever
 * bounds it is given. The constructor sets the design size, which runs the layout of the maker's
 * name; that name is a child label, while panel, logo and text are painted directly. Painting asks
 * for the info lines afresh and centres the text block by their number.
 */
#include "editor/VersionWindowGui.h"

#include "assets/EmbeddedAssets.h"
#include "processor/PluginProcessor.h"
#include "processor/ProgramConstants.h"

VersionWindowGui::VersionWindowGui (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      makerLabel ({}, ProgramConstants::companyName),
      processorRef (p),
      logo (EmbeddedAssets::getImage (EmbeddedAssets::logo_png))
{
    makerLabel.setJustificationType (juce::Justification::centred);
    makerLabel.setColour (juce::Label::textColourId, juce::Colour (makerTextColour));
    makerLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // A click on the name closes the box like a click anywhere else.
    makerLabel.setInterceptsMouseClicks (false, false);
    // Calls resized() at once, so the label must already be constructed here.
    setSize (designWidth, designHeight);
    addAndMakeVisible (makerLabel);
}

VersionWindowGui::~VersionWindowGui() = default;

juce::StringArray VersionWindowGui::getInfoLines() const
{
    return { "Version " + versionText,
             "Built " + buildDateText,
             juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + yearText + " " + ProgramConstants::companyName,
             processorRef.wrapperTypeName + " plug-in for " + processorRef.operatingSystemName.substring (0, 7) };
}

void VersionWindowGui::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = (int) ((float) w * 0.6f);
    const int d = (int) ((float) h * 0.07f);
    makerLabel.setBounds ((int) ((float) w * 0.5f) - c / 2, (int) ((float) h * 0.95f) - d / 2, c, d);
    makerLabel.setFont (juce::Font ((float) d * 0.8f, juce::Font::plain));
    // Without a border the text, at 80% of the label's height, has the full height to itself.
    makerLabel.setBorderSize ({});
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colours::black);
    // Must follow setColour, which brings its own alpha.
    g.setOpacity (0.8f);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, w * 0.03f);
    g.setOpacity (1.0f);

    const float lineHeight = h * 15.0f / (float) designHeight;
    g.setFont (juce::Font (lineHeight, juce::Font::plain));
    g.setColour (juce::Colours::white);

    const float side = w * 0.3f;
    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> (w * 0.2f - side * 0.5f, h * 0.5f - side * 0.5f, side, side),
                     juce::RectanglePlacement::stretchToFit);

    // Text column to the right of the logo, vertically centred on it.
    const auto lines = getInfoLines();
    const float left = w * 0.4f, textWidth = w * 0.55f;
    const float rowHeight = lineHeight * 1.6f;
    // Two extra rows stand for the product name. At 500 x 250 a row is 24, so four lines make 6 x
    // 24 = 144 and y starts at 125 - 72 = 53.
    float y = h * 0.5f - rowHeight * (float) (lines.size() + 2) * 0.5f;

    g.setFont (juce::Font (lineHeight * 1.6f, juce::Font::bold));
    g.drawText (ProgramConstants::productName, juce::Rectangle<float> (left, y, textWidth, rowHeight * 1.5f),
                juce::Justification::centredLeft, true);
    y += rowHeight * 2.0f;

    g.setFont (juce::Font (lineHeight, juce::Font::plain));
    for (const auto& line : lines)
    {
        g.drawText (line, juce::Rectangle<float> (left, y, textWidth, rowHeight), juce::Justification::centredLeft, true);
        y += rowHeight;
    }
}
