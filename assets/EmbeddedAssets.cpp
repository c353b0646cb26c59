/*
 * Binds asset names to byte addresses and sizes, and turns those bytes into pictures or a
 * typeface. Macros expand one list twice, first to declare the linked symbols and then to define
 * an Asset over each; assets without a picture point into a small zero-filled array instead. A
 * request by name walks a table to an Asset, and its data address then keys a process-wide map of
 * decoded images behind a mutex. The address therefore serves as the asset's identity and has to
 * stay distinct. Cutting a strip produces views onto its pixels, and the typeface path bypasses
 * the image map altogether.
 */
#include "assets/EmbeddedAssets.h"

#include "assets/DrawnAssetList.h"

#include <map>
#include <mutex>

// The pictures are painted at build time and, with the font, assembled into the library by an
// .incbin stub (see cmake/art.cmake), so each asset is a hidden symbol plus its byte count.
#define T604_DECLARE_EMBEDDED(id) \
    extern "C" __attribute__ ((visibility ("hidden"))) const char t604_asset_##id[]; \
    extern "C" __attribute__ ((visibility ("hidden"))) const int t604_asset_##id##_size;

// The list hands over four arguments per picture, so this wrapper has to accept them all although
// a declaration needs just the id.
#define T604_DECLARE_DRAWN(id, width, height, frames) T604_DECLARE_EMBEDDED (id)
// The size symbols are declared without a value, so the Assets built from them further down are
// filled in during static initialisation. A static object in another source file must not read a
// drawn asset's size from its constructor, because it may run first and see zero.
T604_DRAWN_IMAGES (T604_DECLARE_DRAWN)
T604_DECLARE_EMBEDDED (SFPRODISPLAYMEDIUM_ttf)

#define T604_DEFINE_EMBEDDED(id) \
    const EmbeddedAssets::Asset EmbeddedAssets::id { t604_asset_##id, t604_asset_##id##_size };

#define T604_DEFINE_DRAWN(id, width, height, frames) T604_DEFINE_EMBEDDED (id)
T604_DRAWN_IMAGES (T604_DEFINE_DRAWN)
T604_DEFINE_EMBEDDED (SFPRODISPLAYMEDIUM_ttf)

// Assets that nothing draws: each keeps its own address (the image cache keys by address) and a
// size of zero, which decodes to an empty image.
namespace
{
    // One byte for each of the 46 placeholders below, at offsets 0 to 45. Another placeholder
    // needs a larger array: offset 46 would point past the end, where the address may belong to a
    // different object.
    const char undrawnBytes[46] = {};
}

// Each placeholder takes the next free offset, without gaps or repeats. When one of these gains a
// real picture and enters the drawn list, its line here has to go, since the macro would then
// define the same static member a second time.
const EmbeddedAssets::Asset EmbeddedAssets::BTN_RED_power_png { undrawnBytes + 0, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::BTN_RMS_PK_switch_png { undrawnBytes + 1, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::BTN_meter_mode_png { undrawnBytes + 2, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_03_hammer_png { undrawnBytes + 3, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_04_center_png { undrawnBytes + 4, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_04_os_png { undrawnBytes + 5, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_04_stereo_png { undrawnBytes + 6, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_05_stepped_png { undrawnBytes + 7, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_19_LMTR_png { undrawnBytes + 8, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_21_LMTR_GR_png { undrawnBytes + 9, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_30_menu_png { undrawnBytes + 10, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_51_WF_SLDR_png { undrawnBytes + 11, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_51_WF_png { undrawnBytes + 12, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_51_WF_psd { undrawnBytes + 13, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_51_fx_png { undrawnBytes + 14, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_52_lofi_png { undrawnBytes + 15, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_53_wow_png { undrawnBytes + 16, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_54_flutter_png { undrawnBytes + 17, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_55_delay_png { undrawnBytes + 18, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_56_ips_png { undrawnBytes + 19, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_61_fdbk_png { undrawnBytes + 20, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_62_ofst_png { undrawnBytes + 21, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_63_mix_png { undrawnBytes + 22, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_BTM_01_onoff_png { undrawnBytes + 23, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_Close_BTN_png { undrawnBytes + 24, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::KNB_main_png { undrawnBytes + 25, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::Lamp_0_png { undrawnBytes + 26, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::Lamp_1_png { undrawnBytes + 27, 0 };
// This font and the next are placeholders too, so only the medium weight has bytes to build a
// typeface from.
const EmbeddedAssets::Asset EmbeddedAssets::SFPRODISPLAYREGULAR_ttf { undrawnBytes + 28, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::SFPRODISPLAYSEMIBOLDITALIC_ttf { undrawnBytes + 29, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T27_DISP_MIX_POS_mode_png { undrawnBytes + 30, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_BTN_3color_FX_png { undrawnBytes + 31, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_M_BTN_OFF_png { undrawnBytes + 32, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_head_spin_15_png { undrawnBytes + 33, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_head_still_png { undrawnBytes + 34, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_456_15_png { undrawnBytes + 35, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_456_still_png { undrawnBytes + 36, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_900_15_png { undrawnBytes + 37, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_900_still_png { undrawnBytes + 38, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_456_15_png { undrawnBytes + 39, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_456_still_png { undrawnBytes + 40, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_900_15_png { undrawnBytes + 41, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_900_still_png { undrawnBytes + 42, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::direction_png { undrawnBytes + 43, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::scale_png { undrawnBytes + 44, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::sldr_generic_png { undrawnBytes + 45, 0 };

// The table is built on the first call, which C++ makes thread-safe for a local static, and the
// returned reference stays good until static objects are destroyed at exit. It stores pointers to
// the Assets rather than copies, so a pointer found here equals the address of the named member
// and can stand for the same asset wherever addresses are compared.
const std::vector<std::pair<const char*, const EmbeddedAssets::Asset*>>& EmbeddedAssets::getAllAssets()
{
    // The strings are typed by hand beside the members and have to match them letter for letter,
    // leading underscores included. A new member that is left out still works when used directly
    // but cannot be found by name. Placeholders are listed as well.
    static const std::vector<std::pair<const char*, const Asset*>> all {
        { "BTN_meter_mode_png", &BTN_meter_mode_png },
        { "BTN_RED_power_png", &BTN_RED_power_png },
        { "BTN_RMS_PK_switch_png", &BTN_RMS_PK_switch_png },
        { "direction_png", &direction_png },
        { "ICON_01_bypass_png", &ICON_01_bypass_png },
        { "ICON_02_phase_png", &ICON_02_phase_png },
        { "ICON_03_hammer_png", &ICON_03_hammer_png },
        { "ICON_04_center_png", &ICON_04_center_png },
        { "ICON_04_os_png", &ICON_04_os_png },
        { "ICON_04_stereo_png", &ICON_04_stereo_png },
        { "ICON_05_stepped_png", &ICON_05_stepped_png },
        { "ICON_06_save_png", &ICON_06_save_png },
        { "ICON_07_arrow_LEFT_png", &ICON_07_arrow_LEFT_png },
        { "ICON_09_arrow_RIGHT_png", &ICON_09_arrow_RIGHT_png },
        { "ICON_10_save_as_png", &ICON_10_save_as_png },
        { "ICON_11_state_switch_png", &ICON_11_state_switch_png },
        { "ICON_12_state_copy_png", &ICON_12_state_copy_png },
        { "ICON_15_menu_png", &ICON_15_menu_png },
        { "ICON_19_LMTR_png", &ICON_19_LMTR_png },
        { "ICON_20_WIDENER_png", &ICON_20_WIDENER_png },
        { "ICON_21_LMTR_GR_png", &ICON_21_LMTR_GR_png },
        { "ICON_30_menu_png", &ICON_30_menu_png },
        { "ICON_51_fx_png", &ICON_51_fx_png },
        { "ICON_51_WF_png", &ICON_51_WF_png },
        { "ICON_51_WF_psd", &ICON_51_WF_psd },
        { "ICON_51_WF_SLDR_png", &ICON_51_WF_SLDR_png },
        { "ICON_52_lofi_png", &ICON_52_lofi_png },
        { "ICON_53_wow_png", &ICON_53_wow_png },
        { "ICON_54_flutter_png", &ICON_54_flutter_png },
        { "ICON_55_delay_png", &ICON_55_delay_png },
        { "ICON_56_ips_png", &ICON_56_ips_png },
        { "ICON_61_fdbk_png", &ICON_61_fdbk_png },
        { "ICON_62_ofst_png", &ICON_62_ofst_png },
        { "ICON_63_mix_png", &ICON_63_mix_png },
        { "ICON_BTM_01_onoff_png", &ICON_BTM_01_onoff_png },
        { "ICON_Close_BTN_png", &ICON_Close_BTN_png },
        { "KNB_main_png", &KNB_main_png },
        { "Lamp_0_png", &Lamp_0_png },
        { "Lamp_1_png", &Lamp_1_png },
        { "logo_png", &logo_png },
        { "S_button_png", &S_button_png },
        { "scale_png", &scale_png },
        { "SFPRODISPLAYMEDIUM_ttf", &SFPRODISPLAYMEDIUM_ttf },
        { "SFPRODISPLAYREGULAR_ttf", &SFPRODISPLAYREGULAR_ttf },
        { "SFPRODISPLAYSEMIBOLDITALIC_ttf", &SFPRODISPLAYSEMIBOLDITALIC_ttf },
        { "SLD_04_stereo_png", &SLD_04_stereo_png },
        { "sldr_generic_png", &sldr_generic_png },
        { "T27_DISP_MIX_POS_mode_png", &T27_DISP_MIX_POS_mode_png },
        { "_T604_background_bar_png", &_T604_background_bar_png },
        { "_T604_background_fx_png", &_T604_background_fx_png },
        { "_T604_background_lowfx_png", &_T604_background_lowfx_png },
        { "_T604_background_main_png", &_T604_background_main_png },
        { "_T604_background_main_woodbar_png", &_T604_background_main_woodbar_png },
        { "T604_BTN_15_png", &T604_BTN_15_png },
        { "T604_BTN_30_png", &T604_BTN_30_png },
        { "T604_BTN_456_png", &T604_BTN_456_png },
        { "T604_BTN_900_png", &T604_BTN_900_png },
        { "T604_BTN_FX_png", &T604_BTN_FX_png },
        { "T604_BTN_rawIN_png", &T604_BTN_rawIN_png },
        { "T604_BTN_TAPE_png", &T604_BTN_TAPE_png },
        { "T604_BTN_THRU_png", &T604_BTN_THRU_png },
        { "T604_KNBIG_IN_png", &T604_KNBIG_IN_png },
        { "T604_KNBIG_OUT_png", &T604_KNBIG_OUT_png },
        { "T604_KNsml_HI_png", &T604_KNsml_HI_png },
        { "T604_KNsml_LO_png", &T604_KNsml_LO_png },
        { "T604_KNsml_SCREW_OVERLAP_png", &T604_KNsml_SCREW_OVERLAP_png },
        { "T604_KNsml_SCREW_png", &T604_KNsml_SCREW_png },
        { "T604_KNsmlFX1_png", &T604_KNsmlFX1_png },
        { "T604_KNsmlFX2_png", &T604_KNsmlFX2_png },
        { "T604_KNsmlFX3_png", &T604_KNsmlFX3_png },
        { "T604_KNsmlFX4_png", &T604_KNsmlFX4_png },
        { "T604_KNsmlVU_png", &T604_KNsmlVU_png },
        { "T604_LED_BTN_3color_FX_png", &T604_LED_BTN_3color_FX_png },
        { "T604_LED_BTN_lock_IO_png", &T604_LED_BTN_lock_IO_png },
        { "T604_LED_BTN_orange_png", &T604_LED_BTN_orange_png },
        { "T604_LED_L_BTN_OFF_png", &T604_LED_L_BTN_OFF_png },
        { "T604_LED_L_BTN_png", &T604_LED_L_BTN_png },
        { "T604_LED_L_CB_BTN_png", &T604_LED_L_CB_BTN_png },
        { "T604_LED_M_BTN_OFF_png", &T604_LED_M_BTN_OFF_png },
        { "T604_LED_M_BTN_png", &T604_LED_M_BTN_png },
        { "T604_LED_M_CB_BTN_png", &T604_LED_M_CB_BTN_png },
        { "T604_LED_panel_30_IPS_png", &T604_LED_panel_30_IPS_png },
        { "T604_LED_panel_LOAD_png", &T604_LED_panel_LOAD_png },
        { "T604_LED_panel_PLAY_png", &T604_LED_panel_PLAY_png },
        { "T604_LED_panel_POWER_png", &T604_LED_panel_POWER_png },
        { "T604_LED_panel_PRE_png", &T604_LED_panel_PRE_png },
        { "T604_LED_panel_RECORD_png", &T604_LED_panel_RECORD_png },
        { "T604_LED_panel_STOP_png", &T604_LED_panel_STOP_png },
        { "T604_LED_panel_SYNC_png", &T604_LED_panel_SYNC_png },
        { "T604_SWITCH_FX_png", &T604_SWITCH_FX_png },
        { "T604_SWITCH_png", &T604_SWITCH_png },
        { "T604_TAPE_head_module_png", &T604_TAPE_head_module_png },
        { "T604_TAPE_head_spin_15_png", &T604_TAPE_head_spin_15_png },
        { "T604_TAPE_head_spin_30_png", &T604_TAPE_head_spin_30_png },
        { "T604_TAPE_head_still_png", &T604_TAPE_head_still_png },
        { "T604_TAPE_reel_L_456_15_png", &T604_TAPE_reel_L_456_15_png },
        { "T604_TAPE_reel_L_456_30_png", &T604_TAPE_reel_L_456_30_png },
        { "T604_TAPE_reel_L_456_still_png", &T604_TAPE_reel_L_456_still_png },
        { "T604_TAPE_reel_L_900_15_png", &T604_TAPE_reel_L_900_15_png },
        { "T604_TAPE_reel_L_900_30_png", &T604_TAPE_reel_L_900_30_png },
        { "T604_TAPE_reel_L_900_still_png", &T604_TAPE_reel_L_900_still_png },
        { "T604_TAPE_reel_R_456_15_png", &T604_TAPE_reel_R_456_15_png },
        { "T604_TAPE_reel_R_456_30_png", &T604_TAPE_reel_R_456_30_png },
        { "T604_TAPE_reel_R_456_still_png", &T604_TAPE_reel_R_456_still_png },
        { "T604_TAPE_reel_R_900_15_png", &T604_TAPE_reel_R_900_15_png },
        { "T604_TAPE_reel_R_900_30_png", &T604_TAPE_reel_R_900_30_png },
        { "T604_TAPE_reel_R_900_still_png", &T604_TAPE_reel_R_900_still_png },
        { "T604_TAPE_THRU_overlay_png", &T604_TAPE_THRU_overlay_png },
        { "T604_VU_needle_BLK_png", &T604_VU_needle_BLK_png },
        { "T604_VU_needle_RED_png", &T604_VU_needle_RED_png },
        { "T604_VU_overload_L_high_png", &T604_VU_overload_L_high_png },
        { "T604_VU_overload_L_mid_png", &T604_VU_overload_L_mid_png },
        { "T604_VU_overload_LED_OFF_png", &T604_VU_overload_LED_OFF_png },
        { "T604_VU_overload_LED_ON_png", &T604_VU_overload_LED_ON_png },
        { "T604_VU_overload_R_high_png", &T604_VU_overload_R_high_png },
        { "T604_VU_overload_R_mid_png", &T604_VU_overload_R_mid_png },
        { "T604_X_overlay_HISS_png", &T604_X_overlay_HISS_png },
        { "T604_X_overlay_VU_classic_png", &T604_X_overlay_VU_classic_png },
        { "T604_X_overlay_VU_pwr_OFF_classic_png", &T604_X_overlay_VU_pwr_OFF_classic_png },
        { "T604_X_overlay_VU_pwr_OFF_png", &T604_X_overlay_VU_pwr_OFF_png },
        { "T604_XPND_FX_png", &T604_XPND_FX_png },
        { "T604_XPND_REELS_png", &T604_XPND_REELS_png },
    };
    return all;
}

// A linear, case-sensitive comparison against the whole identifier: "logo_png" is found,
// "logo.png" and "Logo_png" are not. A result other than nullptr only proves that the name exists;
// a placeholder is returned like the rest, with size 0.
const EmbeddedAssets::Asset* EmbeddedAssets::findAsset (const juce::String& identifier)
{
    for (auto& entry : getAllAssets())
        if (identifier == entry.first)
            return entry.second;

    return nullptr;
}

// The result is a reference-counted handle onto the pixels kept in the map. Callers should treat
// it as read-only, because drawing into it would change what later callers receive; someone who
// needs to edit it has to make a copy first.
juce::Image EmbeddedAssets::getImage (const Asset& asset)
{
    // Placeholders leave here, before the lock is taken, so they add no entry to the map. The
    // check also makes the later cast of size to size_t sound, as a negative int would become an
    // enormous length.
    if (asset.data == nullptr || asset.size <= 0)
        return {};

    // Decoded once and kept for the process: juce::ImageCache would drop an image a few seconds
    // after its last user let go, and every editor opened after that would decode it again.
    static std::mutex lock;
    // The key is compared as a pointer, not as text, and the size plays no part in it. Two Assets
    // sharing a data address would therefore share whichever picture was decoded first.
    static std::map<const char*, juce::Image> decoded;

    // The lock stays held through the decoding, so two threads asking for the same picture at once
    // decode it a single time. The price is that a request for another picture waits until that
    // decoding is done.
    const std::lock_guard<std::mutex> guard (lock);
    auto found = decoded.find (asset.data);

    // An image that fails to decode is stored as well, as an invalid image. Later requests get
    // that stored result straight away instead of trying the same bytes again.
    if (found == decoded.end())
        found = decoded.emplace (asset.data, juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size)).first;

    // The handle is copied into the return value before the guard is released, so the map is not
    // read outside the lock.
    return found->second;
}

// An unknown name and a placeholder end in the same empty image; a caller that has to tell them
// apart should use findAsset.
juce::Image EmbeddedAssets::getImage (const juce::String& identifier)
{
    if (auto* asset = findAsset (identifier))
        return getImage (*asset);

    return {};
}

// The frames are sub-images that refer to the strip's own pixels, so cutting costs no pixel
// copies, but a single surviving frame keeps the whole strip in memory. A strip 310 rows high cut
// into 3 gives frames of 103 rows starting at rows 0, 103 and 206, and row 309 belongs to none.
juce::Array<juce::Image> EmbeddedAssets::cutFilmStrip (const juce::Image& strip, int frameCount)
{
    juce::Array<juce::Image> frames;

    // Returning here also keeps zero away from the division below.
    if (frameCount <= 0)
        return frames;

    // The division rounds down, so a strip with fewer rows than frames, say 5 rows for 10 frames,
    // gets a height of 0 and is handled like an empty strip.
    const int frameHeight = strip.isValid() ? strip.getHeight() / frameCount : 0;

    for (int i = 0; i < frameCount; ++i)
    {
        // Both branches add an entry, so for a positive count the array ends up with exactly
        // frameCount elements and a caller may index it by frame number without checking whether
        // the strip was decoded.
        if (strip.isValid() && frameHeight > 0)
            frames.add (strip.getClippedImage ({ 0, i * frameHeight, strip.getWidth(), frameHeight }));
        else
            frames.add (juce::Image());
    }

    return frames;
}

// The result is not kept here, so each call goes through the font bytes again; a caller that needs
// the typeface often should hold on to the pointer.
juce::Typeface::Ptr EmbeddedAssets::createDefaultTypeface()
{
    // Two things lead to the fallback: a font without bytes, and bytes from which no typeface
    // could be created, which shows as a null pointer.
    if (SFPRODISPLAYMEDIUM_ttf.size > 0)
        if (auto face = juce::Typeface::createSystemTypefaceFor (SFPRODISPLAYMEDIUM_ttf.data,
                                                                 (size_t) SFPRODISPLAYMEDIUM_ttf.size))
            return face;

    // The typeface behind JUCE's default font stands in, so text can still be drawn, with
    // different metrics.
    return juce::Font().getTypefacePtr();
}
