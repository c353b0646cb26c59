/*
 * Shows a plug-in editor in a real X window, lets the message loop run, and reads the window's
 * pixels back from the X server until the picture holds still or time runs out. The capture opens
 * its own X connection for the reading, separate from the one JUCE draws through. Grabs are
 * compared with their predecessor, and the latest one is kept in the result. The Xlib handlers
 * have to be installed before other Xlib use.
 */
#include "tools/T604Host/EditorSnapshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

namespace
{
    // Xlib's default handler ends the process on a protocol error. With this one, a window that
    // vanishes during a grab shows up as a failed call instead.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    int reportXIOError (Display*)
    {
        std::fprintf (stderr, "t604host: lost the connection to the X server\n");
        // Xlib does not continue after a lost connection. _Exit leaves at once with code 3 and
        // skips static destructors, which might use the dead connection.
        std::_Exit (3);
    }

    // Holds the editor; being on the desktop gives the plug-in's window a real parent.
    class SnapshotWindow : public juce::Component
    {
    public:
        // Takes ownership of the editor. The size is set after the child is added, which lets
        // resized pass the bounds on to it.
        explicit SnapshotWindow (juce::AudioProcessorEditor* ed) : editor (ed)
        {
            addAndMakeVisible (*editor);
            setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
            setOpaque (true);
        }

        // Detaches the editor while the window is still whole; the unique_ptr deletes it
        // afterwards.
        ~SnapshotWindow() override { removeChildComponent (editor.get()); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void resized() override                 { editor->setBounds (getLocalBounds()); }
        // Lets the window follow an editor that resizes itself. The bounds comparison ends the
        // loop, as setSize calls resized, which sets the editor's bounds again.
        void childBoundsChanged (juce::Component* child) override
        {
            if (child == editor.get() && child->getBounds() != getLocalBounds())
                setSize (juce::jmax (1, child->getWidth()), juce::jmax (1, child->getHeight()));
        }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    juce::Image grabWindow (Display* display, ::Window window)
    {
        XWindowAttributes attributes {};
        // XGetImage fails on a window that is not viewable, so an unmapped window gives an invalid
        // image and the caller tries again.
        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return {};

        XImage* xImage = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                    AllPlanes, ZPixmap);
        if (xImage == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            // Counting trailing zeros is undefined for 0, so bit 63 is set to cover an empty mask.
            // For a red mask of 0xff0000 the shift is 16, and pixel 0x336699 gives red 0x33.
            const auto redShift = __builtin_ctzl (xImage->red_mask | 1ul << 63);
            const auto greenShift = __builtin_ctzl (xImage->green_mask | 1ul << 63);
            const auto blueShift = __builtin_ctzl (xImage->blue_mask | 1ul << 63);

            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto p = XGetPixel (xImage, x, y);
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & xImage->red_mask) >> redShift),
                                                               (juce::uint8) ((p & xImage->green_mask) >> greenShift),
                                                               (juce::uint8) ((p & xImage->blue_mask) >> blueShift)));
                }
        }

        XDestroyImage (xImage);
        return image;
    }
}

bool EditorSnapshot::sameImage (const juce::Image& a, const juce::Image& b)
{
    // Two invalid images do not count as equal, so failed grabs cannot pass for a settled picture.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

void EditorSnapshot::prepareXlib()
{
    // Xlib requires this before its other calls when several threads use it.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    XSetIOErrorHandler (reportXIOError);
}

int EditorSnapshot::countDistinctColours (const juce::Image& image, int limit)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            colours.insert (image.getPixelAt (x, y).getARGB());
            // Stopping at the limit keeps the set small on rich pictures; a result equal to the
            // limit means at least that many colours.
            if ((int) colours.size() >= limit)
                return limit;
        }
    return (int) colours.size();
}

EditorSnapshot::Result EditorSnapshot::capture (juce::AudioProcessor& processor, int settleMs, int timeoutMs)
{
    Result result;

    if (! processor.hasEditor())
    {
        result.error = "the plug-in has no editor";
        return result;
    }

    auto* editor = processor.createEditorIfNeeded();
    if (editor == nullptr)
    {
        result.error = "the plug-in did not create an editor";
        return result;
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        result.error = "cannot open the X display (is DISPLAY set?)";
        // No window owns the editor yet, so it has to be deleted by hand on this path.
        delete editor;
        return result;
    }

    {
        SnapshotWindow window (editor);
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (false);

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        int paintedGrabs = 0;
        do
        {
            // The editor paints and its timers fire only while messages are dispatched, so this
            // must run on the message thread. The loop body runs once even with a timeout of 0.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);

            if (auto* peer = window.getPeer())
            {
                XSync (display, False);
                auto image = grabWindow (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle());

                if (image.isValid())
                {
                    // Wait for two equal grabs in a row so a half-painted frame is not taken;
                    // an animated editor never settles and is taken after a few tries.
                    const auto colours = countDistinctColours (image, 1000);
                    // Compares with the previous grab, so it must come before result.image is
                    // replaced. Single-colour pictures are treated as not yet painted.
                    const auto settled = colours > 1 && result.distinctColours > 1 && sameImage (image, result.image);
                    result.image = image;
                    result.distinctColours = colours;

                    // Grabs A, A stop at the second, while A, B, C, D stop at the fourth.
                    // Single-colour grabs do not count, so a plain editor runs to the deadline,
                    // and its last grab is still returned.
                    if (settled || (colours > 1 && ++paintedGrabs >= 4))
                        break;
                }
            }
        }
        while (juce::Time::getMillisecondCounter() < deadline);

        // The short dispatch handles messages still pending for the window before it and the
        // editor are destroyed at the end of this scope.
        window.removeFromDesktop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    XCloseDisplay (display);

    // Reaching the deadline is not an error in itself: any valid grab is returned, even if the
    // picture never settled.
    if (! result.image.isValid())
        result.error = "the editor window never became viewable";

    return result;
}
