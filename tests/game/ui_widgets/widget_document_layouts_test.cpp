// Widgets over layouts of a UI document written with the UI writer and loaded by the toolkit, as
// the game's menus get them: anchored chains whose links are the document's elements (offsets,
// anchors, truncation, saturation), a scrolling panel whose window and scroll-bar tracks are the
// document's (drag, tap against drag, fling, spring-back, thumbs), and a slider whose track and
// fill come from the document, dragged by a script whose released value is read back from the
// profile saved to disk.
#include <cmath>
#include <fstream>

#include "../render/memory_file_provider.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/screens/widget_classes.h"
#include "test_support.h"
#include "tools/ui_document_writer.h"
#include "widget_document.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, sp())); }

// The layout stored under `name` (an empty pointer when there is none).
SharedPtr stored(const std::u16string& name) {
    WString w = uitest::text(name);
    SharedPtr p{0, 0};
    f_0031df7c(gaddr(&p), manager(), gaddr(&w), 0, sp());
    uitest::free_text(w);
    EXPECT_NE(p.obj, 0u);
    return p;
}

}  // namespace

namespace wtest {

LoadedDocument::LoadedDocument(const uidocw::Document& d) {
    cvtest::write_bytes(dir.file("elements"), uidocw::write(d));
    const std::string p = memfiles::mount(dir.path(), sp()) + "/elements";
    WString path = uitest::text(std::u16string(p.begin(), p.end())), fonts = uitest::text(u"fonts");
    EXPECT_EQ(lo32(f_0031dfc8(manager(), gaddr(&path), gaddr(&fonts), 0, sp())), 1u);
    uitest::free_text(path);
    uitest::free_text(fonts);
}

LoadedDocument::~LoadedDocument() {
    f_0031cbe0(manager() + offsetof(UiManager, layouts), 0, 0, 0, sp());
    f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, sp());
}

std::vector<u32> LoadedDocument::elements(const std::u16string& name) {
    SharedPtr p = stored(name);
    std::vector<u32> out;
    for (u32 i = 0; p.obj && i < uitest::count(p); i++) out.push_back(uitest::at(p, i));
    uitest::release(p);
    return out;
}

SharedPtr& LoadedDocument::first_of(const std::u16string& name) {
    SharedPtr p = stored(name);
    SharedPtr& first = ref<SharedSlot>(uielem::layout(p.obj).begin).ptr;
    uitest::release(p);  // the manager keeps the layout
    return first;
}

Profile::Profile() {
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp());
    WString root = uitest::text(std::u16string(save.path().begin(), save.path().end()) + u"/");
    WString point = uitest::text(u"root");
    f_0035ebdc(lo32(f_0035df54(0, 0, 0, 0, sp())), gaddr(&backend), gaddr(&root), gaddr(&point), sp());
    store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
    ref<ProfileStore>(store).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
}

float Profile::look_speed() { return asf(lo32(f_001b747c(store, 0, 0, 0, sp()))); }

void Profile::reload() {
    ref<ProfileStore>(store).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
    testing::internal::CaptureStderr();  // the files the load looks for beside the profile
    f_001be5f0(store, 0, 0, 0, sp());
    testing::internal::GetCapturedStderr();
}

}  // namespace wtest

namespace {

uidocw::Item plain(const std::string& name, std::vector<uidocw::Point> points) {
    uidocw::Item i;
    i.type = "plain";
    i.name = name;
    i.points = std::move(points);
    return i;
}

using Rect = std::array<float, 4>;

// Chains of links, each link an element of a layout with its two points, resolved inside a
// 200 x 100 parent; the final element (a double) is handed the chain's rectangle and answers it.
TEST(WidgetDocumentLayouts, AnchoredChainsOfDocumentElements) {
    environment();
    using uidocw::at;
    const struct {
        const char* layout;
        std::vector<std::pair<uidocw::Point, uidocw::Point>> links;
        Rect expected;
    } cases[] = {
        {"Inset", {{at(10, 5), at(-10, -5, 1, 1)}}, {10, 5, 180, 90}},
        {"InsetThenRightHalf",
         {{at(10, 5), at(-10, -5, 1, 1)}, {at(0, 0, 0.5f, 0), at(0, 0, 1, 1)}},
         {100, 5, 90, 90}},
        {"Fractions", {{at(0, 0, 0.333f, 0.333f), at(0, 0, 0.999f, 0.999f)}}, {66, 33, 133, 66}},
        {"RightOfLeft", {{at(50, 0), at(20, 10)}}, {50, 0, -30, 10}},
        {"Saturated",
         {{at(3e9f, -3e9f), at(0, 0)}},
         {2147483647.0f, -2147483648.0f, float(s32(0u - 2147483647u)), float(s32(0u - 0x80000000u))}},
    };
    uidocw::Document d;
    for (const auto& c : cases) {
        uidocw::Layout l{c.layout, {}};
        for (size_t i = 0; i < c.links.size(); i++)
            l.items.push_back(plain("link" + std::to_string(i), {c.links[i].first, c.links[i].second}));
        d.layouts.push_back(l);
    }
    LoadedDocument doc(d);
    for (const auto& c : cases) {
        const std::string n = c.layout;
        const std::vector<u32> links = LoadedDocument::elements(std::u16string(n.begin(), n.end()));
        ASSERT_EQ(links.size(), c.links.size()) << n;
        TestWidget w(links, 0, 0, 200, 100);
        RectElement final_element;
        w.at<u32>(88) = final_element.addr();
        Rect out{};
        f_000da2c0(gaddr(out.data()), w.addr(), 0, 0, sp());
        EXPECT_EQ(out, c.expected) << n;
        EXPECT_EQ(
            (Rect{final_element.got[0], final_element.got[1], final_element.got[2], final_element.got[3]}),
            c.expected)
            << n;
    }
}

// A panel whose window is the document's element at (20, 10)-(120, 60) of a 320 x 240 page, over
// a 300 x 200 content that consumes nothing; its scroll bars' tracks are document elements too.
struct DocumentPanel {
    TestWidget w{{}, 0, 0, 320, 240};
    FakeObject content{"content"};
    explicit DocumentPanel(u32 window) {
        w.at<u32>(88) = window;
        w.at<SharedPtr>(124) = {content.addr(), 0};
        w.base().enabled = 1;
        w.at<s32>(148) = w.at<s32>(152) = -1;
        w.at<u8>(174) = 255;
        content.hook = [](u32 slot, u32, u32, u32, u32) -> u64 {
            if (slot == WidgetSlot::ContentWidth) return 300;
            if (slot == WidgetSlot::ContentHeight) return 200;
            return 0;
        };
    }
    s32 off_x() { return w.at<s32>(156); }
    s32 off_y() { return w.at<s32>(160); }
    s32 send(s32 kind, s32 x, s32 y, s32 pointer = 3) {
        UiInputEvent e{0, kind, x, y, pointer, 0};
        return s32(lo32(f_000da908(w.addr(), gaddr(&e), 0, 0, sp())));
    }
};

TEST(WidgetDocumentLayouts, APanelScrollsInsideTheDocumentsWindow) {
    environment();
    using uidocw::at;
    uidocw::Document d;
    d.layouts = {{"List",
                  {plain("window", {at(20, 10), at(120, 60)}), plain("hbar", {at(0, 0), at(0, 0, 1, 1)}),
                   plain("vbar", {at(0, 0), at(0, 0, 1, 1)})}}};
    LoadedDocument doc(d);
    const std::vector<u32> e = LoadedDocument::elements(u"List");
    ASSERT_EQ(e.size(), 3u);

    // Scripts of events in page coordinates: what each step answers and the offsets it leaves.
    struct Step {
        s32 kind, x, y, pointer, consumed, off_x, off_y;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } scripts[] = {
        {"a drag moves the content with the pointer",
         {{UiEventKind::Down, 70, 35, 3, 0, 0, 0},
          {UiEventKind::Move, 60, 30, 3, 1, -10, -5},
          {UiEventKind::Move, 40, 15, 3, 1, -30, -20},
          {UiEventKind::Move, 30, 15, 4, 0, -30, -20},   // another pointer
          {UiEventKind::Move, 120, 15, 3, 0, -30, -20},  // on the window's right edge: outside
          {UiEventKind::Up, 40, 15, 3, 0, -30, -20}}},
        {"a finger that went down outside the window and slides in scrolls from where it went down",
         {{UiEventKind::Down, 10, 5, 3, 0, 0, 0},
          {UiEventKind::Move, 60, 40, 3, 1, 50, 35},
          {UiEventKind::Up, 60, 40, 3, 0, 50, 35}}},
        {"a drag past the top and its release",
         {{UiEventKind::Down, 70, 20, 3, 0, 0, 0},
          {UiEventKind::Move, 70, 50, 3, 1, 0, 30},
          {UiEventKind::Up, 70, 50, 3, 0, 0, 30}}},
    };
    for (const auto& s : scripts) {
        DocumentPanel p(e[0]);
        int i = 0;
        for (const Step& st : s.steps) {
            EXPECT_EQ(p.send(st.kind, st.x, st.y, st.pointer), st.consumed) << s.name << " step " << i;
            EXPECT_EQ(p.off_x(), st.off_x) << s.name << " step " << i;
            EXPECT_EQ(p.off_y(), st.off_y) << s.name << " step " << i;
            i++;
        }
        // Left alone, the content comes to rest inside its range: springs back or stays.
        for (int t = 0; t < 3000; t++) p.send(UiEventKind::Tick, 16, 0, 0);
        EXPECT_LE(p.off_y(), 2) << s.name;
        EXPECT_GE(p.off_y(), -152) << s.name;
        EXPECT_LE(p.off_x(), 2) << s.name;
        EXPECT_GE(p.off_x(), -202) << s.name;
    }

    // A release within 9 pixels of the down is a tap; one further is a drag.
    for (const auto& [up_y, tap] : {std::pair{39, 1}, std::pair{40, 0}}) {
        DocumentPanel p(e[0]);
        p.send(UiEventKind::Down, 70, 30);
        p.send(UiEventKind::Up, 70, up_y);
        EXPECT_EQ(g_panel_tap, tap) << up_y;
    }

    // A fling coasts the way it was thrown and comes to rest within the range.
    DocumentPanel fling(e[0]);
    fling.send(UiEventKind::Down, 70, 50);
    fling.send(UiEventKind::Move, 70, 30);
    fling.send(UiEventKind::Tick, 10, 0, 0);
    EXPECT_NEAR(fling.w.at<float>(144), 1.8f, 1e-5);
    fling.send(UiEventKind::Up, 70, 30);
    const s32 released = fling.off_y();
    fling.send(UiEventKind::Tick, 16, 0, 0);
    EXPECT_LT(fling.off_y(), released);
    for (int t = 0; t < 2000; t++) fling.send(UiEventKind::Tick, 16, 0, 0);
    EXPECT_GE(fling.off_y(), -152);
    EXPECT_LE(fling.off_y(), 0);

    // The thumbs: each bar's share of its track and its position, the bars' tracks the document's.
    DocumentPanel bars(e[0]);
    TestWidget h({}, 0, 0, 0, 0), v({}, 0, 0, 0, 0);
    h.at<u32>(104) = e[1];
    v.at<u32>(104) = e[2];
    bars.w.at<SharedPtr>(100) = {h.addr(), 0};
    bars.w.at<SharedPtr>(112) = {v.addr(), 0};
    bars.w.at<s32>(156) = -100;
    bars.w.at<s32>(160) = -75;
    f_000da6b8(bars.w.addr(), 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(h.at<float>(120), 100.0f / 300.0f);
    EXPECT_FLOAT_EQ(h.at<float>(116), 0.5f);
    EXPECT_FLOAT_EQ(v.at<float>(124), 50.0f / 200.0f);
    EXPECT_FLOAT_EQ(v.at<float>(116), 0.5f);
}

// The slider's value callback: the look-speed option of the owner held in its storage.
uint64_t look_speed_option(u32 storage, u32 v, u32, u32, u32 sp) {
    return f_000d9a4c(ref<u32>(storage), v, 0, 0, sp);
}

// A settings page with a slider: the whole page, the track at (10, 100)-(210, 140) and, in a bar
// over the track, a fill whose right edge shows the value. A drag saves the value at most every
// 100 ms and always at the release; the profile file then holds the released value.
TEST(WidgetDocumentLayouts, ASlidersReleasedValueIsReadBackFromTheSavedProfile) {
    environment();
    const cvtest::RunResult r = cvtest::run_in_child([] {
        using uidocw::at;
        uidocw::Document d;
        uidocw::Item fill;
        fill.type = "rect";
        fill.name = "fill";
        fill.points = {at(0, 0), at(0, 0, 1, 1)};
        d.layouts = {
            {"Settings",
             {plain("page", {at(0, 0), at(0, 0, 1, 1)}), plain("track", {at(10, 100), at(210, 140)}), fill}}};
        LoadedDocument doc(d);
        const std::vector<u32> e = LoadedDocument::elements(u"Settings");
        if (e.size() != 3) std::exit(10);
        Profile p;

        static u32 table[14];
        std::copy(screens::vt_SliderWidget, screens::vt_SliderWidget + 14, table);
        table[10] = ktest::stub_of("document_slider_fill", f_000db344);
        static u32 callback_table[2] = {0, ktest::stub_of("document_slider_option", look_speed_option)};
        TestWidget owner({}, 0, 0, 0, 0);  // the settings screen: its clock at +120
        TestWidget slider({}, 0, 0, 320, 240);
        slider.at<u32>(0) = gaddr(table);
        slider.base().enabled = 1;
        slider.at<u32>(112) = e[0];
        slider.at<u32>(124) = e[1];
        slider.at<u32>(156) = e[2];
        slider.at<u32>(140) = gaddr(callback_table) | 1;
        slider.at<u32>(144) = owner.addr();
        auto tick = [&](s32 ms) {
            UiInputEvent t{0, UiEventKind::Tick, ms, 0, 0, 0};
            f_000d76c8(owner.addr(), gaddr(&t), 0, 0, sp());
        };
        auto send = [&](s32 kind, s32 x) {
            UiInputEvent ev{0, kind, x, 120, 0, 0};
            f_000df7d4(slider.addr(), gaddr(&ev), 0, 0, sp());
        };
        auto near = [](float a, float b) { return std::fabs(a - b) < 1e-5f; };
        auto speed = [](float v) { return 2.0f * v + 0.5f; };
        const struct {
            s32 wait, kind, x;
            float value, saved;
        } script[] = {
            {150, UiEventKind::Down, 60, 0.25f, 0.25f},  // a first value is saved at once
            {16, UiEventKind::Move, 110, 0.5f, 0.25f},   // too soon: held back
            {16, UiEventKind::Move, 160, 0.75f, 0.25f},
            {16, UiEventKind::Up, 170, 0.8f, 0.8f},  // the release is written at once
        };
        ref<float>(slider.addr() + 136) = 0.25f;  // the drag starts on the thumb
        int step = 0;
        for (const auto& s : script) {
            tick(s.wait);
            send(s.kind, s.x);
            if (!near(ref<float>(slider.addr() + 136), s.value)) std::exit(20 + step);
            if (!near(p.look_speed(), speed(s.saved))) std::exit(30 + step);
            step++;
        }
        // The profile file holds the released value: the store reads it back from disk.
        if (!std::ifstream(p.save.file("profile.sav")).good()) std::exit(40);
        p.reload();
        if (!near(p.look_speed(), speed(0.8f))) std::exit(41);
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << "check " << r.status << " failed\n" << r.err;
}

}  // namespace
