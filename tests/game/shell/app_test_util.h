// Helpers of the application object tests: an application laid out as its constructor leaves it,
// with recording doubles for the state stack, the render and drawing objects, the frame task and
// the two root states, real message queues, and a copy of the primary table whose hooks record.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/core/sync_types.h"
#include "game/shell/app_types.h"
#include "test_support.h"

namespace apptest {

using ktest::Call;
using ktest::FakeObject;

inline u32 sp() { return ktest::gsp(); }

// Primary-table hooks record themselves as slot 100 + entry on the application.
template <u32 ENTRY>
uint64_t primary_hook(u32 r0, u32 r1, u32 r2, u32 r3, u32) {
    std::lock_guard<std::mutex> g(ktest::calls_lock());
    ktest::calls().push_back({r0, 100 + ENTRY, r1, r2, r3, 0});
    return ret(r0);
}
constexpr u32 HOOK = 100;

// Slots of the recorded calls, in order, of the given objects.
inline std::vector<std::pair<u32, u32>> call_sequence(std::initializer_list<u32> objects) {
    std::vector<std::pair<u32, u32>> out;
    std::lock_guard<std::mutex> g(ktest::calls_lock());
    for (const Call& c : ktest::calls())
        for (u32 o : objects)
            if (c.obj == o) out.push_back({o, c.slot});
    return out;
}

// Codes the stack's notify received, in order.
inline std::vector<s32> stack_codes(u32 stack) {
    std::vector<s32> codes;
    for (const Call& c : ktest::calls_of(stack, STATE_NOTIFY)) codes.push_back(s32(c.b));
    return codes;
}

struct AppRig {
    alignas(8) GameApplication obj{};
    FakeObject stack{"stack"}, render{"render"}, drawing{"drawing"}, task{"task"}, top{"top"}, layer{"layer"},
        view_obj{"view"};
    SharedPtr view{};
    u32 primary[64] = {};
    u32 queue = 0;
    ktest::CountingAllocator alloc;  // the default allocator while the rig lives
    u32 saved_allocator = 0;
    bool swapped = false;

    AppRig() = default;
    AppRig(const AppRig&) = delete;
    // The default allocator as it was, none too: a later test must not reach the rig's allocator,
    // whose memory goes with the rig.
    ~AppRig() {
        if (swapped) g_default_allocator = saved_allocator;
    }

    u32 app() { return gaddr(&obj); }
    u32 life() { return app() + offsetof(FrameworkApplication, lifecycle_vtable); }
    u32 frame() { return app() + offsetof(FrameworkApplication, frame_vtable); }
    FrameworkApplication& fw() { return obj.base; }
    s32& drawing_setting() { return ref<s32>(drawing.addr() + DRAW_FRAME_SETTING_OFFSET); }

    // The framework application as its constructor leaves it, then initialised.
    void build_framework() {
        ktest::ensure_loaded();
        saved_allocator = g_default_allocator;
        g_default_allocator = alloc.addr();
        swapped = true;
        for (u32 i = 0; i < APP_PRIMARY_ENTRIES; i++) primary[i] = vt_FrameworkApplication[i];
        primary[APP_TASK_HOOK_A] = ktest::stub_of("hook_a", primary_hook<APP_TASK_HOOK_A>);
        primary[APP_TASK_HOOK_B] = ktest::stub_of("hook_b", primary_hook<APP_TASK_HOOK_B>);
        primary[APP_FRAME_HOOK] = ktest::stub_of("hook_frame", primary_hook<APP_FRAME_HOOK>);
        auto& a = fw();
        a.vtable = gaddr(primary);
        a.lifecycle_vtable = gaddr(vt_FrameworkApplicationLifecycle);
        a.frame_vtable = gaddr(vt_FrameworkApplicationFrame);
        for (SharedSlot* p : {&a.frame_target, &a.spare}) app_shared_empty(p->ptr, sp());
        own(a.render.ptr, render.addr());
        own(a.frame_task.ptr, task.addr());
        own(a.screen_layer.ptr, layer.addr());
        own(a.top_node.ptr, top.addr());
        a.drawing = drawing.addr();
        a.stack = stack.addr();
        queue = lo32(f_0027e8e8(sizeof(EventQueue), 0, 0, 0, sp()));
        f_00382024(queue, life(), 0, 0, sp());
        app_shared_own(a.queue.ptr, queue, gaddr(vt_AppQueueControl), sp());
        a.stack_queue = lo32(f_0027e8e8(sizeof(MessageQueue), 0, 0, 0, sp()));
        f_00381aac(a.stack_queue, stack.addr(), 0, 0, sp());
        a.stack_queue_copy = a.stack_queue;
        a.frame_setting = -1;
        view = {view_obj.addr(), 0};
        render.answers[RENDER_VIEW_RECORD] = gaddr(&view);
        ktest::clear_calls();
    }

    void own(SharedPtr& p, u32 object) { app_shared_own(p, object, gaddr(vt_AppStateControl), sp()); }

    // Lifecycle interface operation `entry`.
    u64 life_op(u32 entry, u32 a = 0, u32 b = 0) { return vcall(life(), entry, a, b, 0, sp()); }
    // Posts the event that reaches lifecycle entry 8 (stopped: the stack hears code 21).
    void post_stopped() { vcall(queue, LIFE_STOPPED, 0, 0, 0, sp()); }
};

// Runs `body` in a child process, which must end normally.
#define APP_RUN_IN_CHILD(result, body)                           \
    const cvtest::RunResult result = cvtest::run_in_child(body); \
    ASSERT_EQ(result.status, 0) << result.err

}  // namespace apptest
