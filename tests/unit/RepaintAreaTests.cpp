#include <gtest/gtest.h>

#include "controls/IOMeter.h"
#include "editor/FXGUI.h"
#include "editor/MainGUI.h"
#include "editor/PluginEditor.h"
#include "editor/TapeFXAnimation.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <memory>

// What the editor repaints while the host plays: only what changed, and the pictures stay as
// they were. Repaints are caught through a cached-image hook on a plain parent, which sees every
// repaint its children ask for (there is no window in these tests).
namespace
{
    struct RepaintRecorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override       { ++wholeRepaints; return false; }   // the parent's own
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}

        void reset() { areas.clear(); wholeRepaints = 0; }

        juce::RectangleList<int> areas;
        int wholeRepaints = 0;
    };

    // A parent for a page whose repaints it records.
    struct RecordingParent
    {
        explicit RecordingParent (juce::Component& child)
        {
            parent.setSize (child.getRight() + 1, child.getBottom() + 1);
            parent.addAndMakeVisible (child);
            parent.setVisible (true);
            parent.setCachedComponentImage (recorder);
        }

        ~RecordingParent()
        {
            parent.setCachedComponentImage (nullptr);
            parent.removeAllChildren();
        }

        juce::Component parent;
        RepaintRecorder* recorder = new RepaintRecorder();   // owned by the parent
    };

    // A component and its children, painted as the window would, into a cleared image.
    juce::Image renderWithChildren (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    // Bounds of the pixels where two renders differ.
    juce::Rectangle<int> differences (const juce::Image& a, const juce::Image& b)
    {
        juce::RectangleList<int> differing;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    differing.add ({ x, y, 1, 1 });
        return differing.getBounds();
    }

    int area (juce::Rectangle<int> r) { return r.getWidth() * r.getHeight(); }

    class RepaintAreaTest : public ::testing::Test
    {
    protected:
        void setParameter (const juce::String& id, float value)
        {
            auto* parameter = processor->parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        TempDocumentsFolder docs;
        std::unique_ptr<PluginProcessor> processor { std::make_unique<PluginProcessor>() };
    };
}

// A reel step repaints only where the drawn frames differ (about the reel's disc, not its whole
// picture), and everything that changes on the page lies inside it.
TEST_F (RepaintAreaTest, ReelStepsRepaintOnlyWhereTheirFramesDiffer)
{
    using Film = TapeFXAnimation::Film;

    for (const int width : { 784, 1176 })
    {
        SCOPED_TRACE (width);
        FXGUI page (*processor);
        page.setSize (width, width * 330 / 784);
        auto& animation = page.animation;

        struct Step { float left0, left1, right0, right1; };
        for (const auto& step : { Step { 0.0f, 2.5f, 0.0f, 0.0f }, Step { 87.5f, 0.0f, 3.0f, 5.5f },
                                  Step { 40.0f, 41.5f, 58.0f, 0.0f } })
        {
            animation.leftPosition = step.left0;
            animation.rightPosition = step.right0;
            const auto before = renderWithChildren (page);

            const auto left = animation.frameChangeArea (Film::leftReel, (int) step.left0, (int) step.left1);
            const auto small = animation.frameChangeArea (Film::small, (int) step.left0, (int) step.left1);
            const auto right = animation.frameChangeArea (Film::rightReel, (int) step.right0, (int) step.right1);

            animation.leftPosition = step.left1;
            animation.rightPosition = step.right1;
            const auto after = renderWithChildren (page);

            juce::RectangleList<int> repainted;
            repainted.add (left);
            repainted.add (small);
            repainted.add (right);

            const auto changed = differences (before, after);
            ASSERT_FALSE (changed.isEmpty());

            for (int y = changed.getY(); y < changed.getBottom(); ++y)
                for (int x = changed.getX(); x < changed.getRight(); ++x)
                    if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                        ASSERT_TRUE (repainted.containsPoint ({ x, y })) << x << ", " << y;

            // The reel's picture is much wider than its turning disc.
            EXPECT_FALSE (left.isEmpty());
            EXPECT_LT (area (left), area (animation.leftArea.getSmallestIntegerContainer()) * 6 / 10);
            if (step.right0 != step.right1)
            {
                EXPECT_FALSE (right.isEmpty());
                EXPECT_LT (area (right), area (animation.rightArea.getSmallestIntegerContainer()) * 6 / 10);
            }
            else
            {
                EXPECT_TRUE (right.isEmpty());
            }
        }
    }
}

// The page leaves out its background where the reels' and the small film's opaque frames go;
// the picture is the same as with the background drawn there, also in a model crossfade.
TEST_F (RepaintAreaTest, PageSkipsOnlyBackgroundThatOpaqueFramesHide)
{
    FXGUI page (*processor);
    page.setSize (901, 901 * 330 / 784);
    auto& animation = page.animation;
    animation.leftPosition = 12.0f;
    animation.rightPosition = 30.0f;

    for (const float otherModel : { 0.0f, 0.4f })
    {
        animation.model1Alpha = otherModel;
        const auto skipping = renderWithChildren (page);   // also makes the copies

        const auto covered = animation.opaqueAreas();
        EXPECT_GT (area (covered.getBounds()), area (animation.leftArea.getSmallestIntegerContainer()));

        page.skipCoveredBackground = false;
        const auto full = renderWithChildren (page);
        page.skipCoveredBackground = true;

        EXPECT_TRUE (differences (skipping, full).isEmpty()) << otherModel;
    }
}

// A needle step repaints where that needle was and where it goes, far less than the needle
// area, and the meter's picture changes nowhere else.
TEST_F (RepaintAreaTest, NeedleStepRepaintsOnlyTheNeedle)
{
    auto meter = std::make_unique<IOMeter> (*processor, [] { return -100.0f; }, [] { return -100.0f; },
                                            [] { return -100.0f; }, [] { return -100.0f; }, 0);
    meter->setSize (202, 101);
    RecordingParent recording (*meter);

    auto renderAt = [&] (int black, int red)
    {
        meter->blackFrame = black;
        meter->redFrame = red;
        return renderWithChildren (*meter);
    };

    renderAt (0, 0);
    const auto whole = area (meter->needleRepaintArea());

    struct Step { bool red; int from, to; };
    for (const auto& step : { Step { false, 0, 3 }, Step { false, 70, 71 }, Step { true, 20, 95 }, Step { true, 139, 138 } })
    {
        SCOPED_TRACE (juce::String (step.red ? "red " : "black ") + juce::String (step.from) + " to " + juce::String (step.to));
        const auto before = step.red ? renderAt (10, step.from) : renderAt (step.from, 10);
        const auto moved = meter->needleMoveArea (step.red, step.from, step.to);
        const auto after = step.red ? renderAt (10, step.to) : renderAt (step.to, 10);

        const auto changed = differences (before, after);
        ASSERT_FALSE (changed.isEmpty());
        EXPECT_TRUE (moved.contains (changed)) << moved.toString() << " / " << changed.toString();
        EXPECT_LT (area (moved), whole * 6 / 10);
    }

    // A poll in silence brings both needles back to rest from frame 10: it asks for just
    // their two moves.
    renderAt (10, 10);
    recording.recorder->reset();
    meter->timerCallback (IOMeter::pollTimerId);
    ASSERT_EQ (meter->blackFrame, 0);
    ASSERT_EQ (meter->redFrame, 0);

    const auto moves = meter->needleMoveArea (false, 10, 0).getUnion (meter->needleMoveArea (true, 10, 0));
    EXPECT_EQ (recording.recorder->wholeRepaints, 0);
    EXPECT_EQ (recording.recorder->areas.getBounds(), moves + meter->getPosition());
}

// Look ticks that change nothing repaint nothing; a lamp that goes out repaints its own area.
TEST_F (RepaintAreaTest, UnchangedLooksAndLampsRepaintNothing)
{
    {
        MainGUI page (*processor);
        page.setSize (784, 255);
        renderWithChildren (page);   // the looks find their controls
        RecordingParent recording (page);
        page.timerCallback (MainGUI::lookTimerId);

        recording.recorder->reset();
        for (int i = 0; i < 3; ++i)
            page.timerCallback (MainGUI::lookTimerId);
        EXPECT_TRUE (recording.recorder->areas.isEmpty()) << recording.recorder->areas.getBounds().toString();
        EXPECT_EQ (recording.recorder->wholeRepaints, 0);

        // Bypass hides the tape knobs and unlights the switches: those repaint.
        setParameter (ParameterIds::bypass, 1.0f);
        page.timerCallback (MainGUI::lookTimerId);
        EXPECT_FALSE (recording.recorder->areas.isEmpty());
    }

    {
        setParameter (ParameterIds::bypass, 0.0f);
        processor->transportPlaying = false;
        FXGUI page (*processor);
        page.setSize (784, 330);
        renderWithChildren (page);   // places the lamps
        RecordingParent recording (page);
        page.timerCallback (FXGUI::lampTimer);

        recording.recorder->reset();
        page.timerCallback (FXGUI::lampTimer);
        EXPECT_TRUE (recording.recorder->areas.isEmpty());

        // Playing lights PLAY and RECORD and puts out STOP: just those three lamps.
        processor->transportPlaying = true;
        page.timerCallback (FXGUI::lampTimer);
        juce::RectangleList<int> lamps;
        for (const int lamp : { 4, 5, 6 })
            lamps.add (page.lampAreas[lamp].getSmallestIntegerContainer());
        EXPECT_EQ (recording.recorder->areas.getBounds(), lamps.getBounds());
        processor->transportPlaying = false;
    }
}

// The lower bar is opaque, so its repaints stop at the bar: at every width its own paint covers
// every pixel, with what the editor's black showed through its art's edge before.
TEST_F (RepaintAreaTest, LowerBarCoversItsAreaAsOverTheEditorsBlack)
{
    auto editor = std::make_unique<PluginEditor> (*processor);
    auto& bar = editor->pageStack.lowerBar;
    EXPECT_TRUE (bar.isOpaque());

    const float expandedHeight = PluginEditor::designHeightFor (true, true);

    for (const int width : { 784, 785, 901, 1001, 1176, 1333, 1567 })
    {
        SCOPED_TRACE (width);
        processor->designHeight = expandedHeight;
        editor->setSize (width, (int) ((float) width / PluginEditor::designWidth * expandedHeight));
        editor->pageStack.resized();
        ASSERT_FALSE (bar.getBounds().isEmpty());

        juce::Image painted (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        {
            juce::Graphics g (painted);
            bar.paint (g);
        }

        // The look it had over the editor's black fill.
        juce::Image expected (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colours::black);
            g.drawImage (bar.background,
                         juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) (width * 354 / 1568)),
                         juce::RectanglePlacement::stretchToFit);
        }

        int uncovered = 0;
        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
                if (painted.getPixelAt (x, y).getAlpha() != 255)
                    ++uncovered;

        EXPECT_EQ (uncovered, 0);
        EXPECT_TRUE (differences (painted, expected).isEmpty()) << differences (painted, expected).toString();
    }

    editor.reset();
    processor->waitForOptionWrites (5000);
}
