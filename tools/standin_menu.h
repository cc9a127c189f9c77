// The stand-in pack's front-end menu: the menu's scene model and the clips its pages play, the
// page layouts with their buttons and captions, and the texts they show. The pack's writer
// (standin_assets.h) and the UI document (standin_ui_document.h) take their menu parts from here;
// the tests compute what a menu frame must show from the same descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/screens/button_sounds.h"
#include "game/screens/front_end_names.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/save_slot_names.h"
#include "game/screens/unlock_screen_names.h"
#include "game/ui_controllers/page_names.h"
#include "tools/animation_definition_writer.h"
#include "tools/m3g_writer.h"
#include "tools/sound_bank_writer.h"
#include "tools/ui_document_writer.h"

namespace standin_menu {

using uidocw::at;

inline std::string narrow(const char16_t* s) { return uidocw::narrow(s); }

// ---- the scene and its clips ----

// The node the menu's camera follows: in front of the scene's cube, looking at it.
constexpr float kCameraDistance = 5.0f;
// The menu's projection keeps the scene's share of the screen's width at every shape of screen
// (its vertical field of view is a fixed one over the screen's aspect), while the pages' titles
// and buttons keep their places on the screen's height. The cube is widened a little and
// stretched upward and downward so that the menu's column (the main menu's title and its four
// buttons) stands inside it on the narrowest screen the menu is made for (4:3); on wider screens
// it reaches past the top and the bottom.
constexpr float kBackdropWiden = 1.15f, kBackdropStretch = 1.6f;

// The menu's scene: a group named after the file holding the given mesh (under a group that
// stretches it, see above) and the camera's anchor node, the root the model loader accepts.
// `mesh` adds the mesh to the file and returns its index.
template <class AddMesh>
inline m3gw::Bytes scene_model(AddMesh mesh) {
    m3gw::File file;
    m3gw::NodeRecord stretch;
    stretch.transform.component = true;
    stretch.transform.scale = {kBackdropWiden, kBackdropStretch, 1};
    const uint32_t me = file.add(m3gw::T_GROUP, m3gw::group(stretch, {mesh(file)}));
    m3gw::NodeRecord anchor;
    anchor.object.name(narrow(kFrontEndCameraNode));
    anchor.transform.component = true;
    anchor.transform.translation = {0, 0, kCameraDistance};
    const uint32_t camera_anchor = file.add(m3gw::T_GROUP, m3gw::group(anchor, {}));
    m3gw::NodeRecord g;
    std::string name = narrow(kFrontEndModel);
    g.object.name(name.substr(0, name.rfind('.')));
    file.add(m3gw::T_GROUP, m3gw::group(g, {me, camera_anchor}));
    return file.bytes();
}

// The definition's file name beside the model ("frontend.m3g" -> "frontend_anim.dat").
inline std::string clip_file_name() {
    const std::string model = narrow(kFrontEndModel);
    return model.substr(0, model.rfind('.')) + "_anim.dat";
}

// Clip lengths in frames (30 to the second).
constexpr uint16_t kTitleFrames = 30, kMoveFrames = 15, kIdleFrames = 60;

struct MenuClip {
    const char* name;
    uint16_t frames;
    bool loop;
};

// The clips the pages play: the title and the moves between pages run once and then hand over to
// the page (its idle clip or the next page); the idle clips and the pages that wait for a touch
// repeat.
inline std::vector<MenuClip> clips() {
    return {
        {"title", kTitleFrames, false},      {"ask", kMoveFrames, true},
        {"credits", kMoveFrames, true},      {"notice", kIdleFrames, true},
        {"intro", kIdleFrames, true},        {"to_main", kMoveFrames, false},
        {"to_slots", kMoveFrames, false},    {"to_options", kMoveFrames, false},
        {"to_extras", kMoveFrames, false},   {"to_more", kMoveFrames, false},
        {"to_list", kMoveFrames, false},     {"extras_again", kMoveFrames, false},
        {"more_again", kMoveFrames, false},  {"start_game", kMoveFrames, false},
        {"idle_main", kIdleFrames, true},    {"idle_slots", kIdleFrames, true},
        {"idle_options", kIdleFrames, true}, {"idle_extras", kIdleFrames, true},
        {"idle_more", kIdleFrames, true},    {"idle_list", kIdleFrames, true},
    };
}

inline m3gw::Bytes clip_definition() {
    animdef::Definition d;
    for (const MenuClip& c : clips()) {
        animdef::Clip clip;
        clip.name = c.name;
        clip.start = 1;
        clip.end = uint16_t(1 + c.frames);
        clip.loop = c.loop;
        d.clips.push_back(clip);
    }
    return animdef::write(d);
}

// ---- the page layouts ----

// Colours (ARGB) the menu adds to the document's named colours: buttons, their edges and the
// look of a selected entry of a list (a save slot, a choice of a new game).
constexpr uint32_t kButton = 0xFF2E5FA8, kButtonEdge = 0xFF9CC4F0, kButtonSelected = 0xFFA0580C,
                   kButtonPressed = 0xFF173462;
constexpr const char* kButtonColour = "button";
constexpr const char* kButtonPressedColour = "button_pressed";
constexpr const char* kButtonEdgeColour = "button_edge";
constexpr const char* kButtonSelectedColour = "button_selected";
// A slider's fill has the selected look, apart from its arrows' look.
constexpr uint32_t kSliderFill = kButtonSelected;
constexpr const char* kSliderFillColour = kButtonSelectedColour;

// A button of a page: its rectangle in layout units around an anchor (the share of the screen's
// width and height), the name its widget reports and the text key of its label.
constexpr float kButtonHalfWidth = 80.0f, kButtonHalfHeight = 14.0f;
// The buttons of a row of three along a page's foot are narrower, so that they stay apart on the
// narrowest screen (4:3, 427 units wide).
constexpr float kFootHalfWidth = 60.0f;
struct Button {
    const char16_t* name;
    std::string label_key, label;
    float ax, ay;                   // anchor: the button's centre as a share of the screen
    float half = kButtonHalfWidth;  // half the button's width in layout units
};
// A save slot's button is wider: it shows the slot's name and what the slot holds, each on one
// line (the level's title, its difficulty and the play time in hours, minutes and seconds).
// Wide enough, on the narrowest screen (4:3, 427 units), for the longest texts of the pack's
// languages each on one line: a level's or the finished game's name, a difficulty, a play time.
constexpr float kSlotHalfWidth = 205.0f;

// Whether a button is an entry of a list whose selected entry has its own look: the save slots
// (a slot's panel shows one of two groups) and the choices of a new game (a state button shows
// one of two looks).
inline bool is_slot(const Button& b) {
    using namespace MenuNames;
    for (const char16_t* n : {kSlot0, kSlot1, kSlot2})
        if (std::u16string(b.name) == n) return true;
    return false;
}
inline bool is_choice(const Button& b) {
    using namespace MenuNames;
    for (const char16_t* n : {kChoice0, kChoice1, kChoice2})
        if (std::u16string(b.name) == n) return true;
    return false;
}
inline float half_width(const Button& b) { return is_slot(b) ? kSlotHalfWidth : b.half; }

// A choice's two looks (the state buttons' pair of their first state): shown while it is
// selected or pressed, and while it is not.
constexpr const char* kLookSelected = "look_a0";
constexpr const char* kLookIdle = "look_b0";

// A slot's texts, as shares of its width: its name on the left (its label's key is the one the
// slot's panel names a saved slot by, MENU_SLOT_1 to 3); then "empty" for a slot without a saved
// game, or the saved level, its difficulty and its play time.
constexpr float kSlotNameEnd = 0.17f, kSlotEmptyStart = 0.18f, kSlotLevelEnd = 0.6f, kSlotKindEnd = 0.8f;
constexpr const char* kSlotEmptyKey = "MENU_SLOT_EMPTY";
constexpr const char* kSlotEmptyText = "Empty";
inline std::vector<std::pair<std::string, std::string>> slot_texts() {
    return {{kSlotEmptyKey, kSlotEmptyText},
            {narrow(saveslotnames::kFinishedKey), "Game finished"},
            {"MENU_SLOT_UNREADABLE", "Unreadable"},
            {"MENU_SLOT_UNKNOWN_LEVEL", "Unknown level"},
            {uidocw::narrow(saveslotnames::kKindKeys[0]), "Normal"},
            {uidocw::narrow(saveslotnames::kKindKeys[1]), "Hard"},
            {uidocw::narrow(saveslotnames::kKindKeys[2]), "Easy"}};
}

struct Page {
    std::string layout;
    std::string title_key, title;  // the caption (empty: the page has none)
    std::vector<Button> buttons;
    std::string note_key = {}, note = {};  // a line of text under the caption (empty: none)
    std::string note_element = {};         // the note's element, when the page names it
    std::string filled = {};  // a text element the menu fills with a text of its choice (empty: none)
};
// A page's note, or the text the menu fills in: a line across the middle of the screen.
constexpr float kNoteTop = 0.4f, kNoteBottom = 0.6f;
// The won game's notice: a dark panel across the middle of the screen (its share of the width at
// each side, its top and bottom as shares of the height), the text inside it in a style of its
// own (the larger font, with a shadow).
constexpr const char* kNoticePanel = "notice_panel";
constexpr const char* kNoticePanelColour = "notice_panel";
constexpr uint32_t kNoticePanelArgb = 0xF0182430u;
constexpr const char* kNoticeStyle = "notice";
constexpr float kNoticePanelLeft = 0.04f, kNoticeTextLeft = 0.07f, kNoticePanelTop = 0.3f,
                kNoticePanelBottom = 0.66f;
// (The notes of Extras and More are the first rows their transitions fade in.)
inline std::string note_name(const Page& p) {
    if (!p.note_element.empty()) return p.note_element;
    if (p.layout == "menu_extras") return narrow(pagenames::kType21[0]);
    if (p.layout == "menu_more") return narrow(pagenames::kType25[0]);
    return p.layout + "_note";
}

// The notice the menu shows when it opens once the game is won (the campaign's final level
// completed), and the page after it, which says what the current slot's mode means.
inline std::vector<std::pair<std::string, std::string>> notice_texts() {
    using namespace MenuNames;
    return {{narrow(kNoticeKey), "The game is won: the hall, the docks and the hill are behind you"},
            {narrow(kIntroKeys[0]), "On Normal the creature's blows land as they are"},
            {narrow(kIntroKeys[1]), "On Hard the creature's blows land harder, and rounds are few"},
            {narrow(kIntroKeys[2]), "On Easy the creature's blows land softly, and rounds are many"},
            {narrow(kIntroKeys[3]), "A new game offers Easy, Normal and Hard"}};
}

// The title shown above the main menu's buttons.
constexpr const char* kMenuTitleKey = "MENU_TITLE";
constexpr const char* kMenuTitle = "cvpc native";
// The title's box: from the top of the screen to this share of its height, the whole width.
constexpr float kTitleTop = 0.04f, kTitleBottom = 0.26f;
// The dark panel behind a title keeps this share of the screen's height free above and below it.
constexpr float kTitlePanelInset = 0.03f;

// The unlocks page's Back, below its screen, and the layout of the screen's element.
constexpr float kUnlocksBackY = 0.88f;
constexpr const char* kUnlocksScreenLayout = "menu_unlocks_screen";

inline std::vector<Page> pages() {
    using namespace MenuNames;
    const Page choices{narrow(kChoicesLayout),
                       "MENU_TITLE_CHOICES",
                       "New game",
                       // The choices by the mode the game gives each: mode 2 takes a quarter of the
                       // creatures' blows and packs the most rounds, mode 0 the blows as they are,
                       // mode 1 the most of them and the fewest rounds.
                       {{kChoice2, "MENU_CHOICE_2", "Easy", 0.5f, 0.36f},
                        {kChoice0, "MENU_CHOICE_0", "Normal", 0.5f, 0.50f},
                        {kChoice1, "MENU_CHOICE_1", "Hard", 0.5f, 0.64f},
                        {kChoiceStart, "MENU_CHOICE_START", "Start", 0.7f, 0.84f},
                        {kChoiceBack, "MENU_BACK", "Back", 0.3f, 0.84f}}};
    Page choices_story = choices;
    choices_story.layout = narrow(kChoicesLayoutStory);
    return {
        {narrow(kMainMenuLayout),
         "",
         "",
         {{kMainPlay, "MENU_MAIN_PLAY", "Play", 0.5f, 0.38f},
          {kMainOptions, "MENU_MAIN_OPTIONS", "Options", 0.5f, 0.52f},
          {kMainExtras, "MENU_MAIN_EXTRAS", "Extras", 0.5f, 0.66f},
          {kMainMore, "MENU_MAIN_MORE", "More", 0.5f, 0.80f}}},
        {"menu_slots",
         "MENU_TITLE_SLOTS",
         "Saved games",
         {{kSlot0, "MENU_SLOT_1", "Slot 1", 0.5f, 0.36f},
          {kSlot1, "MENU_SLOT_2", "Slot 2", 0.5f, 0.50f},
          {kSlot2, "MENU_SLOT_3", "Slot 3", 0.5f, 0.64f},
          {kSlotPlay, "MENU_SLOT_PLAY", "Play", 0.82f, 0.84f, kFootHalfWidth},
          {kSlotDelete, "MENU_SLOT_DELETE", "Delete", 0.5f, 0.84f, kFootHalfWidth},
          {kSlotBack, "MENU_BACK", "Back", 0.18f, 0.84f, kFootHalfWidth}}},
        // The question before a saved game is deleted: the selected slot's game goes, or the
        // slots page comes back with it.
        {narrow(kDeleteLayout),
         "",
         "",
         {{kDeleteYes, "MENU_DELETE_YES", "Delete", 0.7f, 0.84f},
          {kDeleteNo, "MENU_BACK", "Back", 0.3f, 0.84f}},
         narrow(kDeleteQuestionKey),
         "Delete the saved game of this slot?",
         narrow(kDeleteQuestion)},
        {narrow(kOptionsLayout),
         "MENU_TITLE_OPTIONS",
         "Options",
         {{kOptionsApply, "MENU_OPTIONS_APPLY", "Apply", 0.7f, 0.84f},
          {kOptionsBack, "MENU_BACK", "Back", 0.3f, 0.84f}}},
        choices,
        // Once the game is won the menu shows the choices' second layout; the stand-in's is the
        // same.
        choices_story,
        // Extras leads to the unlocks page, which lists what the profile holds (its list is the
        // unlockables screen's, in layouts()); More says that the stand-in game has no further
        // pages. Each leads back.
        {"menu_extras",
         "MENU_TITLE_EXTRAS",
         "Extras",
         {{kExtrasUnlocks, "MENU_EXTRAS_UNLOCKS", "Unlocks", 0.5f, 0.66f},
          {kExtrasBack, "MENU_BACK", "Back", 0.5f, 0.84f}},
         "MENU_EXTRAS_NOTE",
         "See what you have unlocked"},
        {narrow(screens::WidgetNames::kUnlocksPage),
         "MENU_TITLE_UNLOCKS",
         "Unlocks",
         {{kSubBack, "MENU_BACK", "Back", 0.5f, kUnlocksBackY}}},
        {"menu_more",
         "MENU_TITLE_MORE",
         "More",
         {{kMoreBack, "MENU_BACK", "Back", 0.5f, 0.84f}},
         "MENU_MORE_NOTE",
         "The stand-in game has no more pages"},
        {"menu_notice", "", "", {{kNoticeOk, "MENU_OK", "OK", 0.5f, 0.80f}}, "", "", "", narrow(kNoticeText)},
        {"menu_intro", "", "", {{kIntroOk, "MENU_OK", "OK", 0.5f, 0.80f}}, "", "", "", narrow(kIntroText)},
    };
}

// ---- the options page's list ----

// The option panels of the options page, one row each, in the order of their rows: the three
// sliders and the four choices its host always builds. The captions say what a choice does where
// the game is played: a computer has no vibration motor, and the control scheme's "On" turns off
// the sideways flick of the touch controls. A row shows its caption, then the left
// arrow, the value (a slider's track, a choice's text) and the right arrow.
struct OptionRow {
    const char16_t* name;
    bool choice;
    std::string caption_key, caption;
    int page;  // the options screen's page that shows the row (0 to 2)
};
// The screen's three pages hold the rows by what they set: the sound and the picture, the texts,
// the controls.
inline std::vector<OptionRow> option_rows() {
    using namespace OptionPanelNames;
    return {{kMusicVolume, false, "MENU_OPTION_MUSIC", "Music", 0},
            {kEffectsVolume, false, "MENU_OPTION_EFFECTS", "Effects", 0},
            {kBrightness, false, "MENU_OPTION_BRIGHTNESS", "Brightness", 0},
            {kLanguage, true, "MENU_OPTION_LANGUAGE", "Language", 1},
            {kSubtitles, true, "MENU_OPTION_SUBTITLES", "Subtitles", 1},
            {kVibration, true, "MENU_OPTION_VIBRATION", "Phone vibration", 2},
            {kControlScheme, true, "MENU_OPTION_CONTROLS", "Ignore flicks", 2}};
}
// The signs the option rows' arrows show, by their text keys: a choice's back and on, a slider's
// lower and raise (the fonts' en dash stands for the minus sign).
constexpr const char* kSignStyle = "sign";
struct OptionArrowSign {
    std::string key, text;
};
inline std::vector<OptionArrowSign> option_arrow_signs() {
    return {{"MENU_ARROW_BACK", "<"},
            {"MENU_ARROW_ON", ">"},
            {"MENU_ARROW_LOWER", "\u2013"},
            {"MENU_ARROW_RAISE", "+"}};
}
// The texts of a choice's two records.
constexpr const char* kOptionOn = "On";
constexpr const char* kOptionOff = "Off";

// The options screen's element covers the screen: the screen's three pages are each the screen's
// width, side by side, and the screen offers touches to its pages relative to its top left
// corner, where its pages' buttons have their rectangles. A page's rows lie in the list's box
// (layout units around the middle of the page, from the top of the screen), spread over its
// height, and a row's parts are shares of its width: caption, left arrow, value, right arrow.
constexpr int kOptionPages = 3, kRowsPerPage = 3;
constexpr float kListHalfWidth = 200.0f, kListTop = 90.0f, kListBottom = 243.0f, kRowHeight = 22.0f;
// The page indicator's box, in layout units from the top of the list's frame: clear of the frame's
// edge and of the first row.
constexpr float kIndicatorTop = 5.0f, kIndicatorHeight = 12.0f;
constexpr float kRowCaptionEnd = 0.4f, kRowLeftArrowEnd = 0.52f, kRowValueEnd = 0.86f,
                kRowRightArrowEnd = 0.98f;
constexpr float kRowLeftArrowStart = 0.42f, kRowRightArrowStart = 0.88f;
// The parts of a row leave a tenth of its height free above and below, so rows stay apart.
constexpr float kRowTop = 0.1f, kRowBottom = 0.9f;

// Where a row lies while its page is shown, in layout units on a screen `screen_width` units wide:
// the list's box in the middle of the screen, the row in its slot of the page, centred in it.
struct RowBox {
    int page;
    float left, width, top, height;
};
inline RowBox option_row_box(const char16_t* name, float screen_width) {
    const float slot = (kListBottom - kListTop) / float(kRowsPerPage);
    std::vector<int> on_page(kOptionPages, 0);  // the rows of each page above it
    for (const OptionRow& r : option_rows()) {
        if (std::u16string(r.name) == name)
            return {r.page, screen_width / 2 - kListHalfWidth, 2 * kListHalfWidth,
                    kListTop + slot * float(on_page[size_t(r.page)]) + (slot - kRowHeight) / 2, kRowHeight};
        on_page[size_t(r.page)]++;
    }
    return {-1, 0, 0, 0, 0};
}
// The middle of a part of a row (from x0 to x1, shares of its width) while its page is shown, in
// layout units on a screen `screen_width` units wide.
struct UnitPoint {
    float x, y;
};
inline UnitPoint option_row_point(const char16_t* name, float x0, float x1, float screen_width) {
    const RowBox r = option_row_box(name, screen_width);
    return {r.left + r.width * (x0 + x1) / 2, r.top + r.height / 2};
}
// A drag that turns the options screen to its next page runs from right to left across the
// screen (these shares of its width) between a page's first two rows, where no row takes it.
constexpr float kPageTurnFrom = 0.7f, kPageTurnTo = 0.3f;
constexpr float kPageTurnY = kListTop + (kListBottom - kListTop) / float(kRowsPerPage);
// The colour of the options screen's frame behind the rows: the dark panel, half covering the
// scene.
constexpr uint32_t kOptionsFrame = 0xC0203040;
constexpr const char* kOptionsFrameColour = "options_frame";

// The element names of a button's label and of a page's caption parts.
inline std::string label_name(const Button& b) { return narrow(b.name) + "_label"; }
// The layout inside a button's container, and the element of it that the button's widget takes
// touches in (the button widgets' own name for it).
// (The page is part of the name: the pages' ways back share their button's name.)
inline std::string button_layout(const std::string& page, const Button& b) {
    return "menu_button_" + page + "_" + narrow(b.name);
}
constexpr const char* kButtonArea = "button";
constexpr const char* kCaptionBox = "caption_box";
constexpr const char* kCaptionInner = "caption_inner";
constexpr const char* kCaptionText = "caption_text";
constexpr const char* kCaptionBoxLayout = "menu_caption_box";
constexpr const char* kCaptionInnerLayout = "menu_caption_inner";

inline uidocw::Item element(const std::string& type, const std::string& name,
                            std::vector<uidocw::Point> points, const std::string& colour = "") {
    uidocw::Item i;
    i.type = type;
    i.name = name;
    i.points = std::move(points);
    i.colourName = colour;
    return i;
}

// The options screen's element's own layout, named `name`: the screen's frame (its window, over
// the whole element), the host's element with the panels and the page path the screen shows (the
// layouts below), and the page indicator, its top `indicator_top` layout units down the element,
// centred above the rows.
constexpr const char* kOptionsListLayout = "menu_options_list";
inline uidocw::Layout options_list_layout(const std::string& name, float indicator_top,
                                          const std::string& text_colour) {
    using namespace OptionPanelNames;
    const std::vector<uidocw::Point> fill = {at(0, 0), at(0, 0, 1, 1)};
    uidocw::Item host = element("container", narrow(kHost), fill),
                 frame = element("container", narrow(kHostFrame), fill);
    host.layout = "menu_options_panels";
    frame.layout = "menu_options_frame";
    uidocw::Item indicator = element("text", narrow(kIndicator),
                                     {at(-kListHalfWidth, indicator_top, 0.5f, 0),
                                      at(kListHalfWidth, indicator_top + kIndicatorHeight, 0.5f, 0)},
                                     text_colour);
    indicator.style = "body";
    indicator.align = "centre middle";
    return {name, {element("rect", narrow(kScreenFrame), fill, kOptionsFrameColour), host, frame, indicator}};
}

// The layouts of the options list: the screen's frame, the host's element with a row container
// per panel (holding the panel's own container of the same name), the page path the screen
// shows and its page indicator; a panel's arrows, caption and value.
inline std::vector<uidocw::Layout> option_layouts(const std::string& text_colour) {
    using namespace OptionPanelNames;
    const std::vector<uidocw::Point> fill = {at(0, 0), at(0, 0, 1, 1)};
    auto container = [&](const char16_t* name, const std::string& layout, std::vector<uidocw::Point> points) {
        uidocw::Item i = element("container", narrow(name), std::move(points));
        i.layout = layout;
        return i;
    };
    auto text = [&](const std::string& type, const std::string& name, std::vector<uidocw::Point> points) {
        uidocw::Item i = element(type, name, std::move(points), text_colour);
        i.style = "body";
        i.align = "centre middle";
        return i;
    };
    auto span = [](float x0, float x1) {
        return std::vector<uidocw::Point>{at(0, 0, x0, kRowTop), at(0, 0, x1, kRowBottom)};
    };
    std::vector<uidocw::Layout> out = {options_list_layout(kOptionsListLayout, kIndicatorTop, text_colour)};
    out.push_back({"menu_options_frame", {container(kHostPages, "menu_options_pages", fill)}});
    out.push_back({"menu_options_pages", {container(kHostPage, "menu_options_page", fill)}});
    out.push_back({"menu_options_page", {}});
    uidocw::Layout panels{"menu_options_panels", {}};
    const std::vector<OptionRow> rows = option_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const OptionRow& r = rows[i];
        const std::string name = narrow(r.name);
        // The row on its page: the host's element is the screen's, its pages side by side.
        const RowBox box = option_row_box(r.name, 0);
        const float middle = float(box.page) + 0.5f;
        panels.items.push_back(container(
            r.name, "menu_option_row_" + name,
            {at(box.left, box.top, middle, 0), at(box.left + box.width, box.top + box.height, middle, 0)}));
        out.push_back({"menu_option_row_" + name, {container(r.name, "menu_option_" + name, fill)}});
        uidocw::Item caption = text("textKey", name + "_caption", span(0, kRowCaptionEnd));
        caption.textKey = r.caption_key;
        caption.align = "left middle";
        const std::string side = r.choice ? "choice" : "pair";
        out.push_back(
            {"menu_option_" + name,
             {caption,
              container(kLeftArrow, "menu_option_left_" + side, span(kRowLeftArrowStart, kRowLeftArrowEnd)),
              container(kValueBox, "menu_option_value_" + side, span(kRowLeftArrowEnd, kRowValueEnd)),
              container(kRightArrow, "menu_option_right_" + side,
                        span(kRowRightArrowStart, kRowRightArrowEnd))}});
    }
    out.push_back(panels);
    // The value: a slider's track with its fill (the slider moves the fill's right edge to the
    // value's share of the track), a choice's text over its box.
    out.push_back({"menu_option_value_pair",
                   {element("rect", narrow(kTrack), fill, kButtonEdgeColour),
                    element("rect", narrow(kSliderValue), fill, kSliderFillColour)}});
    // (The choice's text is white: its box is the dark pressed look, not the pale track.)
    out.push_back({"menu_option_value_choice",
                   {element("rect", narrow(kTrack), fill, kButtonPressedColour),
                    text("text", narrow(kChoiceText), fill)}});
    // The arrows: the area they take touches in, their plain looks and the looks of their kind,
    // each pair an idle look shown and a pressed one hidden until pressed, and over them the sign
    // of what the arrow does: a slider's lower and raise its value, a choice's step back and on.
    struct Arrow {
        std::string layout;
        const char16_t *pressed, *idle;
        const OptionArrowSign& sign;
    };
    const std::vector<OptionArrowSign> signs = option_arrow_signs();
    for (const Arrow& a : {Arrow{"menu_option_left_choice", kChoiceLeftPressed, kChoiceLeftIdle, signs[0]},
                           Arrow{"menu_option_right_choice", kChoiceRightPressed, kChoiceRightIdle, signs[1]},
                           Arrow{"menu_option_left_pair", kPairLeftPressed, kPairLeftIdle, signs[2]},
                           Arrow{"menu_option_right_pair", kPairRightPressed, kPairRightIdle, signs[3]}}) {
        uidocw::Item sign = text("textKey", a.sign.key, fill);
        sign.textKey = a.sign.key;
        sign.style = kSignStyle;
        out.push_back({a.layout,
                       {element("rect", narrow(kArrowArea), fill, kButtonColour),
                        element("rect", narrow(kArrowIdle), fill, kButtonColour),
                        element("rect", narrow(kArrowPressed), fill, kButtonPressedColour),
                        element("rect", narrow(a.idle), fill, kButtonColour),
                        element("rect", narrow(a.pressed), fill, kButtonPressedColour), sign}});
    }
    return out;
}

// A text filling a share of its parent's width.
inline uidocw::Item text_in(const std::string& type, const std::string& name, float x0, float x1,
                            const std::string& text_colour, const std::string& align = "centre middle") {
    uidocw::Item i = element(type, name, {at(0, 0, x0, 0), at(0, 0, x1, 1)}, text_colour);
    i.style = "body";
    i.align = align;
    return i;
}

// The layouts inside a button's container. A plain button: the area its widget takes touches in,
// drawn in the button colour, and its label. A choice of a new game: the area only measures
// itself; the two looks (selected, not) fill it under the label. A save slot: the area, and the
// two groups of its panel (selected, not), each a fill, the slot's name and the texts of what the
// slot holds.
// The looks of a plain button's two states that the pages give their buttons (the way back 1, the
// way on 3): each a pair of the look while pressed and the look while idle, over its area.
inline std::vector<uidocw::Item> pressed_looks() {
    const std::vector<uidocw::Point> fill = {at(0, 0), at(0, 0, 1, 1)};
    std::vector<uidocw::Item> out;
    for (const char* state : {"1", "3"}) {
        out.push_back(element("rect", std::string("look_a") + state, fill, kButtonPressedColour));
        out.push_back(element("rect", std::string("look_b") + state, fill, kButtonColour));
    }
    return out;
}

inline std::vector<uidocw::Layout> button_layouts(const std::string& page, const Button& b,
                                                  const std::string& text_colour) {
    const std::vector<uidocw::Point> fill = {at(0, 0), at(0, 0, 1, 1)};
    uidocw::Item label = text_in("textKey", label_name(b), 0, 1, text_colour);
    label.textKey = b.label_key;
    if (is_choice(b))
        return {
            {button_layout(page, b),
             {element("area", kButtonArea, fill), element("rect", kLookSelected, fill, kButtonSelectedColour),
              element("rect", kLookIdle, fill, kButtonColour), label}}};
    if (!is_slot(b)) {
        uidocw::Layout plain{button_layout(page, b), {element("rect", kButtonArea, fill, kButtonColour)}};
        // (The main menu's buttons keep their groups' looks; the other pages' are plain buttons.)
        if (page != narrow(MenuNames::kMainMenuLayout))
            for (uidocw::Item& look : pressed_looks()) plain.items.push_back(std::move(look));
        plain.items.push_back(label);
        return {plain};
    }
    namespace S = saveslotnames;
    std::vector<uidocw::Layout> out = {{button_layout(page, b), {element("area", kButtonArea, fill)}}};
    for (bool on : {true, false}) {
        const std::string group = button_layout(page, b) + (on ? "_on" : "_off");
        uidocw::Item g = element("container", narrow(on ? S::kGroupOn : S::kGroupOff), fill);
        g.layout = group;
        out[0].items.push_back(g);
        uidocw::Item name =
            text_in("textKey", label_name(b), 0.02f, kSlotNameEnd, text_colour, "left middle");
        name.textKey = b.label_key;
        uidocw::Item empty = text_in("textKey", narrow(S::kEmpty), kSlotEmptyStart, 1, text_colour);
        empty.textKey = kSlotEmptyKey;
        out.push_back(
            {group,
             {element("rect", group + "_fill", fill, on ? kButtonSelectedColour : kButtonColour), name, empty,
              text_in("text", narrow(S::kLevel), kSlotEmptyStart, kSlotLevelEnd, text_colour),
              text_in("text", narrow(S::kKind), kSlotLevelEnd, kSlotKindEnd, text_colour),
              text_in("text", narrow(S::kTime), kSlotKindEnd, 0.98f, text_colour)}});
    }
    return out;
}

// How a page comes in and goes: the page's transition (its kind chosen by the page) moves and
// fades the elements it finds by name. Its buttons and note come in under their own names (see
// the animators' names); its head (the main menu's title, another page's caption) is held by a
// container covering the page: the main menu's transition's content panel, or the first of the
// sliding pair in another page's content (the pair's second is an empty container). The head comes
// first; the buttons fade in one after another and slide into place over the rest of the opening,
// the last of them as the page takes touches (the staggered list's first element is an empty one
// of the page). The notices keep theirs as they are.
enum class HeadMotion { None, ContentPanel, SlidingPair };
inline HeadMotion head_motion(const std::string& layout) {
    using namespace MenuNames;
    if (layout == narrow(kMainMenuLayout)) return HeadMotion::ContentPanel;
    // (The choices' second layout, which the menu shows once the game is won, as the first.)
    for (const char16_t* paired : {kSlotsLayout, kChoicesLayout, kChoicesLayoutStory, kOptionsLayout})
        if (layout == narrow(paired)) return HeadMotion::SlidingPair;
    if (layout == "menu_extras" || layout == "menu_more" ||
        layout == narrow(screens::WidgetNames::kUnlocksPage))
        return HeadMotion::SlidingPair;
    return HeadMotion::None;
}

// The empty element a page's staggered list fades in first (and hides once it has faded out), or
// "" for a page without one.
inline std::string first_stagger(const std::string& layout) {
    using namespace MenuNames;
    using namespace pagenames;
    if (layout == narrow(kMainMenuLayout)) return narrow(kType7[0]);
    if (layout == narrow(kSlotsLayout)) return narrow(kType8[0]);
    if (layout == narrow(kChoicesLayout) || layout == narrow(kChoicesLayoutStory)) return narrow(kType10[0]);
    if (layout == "menu_extras") return narrow(kType21[0]);
    if (layout == "menu_more") return narrow(kType25[0]);
    return "";
}

// `items` inside a container covering the page, named `name`; its layout goes to `out`.
inline uidocw::Item covering(const std::string& page, const std::string& name,
                             std::vector<uidocw::Item> items, std::vector<uidocw::Layout>& out) {
    uidocw::Item box = element("container", name, {at(0, 0), at(0, 0, 1, 1)});
    box.layout = page + "_" + name;
    out.push_back({box.layout, std::move(items)});
    return box;
}

// The layouts of the pages; `text_colour` names the document's colour of texts.
inline std::vector<uidocw::Layout> layouts(const std::string& text_colour) {
    std::vector<uidocw::Layout> out, buttons, wrappers;
    for (const Page& p : pages()) {
        uidocw::Layout l{p.layout, {}};
        if (p.layout == narrow(MenuNames::kMainMenuLayout)) {
            // The title over the menu's bright scene: on the notice's dark panel, across the screen.
            l.items.push_back(element("rect", "menu_title_panel",
                                      {at(0, 0, kNoticePanelLeft, kTitleTop + kTitlePanelInset),
                                       at(0, 0, 1 - kNoticePanelLeft, kTitleBottom - kTitlePanelInset)},
                                      kNoticePanelColour));
            uidocw::Item title = element("textKey", "menu_title",
                                         {at(0, 0, 0, kTitleTop), at(0, 0, 1, kTitleBottom)}, text_colour);
            title.style = "title";
            title.align = "centre middle";
            title.textKey = kMenuTitleKey;
            l.items.push_back(title);
            // The ticker line along the top; empty while the online list has no items.
            uidocw::Item ticker =
                element("text", narrow(MenuNames::kTickerElement), {at(4, 2), at(0, 18, 1, 0)}, text_colour);
            ticker.style = "small";
            ticker.align = "left top";
            l.items.push_back(ticker);
        }
        if (!p.title_key.empty()) {
            uidocw::Item box =
                element("container", kCaptionBox, {at(0, 0, 0, kTitleTop), at(0, 0, 1, kTitleBottom)});
            box.layout = kCaptionBoxLayout;
            l.items.push_back(box);
        }
        if (!p.note_key.empty()) {
            // The note over the menu's bright scene: on the notice's dark panel, across the screen.
            l.items.push_back(
                element("rect", note_name(p) + "_panel",
                        {at(0, 0, kNoticePanelLeft, kNoteTop), at(0, 0, 1 - kNoticePanelLeft, kNoteBottom)},
                        kNoticePanelColour));
            uidocw::Item note = element("textKey", note_name(p),
                                        {at(0, 0, 0, kNoteTop), at(0, 0, 1, kNoteBottom)}, text_colour);
            note.style = "body";
            note.align = "centre middle";
            note.textKey = p.note_key;
            l.items.push_back(note);
        }
        if (!p.filled.empty() && p.filled == narrow(MenuNames::kNoticeText)) {
            // The won game's notice over the menu's bright scene: its text large and shadowed on
            // a dark panel across the screen, in two lines.
            l.items.push_back(element("rect", kNoticePanel,
                                      {at(0, 0, kNoticePanelLeft, kNoticePanelTop),
                                       at(0, 0, 1 - kNoticePanelLeft, kNoticePanelBottom)},
                                      kNoticePanelColour));
            uidocw::Item text = element("text", p.filled,
                                        {at(0, 0, kNoticeTextLeft, kNoticePanelTop),
                                         at(0, 0, 1 - kNoticeTextLeft, kNoticePanelBottom)},
                                        text_colour);
            text.style = kNoticeStyle;
            text.align = "centre middle";
            l.items.push_back(text);
        } else if (!p.filled.empty()) {
            uidocw::Item text =
                element("text", p.filled, {at(0, 0, 0, kNoteTop), at(0, 0, 1, kNoteBottom)}, text_colour);
            text.style = "body";
            text.align = "centre middle";
            l.items.push_back(text);
        }
        // A button: a container named after it, holding the area its widget takes touches in and
        // its label, both filling it.
        for (const Button& b : p.buttons) {
            const float hw = half_width(b);
            const std::vector<uidocw::Point> rect = {at(-hw, -kButtonHalfHeight, b.ax, b.ay),
                                                     at(hw, kButtonHalfHeight, b.ax, b.ay)};
            uidocw::Item box = element("container", narrow(b.name), rect);
            box.layout = button_layout(p.layout, b);
            l.items.push_back(box);
            for (uidocw::Layout& inside : button_layouts(p.layout, b, text_colour))
                buttons.push_back(std::move(inside));
        }
        if (p.layout == narrow(screens::WidgetNames::kUnlocksPage)) {
            // The unlocks page's screen over the page (its layouts are standin_unlocks.h's).
            uidocw::Item screen = element("container", narrow(screens::WidgetNames::kUnlockablesScreen),
                                          {at(0, 0), at(0, 0, 1, 1)});
            screen.layout = kUnlocksScreenLayout;
            l.items.push_back(screen);
        }
        if (p.layout == narrow(MenuNames::kOptionsLayout)) {
            // The option list after the buttons: the options screen's element.
            uidocw::Item list =
                element("container", narrow(MenuNames::kOptionsList), {at(0, 0), at(0, 0, 1, 1)});
            list.layout = kOptionsListLayout;
            l.items.push_back(list);
        }
        // The head is what comes before the note and the buttons.
        size_t heads = 0;
        while (heads < l.items.size() && l.items[heads].name != note_name(p) &&
               (p.buttons.empty() || l.items[heads].name != narrow(p.buttons[0].name)))
            heads++;
        std::vector<uidocw::Item> head(l.items.begin(), l.items.begin() + long(heads));
        const HeadMotion motion = head_motion(p.layout);
        if (motion == HeadMotion::ContentPanel) {
            head = {covering(p.layout, narrow(pagenames::kContentPanel), std::move(head), wrappers)};
        } else if (motion == HeadMotion::SlidingPair) {
            const std::vector<uidocw::Item> pair = {
                covering(p.layout, narrow(animnames::kPairFirst), std::move(head), wrappers),
                covering(p.layout, narrow(animnames::kPairSecond), {}, wrappers)};
            head = {covering(p.layout, narrow(animnames::kPageContent), pair, wrappers)};
        }
        l.items.erase(l.items.begin(), l.items.begin() + long(heads));
        l.items.insert(l.items.begin(), head.begin(), head.end());
        if (const std::string first = first_stagger(p.layout); !first.empty())
            l.items.insert(l.items.begin(), covering(p.layout, first, {}, wrappers));
        out.push_back(l);
    }
    out.insert(out.end(), wrappers.begin(), wrappers.end());
    out.insert(out.end(), buttons.begin(), buttons.end());
    for (uidocw::Layout& l : option_layouts(text_colour)) out.push_back(std::move(l));
    // The caption's two nested containers (the caption text is set by the page).
    uidocw::Item inner = element("container", kCaptionInner, {at(0, 0), at(0, 0, 1, 1)});
    inner.layout = kCaptionInnerLayout;
    out.push_back({kCaptionBoxLayout, {inner}});
    // A page's caption over the menu's bright scene: on the notice's dark panel, which comes and
    // goes with it.
    const float inset = kTitlePanelInset / (kTitleBottom - kTitleTop);
    uidocw::Item caption_panel = element(
        "rect", std::string(kCaptionText) + "_panel",
        {at(0, 0, kNoticePanelLeft, inset), at(0, 0, 1 - kNoticePanelLeft, 1 - inset)}, kNoticePanelColour);
    uidocw::Item caption = element("text", kCaptionText, {at(0, 0), at(0, 0, 1, 1)}, text_colour);
    caption.style = "title";
    caption.align = "centre middle";
    out.push_back({kCaptionInnerLayout, {caption_panel, caption}});
    return out;
}

// ---- the result screen ----

// The screen a level's end shows: its title, the overlay whose scattered copies of its
// particle run while the result comes in, and the two buttons of the result menu (next, retry),
// each a container holding the area its widget takes touches in, its label and the six looks its
// panel keeps (hidden until the panel shows one).
struct ResultButton {
    const char* name;  // the element the play state makes the button's widget for
    std::string label_key, label;
    float ax, ay;  // the button's centre as a share of the screen
};
constexpr const char* kResultLayout = "result";
constexpr const char* kResultTitle = "result_title";
constexpr const char* kResultOverlay = "result_overlay";
// The one title of the screen, which follows both the level's end zone and the player's loss: it
// names neither outcome.
constexpr const char* kResultTitleKey = "RESULT_TITLE";
constexpr const char* kResultTitleText = "Level over";
// The looks a result button's panel keeps and the overlay's element it scatters copies of.
constexpr const char* kResultLooks[] = {"result_a", "result_b", "result_c",
                                        "result_d", "result_e", "result_f"};
constexpr const char* kResultParticle = "particle";
inline std::vector<ResultButton> result_buttons() {
    return {{"quit", "RESULT_QUIT", "Menu", 0.3f, 0.8f}, {"retry", "RESULT_RETRY", "Retry", 0.7f, 0.8f}};
}
inline std::string result_button_layout(const ResultButton& b) {
    return std::string("result_button_") + b.name;
}

inline std::vector<uidocw::Layout> result_layouts(const std::string& text_colour) {
    const std::vector<uidocw::Point> fill = {at(0, 0), at(0, 0, 1, 1)};
    std::vector<uidocw::Layout> out;
    uidocw::Layout screen{kResultLayout, {}};
    uidocw::Item title =
        element("textKey", kResultTitle, {at(0, 0, 0, kTitleTop), at(0, 0, 1, kTitleBottom)}, text_colour);
    title.style = "title";
    title.align = "centre middle";
    title.textKey = kResultTitleKey;
    screen.items.push_back(title);
    uidocw::Item overlay = element("container", kResultOverlay, fill);
    overlay.layout = "result_particles";
    screen.items.push_back(overlay);
    for (const ResultButton& b : result_buttons()) {
        uidocw::Item box = element("container", b.name,
                                   {at(-kButtonHalfWidth, -kButtonHalfHeight, b.ax, b.ay),
                                    at(kButtonHalfWidth, kButtonHalfHeight, b.ax, b.ay)});
        box.layout = result_button_layout(b);
        screen.items.push_back(box);
        uidocw::Item label = element("textKey", std::string(b.name) + "_label", fill, text_colour);
        label.style = "body";
        label.align = "centre middle";
        label.textKey = b.label_key;
        uidocw::Layout inside{result_button_layout(b),
                              {element("rect", kButtonArea, fill, kButtonColour), label}};
        for (const char* look : kResultLooks)
            inside.items.push_back(element("rect", look, fill, kButtonEdgeColour));
        out.push_back(inside);
    }
    out.insert(out.begin(), screen);
    uidocw::Item particle =
        element("rect", kResultParticle, {at(-2, -2, 0.5f, 0.5f), at(2, 2, 0.5f, 0.5f)}, kButtonEdgeColour);
    out.push_back({"result_particles", {particle}});
    return out;
}

// ---- the interlude ----

// The screen the player's loss shows on black between the level's fade-out and its result: a band
// across the middle and, over it, the text that scrolls up while the interlude holds (the names
// are the ones the interlude looks up in its layout). The text's box, which clips it, is the whole
// screen, so that the text rises from the band's middle without meeting an edge: a box of the
// band's own height cut its letters at the band's top as soon as it rose.
constexpr const char* kInterludeLayout = "interlude";
constexpr const char* kInterludeText = "interlude_text";
constexpr const char* kInterludeBand = "interlude_band";
constexpr const char* kInterludeTextKey = "INTERLUDE_TEXT";
constexpr const char* kInterludeTextText = "You were lost";
inline uidocw::Layout interlude_layout(const std::string& text_colour) {
    uidocw::Item band =
        element("rect", kInterludeBand, {at(0, 0, 0, 0.4f), at(0, 0, 1, 0.6f)}, kButtonColour);
    uidocw::Item text = element("textKey", kInterludeText, {at(0, 0, 0, 0), at(0, 0, 1, 1)}, text_colour);
    text.style = "title";
    text.align = "centre middle";
    text.textKey = kInterludeTextKey;
    return {kInterludeLayout, {band, text}};
}

// ---- the sounds ----

// The music the front end starts when it opens (the music controller's front-end track) and the
// sounds of the menu's touches: its buttons press and release with the sounds every button has.
constexpr const char* kMusicTrack = "music_level";
inline const std::string kButtonPress = narrow(screens::WidgetNames::kPressSound);
inline const std::string kButtonRelease = narrow(screens::WidgetNames::kReleaseSound);
inline std::vector<soundbank::Sound> sounds() {
    std::vector<soundbank::Sound> out;
    for (const std::string& name :
         {std::string(kMusicTrack), std::string("menu_accept"), std::string("menu_accept_intro"),
          std::string("menu_press"), std::string("menu_release"), kButtonPress, kButtonRelease,
          narrow(screens::WidgetNames::kToggleReleaseSound)}) {
        soundbank::Sound s;
        s.name = name;
        s.mode = 0;
        s.variants = {s.name + ".aiff"};
        out.push_back(s);
    }
    return out;
}

// ---- the texts ----

struct Text {
    std::string key, text;
};
inline std::vector<Text> texts() {
    std::vector<Text> out = {{kMenuTitleKey, kMenuTitle},
                             {narrow(OptionPanelNames::kOnLabel), kOptionOn},
                             {narrow(OptionPanelNames::kOffLabel), kOptionOff}};
    for (const OptionRow& r : option_rows()) out.push_back({r.caption_key, r.caption});
    for (const OptionArrowSign& a : option_arrow_signs()) out.push_back({a.key, a.text});
    for (const auto& [key, text] : slot_texts()) out.push_back({key, text});
    // Each key once: pages share their buttons' labels, and the choices' two layouts their title.
    const auto add = [&](const std::string& key, const std::string& text) {
        for (const Text& t : out)
            if (t.key == key) return;
        out.push_back({key, text});
    };
    for (const Page& p : pages()) {
        if (!p.title_key.empty()) add(p.title_key, p.title);
        if (!p.note_key.empty()) add(p.note_key, p.note);
        for (const Button& b : p.buttons) add(b.label_key, b.label);
    }
    for (const auto& [key, text] : notice_texts()) out.push_back({key, text});
    return out;
}

inline std::vector<Text> result_texts() {
    std::vector<Text> out = {{kResultTitleKey, kResultTitleText}, {kInterludeTextKey, kInterludeTextText}};
    for (const ResultButton& b : result_buttons()) out.push_back({b.label_key, b.label});
    return out;
}

}  // namespace standin_menu
