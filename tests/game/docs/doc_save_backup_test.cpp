// Saving a document to a disk file: the new file replaces the old one only when it is whole and
// synced, the old one is kept as the backup when it still loads (a damaged one never replaces
// the backup), and a save cut short leaves the old file or the new one whole.
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "doc_test_util.h"
#include "game/render/file_streams.h"

namespace {

using namespace doctest;
using Bytes = std::vector<u8>;

Bytes read_host(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_host(const std::string& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}

struct Path {
    WString s{};
    explicit Path(const std::string& t) {
        const std::u16string w(t.begin(), t.end());
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp());
    }
    ~Path() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

class DocSaveBackup : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        static int mounts = 0;
        point = "disk" + std::to_string(mounts++);
        SharedPtr backend{0, 0};
        f_003730dc(gaddr(&backend), 0, 0, 0, sp());
        Path root(dir.path() + "/"), at(point);
        ASSERT_EQ(lo32(f_0035ebdc(lo32(f_0035df54(0, 0, 0, 0, sp())), gaddr(&backend), root.addr(), at.addr(),
                                  sp())),
                  1u);
    }
    // A document with one integer, saved to `name`.
    bool save(const std::string& name, s32 value) {
        Document d;
        d.empty();
        Access a;
        DocCursor r = d.root();
        a.set_s32(r, u"v", value);
        Path p(point + "/" + name);
        return lo32(f_0033ac90(d.addr(), p.addr(), 0, 0, sp())) == 1;
    }
    s32 value_in(const Bytes& file) {
        Document d;
        d.from(file);
        if (!d.d.loaded) return -999;
        Access a;
        DocCursor r = d.root();
        return a.get_s32(r, u"v");
    }
    cvtest::TempDir dir;
    std::string point;
};

TEST_F(DocSaveBackup, EachSaveKeepsThePreviousGoodFileAsTheBackup) {
    ASSERT_TRUE(save("a.doc", 1));
    EXPECT_EQ(value_in(read_host(dir.file("a.doc"))), 1);
    EXPECT_FALSE(std::ifstream(dir.file("a.doc.bak")).good()) << "no previous file, no backup";
    ASSERT_TRUE(save("a.doc", 2));
    ASSERT_TRUE(save("a.doc", 3));
    EXPECT_EQ(value_in(read_host(dir.file("a.doc"))), 3);
    EXPECT_EQ(value_in(read_host(dir.file("a.doc.bak"))), 2);
    EXPECT_FALSE(std::ifstream(dir.file("a.doc.saving")).good()) << "no temporary file is left";
}

TEST_F(DocSaveBackup, ABackupNameLeftByACutSaveIsReplaced) {
    ASSERT_TRUE(save("a.doc", 1));
    write_host(dir.file("a.doc.bak.saving"), Bytes{1, 2, 3});
    ASSERT_TRUE(save("a.doc", 2));
    EXPECT_EQ(value_in(read_host(dir.file("a.doc.bak"))), 1);
    EXPECT_FALSE(std::ifstream(dir.file("a.doc.bak.saving")).good()) << "the leftover name is gone";
}

TEST_F(DocSaveBackup, ADamagedFileNeverTakesTheBackupsPlace) {
    ASSERT_TRUE(save("a.doc", 1));
    ASSERT_TRUE(save("a.doc", 2));
    Bytes damaged = read_host(dir.file("a.doc"));
    damaged[damaged.size() / 2] ^= 0x40;
    write_host(dir.file("a.doc"), damaged);
    ASSERT_TRUE(save("a.doc", 3));
    EXPECT_EQ(value_in(read_host(dir.file("a.doc"))), 3);
    EXPECT_EQ(value_in(read_host(dir.file("a.doc.bak"))), 1) << "the last good file stays the backup";
}

TEST_F(DocSaveBackup, ASaveCutShortLeavesTheOldOrTheNewFileWhole) {
    ASSERT_TRUE(save("a.doc", 1));
    ASSERT_TRUE(save("a.doc", 2));
    const Bytes old_file = read_host(dir.file("a.doc"));
    const u32 size = u32(old_file.size());
    for (s64 cut = 0; cut <= size; cut += 3) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            g_save_faults.crash_after_bytes = cut;
            save("a.doc", 7);
        });
        if (cut < size) EXPECT_EQ(r.status, SAVE_FAULT_EXIT) << cut;
        const s32 v = value_in(read_host(dir.file("a.doc")));
        EXPECT_TRUE(v == 2 || v == 7) << "cut at " << cut << ": " << v;
        write_host(dir.file("a.doc"), old_file);
    }
    for (s32 step : {SAVE_STEP_SYNCED, SAVE_STEP_BACKUP, SAVE_STEP_RENAMED}) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            g_save_faults.crash_at_step = step;
            save("a.doc", 7);
        });
        EXPECT_EQ(r.status, SAVE_FAULT_EXIT) << step;
        EXPECT_EQ(value_in(read_host(dir.file("a.doc"))), step == SAVE_STEP_RENAMED ? 7 : 2) << step;
        EXPECT_NE(value_in(read_host(dir.file("a.doc.bak"))), -999) << "a whole backup at step " << step;
        write_host(dir.file("a.doc"), old_file);
    }
}

}  // namespace
