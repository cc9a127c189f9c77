// Registries of guest data declared by translated code, and the relocation of host-resident
// tables once the image is mapped.
#include "guest_data.h"

#include <algorithm>
#include <vector>

#include "host.h"

GuestTable*& guest_tables() {
    static GuestTable* head = nullptr;
    return head;
}
GuestBlob*& guest_blobs() {
    static GuestBlob* head = nullptr;
    return head;
}
GuestExport*& guest_exports() {
    static GuestExport* head = nullptr;
    return head;
}
GuestInit*& guest_inits() {
    static GuestInit* head = nullptr;
    return head;
}

uint32_t guest_addr_of(fn_t fn) {
    // FNTAB is sorted by address; this reverse index is built once, on first use. It is never
    // destroyed: a run that stops exits while other guest threads may still look functions up.
    static const std::vector<FnEnt>& by_fn = *[] {
        auto* v = new std::vector<FnEnt>(FNTAB, FNTAB + FNTAB_N);
        std::sort(v->begin(), v->end(), [](const FnEnt& a, const FnEnt& b) {
            return reinterpret_cast<uintptr_t>(a.fn) < reinterpret_cast<uintptr_t>(b.fn);
        });
        return v;
    }();
    auto it = std::lower_bound(by_fn.begin(), by_fn.end(), fn, [](const FnEnt& e, fn_t f) {
        return reinterpret_cast<uintptr_t>(e.fn) < reinterpret_cast<uintptr_t>(f);
    });
    return (it != by_fn.end() && it->fn == fn) ? it->addr : 0;
}

uint32_t guest_word_value(const GuestWord& w) {
    if (!w.fn) return w.value;
    uint32_t a = guest_addr_of(w.fn);
    if (!a) load_fail("guest table names a function that is not in the function table");
    return g_base + a;
}

void relocate_guest_tables() {
    for (GuestTable* t = guest_tables(); t; t = t->next)
        for (uint32_t i = 0; i < t->count; i++) t->slots[i] = guest_word_value(t->words[i]);
}
