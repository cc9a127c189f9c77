// The display service of the benchmarks that project to the screen (see bench_display_util.h).
#include "bench_display_util.h"

#include <cstring>

#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "protos.h"

namespace benchguest {

namespace {

// There is one view for the whole process, so a second seat made while another lives changes the
// size for both.
alignas(8) StateContextView g_view{};
SharedPtr g_view_ptr{};
uint64_t display_slot(u32, u32, u32, u32, u32) { return ret(gaddr(&g_view_ptr)); }

}  // namespace

DisplaySeat::DisplaySeat(s32 width, s32 height, u32 sp) {
    g_view.width = width;
    g_view.height = height;
    g_view_ptr = {gaddr(&g_view), 0};
    static u32 table[8];
    // Whichever of the eight slots is called, the answer is the address of the handle, not of the
    // view itself.
    for (u32& s : table) s = make_stub("bench_display", display_slot);
    static u32 display[2];
    display[0] = gaddr(table);
    alignas(8) static u8 seated[sizeof(GameApplication)];
    if (!g_app) {
        std::memset(seated, 0, sizeof seated);
        g_app = gaddr(seated);
        g_app_guard = 1;
        own_app_ = true;
    }
    // Asked for only after a record is sure to be seated, and kept so that the destructor restores
    // the display in this same record before g_app is cleared.
    app_ = lo32(f_00207ee8(0, 0, 0, 0, sp));
    SharedPtr& render = ref<FrameworkApplication>(app_).render.ptr;
    saved_[0] = render.obj;
    saved_[1] = render.ctrl;
    render = {gaddr(display), 0};
}

DisplaySeat::~DisplaySeat() {
    ref<FrameworkApplication>(app_).render.ptr = {saved_[0], saved_[1]};
    if (own_app_) {
        g_app = 0;
        g_app_guard = 0;
    }
}

}  // namespace benchguest
