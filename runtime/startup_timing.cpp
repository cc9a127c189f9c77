// Start-up time on request: see startup_timing.h.
#include "startup_timing.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings.h"

namespace startup_timing {
namespace {

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The process start: the first static initialiser of this unit runs before `main`.
const long long g_process_start = now_ns();

bool enabled() {
    // Read once, at the first call: a later change of the setting has no effect on this run.
    static const bool on = setting_on("CV_TIMING");
    return on;
}

thread_local bool t_game_thread = false;
thread_local int t_depth[PHASES] = {};
// Plain variables suffice here and below, since only a thread that called claim_thread touches
// them.
long long g_spent[PHASES] = {};
bool g_reported = false;

double ms(long long ns) { return double(ns) / 1e6; }

}  // namespace

void claim_thread() { t_game_thread = true; }

void library_loaded() {
    // Zero means not yet measured, so a repeated call keeps the first time.
    if (t_game_thread && g_spent[Library] == 0) g_spent[Library] = now_ns() - g_process_start;
}

void first_menu_frame() {
    if (!enabled() || !t_game_thread || g_reported) return;
    g_reported = true;
    const long long total = now_ns() - g_process_start;
    long long counted = 0;
    // The phases' sum leaves the rest: a total of 900 ms with 650 counted prints frames_ms=250.
    for (long long s : g_spent) counted += s;
    std::fprintf(stderr,
                 "[TIMING] first_menu_frame total_ms=%.3f library_ms=%.3f documents_ms=%.3f fonts_ms=%.3f "
                 "textures_ms=%.3f frames_ms=%.3f\n",
                 ms(total), ms(g_spent[Library]), ms(g_spent[Documents]), ms(g_spent[Fonts]),
                 ms(g_spent[Textures]), ms(total - counted));
    std::fflush(stderr);
}

Scope::Scope(Phase p) : phase_(p), entered_(enabled() && t_game_thread), counting_(false) {
    if (!entered_) return;
    // The depth rises even after the report, because the destructor lowers it for every entered
    // scope. Only the step from 0 to 1 starts the clock; a nested scope of the same phase (1 to 2)
    // adds nothing.
    counting_ = t_depth[p]++ == 0 && !g_reported;
    if (counting_) start_ns_ = now_ns();
}

Scope::~Scope() {
    if (!entered_) return;
    t_depth[phase_]--;
    if (counting_) g_spent[phase_] += now_ns() - start_ns_;
}

}  // namespace startup_timing
