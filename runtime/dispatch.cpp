// Dispatch table, stub region and the fatal stops of translated code.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host.h"

uint32_t g_base;
uint32_t g_top;
fn_t* g_dispatch;
uint32_t g_stub_region;
fn_t g_stub_fns[4096];
const char* g_stub_names[4096];
uint32_t nstubs;
thread_local uint32_t g_stub_idx;

namespace {
constexpr uint32_t STUB_SLOTS = 4096;
constexpr uint32_t STUB_BYTES = STUB_SLOTS * 4;
constexpr uint32_t MAX_UNIMPL = 512;

struct Unimpl {
    const char* name;
    int n;
};
Unimpl unimpl[MAX_UNIMPL];
uint32_t nunimpl;
std::mutex unimpl_mutex;

// A fatal stop ends the process with status 3. Only the first stop runs the exit handlers: a
// stop reached by a second thread meanwhile (or by an exit handler) ends at once, since the
// process may exit only once.
std::atomic<int> g_stops{0};
[[noreturn]] void stop_run() {
    std::fflush(stderr);
    if (g_stops.fetch_add(1) != 0) std::_Exit(3);
    std::exit(3);
}
}  // namespace

// g_top must be set before this runs, since it sizes the table. The stub region is mapped only
// once and without access rights: its addresses serve as call targets to recognise, not as memory
// to read.
void dispatch_init() {
    if (!g_stub_region) {
        void* p = mmap(nullptr, STUB_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) load_fail("cannot map the stub region");
        g_stub_region = gaddr(p);
    }
    // One slot for each 4 bytes of guest code, zeroed so that an address without a translated
    // function reads as null.
    g_dispatch = static_cast<fn_t*>(std::calloc(g_top / 4, sizeof(fn_t)));
    if (!g_dispatch) load_fail("cannot allocate the dispatch table");
    for (uint32_t i = 0; i < FNTAB_N; i++) {
        uint32_t a = FNTAB[i].addr;
        // An entry beyond the table is skipped rather than written outside it.
        if (a / 4 < g_top / 4) g_dispatch[a / 4] = FNTAB[i].fn;
    }
}

// The address encodes the slot: slot 3 lies 12 bytes into the region. Only the pointer to the name
// is kept, so the text must outlive the stub.
uint32_t make_stub(const char* name, fn_t fn) {
    if (nstubs == STUB_SLOTS) {
        std::fputs("stub table full\n", stderr);
        std::exit(2);
    }
    g_stub_fns[nstubs] = fn;
    g_stub_names[nstubs] = name;
    return g_stub_region + 4 * nstubs++;
}

// Bit 0, the Thumb mark of an ARM code address, is dropped before the lookup. The subtractions are
// unsigned, so an address below the start wraps to a huge value and a single comparison rejects
// both sides of the range.
bool is_call_target(uint32_t target) {
    uint32_t d = (target & ~1u) - g_base;
    if (d < g_top) return g_dispatch && g_dispatch[d >> 2];
    uint32_t s = target - g_stub_region;
    return s <= STUB_BYTES - 1 && g_stub_fns[s >> 2];
}

const char* sname() { return g_stub_idx < nstubs ? g_stub_names[g_stub_idx] : "?"; }

void call_ind_bad_target(uint32_t target) {
    std::fprintf(stderr, "!! call_ind: bad target %#x%s\n", target, g_fault_note);
    stop_run();
}

void unlifted_called(uint32_t guest_addr, const char* name) {
    std::fprintf(stderr, "!! call into untranslated function %#x (%s)%s\n", guest_addr, name, g_fault_note);
    stop_run();
}

void trap_unsupported(uint32_t guest_addr, const char* what) {
    std::fprintf(stderr, "!! translated code hit an unsupported/unreachable site at %#x (%s)%s\n", guest_addr,
                 what, g_fault_note);
    stop_run();
}

// Answers 0 and lets the run go on. Each recorded name is printed at its first call and only
// counted afterwards.
uint64_t unimplemented_import(const char* name) {
    tr(name);
    std::lock_guard<std::mutex> lock(unimpl_mutex);
    for (uint32_t i = 0; i < nunimpl; i++) {
        if (std::strcmp(unimpl[i].name, name) == 0) {
            unimpl[i].n++;
            return 0;
        }
    }
    // With the table full, a new name still gets its 0 but is neither counted nor printed.
    if (nunimpl == MAX_UNIMPL) return 0;
    unimpl[nunimpl++] = {name, 1};
    std::printf("   [unimplemented import] %s\n", name);
    return 0;
}

uint32_t unimplemented_count(const char* name) {
    std::lock_guard<std::mutex> lock(unimpl_mutex);
    for (uint32_t i = 0; i < nunimpl; i++)
        if (std::strcmp(unimpl[i].name, name) == 0) return uint32_t(unimpl[i].n);
    return 0;
}

// The stub region stays mapped, so a later dispatch_init reuses it and new stubs start again at
// its first address.
void dispatch_reset_for_tests() {
    std::free(g_dispatch);
    g_dispatch = nullptr;
    nstubs = 0;
    std::memset(g_stub_fns, 0, sizeof g_stub_fns);
    std::memset(g_stub_names, 0, sizeof g_stub_names);
    std::lock_guard<std::mutex> lock(unimpl_mutex);
    nunimpl = 0;
}
