// Builds the stand-in game library image (see standin.h).
#include "standin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "elf_writer.h"
#include "guest_data.h"
#include "host.h"

namespace {
// First page after the code range of the library.
constexpr uint32_t DATA_BASE = 0x414000;

// Ends the process with status 1, so callers need no error path and no partial image is ever
// returned.
[[noreturn]] void fail(const char* what, uint32_t addr) {
    std::fprintf(stderr, "build_standin: %s (guest address %#x)\n", what, addr);
    std::exit(1);
}

// A zero from the lookup means the function has no guest address. The message then shows address
// 0, because the declaration's own place is not known here.
uint32_t code_address(fn_t fn) {
    uint32_t a = guest_addr_of(fn);
    if (!a) fail("a declaration names a function outside the function table", 0);
    return a;
}
}  // namespace

std::vector<uint8_t> build_standin_image(StandinSummary* summary) {
    elfw::ElfBuilder b(DATA_BASE);
    StandinSummary s;

    std::vector<GuestBlob*> blobs;
    for (GuestBlob* blob = guest_blobs(); blob; blob = blob->next) blobs.push_back(blob);
    // Ascending order lets the overlap check below compare each blob with its next neighbour only.
    std::sort(blobs.begin(), blobs.end(), [](GuestBlob* x, GuestBlob* y) { return x->addr < y->addr; });
    for (size_t i = 0; i < blobs.size(); i++) {
        GuestBlob* blob = blobs[i];
        if (blob->addr < DATA_BASE) fail("guest data inside the code range", blob->addr);
        // Blobs may touch but not overlap: 8 bytes at 0x414000 end at 0x414008, so a neighbour
        // there passes and one at 0x414004 fails.
        if (i + 1 < blobs.size() && blob->addr + blob->size > blobs[i + 1]->addr)
            fail("two guest data declarations overlap", blobs[i + 1]->addr);
        if (blob->bytes) {
            b.put(blob->addr, blob->bytes, blob->size);
            continue;
        }
        // Word k lands at addr + 4 * k. A function takes precedence over the plain value and gets
        // a relocation, since its address depends on where the library is loaded.
        for (uint32_t k = 0; k < blob->size / 4; k++) {
            const GuestWord& w = blob->words[k];
            if (w.fn)
                b.put_code_address(blob->addr + 4 * k, code_address(w.fn));
            else
                b.put32(blob->addr + 4 * k, w.value);
        }
    }
    s.blobs = blobs.size();

    std::vector<GuestExport*> exports;
    for (GuestExport* e = guest_exports(); e; e = e->next) exports.push_back(e);
    // Wrapping one name in std::string compares the text, not the pointers, so symbol order
    // follows the names and not the list.
    std::sort(exports.begin(), exports.end(),
              [](GuestExport* x, GuestExport* y) { return std::string(x->name) < y->name; });
    for (GuestExport* e : exports) b.define_symbol(e->name, code_address(e->fn));
    s.exports = exports.size();

    std::vector<uint32_t> inits;
    for (GuestInit* i = guest_inits(); i; i = i->next) inits.push_back(code_address(i->fn));
    std::sort(inits.begin(), inits.end());
    for (uint32_t a : inits) b.add_init(a);
    s.initialisers = inits.size();

    for (uint32_t i = 0; i < IMPTAB_N; i++) b.add_import(IMPTAB[i].name);
    if (summary) *summary = s;
    return b.build();
}
