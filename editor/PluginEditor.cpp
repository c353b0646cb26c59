/*
 * Holds the page stack, the top-bar controls, the preset bar and the about window, and decides the
 * window's size. That size comes from a stored width and a design height that depends on which
 * sections are expanded; resized() scales all positions from the two. User actions arrive through
 * buttonClicked and the settings menu, which write the processor's options. Timers pick up what
 * comes from elsewhere, such as preset loads, state restores, the process-wide colour-blind mode
 * and the about window's flag.
 */
#include "editor/PluginEditor.h"

#include "assets/EmbeddedAssets.h"
#include "processor/OptionKeys.h"
#include "processor/PlatformPaths.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProgramConstants.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
    const juce::String& extra() { return ProgramConstants::optionGroup; }

    // Menu id and file suffix of every user guide, in the order of the editor's path table.
    struct GuideEntry
    {
        int itemId;
        const char* suffix;
    };

    // Each id from 3 to 16 occurs once, which is the range handleSettingsMenuResult treats as
    // guides. buildSettingsMenu offers six of them: 4, 6, 8, 11, 13 and 15. userGuidePaths uses
    // the same index as this table.
    constexpr GuideEntry guideEntries[PluginEditor::numUserGuides] = {
        { 4, "EN.pdf" },    { 6, "DE.pdf" },    { 8, "JA.pdf" },    { 11, "EN_D.pdf" }, { 13, "DE_D.pdf" },
        { 15, "JA_D.pdf" }, { 5, "FR.pdf" },    { 7, "IT.pdf" },    { 9, "ES.pdf" },    { 3, "ZH.pdf" },
        { 12, "FR_D.pdf" }, { 14, "IT_D.pdf" }, { 16, "ES_D.pdf" }, { 10, "ZH_D.pdf" }
    };

   #if JUCE_LINUX || JUCE_BSD
    // Closes every descriptor above stderr that a forked child inherited from the host (audio
    // devices, sockets, project files), so the launched program holds none of them. Only
    // async-signal-safe calls: it runs between fork and exec; fdLimit is read before the fork.
    void closeInheritedDescriptors (int fdLimit)
    {
       #if defined(__NR_close_range)
        // One call closes everything from 3 upwards. The headers may know the call while the
        // running kernel does not; it then fails and the loop below does the work.
        if (syscall (__NR_close_range, 3u, ~0u, 0u) == 0)
            return;
       #endif

        // Closing a number that is not open merely fails, so the loop need not know which ones are
        // in use.
        for (int fd = 3; fd < fdLimit; ++fd)
            close (fd);
    }

    int descriptorLimit()
    {
        rlimit limit {};

        // With no readable or finite limit, the loop gets a fixed upper bound.
        if (getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 65536;

        // Keeps the fallback loop within bounds and the value within int: a limit of 1024 stays
        // 1024, 64 becomes 256, and anything above 1048576 is cut to that.
        return (int) juce::jlimit ((rlim_t) 256, (rlim_t) 1048576, limit.rlim_cur);
    }
   #endif

    // Opens a document with the desktop's handler. The path goes to xdg-open as one argument,
    // never through a shell and never run itself, whatever its name or permissions. The
    // intermediate child exits at once, so nothing is left to reap.
    void openWithDesktopHandler (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_BSD
        // The string is built before the fork because allocating memory in the child could
        // deadlock on a lock that another host thread held at that moment.
        const auto path = file.getFullPathName().toStdString();
        const int fdLimit = descriptorLimit();
        const pid_t child = fork();

        if (child == 0)
        {
            // A session of its own detaches the launched program from the host's terminal and
            // process group.
            setsid();
            closeInheritedDescriptors (fdLimit);

            // The second fork gives the program a parent that exits immediately, so the system
            // adopts it and the host never has to wait for it.
            if (fork() == 0)
            {
                const char* argv[] = { "xdg-open", path.c_str(), nullptr };
                // Returns only if the launch failed; the grandchild then falls through to _exit as
                // well, and the failure is not reported.
                execvp (argv[0], const_cast<char* const*> (argv));
            }

            // _exit rather than exit, so the child neither runs the host's exit handlers nor
            // flushes its copies of the host's output buffers.
            _exit (0);
        }

        // Collects the intermediate child, which ends almost at once, so the wait is short. If the
        // fork failed, child is -1 and nothing is opened.
        if (child > 0)
            waitpid (child, nullptr, 0);
       #else
        file.startAsProcess();
       #endif
    }
}

//==============================================================================================
PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      pageStack (p),
      versionWindow (p),
      presetBar (p)
{
    // The attachments are made before the editor listens to the buttons, so the starting values
    // they set do not run buttonClicked.
    auto& state = p.parameters;
    const auto has = [&state] (const char* id) { return state.getParameter (id) != nullptr; };

    if (has ("bq_t604_pol_btn"))
        polarityAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "bq_t604_pol_btn", polarityButton);
    if (has ("bq_t604_bypass_btn"))
        bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "bq_t604_bypass_btn", bypassButton);
    if (has ("bq_t604_hissdim_sldr"))
        hissDimAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "bq_t604_hissdim_sldr", hissDimButton);
    if (has ("bq_t604_widener_sldr"))
        stageFocusAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, "bq_t604_widener_sldr", stageFocusSwitch);
    if (has ("bq_t604_widenerstage_sldr"))
        centerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "bq_t604_widenerstage_sldr", centerSwitch);

    if (auto face = EmbeddedAssets::createDefaultTypeface())
    {
        // The default look is shared, so pop-up menus and dialogs pick up the typeface too, not
        // just this editor.
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (face);
        getLookAndFeel().setDefaultSansSerifTypeface (face);
    }

    buildUserGuidePaths();

    pageStack.fxExpandButton.addListener (this);
    pageStack.barExpandButton.addListener (this);

    // This already sets the window's size, and so runs resized() before the top-bar controls have
    // been added.
    updateSizeLimits();

    addWithLookAndFeel (settingsButton, settingsLAF, false);

    addChildComponent (versionWindow);
    versionWindow.setVisible (false);

    // Neither timer has to be the one that shows or hides the about window: timerCallback checks
    // for that on every tick of any timer.
    startTimer (aboutTimerId, 100);
    startTimer (pollTimerId, 50);

    pageStack.fxPage.bypassButton = &bypassButton;

    // The attached value was set before the editor listened, so the click handler is run once by
    // hand here. It gives the FX page's power toggle the opposite of the bypass state.
    addWithLookAndFeel (bypassButton, bypassLAF, true);
    addWithLookAndFeel (polarityButton, polarityLAF, false);
    addWithLookAndFeel (hissDimButton, hissDimLAF, false);
    addWithLookAndFeel (stageFocusSwitch, stageFocusLAF);
    addWithLookAndFeel (centerSwitch, centerLAF, false);
    addAndMakeVisible (presetBar);
    addWithLookAndFeel (abButton, abLAF, false);
    addWithLookAndFeel (abCopyButton, abCopyLAF, false);

    // This must stay silent: a notification would run the A/B branch of buttonClicked, overwriting
    // a snapshot and loading the other side. The copy button's picture is therefore set by hand on
    // the next line.
    abButton.setToggleState (p.abSide != 0, juce::dontSendNotification);
    abCopyLAF.reloadStyleImage (p.abSide != 0);

    addWithLookAndFeel (sizeButton, sizeLAF, false);

    p.setStateOption (juce::var ("1.2.2"), OptionKeys::version, extra());

    addMouseListener (this, true);

    // Restores before the editor opened are already on screen.
    restoresSeen = p.stateRestoreCount.load();

    // The last setBounds came before the controls were added, and setting the same size again
    // would not cause a layout, so it is asked for explicitly.
    resized();
}

PluginEditor::~PluginEditor()
{
    // Controls let go of their looks before the looks go.
    for (auto* b : { &settingsButton, &bypassButton, &polarityButton, &hissDimButton, &centerSwitch,
                     &abButton, &abCopyButton, &sizeButton })
        b->setLookAndFeel (nullptr);

    stageFocusSwitch.setLookAndFeel (nullptr);
    pageStack.fxExpandButton.removeListener (this);
    pageStack.barExpandButton.removeListener (this);
    // The bypass button is a member of this editor, so the FX page must not keep a pointer to it
    // while the members are destroyed.
    pageStack.fxPage.bypassButton = nullptr;
}

//==============================================================================================
float PluginEditor::designHeightFor (bool fxExpanded, bool barExpanded)
{
    // Gives 787 with both sections open, 630 with only the FX page, 457 with only the lower bar
    // and 300 with neither.
    float h = fxExpanded ? 787.0f : 457.0f;

    // Closing the bar removes 177 units but leaves a strip of 20, a net loss of 157.
    if (! barExpanded)
        h = h - 177.0f + 20.0f;

    return h;
}

float PluginEditor::designHeight() const
{
    // Until restoreWindowSize has stored a height, this falls back to 630, the height with the FX
    // page open and the lower bar closed.
    return processorRef.designHeight > 0.0f ? processorRef.designHeight : 630.0f;
}

void PluginEditor::restoreWindowSize()
{
    // An absent or non-positive width falls back to 784.
    const double storedWidth = (double) processorRef.getStateOption (OptionKeys::windowWidth, extra());
    const int width = storedWidth > 0.0 ? (int) storedWidth : 784;

    // Expand states are stored as 1 for closed and 2 for open. An absent option reads as 0,
    // becomes -1 here and takes the page stack's default.
    int fx = (int) processorRef.getStateOption (OptionKeys::expandFx, extra()) - 1;
    if (fx == -1)
        fx = pageStack.defaultFxExpanded;
    // Silent, because a notification would store the option again and start a page transition.
    pageStack.fxExpandButton.setToggleState (fx != 0, juce::dontSendNotification);

    int bar = (int) processorRef.getStateOption (OptionKeys::expandLowerBar, extra()) - 1;
    if (bar == -1)
        bar = pageStack.defaultBarExpanded;
    pageStack.barExpandButton.setToggleState (bar != 0, juce::dontSendNotification);

    const float h = designHeightFor (fx != 0, bar != 0);
    // Has to be stored before setBounds, which calls resized(), because that reads the height back
    // through designHeight().
    processorRef.designHeight = h;

    // The height follows from the width: at the design width it is h itself, and at twice that
    // width it is 2h.
    setBounds (getX(), getY(), width, (int) ((float) width / designWidth * h));
    repaint();
}

void PluginEditor::updateSizeLimits()
{
    // Run first so that designHeight() below returns the height for the sections that are open
    // now.
    restoreWindowSize();
    setResizable (true, true);

    const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    const float h = designHeight();
    // The design size is the smallest allowed window, and the largest is 90 percent of the total
    // display area.
    const int minWidth = (int) designWidth, minHeight = (int) h;
    const int maxWidth = (int) (0.9f * (float) area.getWidth());
    const int maxHeight = (int) (0.9f * (float) area.getHeight());

    // Without displays (headless) the maximum would fall below the minimum; the constrainer
    // would raise it, this only keeps its assertions quiet.
    setResizeLimits (minWidth, minHeight, juce::jmax (minWidth, maxWidth), juce::jmax (minHeight, maxHeight));

    // In the constructor this comes before the top-bar controls are added, which puts the pages
    // beneath them. On later calls the stack is already a child and keeps its place.
    addAndMakeVisible (pageStack);

    // Setting bounds of an unchanged size does not call resized(). Growing by one pixel and then
    // restoring the size forces a fresh layout.
    setBounds (getX(), getY(), getWidth() + 1, getHeight() + 1);
    restoreWindowSize();

    // The ratio changes with the open sections, so it has to be set again after every layout
    // change; otherwise dragging the corner would keep the previous layout's shape.
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (juce::jmax (0.0, (double) designWidth / (double) h));
}

//==============================================================================================
void PluginEditor::setScaledBounds (float x, float y, float w, float h, juce::Component& component, LAFs::ButtonLAF& laf)
{
    // Coordinates are on a grid of twice the design size, hence the 0.5. At the design size, the
    // settings button's (1504, 8, 62, 38) becomes (752, 4, 31, 19). The look is given the
    // resulting pixel size, so both stay in step.
    const float width = (float) getWidth(), height = (float) getHeight(), dh = designHeight();
    component.setBounds ((int) (x * 0.5f * width / designWidth), (int) (y * 0.5f * height / dh),
                         (int) (w * 0.5f * width / designWidth), (int) (h * 0.5f * height / dh));
    laf.setImageArea ((float) component.getWidth(), (float) component.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

void PluginEditor::resized()
{
    const int width = getWidth(), height = getHeight();
    const float widthF = (float) width, heightF = (float) height, h = designHeight();

    // Must come first: it lays out the pages, and the main page's new size is read just below.
    pageStack.setBounds (0, 0, width, height);

    const int mainWidth = pageStack.mainPage.getWidth(), mainHeight = pageStack.mainPage.getHeight();
    // Half as wide as the main page and centred. With the editor and the main page both 784 wide,
    // it is 392 wide and starts at 196.
    versionWindow.setBounds ((int) (((float) width - (float) mainWidth * 0.5f) * 0.5f),
                             (int) ((float) (height - mainHeight) * 0.5f),
                             (int) ((float) mainWidth * 0.5f), mainHeight);

    // hissDimButton is given no bounds here; the settings menu flips it.
    setScaledBounds (1504, 8, 62, 38, settingsButton, settingsLAF);
    setScaledBounds (5, 8, 60, 38, bypassButton, bypassLAF);
    setScaledBounds (70, 8, 58, 38, polarityButton, polarityLAF);
    setScaledBounds (194, 8, 58, 38, centerSwitch, centerLAF);
    setScaledBounds (1100, 8, 96, 38, abButton, abLAF);
    setScaledBounds (1200, 8, 64, 38, abCopyButton, abCopyLAF);
    // Tied to the bottom edge: with a design height of 630, y is 1228 on the double grid and the
    // height 32, so the button ends at 1260, twice 630.
    setScaledBounds (1498, (float) (int) (2.0f * h - 32.0f), 65, 32, sizeButton, sizeLAF);

    // These numbers are design units, not double-grid ones, so there is no factor 0.5. On the
    // double grid they would be (132, 8, 58, 38), between the polarity and centre buttons.
    stageFocusSwitch.setBounds ((int) (widthF * 66.0f / designWidth), (int) (heightF * 4.0f / h),
                                (int) (widthF * 29.0f / designWidth), (int) (heightF * 19.0f / h));
    stageFocusLAF.setImageArea ((float) stageFocusSwitch.getWidth(), (float) stageFocusSwitch.getHeight(),
                                0.0f, 0.0f, 0.0f, 0.0f);

    // 450 and 38 are double-grid units, so the bar is 225 x 19 at the design size. Its x halves
    // the space left over, which centres it.
    presetBar.setBounds ((int) ((float) (int) (designWidth - 450.0f * 0.5f) * 0.5f * widthF / designWidth),
                         (int) (heightF * 4.0f / h),
                         (int) (450.0f * 0.5f * widthF / designWidth),
                         (int) (38.0f * 0.5f * heightF / h));
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    // The controls are hidden while the about window is up, so the blurred picture taken
    // beforehand stands in for them.
    if (versionWindow.shown != 0)
    {
        if (aboutSnapshot.isValid())
            g.drawImage (aboutSnapshot, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

        // The order matters: setColour replaces the current opacity, so setOpacity has to follow
        // it.
        g.setColour (aboutTint);
        g.setOpacity (0.2f);
        g.fillAll();
    }
}

void PluginEditor::mouseDown (const juce::MouseEvent&)
{
    // The editor also listens to its children, so a press on any of them counts. Only the flag is
    // cleared here; the next timer tick notices the difference, hides the window and brings the
    // controls back.
    if (versionWindow.shown != 0)
        versionWindow.shown = 0;
}

int PluginEditor::getControlParameterIndex (juce::Component& control)
{
    // Matches the control's name against the parameter IDs and returns the position in the
    // processor's parameter list, or -1 if no parameter has that ID. A control without its ID as
    // name is therefore not found.
    const auto& params = processorRef.getParameters();

    for (int i = 0; i < params.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]))
            if (withId->paramID == control.getName())
                return i;

    return -1;
}

//==============================================================================================
void PluginEditor::addWithLookAndFeel (juce::Button& button, LAFs::ButtonLAF& laf, bool runClickNow)
{
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&laf);
    button.addListener (this);
    addAndMakeVisible (button);

    if (runClickNow)
        buttonClicked (&button);
}

void PluginEditor::addWithLookAndFeel (juce::Slider& slider, LAFs::SliderLAF& laf)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setLookAndFeel (&laf);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

void PluginEditor::buttonClicked (juce::Button* button)
{
    if (button == &settingsButton)
    {
        // The engine takes its defaults at the start of its next block, never mid-block.
        processorRef.tapeEngine.requestDefaultPush();
        // Built anew at each click, so the ticks show the current options, including process-wide
        // ones that another instance may have changed.
        settingsMenu = buildSettingsMenu();
        showSettingsMenu();
    }
    else if (button == &pageStack.fxExpandButton || button == &pageStack.barExpandButton)
    {
        const auto& key = button == &pageStack.fxExpandButton ? OptionKeys::expandFx : OptionKeys::expandLowerBar;
        // The button has already flipped, so this is the new state: 1 for closed, 2 for open.
        const juce::var value ((int) button->getToggleState() + 1);
        processorRef.writeDefaultPresetOption (value, key, extra());
        processorRef.setStateOption (value, key, extra());
        // The options have to be stored before this. The transition ends in restoreWindowSize,
        // which sets both expand buttons from the stored options, so old values there would undo
        // the click.
        startPageTransition();
    }
    else if (button == &abButton)
    {
        // secondSnapshot holds side A and firstSnapshot side B, so the names do not follow the
        // sides. Switching to B saves the current state in secondSnapshot and loads firstSnapshot;
        // switching back does the reverse.
        const bool sideB = abButton.getToggleState();
        abCopyLAF.reloadStyleImage (sideB);

        // The state being left has to be captured before setStateInformation replaces it.
        juce::MemoryBlock current;
        processorRef.getStateInformation (current);

        if (sideB)
        {
            processorRef.abSide = 1;
            const auto other = processorRef.firstSnapshot;
            processorRef.secondSnapshot = current;
            processorRef.setStateInformation (other.getData(), (int) other.getSize());
        }
        else
        {
            processorRef.abSide = 0;
            const auto other = processorRef.secondSnapshot;
            processorRef.firstSnapshot = current;
            processorRef.setStateInformation (other.getData(), (int) other.getSize());
        }

        abCopyButton.repaint();
        abCopyLAF.repaint();
        // This also takes over the restore count, so the poll timer does not treat this switch as
        // another restore.
        refreshFromOptions();
        showStoredPresetName();
    }
    else if (button == &abCopyButton)
    {
        // Overwrites the side that is not playing: on side B that is secondSnapshot, on side A
        // firstSnapshot. The current side is unaffected.
        processorRef.getStateInformation (processorRef.abSide == 1 ? processorRef.secondSnapshot
                                                                   : processorRef.firstSnapshot);
    }
    else if (button == &sizeButton)
    {
        // Keeps the width in this instance's state only; the menu's "Set Default Size" writes it
        // to the default preset as well.
        storeWindowWidth();
        processorRef.guiChanged = true;
        processorRef.modifiedPending = true;
    }
    else if (button == &bypassButton)
    {
        // Power is the inverse of bypass. Setting a toggle to the state it already has sends
        // nothing, which stops the two buttons from answering each other without end.
        pageStack.fxPage.powerToggle.setToggleState (! bypassButton.getToggleState(), juce::sendNotification);
        repaint();
    }
}

void PluginEditor::startPageTransition()
{
    // The layout change waits for onCovered, so the resize happens behind the overlay. The
    // callback captures this editor, which also owns the page stack and its overlay.
    auto& overlay = pageStack.transition;
    overlay.onCovered = [this] { applyPageLayout(); };
    // The overlay covers the editor from its own origin, three heights tall, on top.
    overlay.startTransition (*this);
}

void PluginEditor::applyPageLayout()
{
    const bool fxCollapsed = ! pageStack.fxExpandButton.getToggleState();
    const bool barCollapsed = ! pageStack.barExpandButton.getToggleState();
    // Must agree with designHeightFor, because restoreWindowSize works the height out again and
    // overwrites this one. With the FX page open and the bar closed: 787 - 177 + 20 = 630.
    processorRef.designHeight = 787.0f - 330.0f * (fxCollapsed ? 1.0f : 0.0f) - 177.0f * (barCollapsed ? 1.0f : 0.0f)
                                + (barCollapsed ? 20.0f : 0.0f);

    // restoreWindowSize takes its width from the option, so without this a window the user had
    // resized would jump back to the last stored width.
    const juce::var width (getWidth());
    processorRef.setStateOption (width, OptionKeys::windowWidth, extra());
    processorRef.writeDefaultPresetOption (width, OptionKeys::windowWidth, extra());

    updateSizeLimits();
    // Starts a run of repaints that ends by itself; see timerCallback.
    startTimer (repaintTimerId, 100);
    processorRef.guiChanged = true;
}

void PluginEditor::storeWindowWidth()
{
    processorRef.setStateOption (juce::var (getWidth()), OptionKeys::windowWidth, extra());
    processorRef.guiChanged = true;
}

void PluginEditor::refreshFromOptions()
{
    // Brings the controls that have no host parameter behind them into line with the options after
    // a preset load, an A/B switch or a state restore. Parameter-bound controls follow through
    // their attachments.
    auto& main = pageStack.mainPage;

    // Whatever restore led here is now on screen.
    restoresSeen = processorRef.stateRestoreCount.load();

    // Writes the current width over the restored one, so that a loaded state does not carry
    // another window size into the next layout.
    processorRef.setStateOption (juce::var (getWidth()), OptionKeys::windowWidth, extra());

    if (auto* range = dynamic_cast<juce::Slider*> (pageStack.findControl (OptionKeys::sideChainGainRange)))
        range->setValue ((double) (float) (double) processorRef.getStateOption (OptionKeys::sideChainGainRange, extra()),
                         juce::sendNotificationAsync);

    for (auto& band : processorRef.bands)
        band.getGainHolder().reset();

    // An absent option gives -1 and is taken as linked, as in MainGUI's constructor.
    int link = (int) processorRef.getStateOption (OptionKeys::link, extra()) - 1;
    if (link == -1)
        link = 1;
    if (auto* linkSwitch = dynamic_cast<juce::Button*> (pageStack.findControl (OptionKeys::link)))
        linkSwitch->setToggleState (link != 0, juce::sendNotification);

    // The switch notifies only when it changes; the knobs have moved either way, so the link
    // takes their new positions as its reference.
    main.linker.setLinkState (link != 0);

    // An absent option gives -1, which is raised to 0 and so means Modern.
    const int theme = juce::jmax (0, (int) processorRef.getStateOption (OptionKeys::meterTheme, extra()) - 1);
    main.meterThemeSwitch.setToggleState (theme != 0, juce::sendNotification);

    // The overlays are loaded here too because the switch sends nothing when the theme is
    // unchanged.
    if (theme == 1)
    {
        main.bypassOverlay = EmbeddedAssets::getImage (EmbeddedAssets::T604_X_overlay_VU_pwr_OFF_classic_png);
        main.classicOverlay = EmbeddedAssets::getImage (EmbeddedAssets::T604_X_overlay_VU_classic_png);
    }
    else
    {
        main.bypassOverlay = EmbeddedAssets::getImage (EmbeddedAssets::T604_X_overlay_VU_pwr_OFF_png);
        main.classicOverlay = {};
    }
}

void PluginEditor::followStateRestore()
{
    // A preset-bar load is taken by its reload flag instead.
    if (processorRef.presetLoading || processorRef.stateRestoreCount.load() == restoresSeen)
        return;

    // This records the new count, so each restore is followed once; several between two ticks are
    // handled together.
    refreshFromOptions();
    showStoredPresetName();
    repaint();
}

void PluginEditor::showStoredPresetName()
{
    const auto name = processorRef.getStateOption (OptionKeys::presetName, extra());

    // A state without a name leaves the box as it is.
    if (name.isVoid() || name.toString() == ProgramConstants::absentOptionText)
        return;

    // Without notification: showing the entry must not load it over the restored state.
    auto& box = presetBar.presetBox;
    box.setText (name.toString(), juce::dontSendNotification);

    // A silent setText does not call onChange, so it is called by hand. Listeners registered on
    // the box, which a notification would also reach, stay out of it.
    if (box.onChange != nullptr)
        box.onChange();
}

void PluginEditor::setControlsVisible (bool visible)
{
    // Used both ways around the about window: hidden when it opens, shown when it closes.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &settingsButton, &pageStack, &bypassButton, &polarityButton, &abButton, &abCopyButton, &sizeButton, &presetBar })
        c->setVisible (visible);

    // The stage focus and centre switches come back only with more than one input channel, so on a
    // mono input they stay hidden when the about window closes.
    const bool stereo = visible && processorRef.getMainBusNumInputChannels() > 1;
    stageFocusSwitch.setVisible (stereo);
    centerSwitch.setVisible (stereo);
}

//==============================================================================================
void PluginEditor::timerCallback (int timerId)
{
    // Compares the wanted state with the last one applied. showAboutWindow and mouseDown set only
    // shown, and the change takes effect here, on the next tick of whichever timer fires first.
    if (versionWindow.shown != versionWindow.shownSeen)
    {
        versionWindow.setVisible (versionWindow.shown != 0);
        setControlsVisible (versionWindow.shown == 0);
        versionWindow.shownSeen = versionWindow.shown;
        repaint();
    }

    if (timerId == pollTimerId)
    {
        if (presetBar.reloadPending)
        {
            presetBar.reloadPending = false;
            // The flag is cleared first and refreshFromOptions then takes the restore count, so
            // followStateRestore below finds nothing left to do for this load.
            processorRef.presetLoading = false;
            presetBar.clearModifiedDot();
            refreshFromOptions();
            repaint();
        }

        followStateRestore();
        syncColourBlindMode();
    }
    else if (timerId == repaintTimerId)
    {
        repaint();
        // Has to be read before stopTimer, since a stopped timer reports an interval of 0.
        const int interval = getTimerInterval (repaintTimerId);
        stopTimer (repaintTimerId);

        // The interval doubles as the counter: it grows from 100 to 126 ms in steps of 1, giving
        // 27 repaints over about three seconds, after which the timer stays stopped.
        if (interval <= 125)
            startTimer (repaintTimerId, interval + 1);
    }
}

void PluginEditor::syncColourBlindMode()
{
    // The mode is shared by all instances in the process, so polling it lets every open editor
    // follow a change made in one of them.
    const float mode = ProcessWideValues::colourBlindMode.load();

    // This one button stands for all, so the 50 ms poll normally ends after a single comparison.
    // It must stay in the list below: if its look were not updated, the images would be reloaded
    // on every tick.
    auto* reference = pageStack.findControl ("bq_t604_lsactv_btn");
    auto* referenceLook = reference != nullptr ? dynamic_cast<LAFs::ButtonLAF*> (&reference->getLookAndFeel()) : nullptr;

    if (referenceLook == nullptr || (float) referenceLook->colourBlind == mode)
        return;

    for (const char* id : { "bq_t604_lsactv_btn", "bq_t604_hsactv_btn", "bq_t604_lowbiasactv_btn",
                            "bq_t604_highbiasactv_btn", "bq_t604_lofi_btn", "bq_t604_wfactv_btn", "bq_t604_deciactv_btn" })
        if (auto* control = pageStack.findControl (id))
            if (auto* look = dynamic_cast<LAFs::ButtonLAF*> (&control->getLookAndFeel()))
            {
                look->colourBlind = (int) mode;
                look->loadStyleImages (look->style);
            }

    // The fader has a SliderLAF, so it needs its own cast and cannot join the list above.
    if (auto* fader = pageStack.findControl ("bq_t604_decirate_sldr"))
        if (auto* look = dynamic_cast<LAFs::SliderLAF*> (&fader->getLookAndFeel()))
        {
            look->colourBlind = (int) mode;
            look->loadStyleImages (look->style);
        }

    repaint();
}

//==============================================================================================
// Settings menu, user guides and about box

juce::PopupMenu PluginEditor::buildSettingsMenu()
{
    // Ids 3 to 16 belong to the user guides, so the ids of the other items must stay outside that
    // range.
    juce::PopupMenu menu;
    menu.addItem (aboutItem, "About");

    juce::PopupMenu printMode, darkMode, guides;
    printMode.addItem (4, "English");
    printMode.addItem (6, "German");
    printMode.addItem (8, "Japanese");
    darkMode.addItem (11, "English");
    darkMode.addItem (13, "German");
    darkMode.addItem (15, "Japanese");
    guides.addSubMenu ("Print Mode", printMode);
    guides.addSubMenu ("Dark Mode", darkMode);
    menu.addSubMenu ("User Guide", guides);

    menu.addItem (setDefaultSizeItem, "Set Default Size");

    // A stored 1 means off and 2 means on; an absent option gives -1 and takes the processor's
    // default.
    int dimming = (int) processorRef.readStoredOption (OptionKeys::fxDim, extra()) - 1;
    if (dimming < 0)
        dimming = processorRef.audioDimmingTransitionDefault;
    menu.addItem (audioDimmingItem, "Audio Dimming Transition", true, dimming != 0);

    menu.addItem (hissDimItem, "Hiss Dim", true, (int) ProcessWideValues::hissDim.load() != 0);
    menu.addItem (colourBlindItem, "Colorblind Mode", true, (int) ProcessWideValues::colourBlindMode.load() != 0);

    const int theme = (int) processorRef.getStateOption (OptionKeys::meterTheme, extra()) - 1;
    juce::PopupMenu themes;
    themes.addItem (modernThemeItem, "Modern", true, theme <= 0);
    themes.addItem (classicThemeItem, "Classic ", true, theme > 0);
    menu.addSubMenu ("VU Theme", themes);

    return menu;
}

void PluginEditor::showSettingsMenu()
{
    // The menu is asynchronous and the host may close the editor while it is open. The safe
    // pointer is then null and the result is dropped.
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    settingsMenu.showMenuAsync (juce::PopupMenu::Options(), [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->handleSettingsMenuResult (result);
    });
}

void PluginEditor::handleSettingsMenuResult (int itemId)
{
    // Zero means the menu was dismissed without a choice.
    if (itemId == 0)
        return;

    if (itemId == aboutItem)
    {
        processorRef.updateHostStrings();
        showAboutWindow();
    }
    else if (itemId >= 3 && itemId <= 16)
    {
        openUserGuide (userGuidePathFor (itemId));
    }
    else if (itemId == setDefaultSizeItem)
    {
        processorRef.writeDefaultPresetOption (juce::var (getWidth()), OptionKeys::windowWidth, extra());
        storeWindowWidth();
        processorRef.guiChanged = true;
    }
    else if (itemId == audioDimmingItem)
    {
        int current = (int) processorRef.readStoredOption (OptionKeys::fxDim, extra()) - 1;
        if (current < 0)
            current = processorRef.audioDimmingTransitionDefault;

        const int next = current == 0 ? 1 : 0;
        // The stored option takes 1 or 2, while parameterChanged takes the plain 0 or 1. Switching
        // off, for example, stores 1 and passes 0.
        processorRef.queueGlobalOptionWrite (juce::var (next + 1), OptionKeys::fxDim, extra());
        processorRef.parameterChanged (OptionKeys::fxDim, (float) next);
        processorRef.guiChanged = true;
    }
    else if (itemId == hissDimItem)
    {
        // Follow the ticked, process-wide state: another instance may have changed it since
        // this one's button last moved.
        const bool dim = ProcessWideValues::hissDim.load() == 0.0f;

        // If the button already shows the wanted state, setting it would send nothing, so the
        // processor is told directly.
        if (hissDimButton.getToggleState() != dim)
            hissDimButton.setToggleState (dim, juce::sendNotification);
        else
            processorRef.parameterChanged (OptionKeys::hissDim, dim ? 1.0f : 0.0f);
    }
    else if (itemId == colourBlindItem)
    {
        const float next = ProcessWideValues::colourBlindMode.load() == 0.0f ? 1.0f : 0.0f;
        // The looks are not touched here; syncColourBlindMode finds the new value at its next
        // poll, in this editor and in others.
        ProcessWideValues::colourBlindMode.exchange (next);
        processorRef.queueGlobalOptionWrite (juce::var ((double) next + 1.0), OptionKeys::colourBlind, extra());
    }
    else if (itemId == modernThemeItem || itemId == classicThemeItem)
    {
        auto& themeSwitch = pageStack.mainPage.meterThemeSwitch;
        // The notification makes MainGUI load the overlays and set both meters, but it does not
        // store the choice, so that follows here.
        themeSwitch.setToggleState (itemId == classicThemeItem, juce::sendNotification);
        const juce::var value ((int) themeSwitch.getToggleState() + 1);
        processorRef.setStateOption (value, OptionKeys::meterTheme, extra());
        processorRef.queueGlobalOptionWrite (value, OptionKeys::meterTheme, extra());
    }
}

void PluginEditor::buildUserGuidePaths()
{
    // Builds full paths of the form "<product> User Guide-EN.pdf" without checking the disk;
    // openUserGuide does that when a guide is chosen.
    const auto folder = PlatformPaths::commonDocumentsFolder()
                            .getChildFile (ProgramConstants::companyName)
                            .getChildFile (ProgramConstants::productName)
                            .getChildFile ("User Guides");

    for (int i = 0; i < numUserGuides; ++i)
        userGuidePaths[i] = folder.getChildFile (ProgramConstants::productName + " User Guide-" + guideEntries[i].suffix)
                                .getFullPathName();
}

juce::String PluginEditor::userGuidePathFor (int itemId) const
{
    for (int i = 0; i < numUserGuides; ++i)
        if (guideEntries[i].itemId == itemId)
            return userGuidePaths[i];

    // An unknown id gives an empty path, which openUserGuide answers with the warning.
    return {};
}

void PluginEditor::openUserGuide (const juce::String& path)
{
    // Checked before a juce::File is made, since its constructor expects an absolute path.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
    {
        showFileMissingWarning();
        return;
    }

    const juce::File file (path);

    // A folder is refused as well, because the desktop's handler would open it in a file browser.
    if (! file.exists() || file.isDirectory())
        showFileMissingWarning();
    else
        openDocument (file);
}

void PluginEditor::openDocument (const juce::File& file)
{
    openWithDesktopHandler (file);
}

void PluginEditor::showFileMissingWarning()
{
    auto label = std::make_unique<juce::Label>();
    label->setText ("File does not exist!", juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, juce::Colour (0xfff5f5f5));
    label->setSize (300, 200);

    juce::DialogWindow::LaunchOptions options;
    // The dialog takes ownership of the label and deletes it, so it must not be freed here.
    options.content.setOwned (label.release());
    options.dialogTitle = "WARNING";
    options.dialogBackgroundColour = juce::Colour (0xff555555);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.componentToCentreAround = nullptr;
    // Returns at once; the window deletes itself when it is closed.
    options.launchAsync();
}

void PluginEditor::showAboutWindow()
{
    // Taken before shown is set, while paint still draws the normal view; afterwards the tint and
    // the previous picture would end up in it.
    const auto snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    versionWindow.shown = 1;
    // juce::Image shares its pixels when copied. The blur reads from snapshot and writes to
    // aboutSnapshot, so the two need separate pixels.
    aboutSnapshot = snapshot.createCopy();

    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);
    // The area is given in component pixels, which match the image's only because the snapshot was
    // taken at scale 1.0.
    kernel.applyToImage (aboutSnapshot, snapshot, getLocalBounds());
}
