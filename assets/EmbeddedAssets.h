#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

// Pictures and fonts compiled into the plug-in. Each asset is a byte array named after its
// file (dot turned into an underscore); users hand its bytes to the image cache, which decodes
// it once and shares the pixels. A missing or undecodable asset yields an empty image.
class EmbeddedAssets
{
public:
    struct Asset
    {
        const char* data;
        int size;
    };

    static const Asset BTN_meter_mode_png;
    static const Asset BTN_RED_power_png;
    static const Asset BTN_RMS_PK_switch_png;
    static const Asset direction_png;
    static const Asset ICON_01_bypass_png;
    static const Asset ICON_02_phase_png;
    static const Asset ICON_03_hammer_png;
    static const Asset ICON_04_center_png;
    static const Asset ICON_04_os_png;
    static const Asset ICON_04_stereo_png;
    static const Asset ICON_05_stepped_png;
    static const Asset ICON_06_save_png;
    static const Asset ICON_07_arrow_LEFT_png;
    static const Asset ICON_09_arrow_RIGHT_png;
    static const Asset ICON_10_save_as_png;
    static const Asset ICON_11_state_switch_png;
    static const Asset ICON_12_state_copy_png;
    static const Asset ICON_15_menu_png;
    static const Asset ICON_19_LMTR_png;
    static const Asset ICON_20_WIDENER_png;
    static const Asset ICON_21_LMTR_GR_png;
    static const Asset ICON_30_menu_png;
    static const Asset ICON_51_fx_png;
    static const Asset ICON_51_WF_png;
    static const Asset ICON_51_WF_psd;
    static const Asset ICON_51_WF_SLDR_png;
    static const Asset ICON_52_lofi_png;
    static const Asset ICON_53_wow_png;
    static const Asset ICON_54_flutter_png;
    static const Asset ICON_55_delay_png;
    static const Asset ICON_56_ips_png;
    static const Asset ICON_61_fdbk_png;
    static const Asset ICON_62_ofst_png;
    static const Asset ICON_63_mix_png;
    static const Asset ICON_BTM_01_onoff_png;
    static const Asset ICON_Close_BTN_png;
    static const Asset KNB_main_png;
    static const Asset Lamp_0_png;
    static const Asset Lamp_1_png;
    static const Asset logo_png;
    static const Asset S_button_png;
    static const Asset scale_png;
    static const Asset SFPRODISPLAYMEDIUM_ttf;
    static const Asset SFPRODISPLAYREGULAR_ttf;
    static const Asset SFPRODISPLAYSEMIBOLDITALIC_ttf;
    static const Asset SLD_04_stereo_png;
    static const Asset sldr_generic_png;
    static const Asset T27_DISP_MIX_POS_mode_png;
    static const Asset _T604_background_bar_png;
    static const Asset _T604_background_fx_png;
    static const Asset _T604_background_lowfx_png;
    static const Asset _T604_background_main_png;
    static const Asset _T604_background_main_woodbar_png;
    static const Asset T604_BTN_15_png;
    static const Asset T604_BTN_30_png;
    static const Asset T604_BTN_456_png;
    static const Asset T604_BTN_900_png;
    static const Asset T604_BTN_FX_png;
    static const Asset T604_BTN_rawIN_png;
    static const Asset T604_BTN_TAPE_png;
    static const Asset T604_BTN_THRU_png;
    static const Asset T604_KNBIG_IN_png;
    static const Asset T604_KNBIG_OUT_png;
    static const Asset T604_KNsml_HI_png;
    static const Asset T604_KNsml_LO_png;
    static const Asset T604_KNsml_SCREW_OVERLAP_png;
    static const Asset T604_KNsml_SCREW_png;
    static const Asset T604_KNsmlFX1_png;
    static const Asset T604_KNsmlFX2_png;
    static const Asset T604_KNsmlFX3_png;
    static const Asset T604_KNsmlFX4_png;
    static const Asset T604_KNsmlVU_png;
    static const Asset T604_LED_BTN_3color_FX_png;
    static const Asset T604_LED_BTN_lock_IO_png;
    static const Asset T604_LED_BTN_orange_png;
    static const Asset T604_LED_L_BTN_OFF_png;
    static const Asset T604_LED_L_BTN_png;
    static const Asset T604_LED_L_CB_BTN_png;
    static const Asset T604_LED_M_BTN_OFF_png;
    static const Asset T604_LED_M_BTN_png;
    static const Asset T604_LED_M_CB_BTN_png;
    static const Asset T604_LED_panel_30_IPS_png;
    static const Asset T604_LED_panel_LOAD_png;
    static const Asset T604_LED_panel_PLAY_png;
    static const Asset T604_LED_panel_POWER_png;
    static const Asset T604_LED_panel_PRE_png;
    static const Asset T604_LED_panel_RECORD_png;
    static const Asset T604_LED_panel_STOP_png;
    static const Asset T604_LED_panel_SYNC_png;
    static const Asset T604_SWITCH_FX_png;
    static const Asset T604_SWITCH_png;
    static const Asset T604_TAPE_head_module_png;
    static const Asset T604_TAPE_head_spin_15_png;
    static const Asset T604_TAPE_head_spin_30_png;
    static const Asset T604_TAPE_head_still_png;
    static const Asset T604_TAPE_reel_L_456_15_png;
    static const Asset T604_TAPE_reel_L_456_30_png;
    static const Asset T604_TAPE_reel_L_456_still_png;
    static const Asset T604_TAPE_reel_L_900_15_png;
    static const Asset T604_TAPE_reel_L_900_30_png;
    static const Asset T604_TAPE_reel_L_900_still_png;
    static const Asset T604_TAPE_reel_R_456_15_png;
    static const Asset T604_TAPE_reel_R_456_30_png;
    static const Asset T604_TAPE_reel_R_456_still_png;
    static const Asset T604_TAPE_reel_R_900_15_png;
    static const Asset T604_TAPE_reel_R_900_30_png;
    static const Asset T604_TAPE_reel_R_900_still_png;
    static const Asset T604_TAPE_THRU_overlay_png;
    static const Asset T604_VU_needle_BLK_png;
    static const Asset T604_VU_needle_RED_png;
    static const Asset T604_VU_overload_L_high_png;
    static const Asset T604_VU_overload_L_mid_png;
    static const Asset T604_VU_overload_LED_OFF_png;
    static const Asset T604_VU_overload_LED_ON_png;
    static const Asset T604_VU_overload_R_high_png;
    static const Asset T604_VU_overload_R_mid_png;
    static const Asset T604_X_overlay_HISS_png;
    static const Asset T604_X_overlay_VU_classic_png;
    static const Asset T604_X_overlay_VU_pwr_OFF_classic_png;
    static const Asset T604_X_overlay_VU_pwr_OFF_png;
    static const Asset T604_XPND_FX_png;
    static const Asset T604_XPND_REELS_png;

    // Every asset, by identifier, in the order above.
    static const std::vector<std::pair<const char*, const Asset*>>& getAllAssets();

    // nullptr when no asset has this identifier.
    static const Asset* findAsset (const juce::String& identifier);

    // Decodes an asset the first time it is asked for and keeps it for the process, so repeated
    // requests share one image. Long film strips go through FilmStrip instead (frame by frame).
    static juce::Image getImage (const Asset& asset);
    static juce::Image getImage (const juce::String& identifier);

    // Frame i of a vertical strip is (0, i*h, width, h) with h = height / frameCount; rows that do
    // not fill a whole frame are left out. An empty strip gives frameCount empty frames.
    static juce::Array<juce::Image> cutFilmStrip (const juce::Image& strip, int frameCount);

    // The editor's default typeface, made from the embedded font.
    static juce::Typeface::Ptr createDefaultTypeface();
};
