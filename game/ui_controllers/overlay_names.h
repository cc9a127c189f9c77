// The overlay layouts of the screen controller and the names inside them: the layouts the open
// requests load, the text elements that receive the request's text, the widgets the overlay
// factory makes per element, and the three elements of the busy overlay that spin. The stand-in
// asset pack writes its overlay layouts with these names.
#pragma once

namespace overlay {

// Layouts loaded by the open requests.
inline constexpr char16_t kNotice[] = u"overlay_notice";    // a text and one button
inline constexpr char16_t kConfirm[] = u"overlay_confirm";  // a question, its yes and no buttons
inline constexpr char16_t kBusy[] = u"overlay_busy";        // spinning elements, no widgets
inline constexpr char16_t kMessage[] = u"overlay_message";  // the fixed message, a button panel
inline constexpr char16_t kInfo[] = u"overlay_info";        // a text and one button

// The fixed text of the message overlay.
inline constexpr char16_t kMessageFixedText[] = u"Done";

// Text elements: the text of the notice and confirm overlays (title first, else body), of the
// message overlay and of the info overlay.
inline constexpr char16_t kTitleText[] = u"text_title";
inline constexpr char16_t kBodyText[] = u"text_body";
inline constexpr char16_t kMessageText[] = u"text_message";
inline constexpr char16_t kInfoText[] = u"text_info";

// Widget elements.
inline constexpr char16_t kOkButton[] = u"button_ok";         // notice: button, visual state 1
inline constexpr char16_t kYesButton[] = u"button_yes";       // confirm: button, visual state 2
inline constexpr char16_t kNoButton[] = u"button_no";         // confirm: button, visual state 1
inline constexpr char16_t kButtonPanel[] = u"panel_buttons";  // message: the panel widget
inline constexpr char16_t kCloseButton[] = u"button_close";   // info: button, visual state 1
// The name the message overlay gives its panel's first sound-name string.
inline constexpr char16_t kPanelSound[] = u"ui_message";

// The busy overlay's spinning elements.
inline constexpr char16_t kSpinOuter[] = u"spin_outer";
inline constexpr char16_t kSpinMiddle[] = u"spin_middle";
inline constexpr char16_t kSpinInner[] = u"spin_inner";

}  // namespace overlay
