/*
 * Ties each drawn picture's identifier to a function that paints it, runs those functions on
 * worker threads and saves the results as PNG files. The constructor fills two separate tables,
 * the entries with their expected sizes and the painters, and paintAll joins them by identifier.
 * paintAll has to run before writeAll or an image lookup is useful, because entries start with
 * null images and the tape machine painter is created there. The workers take entry numbers from
 * an atomic counter, so each entry is written by one thread and needs no lock.
 */
#include "tools/AssetPainter/AssetCatalogue.h"

#include "assets/DrawnAssetList.h"
#include "tools/AssetPainter/ControlPainter.h"
#include "tools/AssetPainter/MeterPainter.h"
#include "tools/AssetPainter/PanelPainter.h"
#include "tools/AssetPainter/TapeMachinePainter.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

namespace
{
    using juce::Colour;
    using Kind = ControlPainter::KnobKind;
    using Icon = ControlPainter::Icon;

    // Colours are 0xAARRGGBB and the leading ff keeps them opaque; this one is red 92, green 240,
    // blue 110.
    const Colour ledGreen (0xff5cf06e);
    const Colour ledBlue (0xff4fb4ff);
    const Colour ledOrange (0xffff9a1e);
    const Colour amber (0xffffb23a);
    const Colour warmWhite (0xfffff0c8);
}

AssetCatalogue::AssetCatalogue()
{
// #id turns the list's token into a string, which a key below must spell exactly to be found. The
// trailing {} leaves the image null, which is how paintAll notices an entry that got no picture.
#define T604_ADD_ENTRY(id, w, h, n) items.push_back ({ #id, w, h, n, {} });
    T604_DRAWN_IMAGES (T604_ADD_ENTRY)
#undef T604_ADD_ENTRY

    auto& p = painters;
    // The sizes passed here are not read from the list above. When one side changes the other must
    // follow, or paintAll reports a mismatch.
    p["ICON_15_menu_png"] = [] { return ControlPainter::iconButton (46, 76, Icon::menu, amber); };
    p["ICON_01_bypass_png"] = [] { return ControlPainter::iconButton (60, 76, Icon::power, Colour (0xffff4a3a)); };
    p["ICON_02_phase_png"] = [] { return ControlPainter::iconButton (58, 76, Icon::phase, amber); };
    p["ICON_20_WIDENER_png"] = [] { return ControlPainter::iconButton (58, 76, Icon::centre, amber); };
    p["SLD_04_stereo_png"] = [] { return ControlPainter::stageFocusSwitch (58, 114); };
    p["ICON_11_state_switch_png"] = [] { return ControlPainter::abSwitch (96, 76); };
    p["ICON_12_state_copy_png"] = [] { return ControlPainter::abCopy (64, 152); };
    p["S_button_png"] = [] { return ControlPainter::iconButton (50, 48, Icon::size, amber); };
    p["T604_XPND_REELS_png"] = [] { return ControlPainter::expandTab (33, 52, ControlPainter::TabSymbol::reels); };
    p["T604_XPND_FX_png"] = [] { return ControlPainter::expandTab (33, 52, ControlPainter::TabSymbol::effects); };
    p["_T604_background_lowfx_png"] = [] { return PanelPainter::topStrip(); };
    p["_T604_background_main_woodbar_png"] = [] { return PanelPainter::woodStrip(); };
    p["T604_X_overlay_HISS_png"] = [] { return ControlPainter::hissIndicator (30, 13); };
    p["T604_KNsml_SCREW_png"] = [] { return ControlPainter::trimScrew (34, 140); };
    p["T604_KNsml_SCREW_OVERLAP_png"] = [] { return ControlPainter::screwOffCap (34); };
    p["ICON_06_save_png"] = [] { return ControlPainter::iconButton (70, 76, Icon::save, amber); };
    p["ICON_07_arrow_LEFT_png"] = [] { return ControlPainter::iconButton (22, 76, Icon::arrowLeft, amber); };
    p["ICON_09_arrow_RIGHT_png"] = [] { return ControlPainter::iconButton (22, 76, Icon::arrowRight, amber); };
    p["ICON_10_save_as_png"] = [] { return ControlPainter::iconButton (70, 76, Icon::saveAs, amber); };

    p["_T604_background_main_png"] = [] { return PanelPainter::mainPage(); };
    // The first flag goes with the classic names and the second is false for pwr_OFF. The
    // remaining pair, (false, true), has no entry in this table.
    p["T604_X_overlay_VU_classic_png"] = [] { return PanelPainter::meterOverlay (true, true); };
    p["T604_X_overlay_VU_pwr_OFF_png"] = [] { return PanelPainter::meterOverlay (false, false); };
    p["T604_X_overlay_VU_pwr_OFF_classic_png"] = [] { return PanelPainter::meterOverlay (true, false); };
    // 24311 is 151 times 161, so the strip cuts into 151 frames of 161 pixels with nothing left
    // over. Keep the height a multiple of the frame count when changing either.
    p["T604_KNBIG_IN_png"] = [] { return ControlPainter::knob (160, 24311, 151, Kind::bigBlack, Colour (0xff2f2f33)); };
    p["T604_KNBIG_OUT_png"] = [] { return ControlPainter::knob (160, 24311, 151, Kind::bigBlack, Colour (0xff7a1d18)); };
    p["T604_LED_BTN_lock_IO_png"] = [] { return ControlPainter::linkSwitch (66, 80); };
    p["T604_LED_M_BTN_png"] = [] { return ControlPainter::ledSwitch (120, 70, ledGreen); };
    p["T604_LED_M_CB_BTN_png"] = [] { return ControlPainter::ledSwitch (120, 70, ledBlue); };
    p["T604_LED_BTN_orange_png"] = [] { return ControlPainter::ledOnly (120, 35, ledOrange, true); };
    p["T604_KNsml_LO_png"] = [] { return ControlPainter::knob (93, 11011, 121, Kind::smallBlack, Colour (0xff28456e)); };
    p["T604_KNsml_HI_png"] = [] { return ControlPainter::knob (92, 10890, 121, Kind::smallBlack, Colour (0xff6e2828)); };
    p["T604_SWITCH_FX_png"] = [] { return ControlPainter::lever (29, 72); };
    p["T604_BTN_TAPE_png"] = [] { return ControlPainter::pushButton (118, 186, "TAPE", {}, warmWhite); };
    p["T604_BTN_THRU_png"] = [] { return ControlPainter::pushButton (118, 186, "THRU", {}, amber); };
    p["T604_BTN_900_png"] = [] { return ControlPainter::pushButton (101, 202, "900", {}, warmWhite); };
    p["T604_BTN_456_png"] = [] { return ControlPainter::pushButton (102, 202, "456", {}, warmWhite); };
    p["T604_BTN_15_png"] = [] { return ControlPainter::pushButton (101, 202, "15", "IPS", warmWhite); };
    p["T604_BTN_30_png"] = [] { return ControlPainter::pushButton (102, 202, "30", "IPS", warmWhite); };
    p["T604_KNsmlVU_png"] = [] { return ControlPainter::trimScrew (30, 81); };

    p["T604_VU_needle_BLK_png"] = [] { return MeterPainter::needleStrip (Colour (0xff111111)); };
    p["T604_VU_needle_RED_png"] = [] { return MeterPainter::needleStrip (Colour (0xffd0201a)); };
    p["T604_VU_overload_L_mid_png"] = [] { return MeterPainter::activityGlow (404, 203, false); };
    p["T604_VU_overload_L_high_png"] = [] { return MeterPainter::activityGlow (404, 203, true); };
    p["T604_VU_overload_R_mid_png"] = [] { return MeterPainter::activityGlow (403, 203, false); };
    p["T604_VU_overload_R_high_png"] = [] { return MeterPainter::activityGlow (403, 203, true); };
    p["T604_VU_overload_LED_OFF_png"] = [] { return MeterPainter::overloadLamp (42, false); };
    p["T604_VU_overload_LED_ON_png"] = [] { return MeterPainter::overloadLamp (42, true); };
    p["T604_BTN_rawIN_png"] = [] { return ControlPainter::rawInputButton (50, 70); };

    p["_T604_background_bar_png"] = [] { return PanelPainter::lowerBar(); };
    p["T604_LED_L_BTN_png"] = [] { return ControlPainter::ledSwitch (200, 70, ledGreen); };
    p["T604_LED_L_CB_BTN_png"] = [] { return ControlPainter::ledSwitch (200, 70, ledBlue); };
    p["T604_LED_L_BTN_OFF_png"] = [] { return ControlPainter::ledSwitchDark (200, 35); };
    // Lo-fi range (centre 0) carries the section's amber dot; the delay's blend knob a dry/wet cap.
    p["T604_KNsmlFX1_png"] = [] { return ControlPainter::knob (91, 10890, 121, Kind::smallSilver, Colour (0xffd9861e)); };
    // A default Colour() is fully transparent black, unlike the opaque colours given to the other
    // knobs.
    p["T604_KNsmlFX2_png"] = [] { return ControlPainter::knob (90, 10890, 121, Kind::smallSilver, Colour()); };
    p["T604_KNsmlFX3_png"] = [] { return ControlPainter::knob (89, 10890, 121, Kind::smallSilver, Colour()); };
    p["T604_KNsmlFX4_png"] = [] { return ControlPainter::knob (91, 10890, 121, Kind::smallSilver, Colour (0xfff4f1e8),
                                                               ControlPainter::CapMark::split); };
    p["T604_SWITCH_png"] = [] { return ControlPainter::lever (28, 72); };
    p["T604_BTN_FX_png"] = [] { return ControlPainter::pushButton (102, 204, "FLANGE", {}, amber, 0.2f); };

    // Captures this rather than the machine pointer, which is still null while the constructor
    // runs; the pointer is read when the painter is called. The catalogue can be neither copied
    // nor moved, so the captured this stays valid.
    p["_T604_background_fx_png"] = [this] { return machine->deck(); };
    const auto& lampList = TapeMachinePainter::lamps();
    // The index is captured by value because the function outlives the loop.
    for (int i = 0; i < (int) lampList.size(); ++i)
        p[lampList[(size_t) i].identifier] = [i] { return TapeMachinePainter::lamp (i, true); };
    using F = TapeMachinePainter::Formula;
    // The last number matches the frame count ContactSheet uses to cut the same film: 90 for the
    // left reel, 60 for the right. Change both together.
    p["T604_TAPE_reel_L_900_30_png"] = [this] { return machine->reelFilm (true, F::f900, 90); };
    p["T604_TAPE_reel_L_456_30_png"] = [this] { return machine->reelFilm (true, F::f456, 90); };
    p["T604_TAPE_reel_R_900_30_png"] = [this] { return machine->reelFilm (false, F::f900, 60); };
    p["T604_TAPE_reel_R_456_30_png"] = [this] { return machine->reelFilm (false, F::f456, 60); };
    p["T604_TAPE_head_spin_30_png"] = [this] { return machine->rollerFilm (90); };
    p["T604_TAPE_head_module_png"] = [this] { return machine->headModule(); };
    p["T604_TAPE_THRU_overlay_png"] = [this] { return machine->thruOverlay(); };
    p["logo_png"] = [] { return TapeMachinePainter::logo(); };
}

// Defined here because the header only forward-declares TapeMachinePainter, and unique_ptr needs
// the full type to delete it.
AssetCatalogue::~AssetCatalogue() = default;

bool AssetCatalogue::paintAll (int threads)
{
    // Must exist before the workers start, since the tape painters dereference it from several
    // threads at once. A second call replaces it, so references from an earlier tapeMachine()
    // become invalid.
    machine = std::make_unique<TapeMachinePainter>();

    // The big films first, so the threads finish together.
    std::vector<size_t> order (items.size());
    // Sorts indices instead of the entries, so entries() keeps the order of the asset list.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(), [this] (size_t a, size_t b)
    {
        // Widening the first factor makes the whole product 64-bit. A 160 x 24311 strip counts
        // 3,889,760 pixels and goes ahead of a 120 x 70 one with 8,400.
        return (juce::int64) items[a].width * items[a].height > (juce::int64) items[b].width * items[b].height;
    });

    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    // Zero or a negative thread count still gives one worker, so the painting always gets done.
    for (int t = 0; t < juce::jmax (1, threads); ++t)
        workers.emplace_back ([&]
        {
            // next++ returns the old value, so no index is handed out twice. With three entries
            // and two workers, 0, 1 and 2 are painted, then 3 and 4 end the loops.
            for (size_t i; (i = next++) < order.size();)
            {
                auto& e = items[order[i]];
                // find leaves the map unchanged, whereas operator[] would insert a missing key
                // while other threads are reading.
                auto found = painters.find (e.identifier);
                if (found != painters.end())
                    e.image = found->second();
            }
        });
    // The workers hold references to local variables, and the check below reads the images they
    // wrote, so both need the threads finished first.
    for (auto& w : workers)
        w.join();

    bool ok = true;
    for (auto& e : items)
    {
        // Compares the size of the whole strip, not of one frame. A null image measures 0 x 0, so
        // a missing painter is reported here too, and the loop goes on so that one run lists every
        // mismatch.
        if (! e.image.isValid() || e.image.getWidth() != e.width || e.image.getHeight() != e.height)
        {
            std::cerr << "AssetPainter: " << e.identifier << " came out at " << e.image.getWidth() << " x "
                      << e.image.getHeight() << ", expected " << e.width << " x " << e.height << "\n";
            ok = false;
        }
    }
    return ok;
}

bool AssetCatalogue::writeAll (const juce::File& folder) const
{
    // A folder that cannot be created shows up below as files that fail to open.
    folder.createDirectory();
    // Workers only ever change this from true to false, so their order does not matter, and one
    // failed file does not stop the rest.
    std::atomic<bool> ok { true };
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back ([&]
        {
            for (size_t i; (i = next++) < items.size();)
                if (! writePng (items[i].image, folder.getChildFile (fileNameFor (items[i].identifier))))
                    ok = false;
        });
    for (auto& w : workers)
        w.join();
    return ok;
}

const juce::Image& AssetCatalogue::image (const juce::String& identifier) const
{
    for (auto& e : items)
        if (e.identifier == identifier)
            return e.image;

    // Static so that a reference can be returned for an unknown identifier; callers can test it
    // with isValid().
    static const juce::Image none;
    return none;
}

juce::String AssetCatalogue::fileNameFor (const juce::String& identifier)
{
    // The last underscore stands for the dot, so "T604_BTN_TAPE_png" becomes "T604_BTN_TAPE.png".
    // The identifier must contain one.
    const int dot = identifier.lastIndexOfChar ('_');
    return identifier.substring (0, dot) + "." + identifier.substring (dot + 1);
}

bool AssetCatalogue::writePng (const juce::Image& image, const juce::File& file)
{
    // Write next to the target and swap in, so a reader never sees half a file.
    const auto temp = file.getSiblingFile (file.getFileName() + ".part");
    // FileOutputStream appends to an existing file, so a leftover from an interrupted run has to
    // go first.
    temp.deleteFile();
    {
        // The enclosing block closes the stream, flushing its buffer and releasing the file before
        // the move. On an early return the target keeps its previous content.
        juce::FileOutputStream out (temp);
        if (! out.openedOk())
            return false;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, out))
            return false;
    }
    return temp.moveFileTo (file);
}
