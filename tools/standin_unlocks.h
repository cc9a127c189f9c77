// The stand-in pack's unlocks as the player meets them: the texts of its entries (their titles and
// what each needs), the unlock announcer's panel, the unlocks page's screen with its list of
// entries and the detail of the chosen one, and the icons the announcer shows. The definitions
// themselves are unlock_definitions_writer.h's; the UI document (standin_ui_document.h), the text
// tables and the announcer's file (standin_assets.h) take their parts from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/gamedata/profile_keys.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/unlock_screen_names.h"
#include "tools/standin_menu.h"
#include "tools/ui_document_writer.h"
#include "tools/unlock_definitions_writer.h"

namespace standin_unlocks {

using uidocw::at;
namespace W = screens::WidgetNames;

inline std::string narrow(const char16_t* s) { return uidocw::narrow(s); }

// ---- the texts ----

// The text keys of an entry: its title (the announcer's and the list's) and its hint (what it
// needs, the detail of the unlocks page).
inline std::string title_key(const std::string& name) {
    return name + narrow(profilekeys::kEntryTitleSuffix);
}
inline std::string hint_key(const std::string& name) { return name + narrow(profilekeys::kEntryHintSuffix); }

// The word over the announcer's title, and the markers of a row: unlocked, or waiting for the
// entries it depends on (its title is then the locked caption).
constexpr const char* kPanelCaptionKey = "unlock_panel_caption";
constexpr const char* kPanelCaption = "Unlocked";
constexpr const char* kMarkUnlockedKey = "MENU_UNLOCK_MARK";
constexpr const char* kMarkUnlocked = "Unlocked";
constexpr const char* kMarkLockedKey = "MENU_UNLOCK_WAITS";
constexpr const char* kMarkLocked = "Locked";
constexpr const char* kLockedCaption = "???";
constexpr const char* kNeedsOther = "Another unlock comes first";

struct Text {
    std::string key, text;
};
inline std::vector<Text> texts() {
    std::vector<Text> out;
    for (const unlockdefs::Definition& d : unlockdefs::standin_definitions()) {
        out.push_back({title_key(d.name), d.title});
        out.push_back({hint_key(d.name), d.hint});
    }
    out.push_back({narrow(profilekeys::kLockedByDependencyKey), kNeedsOther});
    out.push_back({narrow(W::kUnlockLockedKey), kLockedCaption});
    out.push_back({kPanelCaptionKey, kPanelCaption});
    out.push_back({kMarkUnlockedKey, kMarkUnlocked});
    out.push_back({kMarkLockedKey, kMarkLocked});
    return out;
}

// ---- the announcer's panel ----

// The panel in layout units from the top left corner of the screen (the announcer slides it in
// from the left and holds it a few units in): its backdrop, the entry's icon on its left, the
// caption and the entry's title beside it. It is narrower than the announcer's slide, so that it
// comes in from off the screen.
constexpr float kPanelWidth = 250.0f, kPanelTop = 6.0f, kPanelHeight = 44.0f;
constexpr float kIconInset = 6.0f, kIconSize = 32.0f, kTextLeft = 46.0f;
constexpr const char* kPanelColour = "unlock_panel";
constexpr uint32_t kPanelArgb = 0xF0182430u;
constexpr const char* kPanelEdgeColour = "unlock_panel_edge";
constexpr uint32_t kPanelEdgeArgb = 0xFFE0A020u;

inline uidocw::Layout panel_layout(const std::string& text_colour) {
    using standin_menu::element;
    const float bottom = kPanelTop + kPanelHeight;
    uidocw::Item caption = element(
        "textKey", "caption", {at(kTextLeft, kPanelTop + 2), at(kPanelWidth - 6, kPanelTop + 18)}, "accent");
    caption.style = "body";
    caption.align = "left middle";
    caption.textKey = kPanelCaptionKey;
    uidocw::Item title =
        element("text", narrow(profilekeys::kNotifierTitleElement),
                {at(kTextLeft, kPanelTop + 20), at(kPanelWidth - 6, bottom - 4)}, text_colour);
    title.style = "body";
    title.align = "left middle";
    return {
        narrow(profilekeys::kNotifierLayout),
        {element("rect", "panel_edge", {at(0, kPanelTop), at(kPanelWidth, bottom)}, kPanelEdgeColour),
         element("rect", "panel_back", {at(1, kPanelTop + 1), at(kPanelWidth - 1, bottom - 1)}, kPanelColour),
         element("plain", narrow(profilekeys::kNotifierIconElement),
                 {at(kIconInset, kPanelTop + kIconInset),
                  at(kIconInset + kIconSize, kPanelTop + kIconInset + kIconSize)}),
         caption, title}};
}

// An entry's icon in the announcer's file: a disc of the entry's colour on a dark square, with a
// light rim. The icons' colours in the order of the definitions.
constexpr uint32_t kIconPixels = 32;
inline std::vector<uint32_t> icon_colours() {  // RGB
    return {0x4CAF50, 0xE0A020, 0xD05040, 0x3C8CE0, 0xA050D0, 0x40C0C0, 0xE0E0E0};
}
inline std::string icon_name(const std::string& entry) {
    std::string t = narrow(profilekeys::kNotifierIconTemplate);
    return t.replace(t.find("{0}"), 3, entry);
}
inline std::vector<uint8_t> icon_rgba(uint32_t rgb) {
    std::vector<uint8_t> out;
    const float c = float(kIconPixels - 1) / 2;
    for (uint32_t y = 0; y < kIconPixels; y++)
        for (uint32_t x = 0; x < kIconPixels; x++) {
            const float dx = float(x) - c, dy = float(y) - c, r2 = dx * dx + dy * dy;
            const bool disc = r2 <= 12.0f * 12.0f, rim = !disc && r2 <= 14.0f * 14.0f;
            const uint32_t v = disc ? rgb : rim ? 0xF0F0F0 : 0x202830;
            out.insert(out.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255});
        }
    return out;
}

// ---- the unlocks page ----

// The page's screen over its middle, between the caption and the Back button, in layout units
// from the middle of the screen's width: the list of entries on the left, one row each in the
// order of the definitions, seen through the screen's window, and what the chosen entry needs on
// the right, on a dark frame behind both.
constexpr float kScreenTop = 86.0f, kScreenBottom = 250.0f, kHalfWidth = 204.0f, kGap = 8.0f;
constexpr float kInset = 4.0f, kRowHeight = 21.0f;
constexpr float kListLeft = -kHalfWidth + kInset, kListRight = -kGap / 2;
constexpr float kDetailLeft = kGap / 2, kDetailRight = kHalfWidth - kInset;
// A row's parts, as shares of its width: the title, then the marker.
constexpr float kRowTitleEnd = 0.6f;
// The look of a row: the buttons' colour while it is chosen (its first group), dark while another
// row is (the groups of an unlocked entry and of one still locked).
constexpr const char* kRowColour = "unlock_row";
constexpr uint32_t kRowArgb = 0xFF263A52u;
constexpr const char* kRowChosenColour = standin_menu::kButtonColour;
constexpr const char* kMarkColour = "accent";
constexpr const char* kLockedMarkColour = "unlock_waits";
constexpr uint32_t kLockedMarkArgb = 0xFFC0C0C0u;

inline uidocw::Item text_item(const std::string& type, const std::string& name, float x0, float x1,
                              const std::string& colour, const std::string& align = "left middle") {
    uidocw::Item i = standin_menu::element(type, name, {at(0, 0, x0, 0), at(0, 0, x1, 1)}, colour);
    i.style = "body";
    i.align = align;
    return i;
}
inline uidocw::Item container(const std::string& name, const std::string& layout,
                              std::vector<uidocw::Point> points) {
    uidocw::Item i = standin_menu::element("container", name, std::move(points));
    i.layout = layout;
    return i;
}
// A box from (x0, y0) to (x1, y1) in layout units from the top middle of the screen.
inline std::vector<uidocw::Point> box(float x0, float y0, float x1, float y1) {
    return {at(x0, y0, 0.5f, 0), at(x1, y1, 0.5f, 0)};
}

// The layouts of the screen's element and of a row (the list clones the template row once per
// entry and draws the rows down its window, each below the one before by its base's height): the
// row's base, and its three groups, each a fill with the entry's title and its markers.
inline std::vector<uidocw::Layout> screen_layouts(const std::string& text_colour) {
    using standin_menu::element;
    const std::vector<uidocw::Point> fill = {at(0, 0), at(0, 0, 1, 1)};
    const float top = kScreenTop + kInset, bottom = kScreenBottom - kInset;
    uidocw::Item detail_text =
        element("text", narrow(W::kUnlockablesDetailText), {at(8, 6), at(-8, -6, 1, 1)}, text_colour);
    detail_text.style = "body";
    detail_text.align = "left top";
    auto mark = [&](const char16_t* name, const char* key, const std::string& colour) {
        uidocw::Item i = text_item("textKey", narrow(name), kRowTitleEnd, 0.97f, colour, "right middle");
        i.textKey = key;
        return i;
    };
    auto group = [&](const std::string& layout, const std::string& colour, const char16_t* title,
                     std::vector<uidocw::Item> marks) {
        std::vector<uidocw::Item> items = {
            element("rect", layout + "_fill", {at(0, 1), at(0, -1, 1, 1)}, colour),
            text_item("text", narrow(title), 0.04f, kRowTitleEnd, text_colour)};
        for (uidocw::Item& m : marks) items.push_back(std::move(m));
        return uidocw::Layout{layout, std::move(items)};
    };
    return {
        {standin_menu::kUnlocksScreenLayout,
         {element("rect", narrow(W::kUnlockablesElement),
                  box(-kHalfWidth, kScreenTop, kHalfWidth, kScreenBottom), standin_menu::kOptionsFrameColour),
          // The screen's window: the list's rows are drawn inside it.
          element("plain", narrow(OptionPanelNames::kScreenFrame), box(kListLeft, top, kListRight, bottom)),
          container(narrow(W::kUnlockablesList), "menu_unlocks_rows",
                    box(kListLeft, top, kListRight, bottom)),
          container(narrow(W::kUnlockablesDetailGroup), "menu_unlocks_detail",
                    box(kDetailLeft, top, kDetailRight, bottom))}},
        {"menu_unlocks_rows",
         {container(narrow(W::kUnlockTemplateRow), "menu_unlocks_row", {at(0, 0), at(0, kRowHeight, 1, 0)})}},
        {"menu_unlocks_detail", {element("rect", "unlock_detail_fill", fill, kRowColour), detail_text}},
        {"menu_unlocks_row",
         {element("plain", narrow(W::kUnlockGroupA), {at(0, 0), at(0, kRowHeight, 1, 0)}),
          container(narrow(W::kUnlockGroupB), "menu_unlocks_plain", fill),
          container(narrow(W::kUnlockGroupC), "menu_unlocks_open", fill),
          container(narrow(W::kUnlockGroupD), "menu_unlocks_closed", fill)}},
        group("menu_unlocks_plain", kRowChosenColour, W::kUnlockBTitle,
              {mark(W::kUnlockBLocked, kMarkLockedKey, text_colour),
               mark(W::kUnlockBUnlocked, kMarkUnlockedKey, text_colour)}),
        group("menu_unlocks_open", kRowColour, W::kUnlockCTitle,
              {element("plain", narrow(W::kUnlockC1), fill),
               mark(W::kUnlockC2, kMarkUnlockedKey, kMarkColour)}),
        group("menu_unlocks_closed", kRowColour, W::kUnlockDTitle,
              {mark(W::kUnlockD1, kMarkLockedKey, kLockedMarkColour),
               element("plain", narrow(W::kUnlockD2), fill)}),
    };
}

inline std::vector<uidocw::Colour> colours() {
    return {{kPanelColour, kPanelArgb},
            {kPanelEdgeColour, kPanelEdgeArgb},
            {kRowColour, kRowArgb},
            {kLockedMarkColour, kLockedMarkArgb}};
}

}  // namespace standin_unlocks
