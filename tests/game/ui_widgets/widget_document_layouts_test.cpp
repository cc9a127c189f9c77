// Widgets over layouts of a UI document written with the UI writer and loaded by the toolkit, as
// the game's menus get them: anchored chains whose links are the document's elements (offsets,
// anchors, truncation, saturation), and a slider whose track and fill come from the document,
// dragged by a script whose released value is read back from the profile saved to disk.
#include <cmath>
#include <fstream>

#include "../render/memory_file_provider.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/screens/widget_classes.h"
#include "test_support.h"
#include "tools/ui_document_writer.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

// A UI document loaded into the manager from a folder of the test; the tables are emptied again
// at the end.
struct LoadedDocument {
    cvtest::TempDir dir;
    explicit LoadedDocument(const uidocw::Document& d) {
        cvtest::write_bytes(dir.file("elements"), uidocw::write(d));
        const std::string p = memfiles::mount(dir.path(), sp()) + "/elements";
        WString path = uitest::text(std::u16string(p.begin(), p.end())), fonts = uitest::text(u"fonts");
        EXPECT_EQ(lo32(f_0031dfc8(manager(), gaddr(&path), gaddr(&fonts), 0, sp())), 1u);
        uitest::free_text(path);
        uitest::free_text(fonts);
    }
    ~LoadedDocument() {
        f_0031cbe0(manager() + offsetof(UiManager, layouts), 0, 0, 0, sp());
        f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, sp());
    }
    static u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, sp())); }
    // The elements of the layout stored under `name`, in order.
    static std::vector<u32> elements(const std::u16string& name) {
        WString w = uitest::text(name);
        SharedPtr p{0, 0};
        f_0031df7c(gaddr(&p), manager(), gaddr(&w), 0, sp());
        uitest::free_text(w);
        EXPECT_NE(p.obj, 0u);
        std::vector<u32> out;
        for (u32 i = 0; p.obj && i < uitest::count(p); i++) out.push_back(uitest::at(p, i));
        uitest::release(p);
        return out;
    }
};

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

// The profile store with an empty profile of its own, its saves going to a folder of the test
// mounted where the game keeps its files.
struct Profile {
    cvtest::TempDir save;
    u32 store = 0;
    Profile() {
        SharedPtr backend{0, 0};
        f_003730dc(gaddr(&backend), 0, 0, 0, sp());
        WString root = uitest::text(std::u16string(save.path().begin(), save.path().end()) + u"/");
        WString point = uitest::text(u"root");
        f_0035ebdc(lo32(f_0035df54(0, 0, 0, 0, sp())), gaddr(&backend), gaddr(&root), gaddr(&point), sp());
        store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        ref<ProfileStore>(store).profileDocument = ps::own_document(ps::new_empty_document(sp()), sp());
    }
    float look_speed() { return asf(lo32(f_001b747c(store, 0, 0, 0, sp()))); }
    // The store forgets its document and loads the profile file again, as at start-up.
    void reload() {
        ref<ProfileStore>(store).profileDocument = ps::own_document(ps::new_empty_document(sp()), sp());
        testing::internal::CaptureStderr();  // the files the load looks for beside the profile
        f_001be5f0(store, 0, 0, 0, sp());
        testing::internal::GetCapturedStderr();
    }
};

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
