// The names the options screen's widgets look for in its layout: the host of the option panels,
// the panels (each named after the setting it changes), the elements of a panel and of its two
// arrow buttons, and the label keys of the on/off choices. Shared with the writer of the stand-in
// options page.
#pragma once

namespace OptionPanelNames {

// The options screen's elements below its own element.
inline constexpr char16_t kScreenFrame[] = u"frame";
inline constexpr char16_t kHost[] = u"host_panels";
inline constexpr char16_t kHostFrame[] = u"host_frame";
inline constexpr char16_t kHostPages[] = u"host_pages";
inline constexpr char16_t kHostPage[] = u"host_page";
inline constexpr char16_t kIndicator[] = u"host_indicator";

// The panels, in the order the host builds them: three sliders (music and effects volume,
// brightness), the optional fourth (look speed); four choices (language, subtitles, vibration,
// control scheme), the optional fifth (left-handed).
inline constexpr char16_t kMusicVolume[] = u"option_volume_1";
inline constexpr char16_t kEffectsVolume[] = u"option_volume_2";
inline constexpr char16_t kBrightness[] = u"option_slider_a";
inline constexpr char16_t kLookSpeed[] = u"option_slider_g";
inline constexpr char16_t kLanguage[] = u"option_language";
inline constexpr char16_t kSubtitles[] = u"option_b";
inline constexpr char16_t kVibration[] = u"option_c";
inline constexpr char16_t kControlScheme[] = u"option_e";
inline constexpr char16_t kLeftHanded[] = u"option_d";

// A panel's elements below its bound element: the two arrow buttons' containers and the
// container of its value, which holds the slider's track and the choice's text.
inline constexpr char16_t kLeftArrow[] = u"option_left";
inline constexpr char16_t kRightArrow[] = u"option_right";
inline constexpr char16_t kValueBox[] = u"buttons";
inline constexpr char16_t kTrack[] = u"caption";
inline constexpr char16_t kSliderValue[] = u"option_value";
inline constexpr char16_t kChoiceText[] = u"option_text";

// An arrow's elements: the area it takes touches in and its two looks.
inline constexpr char16_t kArrowArea[] = u"button";
inline constexpr char16_t kArrowPressed[] = u"arrow_pressed";
inline constexpr char16_t kArrowIdle[] = u"arrow_idle";
inline constexpr char16_t kChoiceLeftPressed[] = u"choice_left_pressed";
inline constexpr char16_t kChoiceLeftIdle[] = u"choice_left_idle";
inline constexpr char16_t kChoiceRightPressed[] = u"choice_right_pressed";
inline constexpr char16_t kChoiceRightIdle[] = u"choice_right_idle";
inline constexpr char16_t kPairLeftPressed[] = u"pair_left_pressed";
inline constexpr char16_t kPairLeftIdle[] = u"pair_left_idle";
inline constexpr char16_t kPairRightPressed[] = u"pair_right_pressed";
inline constexpr char16_t kPairRightIdle[] = u"pair_right_idle";

// The label keys of the choices' two records.
inline constexpr char16_t kOnLabel[] = u"MENU_OPTION_ON";
inline constexpr char16_t kOffLabel[] = u"MENU_OPTION_OFF";

// Whether two names are the same text (for checks at compile time).
constexpr bool same(const char16_t* a, const char16_t* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The sounds of the panels' arrows: a slider's on their press and release, a choice's on the
// release; and the sound the music volume's change plays to let the player hear the new volume.
inline constexpr char16_t kPairFirstRelease[] = u"ui_pair_left_release";
inline constexpr char16_t kPairFirstPress[] = u"ui_pair_left_press";
inline constexpr char16_t kPairSecondRelease[] = u"ui_pair_right_release";
inline constexpr char16_t kPairSecondPress[] = u"ui_pair_right_press";
inline constexpr char16_t kChoiceFirstRelease[] = u"ui_choice_left_release";
inline constexpr char16_t kChoiceSecondRelease[] = u"ui_choice_right_release";
inline constexpr char16_t kVolumePreviewSound[] = u"ui_volume_preview";

}  // namespace OptionPanelNames
