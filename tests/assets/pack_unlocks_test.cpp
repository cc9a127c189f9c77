// The stand-in pack's unlocks as a player earns and finds them. A new game on slot 0 whose first
// level is won by its end zone earns the entry of the first level won: the announcer slides its
// panel in with the entry's title and names its icon, holds it and slides it out, and the entry is
// the only one unlocked. A later start's Extras page leads to the unlocks page, whose list holds
// every entry of the pack in the order of its definitions: the won one titled and marked unlocked,
// the others locked, titled while what they depend on is unlocked and with the locked caption
// while it is not. Each start runs in a child of its own on the front-end device; the menu's
// buttons are clicked where the pack's layouts put them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/unlock_screen_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "tools/standin_unlocks.h"
#include "zone_entry.h"

namespace {

namespace ld = leveldocs;
namespace su = standin_unlocks;
namespace W = screens::WidgetNames;
using namespace levelplay;
using namespace levelroad;
using namespace zoneentry;

constexpr u32 UI_CONTAINER = 377011, UI_TEXT = 377009, UI_TEXT_KEY = 377008;
constexpr s32 PAGE_EXTRAS = 21, PAGE_UNLOCKS = 22;

Env front_end_env() { return {{"CV_DEVICE", kFrontEndDevice}}; }

// The announcer the profile store keeps, or 0.
u32 announcer() {
    SharedPtr a{0, 0};
    f_00202338(gaddr(&a), 0, 0, 0, g_sp0);
    const u32 obj = a.obj;
    shared_release(a, g_sp0);
    return obj;
}

bool is_a(u32 element, u32 type) { return lo32(vcall(element, 0, type, 0, 0, g_sp0)) & 0xFF; }

// The texts an element tree shows, in its order, "name=text" each: the text and text-key elements
// that are visible with every container above them.
void shown_texts(u32 element, std::string& out) {
    if (!ref<UiElement>(element).visible) return;
    // A text element's text; a text-key element's key (in the same place) in brackets.
    if (is_a(element, UI_TEXT) || is_a(element, UI_TEXT_KEY)) {
        const std::string held = narrow(element + offsetof(UiTextElement, text));
        out += narrow(element + offsetof(UiElement, name)) + "=" +
               (is_a(element, UI_TEXT) ? held : "[" + held + "]") + "\n";
    }
    if (!is_a(element, UI_CONTAINER)) return;
    if (const u32 l = ref<UiContainer>(element).layout.ptr.obj)
        for (u32 a = ref<UiLayout>(l).begin; a < ref<UiLayout>(l).end; a += 12) shown_texts(ref<u32>(a), out);
}

void shown_layout_texts(u32 layout, std::string& out) {
    for (u32 a = ref<UiLayout>(layout).begin; a < ref<UiLayout>(layout).end; a += 12)
        shown_texts(ref<u32>(a), out);
}

// The announcer's panel, each frame it is up until it is gone: its texts as it holds, what its icon is named,
// and the modes it went through ("1 2 3" for in, hold, out).
struct Announced {
    std::string title, icon, frame, modes;
};
Announced watch_announcer(Driver& d, int limit) {
    Announced seen;
    s32 last = 0;
    for (int i = 0; i < limit; i++) {
        d.step();
        usleep(2000);
        const u32 a = announcer();
        const s32 mode = a ? ref<UnlockNotifier>(a).mode : 0;
        if (mode != last) seen.modes += (seen.modes.empty() ? "" : " ") + std::to_string(mode);
        if (mode == 2 && last != 2 && seen.title.empty()) {
            std::string texts;
            if (const u32 root = ref<UnlockNotifier>(a).root.ptr.obj) shown_layout_texts(root, texts);
            for (char& c : texts)
                if (c == '\n') c = ';';
            seen.title = texts;
            // The icon's frame as the draw looks it up in the panel's file: its texture
            // coordinates span its image.
            SharedSlot frame{};
            f_0035a77c(gaddr(&frame), ref<UnlockNotifier>(a).asset.ptr.obj,
                       a + offsetof(UnlockNotifier, iconName), 0, g_sp0);
            const ImageFrame* f = frame.ptr.obj ? &ref<ImageFrame>(frame.ptr.obj) : nullptr;
            seen.frame = !f ? "none" : f->u1 != f->u0 && f->v1 != f->v0 ? "spans its image" : "one texel";
            shared_release(frame.ptr, g_sp0);
            seen.icon = narrow(a + offsetof(UnlockNotifier, iconName)) + "|icon element " +
                        std::to_string(ref<UnlockNotifier>(a).icon.ptr.obj != 0);
        }
        last = mode;
        if (!seen.modes.empty() && mode == 0) break;
    }
    return seen;
}

// Whether the profile's unlock table has the entry unlocked.
bool unlocked(const std::string& name) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, g_sp0));
    const std::u16string wide(name.begin(), name.end());
    ps::Key key(wide.c_str(), g_sp0);
    const u32 found = lo32(f_00202e74(
        store + offsetof(ProfileStore, unlocks) + offsetof(UnlockTable, entries), key.addr(), 0, 0, g_sp0));
    const u32 entry = found ? ref<SharedPtr>(found).obj : 0;
    return entry && ref<UnlockEntry>(entry).unlocked;
}

// The first start: a new game on slot 0, its first level won by the checkpoint and the end zone;
// then the announcer's panel while the next level plays, and what the profile holds.
void win_the_first_level(Driver& d) {
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    m.open_slot0();
    m.start_new_game();
    if (!m.into_level()) return (void)std::printf("[stopped] before the first level:%s\n", m.trail.c_str());
    std::printf("[level] %s\n", level_name().c_str());
    reach_checkpoint(d, d.world());
    enter_zone(d, d.world(), sl::END_NODE, sl::END_ZONE);
    const Announced a = watch_announcer(d, 6000);
    std::printf("[level after] %s\n", level_name().c_str());
    std::printf("[announced] %s|%s|%s|%s\n", a.modes.c_str(), a.icon.c_str(), a.frame.c_str(),
                a.title.c_str());
    std::string held;
    for (const unlockdefs::Definition& def : unlockdefs::standin_definitions())
        if (unlocked(def.name)) held += def.name + " ";
    std::printf("[held] %s\n", held.c_str());
    exit_program();
}

// A later start: main menu, Extras, Unlocks; the texts the unlocks page shows.
void open_the_unlocks(Driver& d) {
    using namespace MenuNames;
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    m.click_until(menu_button(kMainMenuLayout, kMainExtras), [] { return menu_page() == PAGE_EXTRAS; });
    m.frames(120);
    m.click_until(menu_button(u"menu_extras", kExtrasUnlocks), [] { return menu_page() == PAGE_UNLOCKS; });
    m.frames(200);
    std::printf("[page] %d%s\n", menu_page(), m.trail.c_str());
    // Each row of the list as the list draws it: the texts its bound clone shows, the clone's
    // own flag aside (the list hides it from the layout's own drawing).
    constexpr u32 SCREEN_HOSTED = 124, LIST_ROWS = 92;
    std::string texts;
    if (const u32 s = front_end()) {
        SharedPtr screen = screens::find_screen_widget(s + FrontEnd::Screen, W::kUnlockablesScreen, g_sp0);
        const u32 list = screen.obj ? ref<SharedSlot>(screen.obj + SCREEN_HOSTED).ptr.obj : 0;
        std::printf("[list] %d\n", list != 0);
        if (list) {
            const ObjectVector& rows = ref<ObjectVector>(list + LIST_ROWS);
            for (u32 r = rows.begin; r < rows.end; r += sizeof(SharedSlot)) {
                const u32 row = ref<SharedSlot>(r).ptr.obj;
                const u32 clone = row ? ref<WidgetBase>(row).container.ptr.obj : 0;
                std::string row_texts;
                if (clone)
                    if (const u32 l = ref<UiContainer>(clone).layout.ptr.obj)
                        shown_layout_texts(l, row_texts);
                for (char& c : row_texts)
                    if (c == '\n') c = ';';
                texts += row_texts + "\n";
            }
        }
        shared_release(screen, g_sp0);
    }
    std::printf("[shown]\n%s[end]\n", texts.c_str());
    exit_program();
}

std::string block_of(const std::string& out, const std::string& from, const std::string& to) {
    const size_t a = out.find(from), b = out.find(to, a == std::string::npos ? 0 : a);
    return a == std::string::npos || b == std::string::npos
               ? ""
               : out.substr(a + from.size(), b - a - from.size());
}

TEST(PackUnlocks, AWonLevelIsAnnouncedAndTheUnlocksPageListsItAfterANewStart) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const cvtest::RunResult first = play_driven(data, win_the_first_level, front_end_env());
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(line_of(first.out, "level after"), ld::standin_levels()[1].texts[0]) << first.out;
    // In, hold, out, once, with the title of the entry and its icon's name.
    const std::string won = unlockdefs::standin_definitions()[0].name;
    EXPECT_EQ(line_of(first.out, "announced"),
              "1 2 3 0|" + su::icon_name(won) + "|icon element 1|spans its image|caption=[" +
                  su::kPanelCaptionKey + "];" + su::narrow(profilekeys::kNotifierTitleElement) + "=" +
                  unlockdefs::standin_definitions()[0].title + ";")
        << first.out;
    EXPECT_EQ(line_of(first.out, "held"), won + " ") << first.out;

    const cvtest::RunResult later = play_driven(data, open_the_unlocks, front_end_env());
    ASSERT_EQ(later.status, 0) << later.out << later.err;
    EXPECT_EQ(line_of(later.out, "page").substr(0, 2), "22") << later.out;
    // Every entry in the order of the definitions: the won one chosen (the list's first row) and
    // marked unlocked; the others locked, titled, or with the locked caption while an entry they
    // depend on is locked, which the row marks.
    std::string rows;
    for (const unlockdefs::Definition& def : unlockdefs::standin_definitions()) {
        if (def.name == won)
            rows += "plain_title=" + def.title + ";plain_unlocked=[" + su::kMarkUnlockedKey + "];\n";
        else if (!def.requires_.empty())
            rows += std::string("closed_title=") + su::kLockedCaption + ";closed_lock=[" +
                    su::kMarkLockedKey + "];\n";
        else
            rows += "closed_title=" + def.title + ";\n";
    }
    EXPECT_EQ(block_of(later.out, "[shown]\n", "[end]"), rows) << later.out;
}

}  // namespace
