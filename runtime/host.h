// The guest runtime core: the loaded image, the tables that bind it to the host and the
// process-wide diagnostics. Host code includes this; translated code needs only guest.h.
#pragma once

#include <cstdio>

#include "guest.h"

// ---- translated-function and import tables (generated at build time) ----
struct FnEnt {
    uint32_t addr;  // guest address
    fn_t fn;
};
struct ImpEnt {
    const char* name;
    fn_t fn;
};
extern const FnEnt FNTAB[];
extern const uint32_t FNTAB_N;
extern const ImpEnt IMPTAB[];
extern const uint32_t IMPTAB_N;
// Number of function-table rows that only report an untranslated function.
extern const uint32_t FNTAB_UNTRANSLATED_N;

// ---- loader (library image, data objects, exports, initialisers, guest main stack) ----
struct Args {
    const char* so;
};

struct ExportEnt {
    char* name;
    uint32_t addr;
};
constexpr uint32_t MAX_EXPORTS = 2048;
constexpr uint32_t MAX_INITS = 1024;
constexpr uint32_t GUEST_MAIN_STACK_SIZE = 16u << 20;

extern ExportEnt g_exports[MAX_EXPORTS];
extern uint32_t g_exports_n;
extern uint32_t onload_addr;
extern uint32_t init_fns[MAX_INITS];
extern uint32_t n_init;
extern uint32_t g_guest_stack_base;  // base of the 16 MiB guest main stack
extern uint32_t g_sp0;               // main guest stack pointer (base + 0xFFFF00)
extern uint32_t g_sp0_for_input;     // stack pointer for input delivery (base + 0xFBFF00)

// Loads the library file into the guest image (every step of the loader); ends the process
// with status 2 on any failure.
void load_library(const char* path);
uint32_t data_object(const char* name);
uint32_t find_export(const char* name);
// Fatal start-up failure: prints "!! <library path>: cannot be loaded\n", then "!! <message>\n"
// to standard error, exits with status 2.
[[noreturn]] void load_fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Said at the end of the line of a fault of the run (a bad call target, an untranslated function,
// a fatal signal): what the load knows that may explain it; empty when nothing.
extern const char* g_fault_note;

// ---- dispatch table and stub region ----
extern const char* g_stub_names[4096];
extern uint32_t nstubs;
void dispatch_init();  // maps the stub region, allocates and fills the dispatch table
uint32_t make_stub(const char* name, fn_t fn);
// True when `call_ind` would reach a function for this target (it is not called).
bool is_call_target(uint32_t target);
// Keeps in `slot` the stub address of a host operation: made on first use and again after the
// library was loaded anew (the slot then names another stub or none).
inline void keep_stub(uint32_t& slot, const char* name, fn_t fn) {
    const uint32_t index = (slot - g_stub_region) / 4;
    if (slot == 0 || index >= nstubs || g_stub_fns[index] != fn) slot = make_stub(name, fn);
}
const char* sname();                             // name of the stub the current call came through
uint32_t unimplemented_count(const char* name);  // calls counted for a logged name (0 if none)

// ---- platform-call trace, watchdog, fatal signals ----
extern FILE* trace_f;
extern volatile uint32_t g_frame_counter;
inline void tr(const char* name) {
    if (trace_f) std::fprintf(trace_f, "%s\n", name);
}
// Opens the platform-call trace file; false when it cannot be opened (errno says why).
bool trace_open(const char* path);
// The aiming trace (CV_AIM_DIAG): on while the variable holds anything but "0" or nothing. A test
// turns it off and on by changing the value of a variable it set before any thread started:
// removing and adding one moves the environment's table under the threads that read it.
bool aim_trace_on();
void install_fatal_handlers();
void start_watchdog(int seconds);
void watchdog(int seconds);  // thread body; ends the process

// ---- start-up ----
int run(Args* args);

// Resets all loader and dispatch state so a test can load another library in one process.
void host_reset_for_tests();
