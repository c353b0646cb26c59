#include "tools/T604Benchmark/EditorBench.h"

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <malloc.h>
#include <thread>

namespace juce
{
    // The message loop's single step (juce_events); the shared code is built without modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Counts only the calling thread, so it has to be called on the message thread; the audio
    // thread's work and time spent asleep do not enter.
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    // Adds the bytes in use inside malloc's arenas to the large blocks it maps separately. Memory
    // that was freed but not returned to the system is left out, unlike in residentMiB.
    double heapMiB()
    {
        const auto info = mallinfo2();
        return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    }

    double residentMiB()
    {
        // The second field is the number of resident pages, taken as 4096 bytes each: 25600 pages
        // give 100 MiB. An unreadable file gives 0.
        const auto statm = juce::File ("/proc/self/statm").loadFileAsString();
        const auto pages = juce::StringArray::fromTokens (statm, " ", "");
        return pages.size() > 1 ? pages[1].getDoubleValue() * 4096.0 / (1024.0 * 1024.0) : 0.0;
    }

    // Runs the message loop for a while, sleeping in it whenever nothing is due.
    void runMessageLoop (int milliseconds)
    {
        // The timer fires on the very loop that is being run, which both sets the flag and wakes
        // the blocking step below. Without it, an idle loop would never return to test the flag.
        struct Stopper : juce::Timer
        {
            std::atomic<bool> done { false };
            void timerCallback() override { done = true; stopTimer(); }
        } stopper;

        stopper.startTimer (juce::jmax (1, milliseconds));
        while (! stopper.done)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    // Reports a transport that is always playing, at 120 BPM, for as long as the player exists.
    struct PlayingHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            return info;
        }
    };

    // Plays a 440 Hz tone whose level sweeps between about -40 and -4 dBFS, in real time.
    class AudioPlayer
    {
    public:
        // The processor must already be prepared for 48 kHz and blocks of 512, as run() uses these
        // figures unasked. The play head is set before the thread starts, so the first block sees
        // it.
        explicit AudioPlayer (PluginProcessor& p) : processor (p)
        {
            processor.setPlayHead (&head);
            thread = std::thread ([this] { run(); });
        }

        ~AudioPlayer()
        {
            // The order matters: the thread may be inside processBlock using the head, so the head
            // is taken away only after the join.
            stop = true;
            thread.join();
            processor.setPlayHead (nullptr);
        }

    private:
        void run()
        {
            const double rate = 48000.0;
            const int block = 512;
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            double phase = 0.0, sweep = 0.0;
            auto next = std::chrono::steady_clock::now();

            while (! stop)
            {
                for (int i = 0; i < block; ++i)
                {
                    // The sine moves the level 18 dB either way around -22 dB, about once in 1.4
                    // seconds, so level-dependent drawing keeps changing.
                    const double levelDb = -22.0 + 18.0 * std::sin (sweep);
                    const auto v = (float) (std::pow (10.0, levelDb / 20.0) * std::sin (phase));
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v * 0.7f);
                    phase += juce::MathConstants<double>::twoPi * 440.0 / rate;
                    sweep += juce::MathConstants<double>::twoPi * 0.7 / rate;
                }
                // Dropping whole turns leaves the sine unchanged and keeps the phase small, so it
                // loses no precision in a long run.
                phase = std::fmod (phase, juce::MathConstants<double>::twoPi);

                processor.processBlock (buffer, midi);

                // Adds 10666 microseconds to the previous deadline and not to the current time, so
                // after a late block the next sleeps are shorter and the average rate holds.
                next += std::chrono::microseconds ((int) (1.0e6 * block / rate));
                std::this_thread::sleep_until (next);
            }
        }

        PluginProcessor& processor;
        PlayingHead head;
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    // Without a window manager some of JUCE's window properties name atoms that do not exist;
    // Xlib's default handler would end the process over them, as it would in a bare host.
    void ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        // Looked up at run time, so the benchmark needs no link to Xlib; if the library or symbol
        // is absent, nothing changes. The handle stays open to keep the library loaded with its
        // new handler.
        if (auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = (SetHandler) dlsym (lib, "XSetErrorHandler"))
                set ([] (void*, void*) { return 0; });
    }

    // An Xvfb of our own when no display is set; stopped when the benchmark ends.
    class VirtualDisplay
    {
    public:
        // Has to run before JUCE starts, because DISPLAY must be set by the time the connection is
        // opened. A display that is already set is used as it is, and no server is started.
        bool ensure()
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
                return true;

            // The clock picks a start between 100 and 299, so runs started together are unlikely
            // to want the same number. Numbers with a socket or lock file are passed over; the
            // first free one is the only one tried.
            for (int n = 100 + (int) (juce::Time::getMillisecondCounter() % 200); n < 400; ++n)
            {
                if (juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists()
                    || juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
                    continue;

                if (! xvfb.start (juce::StringArray { "Xvfb", ":" + juce::String (n), "-screen", "0", "1920x1200x24",
                                                      "-nolisten", "tcp" }, 0))
                    return false;

                // Looks for the server's socket every 50 ms, for about 5 seconds in all, and sets
                // DISPLAY only once it is there.
                for (int wait = 0; wait < 100; ++wait)
                {
                    if (juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists())
                    {
                        setenv ("DISPLAY", (":" + juce::String (n)).toRawUTF8(), 1);
                        juce::Thread::sleep (200);
                        return true;
                    }
                    juce::Thread::sleep (50);
                }

                xvfb.kill();
                return false;
            }

            return false;
        }

        ~VirtualDisplay()
        {
            if (xvfb.isRunning())
                xvfb.kill();
        }

    private:
        juce::ChildProcess xvfb;
    };

    // Plays the host's window: the editor sits in a plain desktop component of its size.
    class HostWindow : public juce::Component
    {
    public:
        // Takes ownership of the editor. The size is kept to at least 1 x 1, and setting it calls
        // resized(), which lays the editor over the whole window.
        explicit HostWindow (juce::AudioProcessorEditor* ed) : editor (ed)
        {
            addAndMakeVisible (*editor);
            setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
            setOpaque (true);
        }

        // Detaches the editor while the window is still whole; the unique_ptr deletes it
        // afterwards.
        ~HostWindow() override { removeChildComponent (editor.get()); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void resized() override                 { editor->setBounds (getLocalBounds()); }
        void childBoundsChanged (juce::Component* child) override
        {
            // Lets the window follow when the editor changes its own size. The comparison ends the
            // exchange: resized() sets the bounds the editor already has, so no further change
            // follows.
            if (child == editor.get() && child->getBounds() != getLocalBounds())
                setSize (juce::jmax (1, child->getWidth()), juce::jmax (1, child->getHeight()));
        }

        juce::AudioProcessorEditor& getEditor() { return *editor; }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    // The default look of the process, which every window paint asks for its graphics context:
    // counts the paints and the pixels they cover. Otherwise the framework's own default look.
    class RepaintCounter : public juce::LookAndFeel_V4
    {
    public:
        std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& image,
                                                                              juce::Point<int> origin,
                                                                              const juce::RectangleList<int>& clip) override
        {
            ++paints;
            // Sums the clip rectangles and not the image size: 100 x 50 and 20 x 10 add 5200
            // pixels.
            for (const auto& r : clip)
                pixels += (double) r.getWidth() * (double) r.getHeight();
            return juce::LookAndFeel_V4::createGraphicsContext (image, origin, clip);
        }

        void reset() { paints = 0; pixels = 0.0; }

        long paints = 0;
        double pixels = 0.0;
    };

    struct OpenResult
    {
        double seconds = 0.0;
        std::unique_ptr<HostWindow> window;
    };

    // Builds the editor, puts it in a window and paints it once: what a host waits for.
    OpenResult openEditor (PluginProcessor& processor)
    {
        OpenResult result;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        result.window = std::make_unique<HostWindow> (processor.createEditor());
        result.window->setTopLeftPosition (0, 0);
        result.window->addToDesktop (0);
        result.window->setVisible (true);
        // The peer exists once the window is on the desktop. Painting through it at once puts the
        // first paint inside the measured time instead of leaving it to a later message.
        if (auto* peer = result.window->getPeer())
            peer->performAnyPendingRepaintsNow();
        result.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        return result;
    }

    struct Load
    {
        // CPU time against wall time: 0.5 s of work in 5 s is 10 percent of one core.
        double percent = 0.0;
        double paintsPerSecond = 0.0;
        double pixelsPerSecond = 0.0;   // painted window area per second
    };

    Load messageThreadLoad (juce::Component& editor, RepaintCounter& counter, int width, double seconds)
    {
        // Keeps the editor's present proportions: going from 1176 x 600 to a width of 784 gives a
        // height of 400.
        const int height = (int) std::lround ((double) width * (double) editor.getHeight() / (double) editor.getWidth());
        editor.setSize (width, height);
        // Settle: the reels get up to speed and turn once; frames seen for the first time at a
        // size (decoded and resampled once) are not part of the steady load measured here.
        runMessageLoop (3000);

        // Everything before this point, including the resize and settling, is left out of the
        // counts and of both clocks.
        counter.reset();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = threadCpuSeconds();
        runMessageLoop ((int) (seconds * 1000.0));
        const auto cpu = threadCpuSeconds() - cpuStart;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

        Load load;
        if (wall > 0.0)
        {
            load.percent = 100.0 * cpu / wall;
            load.paintsPerSecond = (double) counter.paints / wall;
            load.pixelsPerSecond = counter.pixels / wall;
        }
        return load;
    }
}

// Prints its figures without judging them; the result is 1 only when there is no display to run
// on.
int EditorBench::run (double secondsPerWidth)
{
    // Lives outside the block below, so JUCE has shut down before the virtual server is stopped.
    VirtualDisplay display;
    if (! display.ensure())
    {
        std::fprintf (stderr, "editor case: no X display and no Xvfb could be started\n");
        return 1;
    }

    ignoreXErrors();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        RepaintCounter counter;
        // JUCE keeps only a pointer to the counter, so the default has to be put back before the
        // counter goes out of scope at the end of this block.
        juce::LookAndFeel::setDefaultLookAndFeel (&counter);

        auto processor = std::make_unique<PluginProcessor>();
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        runMessageLoop (300);

        // Taken after the processor is prepared and has settled, so the differences printed later
        // leave out its own memory.
        const auto heapBefore = heapMiB();
        const auto rssBefore = residentMiB();

        auto first = openEditor (*processor);
        runMessageLoop (300);
        const auto heapOpen = heapMiB();
        const auto rssOpen = residentMiB();
        std::printf ("editor first open: %.3f s (%d x %d), heap +%.1f MiB, RSS +%.1f MiB\n",
                     first.seconds, first.window->getWidth(), first.window->getHeight(),
                     heapOpen - heapBefore, rssOpen - rssBefore);
        std::fflush (stdout);

        first.window.reset();
        runMessageLoop (200);
        // Only about 200 ms after closing, so images may still be in juce::ImageCache. The later
        // reopening, after the cache has let go, shows the difference.
        auto quick = openEditor (*processor);
        std::printf ("editor reopen at once: %.3f s\n", quick.seconds);
        quick.window.reset();
        std::fflush (stdout);

        // juce::ImageCache lets go of unused images 5 s after their last use.
        runMessageLoop (7000);
        const auto heapClosed = heapMiB();
        std::printf ("editor closed 7 s: heap held +%.1f MiB, RSS +%.1f MiB\n",
                     heapClosed - heapBefore, residentMiB() - rssBefore);
        auto later = openEditor (*processor);
        std::printf ("editor reopen after 7 s: %.3f s\n", later.seconds);
        std::fflush (stdout);

        {
            // Its own block stops and joins the audio thread before the editor and processor are
            // taken down.
            AudioPlayer player (*processor);
            for (const int width : { 784, 1176 })
            {
                auto& editor = later.window->getEditor();
                const auto load = messageThreadLoad (editor, counter, width, secondsPerWidth);
                // Read after the resize, so the area fits the width just measured. At 784 x 400,
                // 627200 pixels per second count as 2.00 windows per second.
                const auto windowPixels = (double) editor.getWidth() * (double) editor.getHeight();
                std::printf ("message thread while playing at %d px: %.1f %% of a core, heap +%.1f MiB\n",
                             width, load.percent, heapMiB() - heapBefore);
                std::printf ("  window paints: %.1f /s covering %.2f windows /s (%.0f kpx/s)\n", load.paintsPerSecond,
                             windowPixels > 0.0 ? load.pixelsPerSecond / windowPixels : 0.0, load.pixelsPerSecond / 1000.0);
                std::fflush (stdout);
            }
        }

        // The editor belongs to the processor and has to be gone before it.
        later.window.reset();
        processor.reset();
        runMessageLoop (100);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    return result;
}
