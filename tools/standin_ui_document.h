// The UI resource document of the stand-in asset pack: its fonts, text styles (with a drop shadow
// and case mappings), named colours, the layouts the start-up screens fetch, and a test screen
// with an item of every kind, one of them a container of a layout that comes later.
#pragma once

#include "game/shell/asset_names.h"
#include "tools/standin_choice_overlay.h"
#include "tools/standin_hud.h"
#include "tools/standin_menu.h"
#include "tools/standin_pickups.h"
#include "tools/standin_unlocks.h"
#include "tools/ui_document_writer.h"

namespace standin_ui {

using uidocw::at;

inline std::string narrow(const char16_t* s) { return uidocw::narrow(s); }

// Colours by name (ARGB).
constexpr uint32_t kText = 0xFFFFFFFF, kAccent = 0xFFE0A020, kPanel = 0xFF203040, kShade = 0x80000000;

inline uidocw::Item item(const std::string& type, const std::string& name, std::vector<uidocw::Point> points,
                         const std::string& colour = "") {
    uidocw::Item i;
    i.type = type;
    i.name = name;
    i.points = std::move(points);
    i.colourName = colour;
    return i;
}
inline uidocw::Item text(const std::string& type, const std::string& name, const std::string& style,
                         std::vector<uidocw::Point> points, const std::string& align = "centre middle") {
    uidocw::Item i = item(type, name, std::move(points), "text");
    i.style = style;
    i.align = align;
    return i;
}

// The splash pages' texts: the logo page's title; the second page's title, the pack's notice
// under it and, at the bottom, the word that a tap goes on (the front end's splash waits there).
constexpr const char* kSplashTitleKey = "splash_title";
// The logo page shows the title the main menu shows.
constexpr const char* kSplashTitle = "cvpc native";
constexpr const char* kPackTitleKey = "splash_pack_title";
constexpr const char* kPackTitle = "Stand-in pack";
constexpr const char* kTapHintKey = "splash_tap_hint";
constexpr const char* kTapHint = "Tap to go on";
// The boxes of the second page, as shares of the screen's height (the whole width, the notice a
// tenth in from each side).
constexpr float kPackTitleTop = 0.15f, kPackTitleBottom = 0.35f, kNoticeTop = 0.4f, kNoticeBottom = 0.7f;
constexpr float kNoticeSide = 0.1f, kHintTop = 0.82f, kHintBottom = 0.92f;

inline uidocw::Item splash_text(const std::string& name, const std::string& style, const std::string& key,
                                std::vector<uidocw::Point> points) {
    uidocw::Item i = text("textKey", name, style, std::move(points));
    i.textKey = key;
    return i;
}
inline uidocw::Item background() { return item("rect", "background", {at(0, 0), at(0, 0, 1, 1)}, "panel"); }

// The logo page: a full-screen panel with the title.
inline uidocw::Layout splash_logo_layout() {
    return {narrow(assetnames::kSplashLogoLayout),
            {background(),
             splash_text("title", "title", kSplashTitleKey, {at(0, 0, 0, 0.3f), at(0, 0, 1, 0.5f)})}};
}
// The second page: the pack's title, its notice and the tap hint.
inline uidocw::Layout splash_pack_layout() {
    return {narrow(assetnames::kSplashStudioLayout),
            {background(),
             splash_text("title", "title", kPackTitleKey,
                         {at(0, 0, 0, kPackTitleTop), at(0, 0, 1, kPackTitleBottom)}),
             splash_text("notice", "body", narrow(assetnames::kNoticeTextKey),
                         {at(0, 0, kNoticeSide, kNoticeTop), at(0, 0, 1 - kNoticeSide, kNoticeBottom)}),
             splash_text("hint", "small", kTapHintKey, {at(0, 0, 0, kHintTop), at(0, 0, 1, kHintBottom)})}};
}
// The notice page of a start that shows the notice alone.
inline uidocw::Layout splash_notice_layout() {
    return {narrow(assetnames::kSplashNoticeLayout),
            {background(),
             splash_text("notice", "body", narrow(assetnames::kNoticeTextKey),
                         {at(0, 0, kNoticeSide, kNoticeTop), at(0, 0, 1 - kNoticeSide, kNoticeBottom)})}};
}

inline uidocw::Document document() {
    uidocw::Document d;
    // (The third and the fourth for the cards over the pick-ups, the item's name and the hint: a
    // card's panel is laid out in 256 units and shown a hundred pixels or so tall. The name, upper
    // case, is one line of the card's width in every language; the hint is three lines at most
    // between the marker in the card's middle and its bottom edge.)
    d.fonts = {{16.0f, "standin_sans.ttf", ""},
               {28.0f, "standin_sans.ttc", ""},
               {standin_pickups::kNameFontSize, "standin_sans.ttf", ""},
               {standin_pickups::kHintFontSize, "standin_sans.ttf", ""}};
    uidocw::Style body;
    body.name = "body";
    body.colour = kText;
    body.font = 0;
    body.caseText = "none";
    uidocw::Style title;
    title.name = "title";
    title.colour = kAccent;
    title.font = 1;
    title.linked = 0;
    title.shadow = 1;
    title.shadowColour = kShade;
    title.shadowOffset = 2;
    title.caseText = "upper";
    uidocw::Style small;
    small.name = "small";
    small.colour = 0xFFB0B0B0;
    small.font = 0;
    small.caseText = "lower";
    uidocw::Style card_name = body;
    card_name.name = standin_pickups::kNameStyle;
    card_name.font = 2;
    card_name.caseText = "upper";
    uidocw::Style card_hint = body;
    card_hint.name = standin_pickups::kHintStyle;
    card_hint.font = 3;
    // The won game's notice: the larger font, shadowed, on its dark panel.
    uidocw::Style notice = body;
    notice.name = standin_menu::kNoticeStyle;
    notice.font = 1;
    notice.shadow = 1;
    notice.shadowColour = 0xFF000000;
    notice.shadowOffset = 2;
    d.styles = {body, title, small, card_name, card_hint, notice};
    // The signs of the option rows' arrows: the larger font of the cards' hints, so that their thin
    // strokes are drawn whole.
    uidocw::Style sign = body;
    sign.name = standin_menu::kSignStyle;
    sign.font = 3;
    d.styles.push_back(sign);
    d.colours = {{"text", kText},
                 {"accent", kAccent},
                 {"panel", kPanel},
                 {"shade", kShade},
                 {standin_menu::kButtonColour, standin_menu::kButton},
                 {standin_menu::kNoticePanelColour, standin_menu::kNoticePanelArgb},
                 {standin_menu::kButtonEdgeColour, standin_menu::kButtonEdge},
                 {standin_menu::kButtonSelectedColour, standin_menu::kButtonSelected},
                 {standin_menu::kButtonPressedColour, standin_menu::kButtonPressed},
                 {standin_menu::kOptionsFrameColour, standin_menu::kOptionsFrame},
                 {standin_hud::kHudButtonColour, standin_hud::kHudButton},
                 {standin_hud::kHudRowColour, standin_hud::kHudRow},
                 {standin_hud::kQuestionBoxColour, standin_hud::kQuestionBox},
                 {standin_pickups::kCardPanelColour, standin_pickups::kCardPanel},
                 {standin_pickups::kCardEdgeColour, standin_pickups::kCardEdge},
                 {standin_pickups::kCardIconColour, standin_pickups::kCardIcon}};
    for (const uidocw::Colour& c : standin_unlocks::colours()) d.colours.push_back(c);

    // The test screen fits a 320 x 240 window.
    uidocw::Item sprite = item("sprite", "icon", {at(10, 150)}, "accent");
    sprite.image = "icon";
    sprite.width = 32;
    sprite.height = 32;
    uidocw::Item image = item("image", "banner", {at(10, 10), at(150, 40)}, "accent");
    image.image = "banner";
    image.blend = "alpha";
    uidocw::Item box = item("container", "panel", {at(170, 10), at(310, 150)});
    box.layout = "TestPanel";
    uidocw::Item label = text("label", "heading", "title", {at(10, 50), at(150, 80)});
    uidocw::Item caption = text("text", "caption", "body", {at(10, 90)}, "left top");
    uidocw::Item hint = text("textKey", "hint", "small", {at(10, 115), at(150, 135)}, "left middle");
    hint.textKey = "viewer_title";
    uidocw::Item hidden = item("rect", "hidden", {at(0, 0), at(10, 10)}, "accent");
    hidden.visible = 0;
    uidocw::Item panel_text = text("text", "panel_text", "body", {at(10, 10), at(130, 40)});
    d.layouts = {
        splash_logo_layout(),
        splash_pack_layout(),
        splash_notice_layout(),
        {"TestScreen",
         {item("rect", "backdrop", {at(0, 0), at(0, 0, 1, 1)}, "panel"), image, sprite, label, caption, hint,
          box, item("plain", "marker", {at(5, 5)}), item("area", "hotspot", {at(200, 170), at(260, 200)}),
          hidden}},
        {"TestPanel", {item("rect", "panel_fill", {at(0, 0), at(0, 0, 1, 1)}, "shade"), panel_text}},
    };
    for (uidocw::Layout& l : standin_menu::layouts("text")) d.layouts.push_back(std::move(l));
    for (const uidocw::Layout& l : standin_choice::layouts()) d.layouts.push_back(l);
    // The result screen a level's end shows.
    for (uidocw::Layout& l : standin_menu::result_layouts("text")) d.layouts.push_back(std::move(l));
    // The screen the player's loss shows before the result.
    d.layouts.push_back(standin_menu::interlude_layout("text"));
    // The in-game HUD and the question its prompt shows.
    for (uidocw::Layout& l : standin_hud::layouts("text")) d.layouts.push_back(std::move(l));
    // The settings screen the pause menu opens.
    for (uidocw::Layout& l : standin_hud::settings_layouts("text")) d.layouts.push_back(std::move(l));
    for (uidocw::Layout& l : standin_hud::message_layouts("text")) d.layouts.push_back(std::move(l));
    // The cards over the pick-ups.
    for (uidocw::Layout& l : standin_pickups::card_layouts("text")) d.layouts.push_back(std::move(l));
    // The unlock announcer's panel and the unlocks page's screen.
    d.layouts.push_back(standin_unlocks::panel_layout("text"));
    for (uidocw::Layout& l : standin_unlocks::screen_layouts("text")) d.layouts.push_back(std::move(l));
    return d;
}

}  // namespace standin_ui
