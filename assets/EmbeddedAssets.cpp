#include "assets/EmbeddedAssets.h"

// Placeholder set: no picture or font is embedded yet. Each identifier gets its own address
// (the image cache keys by address) and a size of zero, which decodes to an empty image.
namespace
{
    const char placeholderBytes[122] = {};
}

const EmbeddedAssets::Asset EmbeddedAssets::BTN_meter_mode_png { placeholderBytes + 0, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::BTN_RED_power_png { placeholderBytes + 1, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::BTN_RMS_PK_switch_png { placeholderBytes + 2, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::direction_png { placeholderBytes + 3, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_01_bypass_png { placeholderBytes + 4, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_02_phase_png { placeholderBytes + 5, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_03_hammer_png { placeholderBytes + 6, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_04_center_png { placeholderBytes + 7, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_04_os_png { placeholderBytes + 8, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_04_stereo_png { placeholderBytes + 9, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_05_stepped_png { placeholderBytes + 10, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_06_save_png { placeholderBytes + 11, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_07_arrow_LEFT_png { placeholderBytes + 12, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_09_arrow_RIGHT_png { placeholderBytes + 13, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_10_save_as_png { placeholderBytes + 14, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_11_state_switch_png { placeholderBytes + 15, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_12_state_copy_png { placeholderBytes + 16, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_15_menu_png { placeholderBytes + 17, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_19_LMTR_png { placeholderBytes + 18, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_20_WIDENER_png { placeholderBytes + 19, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_21_LMTR_GR_png { placeholderBytes + 20, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_30_menu_png { placeholderBytes + 21, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_51_fx_png { placeholderBytes + 22, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_51_WF_png { placeholderBytes + 23, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_51_WF_psd { placeholderBytes + 24, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_51_WF_SLDR_png { placeholderBytes + 25, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_52_lofi_png { placeholderBytes + 26, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_53_wow_png { placeholderBytes + 27, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_54_flutter_png { placeholderBytes + 28, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_55_delay_png { placeholderBytes + 29, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_56_ips_png { placeholderBytes + 30, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_61_fdbk_png { placeholderBytes + 31, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_62_ofst_png { placeholderBytes + 32, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_63_mix_png { placeholderBytes + 33, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_BTM_01_onoff_png { placeholderBytes + 34, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::ICON_Close_BTN_png { placeholderBytes + 35, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::KNB_main_png { placeholderBytes + 36, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::Lamp_0_png { placeholderBytes + 37, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::Lamp_1_png { placeholderBytes + 38, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::logo_png { placeholderBytes + 39, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::S_button_png { placeholderBytes + 40, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::scale_png { placeholderBytes + 41, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::SFPRODISPLAYMEDIUM_ttf { placeholderBytes + 42, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::SFPRODISPLAYREGULAR_ttf { placeholderBytes + 43, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::SFPRODISPLAYSEMIBOLDITALIC_ttf { placeholderBytes + 44, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::SLD_04_stereo_png { placeholderBytes + 45, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::sldr_generic_png { placeholderBytes + 46, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T27_DISP_MIX_POS_mode_png { placeholderBytes + 47, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::_T604_background_bar_png { placeholderBytes + 48, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::_T604_background_fx_png { placeholderBytes + 49, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::_T604_background_lowfx_png { placeholderBytes + 50, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::_T604_background_main_png { placeholderBytes + 51, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::_T604_background_main_woodbar_png { placeholderBytes + 52, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_BTN_15_png { placeholderBytes + 53, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_BTN_30_png { placeholderBytes + 54, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_BTN_456_png { placeholderBytes + 55, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_BTN_900_png { placeholderBytes + 56, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_BTN_FX_png { placeholderBytes + 57, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_BTN_rawIN_png { placeholderBytes + 58, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_BTN_TAPE_png { placeholderBytes + 59, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_BTN_THRU_png { placeholderBytes + 60, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNBIG_IN_png { placeholderBytes + 61, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNBIG_OUT_png { placeholderBytes + 62, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsml_HI_png { placeholderBytes + 63, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsml_LO_png { placeholderBytes + 64, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsml_SCREW_OVERLAP_png { placeholderBytes + 65, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsml_SCREW_png { placeholderBytes + 66, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsmlFX1_png { placeholderBytes + 67, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsmlFX2_png { placeholderBytes + 68, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsmlFX3_png { placeholderBytes + 69, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsmlFX4_png { placeholderBytes + 70, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_KNsmlVU_png { placeholderBytes + 71, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_BTN_3color_FX_png { placeholderBytes + 72, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_BTN_lock_IO_png { placeholderBytes + 73, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_BTN_orange_png { placeholderBytes + 74, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_L_BTN_OFF_png { placeholderBytes + 75, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_L_BTN_png { placeholderBytes + 76, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_L_CB_BTN_png { placeholderBytes + 77, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_M_BTN_OFF_png { placeholderBytes + 78, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_M_BTN_png { placeholderBytes + 79, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_M_CB_BTN_png { placeholderBytes + 80, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_panel_30_IPS_png { placeholderBytes + 81, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_panel_LOAD_png { placeholderBytes + 82, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_panel_PLAY_png { placeholderBytes + 83, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_panel_POWER_png { placeholderBytes + 84, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_panel_PRE_png { placeholderBytes + 85, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_panel_RECORD_png { placeholderBytes + 86, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_panel_STOP_png { placeholderBytes + 87, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_LED_panel_SYNC_png { placeholderBytes + 88, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_SWITCH_FX_png { placeholderBytes + 89, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_SWITCH_png { placeholderBytes + 90, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_head_module_png { placeholderBytes + 91, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_head_spin_15_png { placeholderBytes + 92, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_head_spin_30_png { placeholderBytes + 93, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_head_still_png { placeholderBytes + 94, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_456_15_png { placeholderBytes + 95, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_456_30_png { placeholderBytes + 96, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_456_still_png { placeholderBytes + 97, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_900_15_png { placeholderBytes + 98, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_900_30_png { placeholderBytes + 99, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_L_900_still_png { placeholderBytes + 100, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_456_15_png { placeholderBytes + 101, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_456_30_png { placeholderBytes + 102, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_456_still_png { placeholderBytes + 103, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_900_15_png { placeholderBytes + 104, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_900_30_png { placeholderBytes + 105, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_reel_R_900_still_png { placeholderBytes + 106, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_TAPE_THRU_overlay_png { placeholderBytes + 107, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_VU_needle_BLK_png { placeholderBytes + 108, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_VU_needle_RED_png { placeholderBytes + 109, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_VU_overload_L_high_png { placeholderBytes + 110, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_VU_overload_L_mid_png { placeholderBytes + 111, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_VU_overload_LED_OFF_png { placeholderBytes + 112, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_VU_overload_LED_ON_png { placeholderBytes + 113, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_VU_overload_R_high_png { placeholderBytes + 114, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_VU_overload_R_mid_png { placeholderBytes + 115, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_X_overlay_HISS_png { placeholderBytes + 116, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_X_overlay_VU_classic_png { placeholderBytes + 117, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_X_overlay_VU_pwr_OFF_classic_png { placeholderBytes + 118, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_X_overlay_VU_pwr_OFF_png { placeholderBytes + 119, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_XPND_FX_png { placeholderBytes + 120, 0 };
const EmbeddedAssets::Asset EmbeddedAssets::T604_XPND_REELS_png { placeholderBytes + 121, 0 };

const std::vector<std::pair<const char*, const EmbeddedAssets::Asset*>>& EmbeddedAssets::getAllAssets()
{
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

const EmbeddedAssets::Asset* EmbeddedAssets::findAsset (const juce::String& identifier)
{
    for (auto& entry : getAllAssets())
        if (identifier == entry.first)
            return entry.second;

    return nullptr;
}

juce::Image EmbeddedAssets::getImage (const Asset& asset)
{
    if (asset.data == nullptr || asset.size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (asset.data, asset.size);
}

juce::Image EmbeddedAssets::getImage (const juce::String& identifier)
{
    if (auto* asset = findAsset (identifier))
        return getImage (*asset);

    return {};
}

juce::Array<juce::Image> EmbeddedAssets::cutFilmStrip (const juce::Image& strip, int frameCount)
{
    juce::Array<juce::Image> frames;

    if (frameCount <= 0)
        return frames;

    const int frameHeight = strip.isValid() ? strip.getHeight() / frameCount : 0;

    for (int i = 0; i < frameCount; ++i)
    {
        if (strip.isValid() && frameHeight > 0)
            frames.add (strip.getClippedImage ({ 0, i * frameHeight, strip.getWidth(), frameHeight }));
        else
            frames.add (juce::Image());
    }

    return frames;
}

juce::Typeface::Ptr EmbeddedAssets::createDefaultTypeface()
{
    if (SFPRODISPLAYMEDIUM_ttf.size > 0)
        if (auto face = juce::Typeface::createSystemTypefaceFor (SFPRODISPLAYMEDIUM_ttf.data,
                                                                 (size_t) SFPRODISPLAYMEDIUM_ttf.size))
            return face;

    return juce::Font().getTypefacePtr();
}
