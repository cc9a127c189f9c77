// The UI resource document load, as far as it runs today: the document is read with the game
// data's string reader, which is not built yet, so each load runs in a child process that stops
// at its first string read (a readable document) or at the release of the document (an unreadable
// one). What the load did to the manager's tables by then is reported at the child's exit.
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
                old = old || (str(ref<UiLayoutNode>(n).key) == u"Old" && ref<UiLayoutNode>(n).layout.obj);
        std::printf("layouts=%u old=%d fonts=%u styles=%u\n", m().layouts.size, old ? 1 : 0, font_count(),
                    m().fonts.styles.size);
    }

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

}  // namespace
