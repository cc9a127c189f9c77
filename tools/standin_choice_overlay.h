// The layouts of the choice overlay that covers the level before play: a prompt in a box, three
// option buttons in a row and the accept button in the middle of the screen. Each button is a
// container whose two groups hold the four state looks and a label, the parts the group-state
// button binds by name.
#pragma once

#include <string>
#include <vector>

#include "game/screens/choice_overlay_names.h"
#include "tools/ui_document_writer.h"

namespace standin_choice {

using uidocw::at;
using uidocw::Item;
using uidocw::Layout;

inline std::string narrow(const char16_t* s) { return uidocw::narrow(s); }

// The accept button's rectangle: centred, 160 x 60 layout units.
inline constexpr float kAcceptHalfWidth = 80, kAcceptHalfHeight = 30;
// The option buttons' row: its centre line and the buttons' centres as fractions of the width,
// far enough apart that the buttons stay apart on the narrowest screen (4:3, 427 units wide).
inline constexpr float kOptionRow = 0.3f;
inline constexpr float kOptionCentres[3] = {0.18f, 0.5f, 0.82f};
inline constexpr float kOptionHalfWidth = 60, kOptionHalfHeight = 25;
// The prompt's box above the option buttons' row (layout units from the top of the screen).
inline constexpr float kPromptTop = 10, kPromptBottom = 62;

inline Item item(const std::string& type, const std::string& name, std::vector<uidocw::Point> points,
                 const std::string& colour = "") {
    Item i;
    i.type = type;
    i.name = name;
    i.points = std::move(points);
    i.colourName = colour;
    return i;
}
inline Item container(const std::string& name, const std::string& layout, std::vector<uidocw::Point> points) {
    Item i = item("container", name, std::move(points));
    i.layout = layout;
    return i;
}
inline Item label(const std::string& name, const std::string& style, const std::string& colour = "text") {
    Item i = item("text", name, {at(0, 0), at(0, 0, 1, 1)}, colour);
    i.style = style;
    i.align = "centre middle";
    return i;
}

// One group of a button: the four state looks (filled rectangles) and the label over them, in
// the colour that reads on them.
inline Layout button_group(const std::string& layout, const std::string& prefix, const std::string& colour,
                           const std::string& label_colour) {
    Layout l{layout, {}};
    for (int i = 0; i < 4; ++i)
        l.items.push_back(item("rect", prefix + std::to_string(i), {at(0, 0), at(0, 0, 1, 1)}, colour));
    l.items.push_back(label("group_label", "body", label_colour));
    return l;
}

inline std::vector<Layout> layouts() {
    namespace N = choice_names;
    const std::vector<uidocw::Point> whole = {at(0, 0), at(0, 0, 1, 1)};
    // "button" is the area a button takes touches in.
    Layout look{"choice_button_look",
                {item("rect", "button", whole, "shade"), container("group_on", "choice_button_on", whole),
                 container("group_off", "choice_button_off", whole)}};
    Layout overlay{narrow(N::kLayout), {item("rect", "choice_backdrop", whole, "shade")}};
    overlay.items.push_back(container(narrow(N::kPromptBox), "choice_box_look",
                                      {at(-200, kPromptTop, 0.5f, 0), at(200, kPromptBottom, 0.5f, 0)}));
    const char16_t* options[3] = {N::kOption0, N::kOption1, N::kOption2};
    for (int i = 0; i < 3; ++i)
        overlay.items.push_back(
            container(narrow(options[i]), look.name,
                      {at(-kOptionHalfWidth, -kOptionHalfHeight, kOptionCentres[i], kOptionRow),
                       at(kOptionHalfWidth, kOptionHalfHeight, kOptionCentres[i], kOptionRow)}));
    overlay.items.push_back(container(narrow(N::kClose), look.name,
                                      {at(-kAcceptHalfWidth, -kAcceptHalfHeight, 0.5f, 0.5f),
                                       at(kAcceptHalfWidth, kAcceptHalfHeight, 0.5f, 0.5f)}));
    Layout box{"choice_box_look",
               {item("rect", "choice_box_fill", whole, "panel"),
                container(narrow(N::kPromptInner), "choice_inner_look", whole)}};
    Layout inner{"choice_inner_look", {label(narrow(N::kPromptText), "title")}};
    // Once the story is done the overlay shows its second layout; the stand-in's is the same.
    Layout story_done = overlay;
    story_done.name = narrow(N::kLayoutStoryDone);
    return {overlay, story_done, look,
            // (The selected button's bright accent takes the dark panel's colour for its label.)
            button_group("choice_button_on", "on_", "accent", "panel"),
            button_group("choice_button_off", "off_", "panel", "text"), box, inner};
}

// The texts the overlay shows: its prompt, and the labels of its option buttons and its accept
// button, which the buttons take from the text table under their own names.
struct Text {
    std::string key, text;
};
inline std::vector<Text> texts() {
    namespace N = choice_names;
    return {{narrow(N::kPromptKey), "Choose how to begin"},
            {narrow(N::kOption0), "Quietly"},
            {narrow(N::kOption1), "Steadily"},
            {narrow(N::kOption2), "Boldly"},
            {narrow(N::kClose), "Begin"}};
}

}  // namespace standin_choice
