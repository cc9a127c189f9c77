// The stand-in pack's pick-ups as a player meets them: the small box each one lies in the level as
// (the model every pick-up shows), and the card the game shows over one the player comes near,
// drawn from the card layout of the item's kind: the item's name, for rounds their number, and that
// a tap on its marker takes it.
#pragma once

#include <string>
#include <vector>

#include "game/gamedata/inventory_keys.h"
#include "tools/ui_document_writer.h"

namespace standin_pickups {

using uidocw::at;

// The model the pick-ups fetch by name, and the half size of its box in units: small beside the
// player (1.8 units tall), as an item on the floor is.
inline const std::string kModel = "pickup";
constexpr float kModelHalfSize = 0.15f;

// The card's panel: the game lays the layout of the item's kind out in a square of kPanelUnits
// whose first corner is the panel's middle, so the layouts place their parts around that corner.
constexpr float kPanelUnits = 256.0f, kHalf = kPanelUnits / 2;
// The layouts by kind (the weapons, tools and the relic; the four kinds of rounds) and the
// elements the game fills: the name, the hint, the number of rounds, and an icon per kind of which
// the game shows the item's own.
constexpr const char* kGearLayout = "pickup_card_gear";
constexpr const char* kAmmoLayout = "pickup_card_ammo";
constexpr const char *kNameElement = "name", *kHintElement = "description", *kAmountElement = "amount";
inline const std::vector<std::string> kGearIcons = {"icon_pistol",   "icon_rifle",  "icon_shotgun",
                                                    "icon_launcher", "icon_medkit", "icon_scanner",
                                                    "icon_torch",    "icon_relic"};
inline const std::vector<std::string> kAmmoIcons = {"icon_pistol_ammo", "icon_shells", "icon_rounds",
                                                    "icon_grenades"};
// The card's colours (ARGB): a dark panel with a light edge, and the icon's mark.
constexpr uint32_t kCardPanel = 0xE0182838, kCardEdge = 0xFFE0A020, kCardIcon = 0xFFE0A020;
constexpr const char *kCardPanelColour = "card_panel", *kCardEdgeColour = "card_edge",
                     *kCardIconColour = "card_icon";

// The texts the cards show: the names of the pack's items and the hint every card shows.
constexpr const char* kHintKey = "pickup_card_hint";
constexpr const char* kHint = "Tap its marker to take it";
struct Text {
    std::string key, text;
};
inline std::vector<Text> texts() {
    namespace ik = inventorykeys;
    auto key = [](const char16_t* k) {
        std::string s;
        for (; *k; k++) s.push_back(char(*k));
        return s;
    };
    return {{key(ik::kNameKeys[0]), "Pistol"},
            {key(ik::kNameKeys[7]), "Pistol rounds"},
            {key(ik::kNameKeys[15]), "Relic"},
            {kHintKey, kHint}};
}

inline uidocw::Item element(const std::string& type, const std::string& name,
                            std::vector<uidocw::Point> points, const std::string& colour) {
    uidocw::Item i;
    i.type = type;
    i.name = name;
    i.points = std::move(points);
    i.colourName = colour;
    return i;
}
// A box of the panel, in units from its middle.
inline std::vector<uidocw::Point> box(float x0, float y0, float x1, float y1) {
    return {at(x0, y0), at(x1, y1)};
}

// The card's text styles (the UI document's) and the sizes of their fonts: the name large and
// upper-cased, the hint and the number of rounds smaller.
constexpr const char *kNameStyle = "card_name", *kHintStyle = "card_hint";
constexpr float kNameFontSize = 28, kHintFontSize = 22;

// The card's edge, and the margin its texts keep inside it (a line drawn as wide as its box, or
// laid out around it, would touch the edge).
constexpr float kCardEdgeWidth = 6, kCardInner = kHalf - kCardEdgeWidth, kCardTextMargin = 8;
// The boxes of the name along the card's top (one line, or two where it has two words) and of the
// hint along its bottom (three lines at most), in units from the card's middle, and the icon's
// left of the middle: the middle stays clear for the marker, as large as a third of the card.
constexpr float kNameTop = -kCardInner + kCardTextMargin, kNameBottom = -50, kHintTop = 46,
                kHintBottom = kCardInner - 4, kIconLeft = -kCardInner + 16, kIconTop = -42, kIconSize = 28;

// A card's layout: the edge and the panel filling the square, the name along its top, the number of
// rounds for the rounds' card and the hint along its bottom, each inside the edge in every language.
// Its middle stays clear: the item's marker, which the player taps, shows there, as large as a third
// of the card. The icons (one of them shown) sit left of the marker, in the card's upper left
// quarter, below the name's two lines (and across from the rounds' number).
inline uidocw::Layout card_layout(const std::string& name, const std::vector<std::string>& icons, bool amount,
                                  const std::string& text_colour) {
    constexpr float INNER = kCardInner, TEXT = INNER - kCardTextMargin;
    uidocw::Layout l{name,
                     {element("rect", "card_edge", box(-kHalf, -kHalf, kHalf, kHalf), kCardEdgeColour),
                      element("rect", "card_panel", box(-INNER, -INNER, INNER, INNER), kCardPanelColour)}};
    for (const std::string& icon : icons) {
        uidocw::Item i =
            element("rect", icon, box(kIconLeft, kIconTop, kIconLeft + kIconSize, kIconTop + kIconSize),
                    kCardIconColour);
        i.visible = 0;
        l.items.push_back(i);
    }
    auto text = [&](const char* element_name, const std::string& style, std::vector<uidocw::Point> points) {
        uidocw::Item t = element("text", element_name, std::move(points), text_colour);
        t.style = style;
        t.align = "centre middle";
        return t;
    };
    l.items.push_back(text(kNameElement, kNameStyle, box(-TEXT, kNameTop, TEXT, kNameBottom)));
    if (amount) l.items.push_back(text(kAmountElement, kHintStyle, box(50, -40, TEXT, 40)));
    l.items.push_back(text(kHintElement, kHintStyle, box(-TEXT, kHintTop, TEXT, kHintBottom)));
    return l;
}
// The overlay the game scrolls over a card, added to its colours: black (adding nothing) but for a
// faint light band across it, a sheen that moves over the card.
inline const std::string kOverlayImage = "pickup_card_overlay";
constexpr uint32_t kOverlaySize = 16;
inline std::vector<uint8_t> overlay_rgba() {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < kOverlaySize; y++)
        for (uint32_t x = 0; x < kOverlaySize; x++) {
            const uint8_t v = (x + y) % kOverlaySize < 3 ? 48 : 0;
            out.insert(out.end(), {v, v, v, 255});
        }
    return out;
}

inline std::vector<uidocw::Layout> card_layouts(const std::string& text_colour) {
    return {card_layout(kGearLayout, kGearIcons, false, text_colour),
            card_layout(kAmmoLayout, kAmmoIcons, true, text_colour)};
}

}  // namespace standin_pickups
