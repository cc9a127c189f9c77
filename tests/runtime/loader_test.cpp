// The library image loader: relocation, import binding, data objects, exports, initialisers,
// and its refusal of malformed files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "guest.h"
#include "sanitizer.h"
#include "test_support.h"

using elfw::ElfBuilder;
using elfw::Layout;

namespace {

constexpr uint32_t D = 0x414000;  // data of the test libraries

uint32_t slot_index(uint32_t stub_addr) { return (stub_addr - g_stub_region) / 4; }

// A library exercising every relocation type, the data objects, exports and (unless left out)
// initialisers.
ElfBuilder rich_library(bool initialisers = true) {
    ElfBuilder b(D);
    for (uint32_t a = D; a < D + 0x100; a += 4) b.put32(a, 0);
    b.put32(D + 0x00, 0x100);
    b.add_rel(D + 0x00, elfw::R_ARM_RELATIVE, 0);
    uint32_t def = b.define_symbol("local_thing", 0x35f28);
    b.put32(D + 0x04, 8);
    b.add_rel(D + 0x04, elfw::R_ARM_ABS32, def);
    b.put32(D + 0x08, 0xdeadbeef);
    b.add_rel(D + 0x08, elfw::R_ARM_GLOB_DAT, def);
    uint32_t free_sym = b.undefined_symbol("free");
    b.add_rel(D + 0x0c, elfw::R_ARM_JUMP_SLOT, free_sym, true);  // second table: slot made later
    b.add_rel(D + 0x10, elfw::R_ARM_GLOB_DAT, free_sym);         // first table makes the slot
    uint32_t strlen_sym = b.undefined_symbol("strlen");
    b.add_rel(D + 0x14, elfw::R_ARM_JUMP_SLOT, strlen_sym, true);
    const char* data_names[] = {"_ctype_",     "_toupper_tab_", "_tolower_tab_", "__stack_chk_guard",
                                "__page_size", "__sF",          "_ZTV7Example",  "_ZTV7Example"};
    for (uint32_t i = 0; i < 8; i++)
        b.add_rel(D + 0x20 + 4 * i, elfw::R_ARM_GLOB_DAT, b.undefined_symbol(data_names[i]));
    b.put32(D + 0x40, 0x1234);
    b.add_rel(D + 0x40, 0, def);  // R_ARM_NONE: nothing to do
    b.define_symbol("JNI_OnLoad", 0x36920);
    b.define_symbol("Java_a_B_c", 0x36944);
    b.define_symbol("Java_a_B_d", 0x3696c);
    b.define_symbol("not_a_native", 0x369ac);
    if (initialisers) {
        b.add_init_raw(0);
        b.add_init(0x35f28);
        b.add_init_raw(0xFFFFFFFFu);
        b.add_init(0x36190);
    }
    return b;
}

class LoaderTest : public ::testing::Test {
protected:
    // The process is left with no library, as before any load: a test library left loaded (one
    // without initialisers, say) would otherwise decide what the process's later stops say.
    void TearDown() override { host_reset_for_tests(); }
    cvtest::TempDir dir;
    std::string lib = dir.file("lib.so");
};

TEST_F(LoaderTest, RelocatesBindsAndCollects) {
    cvtest::write_bytes(lib, rich_library().build());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cvtest::load_file(lib);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ref<uint32_t>(img(D + 0x00)), g_base + 0x100);
    EXPECT_EQ(ref<uint32_t>(img(D + 0x04)), g_base + 0x35f28 + 8);  // addend kept
    EXPECT_EQ(ref<uint32_t>(img(D + 0x08)), g_base + 0x35f28);      // overwritten

    // One slot per import, made by the first relocation naming it (first table first).
    uint32_t free_stub = ref<uint32_t>(img(D + 0x10));
    EXPECT_EQ(ref<uint32_t>(img(D + 0x0c)), free_stub);
    EXPECT_EQ(slot_index(free_stub), 0u);
    EXPECT_STREQ(g_stub_names[0], "free");
    EXPECT_EQ(slot_index(ref<uint32_t>(img(D + 0x14))), 1u);
    EXPECT_STREQ(g_stub_names[1], "strlen");
    EXPECT_EQ(nstubs, 2u + 241u);  // then the JNI and JavaVM tables' stubs
    EXPECT_STREQ(g_stub_names[2], "JNI:reserved0");

    EXPECT_EQ(ref<uint32_t>(img(D + 0x40)), 0x1234u);
    EXPECT_EQ(err, "");

    EXPECT_EQ(onload_addr, g_base + 0x36920);
    ASSERT_EQ(g_exports_n, 2u);
    EXPECT_EQ(find_export("Java_a_B_c"), g_base + 0x36944);
    EXPECT_EQ(find_export("Java_a_B_d"), g_base + 0x3696c);
    EXPECT_EQ(find_export("Java_a_B"), 0u);
    EXPECT_EQ(find_export("not_a_native"), 0u);

    ASSERT_EQ(n_init, 2u);
    EXPECT_EQ(init_fns[0], g_base + 0x35f28);
    EXPECT_EQ(init_fns[1], g_base + 0x36190);

    char line[256];
    std::snprintf(line, sizeof line, "loaded %s at %#x (%u KB), %u translated functions, 390 imports\n",
                  lib.c_str(), g_base, g_top / 1024, FNTAB_N);
    EXPECT_EQ(out, line);
    EXPECT_EQ(g_sp0, g_guest_stack_base + 0xFFFF00);
    EXPECT_EQ(g_sp0_for_input, g_guest_stack_base + 0xFBFF00);
}

TEST_F(LoaderTest, DataObjects) {
    cvtest::write_bytes(lib, rich_library().build());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cvtest::load_file(lib);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    auto obj = [](uint32_t i) { return ref<uint32_t>(img(D + 0x20 + 4 * i)); };
    // The case and class tables are reached through a pointer variable.
    const uint8_t* ctype = ptr<uint8_t>(ref<uint32_t>(obj(0)));
    struct {
        int c;
        uint8_t bits;
    } classes[] = {{' ', 0x88}, {'\t', 0x28}, {'7', 0x44}, {'b', 0x42},
                   {'G', 0x01}, {'!', 0x10},  {127, 0x20}, {200, 0}};
    for (auto& k : classes) EXPECT_EQ(ctype[1 + k.c], k.bits) << "character " << k.c;
    EXPECT_EQ(ctype[0], 0);

    const int16_t* upper = ptr<int16_t>(ref<uint32_t>(obj(1)));
    const int16_t* lower = ptr<int16_t>(ref<uint32_t>(obj(2)));
    EXPECT_EQ(upper[0], -1);
    EXPECT_EQ(upper[114], 81);  // 'q' -> 'Q'
    EXPECT_EQ(upper[1 + 'Q'], 'Q');
    EXPECT_EQ(lower[1 + 'Q'], 'q');
    EXPECT_EQ(lower[1 + 255], 255);

    EXPECT_NE(ref<uint32_t>(obj(3)), 0u);     // stack canary
    EXPECT_EQ(ref<uint32_t>(obj(4)), 4096u);  // page size
    for (uint32_t i = 0; i < 280; i++) ASSERT_EQ(ptr<uint8_t>(obj(5))[i], 0) << "__sF byte " << i;
    for (uint32_t i = 0; i < 272; i++) ASSERT_EQ(ptr<uint8_t>(obj(6))[i], 0) << "vtable byte " << i;
    EXPECT_EQ(obj(6), obj(7));  // one object per name
    EXPECT_EQ(data_object("_ZTV7Example"), obj(6));
}

TEST_F(LoaderTest, ImageSizeRoundsUpAndZeroFillsBeyondTheFile) {
    ElfBuilder b(D);
    b.put32(D, 0x11111111);
    b.set_mem_end(0x500001);  // one byte past a page
    cvtest::write_bytes(lib, b.build());
    testing::internal::CaptureStdout();
    cvtest::load_file(lib);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_top, 0x501000u);
    EXPECT_NE(out.find("(" + std::to_string(0x501000 / 1024) + " KB)"), std::string::npos);
    EXPECT_EQ(ref<uint32_t>(img(D)), 0x11111111u);
    EXPECT_EQ(ref<uint32_t>(img(0x500000)), 0u);
}

TEST_F(LoaderTest, LibraryWithoutHashTableCountsSymbolsUpToTheStrings) {
    ElfBuilder b(D);
    b.omit_hash(true);
    b.define_symbol("Java_x_Y_z", 0x36944);
    cvtest::write_bytes(lib, b.build());
    testing::internal::CaptureStdout();
    cvtest::load_file(lib);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(find_export("Java_x_Y_z"), g_base + 0x36944);
}

// A file may place its tables at any byte address: the loader copies their words out.
TEST_F(LoaderTest, TablesAtUnalignedAddressesLoadAlike) {
    for (bool hash : {true, false}) {
        SCOPED_TRACE(hash ? "with a hash table" : "without a hash table");
        ElfBuilder b = rich_library();
        b.misalign_tables(true);
        b.omit_hash(!hash);
        Layout L;
        cvtest::write_bytes(lib, b.build(&L));
        ASSERT_EQ(L.symtab % 4, 1u);
        ASSERT_EQ(L.rel % 4, 1u);
        ASSERT_EQ(L.init_array % 4, 1u);
        if (hash) ASSERT_EQ(L.hash % 4, 1u);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        cvtest::load_file(lib);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();

        EXPECT_EQ(ref<uint32_t>(img(D + 0x00)), g_base + 0x100);
        EXPECT_EQ(ref<uint32_t>(img(D + 0x04)), g_base + 0x35f28 + 8);
        EXPECT_EQ(ref<uint32_t>(img(D + 0x08)), g_base + 0x35f28);
        EXPECT_EQ(ref<uint32_t>(img(D + 0x0c)), ref<uint32_t>(img(D + 0x10)));
        EXPECT_STREQ(g_stub_names[slot_index(ref<uint32_t>(img(D + 0x0c)))], "free");
        EXPECT_STREQ(g_stub_names[slot_index(ref<uint32_t>(img(D + 0x14)))], "strlen");
        EXPECT_EQ(onload_addr, g_base + 0x36920);
        EXPECT_EQ(find_export("Java_a_B_d"), g_base + 0x3696c);
        ASSERT_EQ(n_init, 2u);
        EXPECT_EQ(init_fns[0], g_base + 0x35f28);
        EXPECT_EQ(init_fns[1], g_base + 0x36190);
    }
}

// ---- malformed files ----

uint32_t file_off(const Layout& L, uint32_t guest) { return L.seg_offset + (guest - L.seg_vaddr); }

void poke32(std::vector<uint8_t>& f, uint32_t off, uint32_t v) { std::memcpy(&f[off], &v, 4); }

// File offset of the value of the dynamic entry with the given tag.
uint32_t dyn_value_off(const std::vector<uint8_t>& f, const Layout& L, int32_t tag) {
    for (uint32_t o = L.dyn_offset;; o += 8) {
        int32_t t;
        std::memcpy(&t, &f[o], 4);
        if (t == tag) return o + 4;
        if (t == 0) ADD_FAILURE() << "no dynamic tag " << tag;
        if (t == 0) return o + 4;
    }
}

// Gives the dynamic entry with the given tag another tag (40 is outside the tags the loader
// reads, 0 ends the table there).
void retag(std::vector<uint8_t>& f, const Layout& L, int32_t tag, uint32_t new_tag) {
    poke32(f, dyn_value_off(f, L, tag) - 4, new_tag);
}

struct Malformed {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const Layout&)> corrupt;
    std::string message;
};

// The image's end as the loader maps it: the loadable segment's end, rounded up to a page.
uint32_t image_top(const std::vector<uint8_t>& f) {
    uint32_t vaddr, memsz;
    std::memcpy(&vaddr, &f[52 + 8], 4);
    std::memcpy(&memsz, &f[52 + 20], 4);
    return (vaddr + memsz + 4095) & ~4095u;
}

std::string hex(uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "%#x", v);
    return t;
}

// The first line names the file, the second says why: "not an ARM ELF" as it stands, every other
// line beginning "!! ".
TEST_F(LoaderTest, MalformedFilesEndStartUpWithAMessage) {
    Layout L;
    const std::vector<uint8_t> good = rich_library().build(&L);
    const Malformed cases[] = {
        {"empty file", [](auto& f, auto&) { f.clear(); }, "not an ARM ELF\n"},
        {"wrong magic", [](auto& f, auto&) { f[1] = 'X'; }, "not an ARM ELF\n"},
        {"wrong machine", [](auto& f, auto&) { f[18] = 3; }, "not an ARM ELF\n"},
        {"magic only", [](auto& f, auto&) { f.resize(4); }, "not an ARM ELF\n"},
        {"truncated header", [](auto& f, auto&) { f.resize(40); }, "truncated ELF header (40 bytes)\n"},
        {"program headers past the end", [](auto& f, auto&) { poke32(f, 28, 0x7ffffff0); },
         "program headers lie outside the file\n"},
        {"segment past the end of the file", [](auto& f, auto& L) { f.resize(L.seg_offset + 100); },
         "segment 0 lies outside the file\n"},
        {"segment offset wraps", [](auto& f, auto&) { poke32(f, 52 + 4, 0xFFFFFF00u); },
         "segment 0 lies outside the file\n"},
        {"file size above memory size", [](auto& f, auto&) { poke32(f, 52 + 20, 16); },
         "segment 0: file size"},
        {"no loadable segment", [](auto& f, auto&) { poke32(f, 52, 6); }, "no loadable segment\n"},
        {"image beyond 32 bits", [](auto& f, auto&) { poke32(f, 52 + 20, 0xFFFFFFFFu); },
         "bytes is too large for a 32-bit address space\n"},
        {"dynamic segment past the end", [](auto& f, auto&) { poke32(f, 52 + 32 + 4, 0x7ffffff0); },
         "dynamic segment lies outside the file\n"},
        {"relocation table outside the image",
         [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 17), 0x7ff00000); },
         "relocation table at 0x7ff00000"},
        {"relocation target outside the image",
         [](auto& f, auto& L) { poke32(f, file_off(L, L.rel), 0x7ffffffe); },
         "relocation target 0x7ffffffe outside the image\n"},
        {"relocation symbol out of range",
         [](auto& f, auto& L) { poke32(f, file_off(L, L.rel + 12), (5000u << 8) | 2); },
         "relocation names symbol 5000 of"},
        {"symbol name outside the strings",
         [](auto& f, auto& L) { poke32(f, file_off(L, L.symtab + 16 * 2), 0x00100000); },
         "symbol name offset 0x100000 outside the string table\n"},
        {"string table outside the image",
         [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 5), 0x7ff00000); },
         "string table at 0x7ff00000 lies outside the image\n"},
        {"symbol count beyond the image",
         [](auto& f, auto& L) { poke32(f, file_off(L, L.hash + 4), 0x10000000); }, "symbol table at"},
        {"hash table outside the image",
         [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 4), 0x7ffffff0); }, "hash table at"},
        {"initialiser array outside the image",
         [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 27), 0x40000000); }, "initialiser array at"},
        // What the load needs of the dynamic table.
        {"initialiser array without its address", [](auto& f, auto& L) { retag(f, L, 25, 40); },
         "the dynamic table gives the initialiser array (DT_INIT_ARRAY, DT_INIT_ARRAYSZ) only in part\n"},
        {"initialiser array without its size", [](auto& f, auto& L) { retag(f, L, 27, 40); },
         "the dynamic table gives the initialiser array (DT_INIT_ARRAY, DT_INIT_ARRAYSZ) only in part\n"},
        {"initialiser array size not whole entries",
         [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 27), L.init_arraysz + 2); },
         "the size of the initialiser array (DT_INIT_ARRAY, DT_INIT_ARRAYSZ), 18 bytes, is not a whole "
         "number of 4-byte entries\n"},
        {"relocation table without its address", [](auto& f, auto& L) { retag(f, L, 17, 40); },
         "the dynamic table gives the first relocation table (DT_REL, DT_RELSZ) only in part\n"},
        {"relocation table size not whole entries",
         [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 2), L.jmprelsz + 4); },
         "the size of the second relocation table (DT_JMPREL, DT_PLTRELSZ)"},
        {"second table of RELA entries", [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 20), 7); },
         "the second relocation table holds RELA entries (DT_PLTREL 7); only REL entries are read\n"},
        // Each bound at its edge: the first value past it.
        {"header one byte short", [](auto& f, auto&) { f.resize(51); }, "truncated ELF header (51 bytes)\n"},
        {"file size one above memory size",
         [](auto& f, auto&) {
             uint32_t filesz;
             std::memcpy(&filesz, &f[52 + 16], 4);
             poke32(f, 52 + 20, filesz - 1);
         },
         "segment 0: file size"},
        {"relocation target three bytes before the image's end",
         [](auto& f, auto& L) { poke32(f, file_off(L, L.rel), image_top(f) - 3); },
         "relocation target " + hex(image_top(good) - 3) + " outside the image\n"},
        {"relocation symbol one past the last",
         [](auto& f, auto& L) { poke32(f, file_off(L, L.rel + 12), (L.nsyms << 8) | 2); },
         "relocation names symbol " + std::to_string(L.nsyms) + " of " + std::to_string(L.nsyms) + "\n"},
        {"symbol name at the end of the strings",
         [](auto& f, auto& L) { poke32(f, file_off(L, L.symtab + 16 * 2), L.strsz); },
         "symbol name offset " + hex(L.strsz) + " outside the string table\n"},
        {"string table at the image's end",
         [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 5), image_top(f)); },
         "string table at " + hex(image_top(good)) + " lies outside the image\n"},
        {"initialiser array one entry past the image",
         [](auto& f, auto& L) { poke32(f, dyn_value_off(f, L, 27), image_top(f) - L.init_array + 4); },
         "initialiser array at"},
    };
    const std::string header = "!! " + lib + ": cannot be loaded\n";
    for (const Malformed& c : cases) {
        std::vector<uint8_t> f = good;
        c.corrupt(f, L);
        cvtest::write_bytes(lib, f);
        cvtest::RunResult r = cvtest::run_in_child([&] { cvtest::load_file(lib); });
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
        // Two lines: the file, then the fault.
        ASSERT_EQ(r.err.rfind(header, 0), 0u) << c.what << ": " << r.err;
        const std::string reason = r.err.substr(header.size());
        const std::string message = c.message;
        if (message == "not an ARM ELF\n")
            EXPECT_EQ(reason, message) << c.what;
        else
            EXPECT_EQ(reason.rfind("!! ", 0), 0u) << c.what << ": " << reason;
        EXPECT_NE(reason.find(message), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(reason.find('\n'), reason.size() - 1) << c.what << ": " << reason;
        EXPECT_EQ(r.out.find("loaded "), std::string::npos) << c.what;
    }
}

// Libraries without an entry the load can do without, or with entries it does not read, load
// like the others: their relocations applied, their exports and initialisers (if any) found.
TEST_F(LoaderTest, LibrariesWithoutOptionalEntriesLoad) {
    Layout L;
    const std::vector<uint8_t> with = rich_library().build(&L);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::function<void(std::vector<uint8_t>&)> edit;
        uint32_t initialisers;
    } cases[] = {
        {"no initialiser array", rich_library(false).build(), [](auto&) {}, 0},
        {"an empty initialiser array", with, [&](auto& f) { poke32(f, dyn_value_off(f, L, 27), 0); }, 0},
        {"no string table size", with, [&](auto& f) { retag(f, L, 10, 40); }, 2},
        {"entry sizes the tables do not have", with,
         [&](auto& f) {
             poke32(f, dyn_value_off(f, L, 11), 12);
             poke32(f, dyn_value_off(f, L, 19), 12);
         },
         2},
        {"a second table of no known kind", with, [&](auto& f) { poke32(f, dyn_value_off(f, L, 20), 99); },
         2},
        {"a class byte of no known class", with, [](auto& f) { f[4] = 0; }, 2},
        {"the class byte of 64-bit files", with, [](auto& f) { f[4] = 2; }, 2},
        // Its fifth word is what follows the array in the image, which no relocation patches:
        // taken as it stands (a call to it would be a bad target).
        {"an initialiser array one word longer than its entries", with,
         [&](auto& f) { poke32(f, dyn_value_off(f, L, 27), L.init_arraysz + 4); }, 3},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> f = c.file;
        c.edit(f);
        cvtest::write_bytes(lib, f);
        cvtest::RunResult r = cvtest::run_in_child([&] {
            cvtest::load_file(lib);
            std::printf("relative=%d import=%s onload=%d export=%d initialisers=%u\n",
                        int(ref<uint32_t>(img(D)) == g_base + 0x100),
                        g_stub_names[slot_index(ref<uint32_t>(img(D + 0x14)))],
                        int(onload_addr == g_base + 0x36920),
                        int(find_export("Java_a_B_d") == g_base + 0x3696c), n_init);
        });
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_NE(r.out.find("loaded " + lib + " at "), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find("relative=1 import=strlen onload=1 export=1 initialisers=" +
                             std::to_string(c.initialisers) + "\n"),
                  std::string::npos)
            << c.what << "\n"
            << r.out;
    }
}

// A library without a dynamic segment, or whose dynamic table lacks the symbol or the string
// table, is loaded as those tags read 0: without a dynamic table nothing is relocated, exported
// or run; without the symbol or the string table the symbols or their names are read from the
// image's first bytes, where the relocations' imports have no name the host knows.
TEST_F(LoaderTest, LibrariesWithoutDynamicTablesLoadAsTheirTagsReadZero) {
    Layout L;
    const std::vector<uint8_t> good = rich_library().build(&L);
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
        std::string err, state;
    } cases[] = {
        {"no dynamic segment", [](auto& f) { poke32(f, 52 + 32, 6); }, "",
         "word=0x100 exports=0 initialisers=0 onload=0"},
        {"no symbol table", [&](auto& f) { retag(f, L, 6, 40); }, "!! the relocation of the word at ", ""},
        {"no string table", [&](auto& f) { retag(f, L, 5, 40); }, "!! the relocation of the word at ", ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> f = good;
        c.edit(f);
        cvtest::write_bytes(lib, f);
        cvtest::RunResult r = cvtest::run_in_child([&] {
            cvtest::load_file(lib);
            std::printf("word=%#x exports=%u initialisers=%u onload=%u\n", ref<uint32_t>(img(D)), g_exports_n,
                        n_init, onload_addr);
        });
        SCOPED_TRACE(c.what);
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("loaded " + lib + " at "), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(c.state), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.err.rfind("!! " + lib + ": cannot be loaded\n" + c.err, 0), 0u) << r.err;
        }
    }
}

// Libraries that are well formed and still cannot be loaded: the file, then the loader's line.
TEST_F(LoaderTest, LibrariesTheHostCannotServeAreRefused) {
    struct {
        const char* what;
        std::function<void(ElfBuilder&)> make;
        std::string fault;
    } cases[] = {
        {"an import outside the import table",
         [](ElfBuilder& b) {
             b.add_rel(D, elfw::R_ARM_JUMP_SLOT, b.undefined_symbol("glFancyNewEntryOES"), true);
         },
         "no shim entry for import glFancyNewEntryOES"},
        {"a damaged import name",
         [](ElfBuilder& b) {
             b.add_rel(D, elfw::R_ARM_JUMP_SLOT,
                       b.undefined_symbol("gl\x01"
                                          "Fan\xff"
                                          "cy"),
                       true);
         },
         "no shim entry for import gl\\x01Fan\\xffcy"},
        // Symbol 0 is undefined and has no name: no import can be bound to it.
        {"an import of the null symbol", [](ElfBuilder& b) { b.add_rel(D, elfw::R_ARM_GLOB_DAT, 0); },
         "the relocation of the word at 0x414000"
         " names symbol 0 (the null symbol), undefined and without a name: no import can be bound to it"},
        // The symbol is resolved before the type is looked at.
        {"an import outside the table by a relocation of an unhandled type",
         [](ElfBuilder& b) { b.add_rel(D, 20, b.undefined_symbol("glFancyNewEntryOES")); },
         "no shim entry for import glFancyNewEntryOES"},
    };
    for (auto& c : cases) {
        ElfBuilder b(D);
        c.make(b);
        cvtest::write_bytes(lib, b.build());
        cvtest::RunResult r = cvtest::run_in_child([&] { cvtest::load_file(lib); });
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.err, "!! " + lib + ": cannot be loaded\n!! " + c.fault + "\n") << c.what;
    }
}

// Relocations of types the loader does not apply (20 and 3 here, beside the handled ones) each
// print their line, in the order of the tables, and leave their word as it was; the load goes on.
// A target outside the image is no fault for them: nothing is written there.
TEST_F(LoaderTest, UnhandledRelocationTypesLeaveTheirWordsAndTheLoadGoesOn) {
    ElfBuilder b = rich_library();
    const uint32_t def = b.define_symbol("other_thing", 0x36190);
    const uint32_t import = b.undefined_symbol("malloc");
    b.put32(D + 0x80, 0x11111111);
    b.add_rel(D + 0x80, 20, def);
    b.put32(D + 0x84, 0x22222222);
    b.add_rel(D + 0x84, 3, import);
    b.put32(D + 0x88, 0x33333333);
    b.add_rel(D + 0x88, 20, import, true);
    b.add_rel(0x7ffffff0, 3, def, true);
    cvtest::write_bytes(lib, b.build());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cvtest::load_file(lib);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "!! unhandled reloc 20\n!! unhandled reloc 3\n!! unhandled reloc 20\n!! unhandled reloc 3\n");
    EXPECT_EQ(out.rfind("loaded " + lib + " at ", 0), 0u) << out;
    EXPECT_EQ(ref<uint32_t>(img(D + 0x80)), 0x11111111u);
    EXPECT_EQ(ref<uint32_t>(img(D + 0x84)), 0x22222222u);
    EXPECT_EQ(ref<uint32_t>(img(D + 0x88)), 0x33333333u);
    // The handled entries beside them are applied, and the import they name got its slot.
    EXPECT_EQ(ref<uint32_t>(img(D + 0x00)), g_base + 0x100);
    EXPECT_EQ(ref<uint32_t>(img(D + 0x04)), g_base + 0x35f28 + 8);
    bool malloc_slot = false;
    for (uint32_t i = 0; i < nstubs; i++) malloc_slot |= std::strcmp(g_stub_names[i], "malloc") == 0;
    EXPECT_TRUE(malloc_slot);
    ASSERT_EQ(n_init, 2u);
    EXPECT_EQ(g_exports_n, 2u);
}

// Natives and initialisers beyond the tables' room are left out with one line each; the load
// goes on with the first ones.
TEST_F(LoaderTest, NativesAndInitialisersBeyondTheTablesAreLeftOutWithALine) {
    struct {
        const char* what;
        std::function<void(ElfBuilder&)> make;
        std::string line;
        uint32_t exports, initialisers;
    } cases[] = {
        {"1030 initialisers",
         [](ElfBuilder& b) {
             for (uint32_t i = 0; i < 1030; i++) b.add_init(0x35e00 + 4 * i);
         },
         ": 1030 initialisers, more than the 1024 the start-up runs: the last 6 are not run\n", 0, 1024},
        // The tables' edges: full, and one past.
        {"1024 initialisers",
         [](ElfBuilder& b) {
             for (uint32_t i = 0; i < 1024; i++) b.add_init(0x35e00 + 4 * i);
         },
         "", 0, 1024},
        {"1025 initialisers",
         [](ElfBuilder& b) {
             for (uint32_t i = 0; i < 1025; i++) b.add_init(0x35e00 + 4 * i);
         },
         ": 1025 initialisers, more than the 1024 the start-up runs: the last 1 are not run\n", 0, 1024},
        {"2048 natives",
         [](ElfBuilder& b) {
             for (uint32_t i = 0; i < 2048; i++) b.define_symbol("Java_a_B_n" + std::to_string(i), 0x36944);
         },
         "", 2048, 0},
        {"2049 natives",
         [](ElfBuilder& b) {
             for (uint32_t i = 0; i < 2049; i++) b.define_symbol("Java_a_B_n" + std::to_string(i), 0x36944);
         },
         ": 2049 natives, more than the 2048 the export table holds: the last 1 (from Java_a_B_n2048 on) "
         "cannot be called\n",
         2048, 0},
        {"2050 natives",
         [](ElfBuilder& b) {
             for (uint32_t i = 0; i < 2050; i++) b.define_symbol("Java_a_B_n" + std::to_string(i), 0x36944);
         },
         ": 2050 natives, more than the 2048 the export table holds: the last 2 (from Java_a_B_n2048 on) "
         "cannot be called\n",
         2048, 0},
    };
    for (auto& c : cases) {
        ElfBuilder b(D);
        b.put32(D, 0);
        c.make(b);
        cvtest::write_bytes(lib, b.build());
        cvtest::RunResult r = cvtest::run_in_child([&] {
            cvtest::load_file(lib);
            std::printf("exports=%u initialisers=%u last=%#x\n", g_exports_n, n_init,
                        n_init ? init_fns[n_init - 1] - g_base : 0);
        });
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, c.line.empty() ? "" : "[LOADER] " + lib + c.line) << c.what;
        EXPECT_NE(r.out.find("loaded " + lib + " at "), std::string::npos) << c.what;
        char counts[96];
        std::snprintf(counts, sizeof counts, "exports=%u initialisers=%u last=%#x\n", c.exports,
                      c.initialisers, c.initialisers ? 0x35e00 + 4 * (c.initialisers - 1) : 0);
        EXPECT_NE(r.out.find(counts), std::string::npos) << c.what << "\n" << r.out;
    }
}

// A library file that cannot be opened is named with the reason, in the form of every load fault.
TEST_F(LoaderTest, FilesThatCannotBeOpenedAreNamed) {
    const std::string loop = dir.file("loop.so"), other = dir.file("other.so"), file = dir.file("file"),
                      locked = dir.file("locked.so");
    ASSERT_EQ(symlink(other.c_str(), loop.c_str()), 0);
    ASSERT_EQ(symlink(loop.c_str(), other.c_str()), 0);
    cvtest::write_bytes(file, {1});
    cvtest::write_bytes(locked, rich_library().build());
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    struct {
        std::string path;
        int error;
    } cases[] = {
        {dir.file("nothing-here.so"), ENOENT},
        {loop, ELOOP},
        {file + "/lib.so", ENOTDIR},
        {locked, EACCES},
    };
    for (auto& c : cases) {
        if (c.path == locked && geteuid() == 0) continue;  // the superuser opens it anyway
        cvtest::RunResult r = cvtest::run_in_child([&] { cvtest::load_file(c.path); });
        EXPECT_EQ(r.status, 2) << c.path;
        // The C library's own line for the path.
        EXPECT_EQ(r.err,
                  "!! " + c.path + ": cannot be loaded\n" + c.path + ": " + std::strerror(c.error) + "\n");
    }
}

// The mappings the load makes, refused by the system: the image, then the guest main stack.
// The address space is cut short in a child (not under the sanitizers, which need it all).
TEST_F(LoaderTest, MappingsTheSystemRefusesEndTheLoadWithTheirLines) {
    if (cvtest::kSanitizerBuild || cvtest::under_emulation())
        GTEST_SKIP() << "the sanitizers (and the emulator) reserve the address space";
    struct {
        const char* what;
        uint32_t image_end;
        uint64_t room;  // bytes of address space the child may map beyond what it holds
        std::string line;
    } cases[] = {
        {"an image of 300 MiB", 300u << 20, 64u << 20,
         "mmap image: " + std::string(std::strerror(ENOMEM)) + "\n"},
        {"no room for the stack", 0x420000, 12u << 20, "!! Unable to allocate 16MB guest x86 stack\n"},
    };
    for (auto& c : cases) {
        ElfBuilder b(D);
        b.put32(D, 0);
        b.set_mem_end(c.image_end);
        cvtest::write_bytes(lib, b.build());
        cvtest::RunResult r = cvtest::run_in_child([&] {
            host_reset_for_tests();
            g_guest_stack_base = 0;  // mapped anew
            std::string maps = cvtest::read_text("/proc/self/statm");
            const uint64_t held = std::stoull(maps) * uint64_t(sysconf(_SC_PAGESIZE));
            const rlimit limit{rlim_t(held + c.room), rlim_t(held + c.room)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
            load_library(lib.c_str());
        });
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, "!! " + lib + ": cannot be loaded\n" + c.line) << c.what;
    }
}

// Every case runs in a forked child, which costs about half a second in the sanitizer build under
// emulation: that build runs the first cases only (its loader fuzz harness goes much further).
#if defined(CV_SANITIZE)
constexpr int kCorruptionCases = 60;
#else
constexpr int kCorruptionCases = 300;
#endif

// Random corruption of a valid library never crashes the loader: it loads or refuses with status 2.
TEST_F(LoaderTest, RandomCorruptionLoadsOrFailsCleanly) {
    Layout L;
    const std::vector<uint8_t> good = rich_library().build(&L);
    std::mt19937 rng(20261217);
    // Headers, and the metadata that follows the data (symbols to the dynamic section).
    const uint32_t meta_begin = file_off(L, L.got), meta_end = uint32_t(good.size());
    int refused = 0, loaded = 0;
    for (int iter = 0; iter < kCorruptionCases; iter++) {
        std::vector<uint8_t> f = good;
        int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; e++) {
            uint32_t pos = (rng() % 3 == 0) ? rng() % 116 : meta_begin + rng() % (meta_end - meta_begin);
            switch (rng() % 3) {
                case 0:
                    f[pos] = uint8_t(rng());
                    break;
                case 1:
                    f[pos] ^= uint8_t(1u << (rng() % 8));
                    break;
                default:
                    if (pos + 4 <= f.size()) poke32(f, pos & ~3u, rng());
            }
        }
        if (rng() % 10 == 0) f.resize(rng() % f.size());
        cvtest::write_bytes(lib, f);
        cvtest::RunResult r = cvtest::run_in_child([&] { cvtest::load_file(lib); });
        ASSERT_TRUE(r.status == 0 || r.status == 2)
            << "iteration " << iter << " ended with status " << r.status << "\n"
            << r.err;
        (r.status == 0 ? loaded : refused)++;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

}  // namespace
