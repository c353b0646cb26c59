#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <utility>

namespace
{
    // Pixels a component's own paint leaves less than fully opaque, painted alone (no
    // children) into a cleared image of its size.
    int pixelsNotCovered (juce::Component& page)
    {
        juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);

        {
            juce::Graphics g (image);
            page.paint (g);
        }

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int uncovered = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 255)
                    ++uncovered;

        return uncovered;
    }
}

// The pages are marked opaque so that a meter or reel repaint stops at its page instead of
// repainting the editor behind; that is only right while each page's own paint covers every
// pixel of its bounds, at whatever width the window has.
TEST (OpaquePages, EveryOpaquePageCoversItsWholeArea)
{
    TempDocumentsFolder docs;
    PluginProcessor processor;
    auto editor = std::make_unique<PluginEditor> (processor);
    auto& stack = editor->pageStack;

    // The pages that hold the meters and the reels; the lower bar's art leaves a column
    // uncovered, so it stays see-through.
    EXPECT_TRUE (stack.fxPage.isOpaque());
    EXPECT_TRUE (stack.mainPage.isOpaque());

    const std::pair<juce::Component*, const char*> pages[] = {
        { &stack.fxPage, "tape-FX page" }, { &stack.mainPage, "main page" }, { &stack.lowerBar, "lower bar" }
    };

    for (const int width : { 784, 785, 901, 1001, 1176, 1333, 1567 })
    {
        const float h = processor.designHeight;
        editor->setSize (width, (int) ((float) width / PluginEditor::designWidth * h));

        for (const auto& [page, name] : pages)
        {
            if (! page->isOpaque())
                continue;

            ASSERT_FALSE (page->getBounds().isEmpty());
            EXPECT_EQ (pixelsNotCovered (*page), 0) << name << " at width " << width << ", "
                                                    << page->getWidth() << "x" << page->getHeight();
        }
    }

    editor.reset();
    processor.waitForOptionWrites (5000);
}
