// The UI resource document load: a document built in the test fills the manager's tables (every
// element kind, a forward container reference, duplicate names, an unknown kind, missing members,
// the colour byte order); an unreadable document leaves the tables as they were. Loads that
// replace or keep the tables run in a child process that reports the tables at its exit.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../render/memory_file_provider.h"
#include "../shell/child_stop.h"
#include "test_support.h"
#include "tools/ui_document_writer.h"
#include "ui_element_test_util.h"

using namespace uitest;

namespace {

using Bytes = std::vector<uint8_t>;

uidocw::Item item(const std::string& type, const std::string& name) {
    uidocw::Item i;
    i.type = type;
    i.name = name;
    return i;
}

class UiDocumentLoad : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        mount = memfiles::mount(dir.path(), s());
        ASSERT_FALSE(mount.empty());
        // Each test starts from an empty manager (it is one object for the process).
        f_0031cbe0(layouts_map(), 0, 0, 0, s());
        f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, s());
    }
    void TearDown() override {
        f_0031cbe0(layouts_map(), 0, 0, 0, s());
        f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, s());
    }
    u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, s())); }
    u32 layouts_map() { return manager() + offsetof(UiManager, layouts); }
    UiManager& m() { return ref<UiManager>(manager()); }

    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(dir.file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    // Loads a file of the test directory.
    void load(const std::string& name) {
        const std::string p = mount + "/" + name, f = mount + "/fonts";
        WString path = text(std::u16string(p.begin(), p.end()));
        WString fonts = text(std::u16string(f.begin(), f.end()));
        f_0031dfc8(manager(), gaddr(&path), gaddr(&fonts), 0, s());
        free_text(path);
        free_text(fonts);
    }

    u32 font_count() { return (m().fonts.end - m().fonts.begin) / sizeof(SharedSlot); }
    void style(const std::u16string& name) {
        WString w = text(name);
        f_0031caf4(manager(), gaddr(&w), 0, 0, s());
        free_text(w);
    }

    // Puts a layout "Old", a font slot and a style into the tables.
    void keep_old_tables() {
        SharedPtr old = new_layout(u"Old");
        WString name = text(u"Old");
        const u32 slot = lo32(f_0031de10(layouts_map(), gaddr(&name), 0, 0, s()));
        ASSERT_NE(slot, 0u);
        uielem::assign_shared(ref<SharedPtr>(slot), old, s());
        free_text(name);
        release(old);
        SharedPtr none = uielem::empty_shared(s());
        f_00317b60(manager() + offsetof(UiManager, fonts), m().fonts.end, gaddr(&none), 0, s());
        release(none);
        style(u"kept");
    }
    // What the child's exit prints: the sizes of the tables and whether "Old" is still stored.
    void report() {
        bool old = false;
        const auto& map = m().layouts;
        for (u32 b = 0; b < map.bucketCount; b++)
            for (u32 n = ref<u32>(map.buckets + 4 * b); n; n = ref<UiLayoutNode>(n).next)
                old = old || (str(ref<UiLayoutNode>(n).key) == u"Old" && ref<UiLayoutNode>(n).layout.ptr.obj);
        std::printf("layouts=%u old=%d fonts=%u styles=%u\n", m().layouts.size, old ? 1 : 0, font_count(),
                    m().fonts.styles.size);
    }

    // The tables after the load of the test's "doc" (ADocumentFillsTheManagerTables).
    void checks_after_load();

    cvtest::TempDir dir;
    std::string mount;
};

// A readable document replaces the tables: the old layout, font and style are gone, the
// document's layout is there (no fonts: this rig has no font provider to open them).
TEST_F(UiDocumentLoad, AReadableDocumentReplacesTheTables) {
    uidocw::Document d;
    d.layouts = {{"New", {item("rect", "r")}}};
    write("doc", uidocw::write(d));
    keep_old_tables();
    const auto r = childstop::run([&] {
        load("doc");
        report();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "layouts=1 old=0 fonts=0 styles=0\n") << r.err;
}

// A missing file or bytes that are no document leave every table as it was.
TEST_F(UiDocumentLoad, AnUnreadableDocumentKeepsTheTables) {
    write("junk", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'd', 'o', 'c'});
    keep_old_tables();
    for (const char* name : {"absent", "junk"}) {
        const auto r = childstop::run([&] {
            load(name);
            report();
        });
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, "layouts=1 old=1 fonts=1 styles=1\n") << name << ": " << r.err;
    }
}

// Every kind of item, a container naming a layout that comes later, two layouts and two colours of
// one name, an unknown kind, an item without members, and the colours' byte order: the tables
// hold what the document says.
TEST_F(UiDocumentLoad, ADocumentFillsTheManagerTables) {
    uidocw::Document d;
    // The writer stores a colour as given: "swap" is the word 0x11223344 in the document.
    d.colours = {{"red", 0xFFFF0000}, {"swap", 0x11223344}, {"red", 0x80FF0000}};
    uidocw::Style st;
    st.name = "body";
    st.colour = 0xFF00FF00;
    st.shadow = 1;
    st.shadowColour = 0x40000000;
    st.shadowOffset = 3;
    st.caseText = "upper";
    st.font = 5;  // there is no font 5: the style keeps no font
    d.styles = {st};
    auto it = [](const std::string& type, const std::string& name, const std::string& colour = "") {
        uidocw::Item i = item(type, name);
        i.colourName = colour;
        return i;
    };
    uidocw::Item sprite = it("sprite", "spr", "swap");
    sprite.image = "icon";
    sprite.blend = "additive";
    sprite.width = 12;
    uidocw::Item image = it("image", "img");
    image.image = "icon";
    image.blend = "add";
    uidocw::Item inner = it("container", "inner");
    inner.layout = "Later";
    uidocw::Item label = it("label", "lbl", "red");
    label.style = "body";
    label.caseText = "lower";
    label.scroll = 1;
    uidocw::Item key = it("textKey", "key");
    key.textKey = "TITLE";
    uidocw::Item hidden = it("plain", "hidden");
    hidden.visible = 0;
    uidocw::Item odd = it("rect", "odd");
    odd.visibleInt = 0;  // a visible member that is no one-byte value: the default applies
    hidden.points = {uidocw::at(1, 2, 0.5f, 0.25f)};
    d.layouts = {{"Main",
                  {sprite, image, inner, it("rect", "box", "red"), label, key, it("area", "zone"), hidden,
                   odd, it("bogus", "skipped"), uidocw::Item{}}},
                 {"Later", {it("plain", "first")}},
                 {"Later", {it("plain", "second")}}};
    write("doc", uidocw::write(d));

    // The load and its checks run in a child: the colour map it fills lives as long as the process.
    const auto r = cvtest::run_in_child([&] {
        checks_after_load();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

void UiDocumentLoad::checks_after_load() {
    load("doc");
    struct Want {
        const char* name;
        u32 type;
    };
    const Want main_items[] = {
        {"spr", UiType::Sprite}, {"img", UiType::Image},    {"inner", UiType::Container},
        {"box", UiType::Rect},   {"lbl", UiType::Text},     {"key", UiType::TextKey},
        {"zone", UiType::Area},  {"hidden", UiType::Plain}, {"odd", UiType::Rect}};
    auto stored = [&](const std::u16string& n) {
        WString w = text(n);
        SharedPtr p{0, 0};
        f_0031df7c(gaddr(&p), manager(), gaddr(&w), 0, s());
        free_text(w);
        const u32 obj = p.obj;
        release(p);
        return obj;
    };
    const u32 main = stored(u"Main"), later = stored(u"Later");
    ASSERT_NE(main, 0u);
    ASSERT_NE(later, 0u);
    EXPECT_EQ(m().layouts.size, 2u);
    const auto& l = uielem::layout(main);
    ASSERT_EQ((l.end - l.begin) / sizeof(SharedSlot), std::size(main_items))
        << "unknown and typeless items skipped";
    auto at = [&](u32 layout, u32 i) {
        return ref<SharedSlot>(uielem::layout(layout).begin + i * sizeof(SharedSlot)).ptr.obj;
    };
    for (u32 i = 0; i < std::size(main_items); i++) {
        const u32 e = at(main, i);
        ASSERT_NE(e, 0u) << i;
        const std::string name = main_items[i].name;
        EXPECT_EQ(str(uielem::el(e).name), std::u16string(name.begin(), name.end())) << i;
        EXPECT_TRUE(uielem::is_a(e, main_items[i].type, s())) << name;
        EXPECT_EQ(uielem::el(e).visible, name == "hidden" ? 0 : 1) << name;
    }
    // Colours: the later "red" wins, an unnamed colour is the default, and the loader exchanges
    // the lowest byte and bits 16 to 23 of the stored word.
    EXPECT_EQ(uielem::vis(at(main, 3)).colour, 0x800000FFu);
    EXPECT_EQ(uielem::vis(at(main, 0)).colour, 0x11443322u);
    EXPECT_EQ(uielem::vis(at(main, 1)).colour, 0xFFFFFFFFu);
    // Kind members: blend codes, the sprite's width (its height the default), the text members.
    EXPECT_EQ(uielem::vis(at(main, 0)).blend, uidoc::kBlendAdditiveCode);
    EXPECT_EQ(uielem::vis(at(main, 1)).blend, uidoc::kBlendAddCode);
    EXPECT_EQ(ref<UiSpriteElement>(at(main, 0)).width, 12.0f);
    EXPECT_EQ(ref<UiSpriteElement>(at(main, 0)).height, uidata::kSpriteSize);
    EXPECT_EQ(uielem::text(at(main, 4)).dirty, 1);
    EXPECT_NE(uielem::text(at(main, 4)).caseCode, uielem::text(at(main, 5)).caseCode) << "lower against none";
    // The container holds the later layout, which the second "Later" replaced: it got the items
    // of both entries, in document order.
    EXPECT_EQ(ref<UiContainer>(at(main, 2)).layout.ptr.obj, later);
    ASSERT_EQ((uielem::layout(later).end - uielem::layout(later).begin) / sizeof(SharedSlot), 2u);
    EXPECT_EQ(str(uielem::el(at(later, 0)).name), u"first");
    EXPECT_EQ(str(uielem::el(at(later, 1)).name), u"second");
    // The point of the hidden item.
    const auto& points = ref<LayoutPoints>(lo32(f_00316b74(at(main, 7), 0, 0, 0, s())));
    ASSERT_EQ((points.end - points.begin) / sizeof(LayoutItem), 1u);
    const auto& p = ref<LayoutItem>(points.begin);
    EXPECT_EQ(p.offsetX, 1.0f);
    EXPECT_EQ(p.offsetY, 2.0f);
    // The style: its values, no font (index out of range).
    WString body = text(u"body");
    const auto& style = ref<UiTextStyle>(lo32(f_0031caf4(manager(), gaddr(&body), 0, 0, s())));
    free_text(body);
    EXPECT_EQ(style.colour, 0xFF00FF00u);
    EXPECT_EQ(style.shadow, 1);
    EXPECT_EQ(style.shadowColour, 0x40000000u);
    EXPECT_EQ(style.shadowX, 3.0f);
    EXPECT_EQ(style.shadowY, 3.0f);
    EXPECT_EQ(style.font.ptr.obj, 0u);
}

}  // namespace
