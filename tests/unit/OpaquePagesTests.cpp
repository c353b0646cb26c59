#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <utility>

namespace
{
    // Pixels a page leaves less than fully opaque, painted with its children (the tape-FX
    // page leaves to its animation what the opaque reel frames cover) into a cleared image of
    // its size. The second paint is the one counted: by then the frames are ready.
    int pixelsNotCovered (juce::Component& page)
    {
        juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);

        for (int pass = 0; pass < 2; ++pass)
        {
            image.clear (image.getBounds());
            juce::Graphics g (image);
            page.paintEntireComponent (g, true);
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

    EXPECT_TRUE (stack.fxPage.isOpaque());
    EXPECT_TRUE (stack.mainPage.isOpaque());
    EXPECT_TRUE (stack.lowerBar.isOpaque());

    const std::pair<juce::Component*, const char*> pages[] = {
        { &stack.fxPage, "tape-FX page" }, { &stack.mainPage, "main page" }, { &stack.lowerBar, "lower bar" }
    };

    const float defaultHeight = processor.designHeight;

    for (const int width : { 784, 785, 901, 1001, 1176, 1333, 1567 })
    {
        // Also with the lower bar shown, where its height comes from the taller layout.
        const float h = width % 2 == 0 ? defaultHeight : PluginEditor::designHeightFor (true, true);
        processor.designHeight = h;
        editor->setSize (width, (int) ((float) width / PluginEditor::designWidth * h));
        stack.resized();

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
