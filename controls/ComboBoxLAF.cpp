/*
 * Paints a flat combo box and the list that drops from it. When the list opens,
 * getOptionsForComboBoxPopupMenu fixes its width, columns and row height, and then the background
 * and the rows are painted. fillColour is the shared base of box, list and rows, while the
 * outline, arrow and highlight come from the usual colour ids. Drawing a row of either kind,
 * separator or item, sets loadEnabled, and nothing in this class sets it back to 0.
 */
#include "controls/ComboBoxLAF.h"

void ComboBoxLAF::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                int, int, int, int, juce::ComboBox& box)
{
    // The search climbs the whole parent chain, so a box at any depth inside a choice property
    // gets square corners.
    const float corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    const juce::Rectangle<int> bounds (0, 0, width, height);

    g.setColour (fillColour);
    g.fillRoundedRectangle (bounds.toFloat(), corner);

    // setColour acts only when the colour differs, so calling it from a paint routine does not set
    // off endless repaints.
    box.setColour (juce::ComboBox::textColourId, juce::Colour (0xff000000));

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // A line is centred on its path, so moving in by half a pixel keeps the 1-pixel outline inside
    // the box.
    g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f, 0.5f), corner, 1.0f);

    const float cy = (float) (height / 2);
    juce::Path arrow;
    // The arrow hangs off the right edge and ignores the button rectangle passed in: a width of
    // 100 puts its points at x 78, 85 and 92.
    arrow.startNewSubPath ((float) width - 22.0f, cy - 2.0f);
    arrow.lineTo ((float) width - 15.0f, cy + 3.0f);
    arrow.lineTo ((float) width - 8.0f, cy - 2.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

juce::PopupMenu::Options ComboBoxLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    box.setColour (juce::ComboBox::backgroundColourId, fillColour);

    // The column minimum grows by one for every 15 items: 14 items give 1, 15 give 2 and 40 give
    // 3.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMinimumNumColumns (box.getNumItems() / 15 + 1)
        .withMaximumNumColumns (9)
        .withStandardItemHeight (label.getHeight())
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);
}

void ComboBoxLAF::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (fillColour);
}

void ComboBoxLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                     bool hasSubMenu, const juce::String& text,
                                     const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour*)
{
    g.setColour (fillColour);
    g.fillRect (area);
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (0, 0, area.getWidth(), area.getHeight(), 1);

    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Centres the 1-pixel line: with a height of 11 it skips 5 rows, draws on the sixth and
        // leaves 5 below.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 76));
        g.fillRect (r.removeFromTop (1));
    }
    else
    {
        auto r = area.reduced (1);

        if (isActive && isHighlighted)
        {
            g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect (r);
            g.setColour (highlightTextColour);
        }
        else if (isActive)
        {
            g.setColour (juce::Colour (0xff000000));
        }
        else
        {
            g.setColour (juce::Colour (0x80000000));
        }

        r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

        auto font = getPopupMenuFont();

        if (font.getHeight() > (float) r.getHeight())
            font.setHeight ((float) r.getHeight());

        const float m = font.getHeight();
        g.setFont (font);

        // This strip is taken even from rows without icon or tick, so plain and ticked texts line
        // up. A font height of 16 gives 11 pixels, and the clamps cover tiny fonts and narrow
        // rows.
        auto iconArea = r.removeFromLeft (juce::jmax (0, juce::jmin (r.getWidth(), juce::roundToInt (m) - 5))).toFloat();

        if (icon != nullptr)
        {
            icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
            r.removeFromLeft (juce::roundToInt (m * 0.5f));
        }
        else if (isTicked)
        {
            auto tick = getTickShape (1.0f);
            g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
        }

        if (hasSubMenu)
        {
            const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
            // The arrow's strip is cut off before the text is laid out, so the text cannot run
            // under it.
            const auto x = (float) r.removeFromRight ((int) arrowH).getX();
            const auto yc = (float) r.getCentreY();

            juce::Path path;
            path.startNewSubPath (x, yc - arrowH * 0.5f);
            path.lineTo (x + arrowH * 0.6f, yc);
            path.lineTo (x, yc + arrowH * 0.5f);
            g.strokePath (path, juce::PathStrokeType (2.0f));
        }

        r.removeFromRight (3);
        g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

        if (shortcutKeyText.isNotEmpty())
        {
            auto small = font;
            small.setHeight (small.getHeight() * 0.75f);
            small.setHorizontalScale (0.95f);
            g.setFont (small);
            g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
        }
    }

    loadEnabled = 1;
}
