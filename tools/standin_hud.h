// The stand-in pack's in-game HUD: the root layout the in-game controller binds, with the menu
// button of play, the weapon panel's way to the pause menu and back, the pause menu's buttons and
// the rows its panel animates; and the question the prompt shows over the level, with its yes and
// no buttons. The UI document (standin_ui_document.h) and the text table (standin_assets.h) take
// these parts from here; the tests compute where a button answers from the same descriptions.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "game/controls/ingame/hud_names.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_controllers/page_names.h"
#include "tools/standin_menu.h"
#include "tools/ui_document_writer.h"

namespace standin_hud {

using uidocw::at;
using uidocw::Item;
using uidocw::Layout;

inline std::string narrow(const char16_t* s) { return uidocw::narrow(s); }

// Colours (ARGB) the HUD adds to the document's named colours. The buttons and the question's box
// are opaque: nothing of the level or of its HUD shows through the pause menu and its questions.
constexpr uint32_t kHudButton = 0xFF304860, kHudRow = 0x80102030, kQuestionBox = 0xFF203040;
constexpr const char* kHudButtonColour = "hud_button";
constexpr const char* kHudRowColour = "hud_row";
constexpr const char* kQuestionBoxColour = "question_box";

// A button: its centre as a share of the screen, a rectangle of fixed layout units around it,
// the name its widget reports and the text key of its label.
struct Button {
    const char16_t* name;
    std::string label_key, label;
    float ax, ay;
};
constexpr float kButtonHalfWidth = 60.0f, kButtonHalfHeight = 14.0f;

// The HUD's buttons: the menu button in the top left corner with the weapon panel's two buttons
// under it, the pause menu's column in the middle of the screen (resume first).
inline std::vector<Button> hud_buttons() {
    return {{hud::kMenuButton, "HUD_MENU", "Menu", 0.1f, 0.08f},
            {hud::kWeaponPauseButton, "HUD_PAUSE", "Pause", 0.1f, 0.2f},
            {hud::kWeaponCloseButton, "HUD_CLOSE", "Close", 0.1f, 0.32f},
            {hud::kResumeButton, "HUD_RESUME", "Resume", 0.5f, 0.3f},
            // Retry goes back to the last checkpoint, Restart to the level's start: the labels say
            // which.
            {hud::kRetryButton, "HUD_RETRY", "To checkpoint", 0.5f, 0.42f},
            {hud::kRestartButton, "HUD_RESTART", "Restart level", 0.5f, 0.54f},
            {hud::kSettingsButton, "HUD_SETTINGS", "Settings", 0.5f, 0.66f},
            {hud::kQuitButton, "HUD_QUIT", "Quit", 0.5f, 0.78f}};
}

// The question's buttons: yes on the left, no on the right, below the question's box and clear of
// the HUD's buttons.
inline std::vector<Button> question_buttons() {
    return {{overlay::kYesButton, "HUD_YES", "Yes", 0.2f, 0.7f},
            {overlay::kNoButton, "HUD_NO", "No", 0.8f, 0.7f}};
}
// The question's box, as shares of the screen's height, the whole width.
constexpr float kQuestionTop = 0.38f, kQuestionBottom = 0.58f;

// The elements the HUD's panels animate: the pause menu's panel its five buttons themselves (they
// fade out before its question comes in and back when it has gone), the weapon panel a row
// behind each of its slots (its two buttons and two weapon slots under them), the confirm panel
// three parts of its frame, and the four masked panels their own. A panel without any of its
// elements would never end its transitions.
struct Row {
    const char16_t* name;
    float ax, ay;
};
inline std::vector<Row> panel_rows() {
    std::vector<Row> out;
    for (int i = 0; i < 4; ++i) out.push_back({pagenames::kHudList4[i], 0.1f, 0.2f + 0.12f * float(i)});
    for (int i = 0; i < 3; ++i) out.push_back({pagenames::kHudList3[i], 0.3f + 0.2f * float(i), 0.9f});
    return out;
}
inline std::vector<std::string> masked_panels() {
    return {"hud_panel_0", "hud_panel_1", "hud_panel_2", "hud_panel_3"};
}

// The texts of the questions.
struct Text {
    std::string key, text;
};
inline std::vector<Text> questions() {
    return {{narrow(hud::kRestartQuestionSpecial), "Restart? This level's progress is lost."},
            {narrow(hud::kRestartQuestion), "Restart the level?"},
            {narrow(hud::kRetryQuestion), "Go back to the last checkpoint?"},
            {narrow(hud::kQuitQuestionSpecial), "Quit? This level's progress is lost."},
            {narrow(hud::kQuitQuestion), "Quit to the menu?"}};
}

inline std::string button_layout(const Button& b) { return "hud_button_" + narrow(b.name); }
// The element of a button's layout that its widget takes touches in.
constexpr const char* kButtonArea = "button";

inline Item element(const std::string& type, const std::string& name, std::vector<uidocw::Point> points,
                    const std::string& colour = "") {
    Item i;
    i.type = type;
    i.name = name;
    i.points = std::move(points);
    i.colourName = colour;
    return i;
}
inline std::vector<uidocw::Point> rect_of(const Button& b) {
    return {at(-kButtonHalfWidth, -kButtonHalfHeight, b.ax, b.ay),
            at(kButtonHalfWidth, kButtonHalfHeight, b.ax, b.ay)};
}

// A button: a container named after it in `into`, and its own layout holding the area its widget
// takes touches in and its label, both filling it.
inline void add_button(Layout& into, std::vector<Layout>& out, const Button& b,
                       const std::string& text_colour) {
    Item box = element("container", narrow(b.name), rect_of(b));
    box.layout = button_layout(b);
    into.items.push_back(box);
    const std::vector<uidocw::Point> fill = {at(0, 0), at(0, 0, 1, 1)};
    Item label = element("textKey", narrow(b.name) + "_label", fill, text_colour);
    label.style = "body";
    label.align = "centre middle";
    label.textKey = b.label_key;
    out.push_back({button_layout(b), {element("rect", kButtonArea, fill, kHudButtonColour), label}});
}

// The HUD's root layout (the alternative HUD is the same) and the question's overlay.
inline std::vector<Layout> layouts(const std::string& text_colour) {
    std::vector<Layout> out, buttons;
    Layout root{narrow(hud::kRootLayout), {}};
    for (const std::string& p : masked_panels()) root.items.push_back(element("plain", p, {at(0, 0)}));
    const std::vector<Button> all = hud_buttons();
    // The rows come first: the buttons are drawn over them.
    for (const Row& r : panel_rows())
        root.items.push_back(element("rect", narrow(r.name),
                                     {at(-kButtonHalfWidth - 6, -kButtonHalfHeight - 3, r.ax, r.ay),
                                      at(kButtonHalfWidth + 6, kButtonHalfHeight + 3, r.ax, r.ay)},
                                     kHudRowColour));
    for (const Button& b : all) add_button(root, buttons, b, text_colour);
    Layout alt = root;
    alt.name = narrow(hud::kRootLayoutAlt);
    out.push_back(root);
    out.push_back(alt);

    Layout question{narrow(overlay::kConfirm), {}};
    question.items.push_back(element("rect", "question_box",
                                     {at(0, 0, 0, kQuestionTop), at(0, 0, 1, kQuestionBottom)},
                                     kQuestionBoxColour));
    Item text = element("text", narrow(overlay::kTitleText),
                        {at(0, 0, 0, kQuestionTop), at(0, 0, 1, kQuestionBottom)}, text_colour);
    text.style = "body";
    text.align = "centre middle";
    question.items.push_back(text);
    for (const Button& b : question_buttons()) add_button(question, buttons, b, text_colour);
    out.push_back(question);
    out.insert(out.end(), buttons.begin(), buttons.end());
    return out;
}

// ---- the pause menu's settings ----

// The settings screen the pause menu's popup shows over the level: a dark panel, the options list
// of the menu's options page, its title over the list's frame (the popup's message text, two
// containers down), and Back and Apply below it, where the options page has them.
inline const std::string kSettingsTitleKey = narrow(hud::kSettingsScreenMessage);
// The list's own layout here: the options page's, its page indicator just above the rows, where
// the options page shows its own (that page's code draws the list's own elements in the middle
// half of the screen; the settings screen draws them as they are).
constexpr const char* kSettingsListLayout = "settings_options_list";
constexpr float kSettingsIndicatorTop = 320.0f / 4 + standin_menu::kIndicatorTop;
constexpr const char* kSettingsTitle = "Settings";
inline std::vector<Button> settings_buttons() {
    return {{hud::kPopupBackButton, "HUD_SETTINGS_BACK", "Back", 0.3f, 0.84f},
            {hud::kSettingsApplyButton, "HUD_SETTINGS_APPLY", "Apply", 0.7f, 0.84f}};
}
inline std::string settings_button_layout(const Button& b) { return "settings_button_" + narrow(b.name); }

inline std::vector<Layout> settings_layouts(const std::string& text_colour) {
    const std::vector<uidocw::Point> fill = {at(0, 0), at(0, 0, 1, 1)};
    // The dark panel behind it all is the list's own frame, which comes in with the rows (the
    // screen's transition shows the list once the pause menu has gone): a panel of its own would
    // stand empty until then.
    Layout screen{narrow(hud::kSettingsScreenLayout), {}};
    Item list = element("container", narrow(MenuNames::kOptionsList), fill);
    list.layout = kSettingsListLayout;
    screen.items.push_back(list);
    // The title after the list, over the list's frame (which covers the screen).
    Item frame = element("container", narrow(hud::kPopupFrame), fill);
    frame.layout = "settings_popup_frame";
    screen.items.push_back(frame);
    std::vector<Layout> out;
    for (const Button& b : settings_buttons()) {
        Item box = element("container", narrow(b.name), rect_of(b));
        box.layout = settings_button_layout(b);
        screen.items.push_back(box);
        Item label = element("textKey", narrow(b.name) + "_label", fill, text_colour);
        label.style = "body";
        label.align = "centre middle";
        label.textKey = b.label_key;
        Layout inside{settings_button_layout(b),
                      {element("rect", kButtonArea, fill, standin_menu::kButtonColour)}};
        for (Item& look : standin_menu::pressed_looks()) inside.items.push_back(std::move(look));
        inside.items.push_back(label);
        out.push_back(inside);
    }
    out.insert(out.begin(), screen);
    out.push_back(standin_menu::options_list_layout(kSettingsListLayout, kSettingsIndicatorTop, text_colour));
    Item body = element("container", narrow(hud::kPopupBody), {at(0, 0, 0, 0.04f), at(0, 0, 1, 0.26f)});
    body.layout = "settings_popup_body";
    out.push_back({"settings_popup_frame", {body}});
    Item title = element("text", narrow(hud::kPopupMessage), fill, text_colour);
    title.style = "title";
    title.align = "centre middle";
    out.push_back({"settings_popup_body", {title}});
    return out;
}

// ---- the world message ----

// The panel that shows a world message for a while (a checkpoint's, when the checkpoint becomes
// the current one): a band across the upper part of the screen with the message's text; the band
// is the first of the four parts its animation moves. The panel lays its layout out without a size
// (the level's first message comes before the HUD knows the screen's), in layout units from the
// top left corner of a screen 320 units high and as wide as its shape makes it: the band reaches
// past the right edge of the widest screen, and the text, from the left, fits the narrowest one
// (4:3), on one line or two (the band is as tall as two lines).
constexpr float kMessageTop = 0.13f, kMessageBottom = 0.25f;
// The band's width: a 21:9 screen's, 320 units high.
constexpr float kMessageWidth = 320.0f * 21 / 9;
// The text's box: inside a 4:3 screen, a margin from each side.
constexpr float kMessageTextWidth = 320.0f * 4 / 3, kMessageTextMargin = 12.0f;
// The names the world message panel looks up in its layout.
constexpr const char* kMessageLayout = "hud_message_world";
constexpr const char *kMessageStatic = "static_1", *kMessageText = "text_1", *kMessageBox = "box_1";
constexpr const char* kMessageParts[4] = {"item_1", "item_2", "item_3", "item_4"};
// The first level's checkpoints' messages: the start's goal, and the checkpoint's (which says
// nothing of the store it makes: a store that fails says so in the window's title).
inline std::vector<Text> checkpoint_messages() {
    return {{"level01_goal_door", "Find the switch that unlocks the door"},
            {"level01_goal_end", "Checkpoint reached. The way out is past the yard"}};
}
inline std::vector<Layout> message_layouts(const std::string& text_colour) {
    const std::vector<uidocw::Point> band = {at(0, kMessageTop * 320),
                                             at(kMessageWidth, kMessageBottom * 320)};
    const std::vector<uidocw::Point> line = {
        at(kMessageTextMargin, kMessageTop * 320),
        at(kMessageTextWidth - kMessageTextMargin, kMessageBottom * 320)};
    Item box = element("container", kMessageBox, band);
    box.layout = "hud_message_world_parts";
    Item text = element("text", kMessageText, line, text_colour);
    text.style = "body";
    text.align = "left middle";
    // The band is the first of the parts the panel animates: they come in at the end of its appear
    // and stay until three tenths of a second into its half-second hide (a static element shows
    // only while the panel is neither appearing nor hiding: the text, drawn all along, stood on the
    // bare wall for the whole of the hide).
    Layout parts{"hud_message_world_parts",
                 {element("rect", kMessageParts[0], {at(0, 0), at(0, 0, 1, 1)}, kHudRowColour)}};
    for (size_t i = 1; i < std::size(kMessageParts); i++)
        parts.items.push_back(element("plain", kMessageParts[i], {at(0, 0)}));
    return {{kMessageLayout, {element("plain", kMessageStatic, {at(0, 0)}), box, text}}, parts};
}

inline std::vector<Text> texts() {
    std::vector<Text> out = questions();
    for (const Text& t : checkpoint_messages()) out.push_back(t);
    out.push_back({kSettingsTitleKey, kSettingsTitle});
    for (const Button& b : settings_buttons()) out.push_back({b.label_key, b.label});
    for (const Button& b : hud_buttons()) out.push_back({b.label_key, b.label});
    for (const Button& b : question_buttons()) out.push_back({b.label_key, b.label});
    return out;
}

}  // namespace standin_hud
