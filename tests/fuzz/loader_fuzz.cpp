// Fuzz harness of the library loader: a library file is read, mapped, relocated and bound, or
// refused with status 2 (the loader ends start-up when it refuses; the harness catches that exit).
// Seeds: small libraries that load, using every relocation type the loader applies and two it
// leaves as they are, the data objects, exports and initialisers, with and without a hash table,
// and one without initialisers.
#include <cstring>
#include <string>

#include "elf_writer.h"
#include "fuzz_target.h"
#include "host.h"
#include "test_support.h"

namespace {

constexpr uint32_t D = 0x414000;

elfw::ElfBuilder rich_library(bool hash, bool initialisers = true) {
    elfw::ElfBuilder b(D);
    for (uint32_t a = D; a < D + 0x80; a += 4) b.put32(a, 0);
    b.put32(D, 0x100);
    b.add_rel(D, elfw::R_ARM_RELATIVE, 0);
    const uint32_t def = b.define_symbol("local_thing", 0x35f28);
    b.put32(D + 0x04, 8);
    b.add_rel(D + 0x04, elfw::R_ARM_ABS32, def);
    b.add_rel(D + 0x08, elfw::R_ARM_GLOB_DAT, def);
    const uint32_t free_sym = b.undefined_symbol("free");
    b.add_rel(D + 0x0c, elfw::R_ARM_JUMP_SLOT, free_sym, true);
    b.add_rel(D + 0x10, elfw::R_ARM_GLOB_DAT, free_sym);
    const char* data_names[] = {"_ctype_", "__sF", "__stack_chk_guard", "_ZTV7Example"};
    for (uint32_t i = 0; i < 4; i++)
        b.add_rel(D + 0x20 + 4 * i, elfw::R_ARM_GLOB_DAT, b.undefined_symbol(data_names[i]));
    b.add_rel(D + 0x40, 0, def);   // R_ARM_NONE: nothing to patch (a seed the loader takes)
    b.add_rel(D + 0x44, 20, def);  // types the loader does not apply: the words stay
    b.add_rel(D + 0x48, 3, free_sym, true);
    b.add_import("strlen");
    b.define_symbol("JNI_OnLoad", 0x36920);
    b.define_symbol("Java_a_B_c", 0x36944);
    if (initialisers) {
        b.add_init_raw(0);
        b.add_init(0x35f28);
        b.add_init_raw(0xFFFFFFFFu);
    }
    b.omit_hash(!hash);
    return b;
}

cvtest::TempDir& dir() {
    static cvtest::TempDir d;
    return d;
}

void load(void* path) { cvtest::load_file(*static_cast<const std::string*>(path)); }

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    elfw::ElfBuilder big = rich_library(true);
    big.set_mem_end(D + 0x3000);  // zero-filled beyond the file
    return {rich_library(true).build(), rich_library(false).build(), big.build(),
            rich_library(true, false).build()};
}

void fuzz_one(const uint8_t* data, size_t size) {
    static const std::string path = dir().file("lib.so");
    cvtest::write_bytes(path, std::vector<uint8_t>(data, data + size));
    std::string p = path;
    const int status = fuzz_catch_exit(load, &p);
    // Loaded, or refused with status 2: anything else is a finding.
    if (status != -1 && status != 2) {
        std::fprintf(stderr, "fuzz_loader: the loader ended with status %d\n", status);
        std::abort();
    }
}
