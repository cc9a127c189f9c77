// Writes the stand-in game library: a real ELF32 ARM shared object made from what the translated
// code declares (data at fixed guest addresses, exports, initialisers) plus one JUMP_SLOT
// relocation for every import of the import table.
//
//   build_standin OUTPUT
#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstdio>
#include <vector>

#include "elf_writer.h"
#include "guest_data.h"
#include "host.h"

namespace {
// First page after the code range of the library.
constexpr uint32_t DATA_BASE = 0x414000;

uint32_t code_address(fn_t fn) {
    uint32_t a = guest_addr_of(fn);
    if (!a) {
        std::fputs("build_standin: a declaration names a function outside the function table\n", stderr);
        std::exit(1);
    }
    return a;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: build_standin OUTPUT\n", stderr);
        return 1;
    }
    elfw::ElfBuilder b(DATA_BASE);

    for (GuestBlob* blob = guest_blobs(); blob; blob = blob->next) {
        if (blob->bytes) {
            b.put(blob->addr, blob->bytes, blob->size);
            continue;
        }
        for (uint32_t i = 0; i < blob->size / 4; i++) {
            const GuestWord& w = blob->words[i];
            if (w.fn)
                b.put_code_address(blob->addr + 4 * i, code_address(w.fn));
            else
                b.put32(blob->addr + 4 * i, w.value);
        }
    }

    std::vector<GuestExport*> exports;
    for (GuestExport* e = guest_exports(); e; e = e->next) exports.push_back(e);
    std::sort(exports.begin(), exports.end(),
              [](GuestExport* x, GuestExport* y) { return std::string(x->name) < y->name; });
    for (GuestExport* e : exports) b.define_symbol(e->name, code_address(e->fn));

    std::vector<uint32_t> inits;
    for (GuestInit* i = guest_inits(); i; i = i->next) inits.push_back(code_address(i->fn));
    std::sort(inits.begin(), inits.end());
    for (uint32_t a : inits) b.add_init(a);

    for (uint32_t i = 0; i < IMPTAB_N; i++) b.add_import(IMPTAB[i].name);

    std::vector<uint8_t> bytes = b.build();
    if (!elfw::write_file(argv[1], bytes)) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("build_standin: %s: %zu bytes, %zu exports, %zu initialisers, %u imports\n", argv[1],
                bytes.size(), exports.size(), inits.size(), IMPTAB_N);
    return 0;
}
