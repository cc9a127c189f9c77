// The options host's binding of its panels to the settings: the stored value shown, the host's
// handler installed (and nothing called while binding), panels of other names left alone; the
// language change; the music volume stored on every change with its preview at most every 100 ms.
#include "game/audio/sound/sound_manager.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/screens/panel_layout.h"
#include "game/ui_toolkit/callbacks.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;
namespace N = screens::WidgetNames;

namespace {

constexpr u32 ROOT = 56, PANELS = 92, SINCE_PREVIEW = 120;
constexpr u32 CHOICE_INDEX = 156, CHOICE_LIST = 160, CHOICE_CHANGE = 188;
constexpr u32 SLIDER_VALUE = 136, SLIDER_CHANGE = 140, SLIDER_SIZE = 156;
constexpr u32 TEXT_CHANGED = 184;

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }

// A choice panel on its own layout: two arrow containers and the text in the panel's container.
SharedPtr choice_panel(const std::u16string& name) {
    Tree t = tree(name);
    add_box(t.box, u"option_left");
    add_box(t.box, u"option_right");
    add_child(add_box(t.box, u"buttons"), Kind::Text, u"option_text");
    const u32 w = storage(CHOICE_PANEL_SIZE);
    WString n = text(name);
    f_000f0798(w, gaddr(&n), 0, gaddr(&t.box), sp());
    free_text(n);
    for (s32 v : {1, 0}) {
        struct {
            s32 value;
            WString label;
        } e{v, text(v ? u"MENU_OPTION_ON" : u"MENU_OPTION_OFF")};
        f_000e0ea8(w, gaddr(&e), 0, 0, sp());
        free_text(e.label);
    }
    return own_widget(w, sp());
}

// A slider (widget base, value +136, change callback +140) whose type test answers the slider
// class, with the widget library's other slider operations.
SharedPtr slider(const std::u16string& name) {
    static u32 table[WIDGET_TABLE_SLOTS];
    for (u32 i = 0; i < WIDGET_TABLE_SLOTS; ++i) table[i] = vt_SliderWidget[i];
    table[WidgetSlot::IsA] = ktest::stub_of("slider_is_a", [](u32, u32 id, u32, u32, u32) -> u64 {
        return ret(id == ::WidgetTypeId::Slider || id == screens::WidgetTypeId::Root ? 1 : 0);
    });
    table[10] = ktest::stub_of("slider_refresh", [](u32, u32, u32, u32, u32) -> u64 { return 0; });
    Tree t = tree(name);
    const u32 w = storage(SLIDER_SIZE);
    WString n = text(name);
    f_000e2bcc(w, gaddr(&n), 0, gaddr(&t.box), sp());
    free_text(n);
    ref<u32>(w) = gaddr(table);
    ref<float>(w + SLIDER_VALUE) = 0.0f;
    ref<CallbackHolder>(w + SLIDER_CHANGE) = {};
    return own_widget(w, sp());
}

// A host with the given panels and a root holding two texts (one inside a container).
struct Host {
    std::vector<u32> words = std::vector<u32>(128 / 4, 0);
    std::vector<SharedSlot> panels;
    Tree root = tree(u"options");
    u32 text_a = 0, text_b = 0;
    u32 w() { return gaddr(words.data()); }
    explicit Host(std::vector<SharedPtr> list) {
        for (const SharedPtr& p : list) panels.push_back({p, 0});
        auto& v = ref<ObjectVector>(w() + PANELS);
        v.begin = gaddr(panels.data());
        v.end = v.cap_end = v.begin + u32(panels.size() * sizeof(SharedSlot));
        ref<SharedPtr>(w() + ROOT) = root.box;
        text_a = add_child(root.box, Kind::Text, u"title");
        text_b = add_child(add_box(root.box, u"page"), Kind::Text, u"caption");
        ref<s32>(w() + SINCE_PREVIEW) = 600;
    }
    u32 panel(size_t i) { return panels[i].ptr.obj; }
    void lay_out() { f_000e5618(w(), 10, 20, 300, StackArgs(sp(), {200}).sp); }
};

const CallbackHolder& change(u32 panel, u32 offset) { return ref<CallbackHolder>(panel + offset); }
// Whether the holder calls the host's handler `fn`.
bool calls(const CallbackHolder& h, u32 host, fn_t fn) {
    return h.manager == (gaddr(vt_PanelHostChange) | CALLBACK_PLAIN) &&
           h.storage[0] == img(guest_addr_of(fn)) && h.storage[1] == 0 && h.storage[2] == host;
}

float profile_float(fn_t getter) { return asf(lo32(getter(store(), 0, 0, 0, sp()))); }

// Runs `body` in a child (the setters save the profile) and reports its failed checks.
void in_child(const std::function<void(Checks&)>& body) {
    const auto r = childstop::run([&] {
        ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
        Checks c;
        body(c);
        std::fputs(c.failed.c_str(), stdout);
        std::fflush(stdout);
        std::_Exit(c.failed.empty() ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

class OptionBindingsTest : public UiTest {};

TEST_F(OptionBindingsTest, ChoicePanelsShowTheStoredSettingAndGetTheirHandler) {
    struct Case {
        const char16_t* panel;
        fn_t setter;
        u32 stored;
        s32 index;
        fn_t handler;
    } cases[] = {
        {N::kHostChoicePanels[1], f_001bc784, 1, 0, f_000d9b70},  // subtitles on
        {N::kHostChoicePanels[1], f_001bc784, 0, 1, f_000d9b70},
        {N::kHostChoicePanels[2], f_001bc8b4, 0, 1, f_000d9b4c},  // vibration off
        {N::kHostChoicePanels[4], f_001bc520, 1, 0, f_000d9b28},  // left-handed
        {N::kHostChoicePanels[3], f_001bc650, 2, 1, f_000d9ae8},  // control scheme: any non-zero
        {N::kHostChoicePanels[3], f_001bc650, 0, 0, f_000d9ae8},
        {N::kOptionAutoAim, f_001bc3f0, 1, 0, f_000d9a98},
    };
    for (const Case& c : cases) {
        in_child([&](Checks& k) {
            c.setter(store(), c.stored, 0, 0, sp());
            Host h({choice_panel(c.panel)});
            ref<s32>(h.panel(0) + CHOICE_INDEX) = 7;
            h.lay_out();
            k.that(ref<s32>(h.panel(0) + CHOICE_INDEX) == c.index, "index");
            k.that(calls(change(h.panel(0), CHOICE_CHANGE), h.w(), c.handler), "handler");
            k.that(ref<WidgetBase>(h.w()).parent[0] == 0.0f, "the host keeps no bounds of its own");
        });
    }
}

// Each switch callback stores what it is handed (1 is on, any other value off; the control scheme
// keeps the value itself); outside play there is no controller to tell.
TEST_F(OptionBindingsTest, SwitchCallbacksStoreTheValueTheyAreHanded) {
    struct Case {
        const char* name;
        fn_t handler, getter;
        s32 value;
        u32 stored;
    } cases[] = {
        {"subtitles on", f_000d9b70, f_001b7ed8, 1, 1},
        {"subtitles off", f_000d9b70, f_001b7ed8, 0, 0},
        {"vibration on", f_000d9b4c, f_001b81dc, 1, 1},
        {"vibration off", f_000d9b4c, f_001b81dc, 0, 0},
        {"left-handed", f_000d9b28, f_001b8f48, 1, 1},
        {"right-handed", f_000d9b28, f_001b8f48, 0, 0},
        {"auto aim on", f_000d9a98, f_001b8d0c, 1, 1},
        {"auto aim off", f_000d9a98, f_001b8d0c, 2, 0},
        {"control scheme 2", f_000d9ae8, f_001b7240, 2, 2},
        {"control scheme 0", f_000d9ae8, f_001b7240, 0, 0},
    };
    in_child([&](Checks& k) {
        Host h({});
        for (const Case& c : cases) {
            const s32 v = c.value;
            c.handler(h.w(), gaddr(&v), 0, 0, sp());
            k.that((lo32(c.getter(store(), 0, 0, 0, sp())) & 0xFF) == c.stored, c.name);
        }
    });
}

// The host is the options screen's content, three pages of its width: its pages follow every
// size it is laid out with, whatever size it was built with.
TEST_F(OptionBindingsTest, TheHostsPagesTakeTheSizeItIsLaidOutWith) {
    Host h({});
    ref<s32>(h.w() + 112) = 854;
    ref<s32>(h.w() + 116) = 480;
    for (const auto& [width, height] : {std::pair{1280.0f, 720.0f}, std::pair{640.5f, 360.0f}}) {
        f_000e5618(h.w(), fbits(0.0f), fbits(0.0f), fbits(width), StackArgs(sp(), {fbits(height)}).sp);
        EXPECT_EQ(lo32(f_000d7780(h.w(), 0, 0, 0, sp())), 3 * u32(width)) << width;
        EXPECT_EQ(lo32(f_000d778c(h.w(), 0, 0, 0, sp())), u32(height)) << width;
    }
}

TEST_F(OptionBindingsTest, PanelsOfOtherNamesOrKindsAreOnlyLaidOut) {
    in_child([](Checks& k) {
        // A choice panel named like no row, and a choice panel under a slider row's name.
        Host h({choice_panel(u"option_unknown"), choice_panel(N::kHostPairPanels[0])});
        for (u32 i = 0; i < 2; ++i) {
            ref<s32>(h.panel(i) + CHOICE_INDEX) = 1;
            ref<CallbackHolder>(h.panel(i) + CHOICE_CHANGE) = {};
        }
        h.lay_out();
        for (u32 i = 0; i < 2; ++i) {
            k.that(ref<s32>(h.panel(i) + CHOICE_INDEX) == 1, "index kept");
            k.that(change(h.panel(i), CHOICE_CHANGE).manager == 0, "no callback");
        }
    });
}

TEST_F(OptionBindingsTest, SlidersShowTheirSettingClampedWithoutCallingAnyHandler) {
    in_child([](Checks& k) {
        f_001bcc5c(store(), fbits(0.25f), 0, 0, sp());  // music volume
        f_001bc9e4(store(), fbits(5.0f), 0, 0, sp());   // brightness, past the slider's range
        f_001bc060(store(), fbits(1.5f), 0, 0, sp());   // look speed
        Host h({slider(N::kHostPairPanels[0]), slider(N::kHostPairPanels[2]), slider(N::kHostPairPanels[3])});
        // A handler of an earlier layout that would count its calls.
        static int stale_calls = 0;
        CallbackHolder stale{};
        stale.manager = gaddr(vt_PanelHostChange) | CALLBACK_PLAIN;
        stale.storage[0] = ktest::stub_of("stale_handler", [](u32, u32, u32, u32, u32) -> u64 {
            ++stale_calls;
            return 0;
        });
        ref<CallbackHolder>(h.panel(0) + SLIDER_CHANGE) = stale;
        h.lay_out();
        k.that(stale_calls == 0, "no handler called while binding");
        k.that(ref<float>(h.panel(0) + SLIDER_VALUE) == 0.25f, "music volume");
        k.that(ref<float>(h.panel(1) + SLIDER_VALUE) == 1.0f, "brightness clamped");
        k.that(ref<float>(h.panel(2) + SLIDER_VALUE) == 0.5f, "look speed (1.5 - 0.5) / 2");
        k.that(calls(change(h.panel(0), SLIDER_CHANGE), h.w(), f_000e36cc), "music handler");
        k.that(calls(change(h.panel(1), SLIDER_CHANGE), h.w(), f_000d9b94), "brightness handler");
        k.that(calls(change(h.panel(2), SLIDER_CHANGE), h.w(), f_000d9a4c), "look speed handler");
        // Moving the music slider now stores the volume through the host.
        f_000d7230(h.panel(0), fbits(0.75f), 0, 0, sp());
        k.that(profile_float(f_001b76b8) == 0.75f, "stored through the handler");
    });
}

TEST_F(OptionBindingsTest, TheLanguagePanelListsTheLanguagesAndAChangeRelocalisesEverything) {
    in_child([](Checks& k) {
        FakeApp app(480, 320);  // whose language selection reloads the texts
        // The platform's text provider, whose base path has no language folders.
        static const char16_t base[] = u"";
        ktest::FakeObject provider{"text provider"};
        provider.hook = [](u32, u32, u32, u32, u32) -> u64 { return ret(gaddr(base)); };
        f_003481ec(provider.addr(), 0, 0, 0, sp());
        const u32 s = store();
        if (lo32(f_001b58c0(s, 0, 0, 0, sp())) == 0) f_001ba0d8(s, 0, 0, 0, sp());
        const u32 n = lo32(f_001b58c0(s, 0, 0, 0, sp()));
        k.that(n >= 2, "languages");
        f_001bbc90(s, 1, 0, 0, sp());  // the second language is current
        Host h({choice_panel(N::kHostChoicePanels[0]), choice_panel(N::kHostChoicePanels[1])});
        h.lay_out();
        const u32 lang = h.panel(0);
        const auto& records = ref<ObjectVector>(lang + CHOICE_LIST);
        k.that((records.end - records.begin) / 24 == n, "one record per language, nothing else");
        k.that(ref<s32>(lang + CHOICE_INDEX) == 1, "the current language selected");
        const u32 first = lo32(f_001b58c8(s, 0, 0, 0, sp()));
        k.that(str(ref<WString>(records.begin + 4)) == str(ref<WString>(first)), "display name");
        k.that(calls(change(lang, CHOICE_CHANGE), h.w(), f_000e5198), "language handler");
        // Laid out again, the list is not doubled.
        h.lay_out();
        k.that((records.end - records.begin) / 24 == n, "no second copy");

        ref<u8>(h.text_a + TEXT_CHANGED) = 0;
        ref<u8>(h.text_b + TEXT_CHANGED) = 0;
        ref<s32>(h.panel(1) + CHOICE_INDEX) = 1;
        static int other_calls = 0;
        CallbackHolder counting{};
        counting.manager = gaddr(vt_PanelHostChange) | CALLBACK_PLAIN;
        counting.storage[0] = ktest::stub_of("other_choice_handler", [](u32, u32, u32, u32, u32) -> u64 {
            ++other_calls;
            return 0;
        });
        ref<CallbackHolder>(h.panel(1) + CHOICE_CHANGE) = counting;
        // Choosing the first language through the panel.
        f_000def6c(lang, 0, 0, 0, sp());
        WString stored{};
        f_001b6504(gaddr(&stored), s, 0, 0, sp());
        k.that(str(stored) == str(ref<LanguageEntry>(first).key), "stored");
        k.that(ref<u8>(h.text_a + TEXT_CHANGED) == 1 && ref<u8>(h.text_b + TEXT_CHANGED) == 1,
               "texts changed");
        k.that(ref<s32>(h.panel(1) + CHOICE_INDEX) == 1, "other choice re-selected in place");
        k.that(other_calls == 0, "re-selecting stores nothing");
        k.that(change(h.panel(1), CHOICE_CHANGE).storage[0] == counting.storage[0], "its callback kept");
        k.that(calls(change(lang, CHOICE_CHANGE), h.w(), f_000e5198), "the language callback kept");
    });
}

TEST_F(OptionBindingsTest, AnIndexPastTheLanguagesChangesNothing) {
    in_child([](Checks& k) {
        const u32 s = store();
        if (lo32(f_001b58c0(s, 0, 0, 0, sp())) == 0) f_001ba0d8(s, 0, 0, 0, sp());
        f_001bbc90(s, 1, 0, 0, sp());
        WString before{};
        f_001b6504(gaddr(&before), s, 0, 0, sp());
        Host h({});
        for (s32 bad : {-1, 1000}) f_000e5198(h.w(), gaddr(&bad), 0, 0, sp());
        WString after{};
        f_001b6504(gaddr(&after), s, 0, 0, sp());
        k.that(str(before) == str(after), "language kept");
    });
}

TEST_F(OptionBindingsTest, EveryVolumeChangeIsStoredAndThePreviewWaits100Ms) {
    in_child([](Checks& k) {
        Host h({});
        const struct {
            s32 since;     // ms since the last preview
            float volume;  // the change
            s32 after;     // the timer afterwards (0: previewed)
        } steps[] = {{600, 0.2f, 0}, {50, 0.4f, 50}, {100, 0.6f, 100}, {101, 0.8f, 0}};
        for (const auto& st : steps) {
            ref<s32>(h.w() + SINCE_PREVIEW) = st.since;
            f_000e36cc(h.w(), fbits(st.volume), 0, 0, sp());
            k.that(profile_float(f_001b76b8) == st.volume, "stored " + std::to_string(st.volume));
            k.that(ref<s32>(h.w() + SINCE_PREVIEW) == st.after, "preview timer " + std::to_string(st.since));
        }
        const u32 m = lo32(f_001c97e8(0, 0, 0, 0, sp()));
        k.that(asf(lo32(f_001c8694(m, gaddr(sound::kMusicCategory), 0, 0, sp()))) == 0.8f, "sound manager");
    });
}

}  // namespace
