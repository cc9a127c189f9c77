// The framework application base: owns the state stack, the two message queues, the render and
// drawing objects and the frame task; runs the lifecycle operations (initialisation, resume,
// pause, destruction) and the per-frame update (queues drained, the game's hook, the stack
// updated and drawn). Also the top node state, the shared-pointer helpers of the application
// objects and this unit's control blocks and small operations.
#include <cstring>
#include <utility>

#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/system/platform/frame_clock.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

// The framework step of the platform layer ticks the stack at +64 and advances the timer at +112.
static_assert(offsetof(FrameworkApplication, stack) == FRAME_STEP_LISTENER_OFFSET &&
              offsetof(FrameworkApplication, timer) == FRAME_STEP_CLOCK_OFFSET);

namespace {

constexpr u32 STATE_STACK_SIZE = sizeof(StateStack);
constexpr u32 SCREEN_LAYER_SIZE = 84;  // the binding menu host of the UI layer
constexpr u32 FRAME_SETTING_MIN = u32(-1);
constexpr u32 FRAME_SETTING_MAX = 250;

// Texts of this unit.
constexpr char16_t kResumedName[] = u"app.resumed";
constexpr char16_t kPausedName[] = u"app.paused";
constexpr char16_t kStartedName[] = u"app.started";
constexpr char16_t kStoppedName[] = u"app.stopped";
constexpr char kTopNodeName[] = "top node";
constexpr char16_t kActionName[] = u"app.action";
constexpr char16_t kFrameSettingName[] = u"app.frame_setting";
// The fixed name records the application refers to.
const char kNameRecords[APP_NAME_REFS][16] = {"app",    "app.state", "app.stack", "app.queue",
                                              "app.ui", "app.view",  "app.frame"};
// The datum handed to the drawing object when the application pauses.
const u32 kPauseDatum[2] = {0, 0};

// The record a state's notify receives.
struct StackNotification {
    u32 name;  // UTF-16 text
    s32 code;
    u32 payload[2];
};

FrameworkApplication& app_at(u32 a) { return ref<FrameworkApplication>(a); }
u32 app_of_lifecycle(u32 iface) { return iface - offsetof(FrameworkApplication, lifecycle_vtable); }
u32 app_of_frame(u32 iface) { return iface - offsetof(FrameworkApplication, frame_vtable); }

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }
u32 allocate(u32 size, u32 align, u32 sp) {
    return lo32(vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {align, 0}).sp));
}
u32 global_new(u32 size, u32 sp) { return lo32(f_0027e8e8(size, 0, 0, 0, sp)); }

// Notifies the state stack as it would a state.
void notify_stack(u32 app, const char16_t* name, s32 code, u32 sp) {
    StackNotification n{gaddr(name), code, {0, 0}};
    vcall(app_at(app).stack, STATE_NOTIFY, gaddr(&n), u32(code), 0, sp);
}

// Calls a frame-task operation through a copy of the task's shared pointer.
void task_call(u32 app, u32 slot, u32 sp) {
    SharedPtr task;
    app_shared_copy(task, app_at(app).frame_task.ptr);
    vcall(task.obj, slot, 0, 0, 0, sp);
    app_shared_release(task, sp);
}

// Frame-task operation A, then the given primary-table hook with the caller's arguments.
u64 task_then_hook(u32 app, u32 hook, u32 a, u32 b, u32 sp) {
    task_call(app, TASK_OP_A, sp);
    return vcall(app, hook, a, b, 0, sp);
}

// Drops the counted drawing object.
void drop_drawing(FrameworkApplication& a, u32 sp) {
    const u32 d = a.drawing;
    a.drawing = 0;
    if (d) f_0003da64(d, 0, 0, 0, sp);
}

// Builds a UTF-16 string from a literal, with the default container allocator.
void make_wstring(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (text[n]) n++;
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}

void make_empty_wstring(WString& s, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    s.begin = s.end = wstring_empty_addr();
    s.cap_end = s.begin + 2;
}

// Registers the named action and the frame-setting property of the UI bindings.
void register_bindings(u32 app, u32 sp) {
    WString name;
    make_wstring(name, kActionName, sp);
    CallbackHolder action = framework_action_holder(sp);
    f_003141a4(gaddr(&name), gaddr(&action), 0, 0, sp);
    f_00048dc4(gaddr(&name), 0, 0, 0, sp);

    make_wstring(name, kFrameSettingName, sp);
    f_003142a4(gaddr(&name), gaddr(&app_at(app).frame_setting), FRAME_SETTING_MIN, FRAME_SETTING_MAX, sp);
    f_00048dc4(gaddr(&name), 0, 0, 0, sp);
}

// Makes a new state of `size` bytes with `construct`, holds it in `member` and pushes it on top.
void push_new_state(u32 app, SharedPtr& member, u32 size, fn_t construct, u32 sp) {
    u32 state = allocate(size, 4, sp);
    if (state) state = lo32(construct(state, 0, 0, 0, sp));
    f_00350b08(gaddr(&member), state, 0, 0, sp);
    f_0034ef98(app_at(app).stack, gaddr(&member), 0, 0, sp);
}

}  // namespace

u32 g_framework_token;

// The action's holder: plain storage (a bound member call {function, adjustment, object}) with
// its {manager, invoker} table, so that the registry can copy and invoke it.
CallbackHolder framework_action_holder(u32 sp) {
    return {gaddr(vt_FrameworkActionCallback) | 1,
            {guest_addr_of(f_0034fe70) + g_base, 0, lo32(f_00373780(0, 0, 0, 0, sp))}};
}

// ---- tables ----

// Primary: 0 destructor, 1 deleting destructor, 2 event handler (the object's second word: its
// application-lifecycle interface; the shared "answer this + 4" operation),
// 3 message queue, 4 and 7 task hooks, 15 per-frame hook, 17 render-object factory (the
// renderer's; none here), 19 attach, 20 pre-initialisation: the graphics context is made and
// attached before the render object; the base's hooks do nothing.
GUEST_TABLE(vt_FrameworkApplication, f_00350f10, f_00350ff0, f_003c0024, f_0034fd9c, f_0034fdfc, f_0034fe70,
            f_0034fe70, f_0034fe54, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe70,
            f_0034fe70, f_0034fe60, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe6c, f_00350530);
// Application-lifecycle interface: destructors, created, started, task B (two arguments),
// resumed, paused, task A (two arguments), stopped, destroying, then further operations.
GUEST_TABLE(vt_FrameworkApplicationLifecycle, f_00350f08, f_00350fe8, f_003514d0, f_0034fdb0, f_003500cc,
            f_003507f8, f_00350774, f_00350140, f_0034fe00, f_0035100c, f_0034fda4, f_0034fda8, f_0034fdac,
            f_0034fe4c, f_0034fe58, f_0034fe64);
// The registered action: {manager, invoker} of a trivially copyable bound call.
GUEST_TABLE(vt_FrameworkActionCallback, f_0034fe78, f_0034dcb0);
// Frame interface: destructors, run.
GUEST_TABLE(vt_FrameworkApplicationFrame, f_00350f00, f_00350fe0, f_00350648);
// Top node state: destructors; its state operations answer 0 (not consumed, not opaque).
GUEST_TABLE(vt_TopNodeState, f_003513fc, f_003514b4, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe70,
            f_0034fe70, f_0034fe70);
// Control blocks: destroy, delete, dispose of the held object.
GUEST_TABLE(vt_AppEmptyControl, f_0034fee4, f_00350018, f_0034fef8);
GUEST_TABLE(vt_AppQueueControl, f_0034fee8, f_0035002c, f_0034ff28);
GUEST_TABLE(vt_AppScreenLayerControl, f_0034feec, f_00350040, f_0034ff58);
GUEST_TABLE(vt_AppTopNodeControl, f_0034fef0, f_00350054, f_0034ff88);
GUEST_TABLE(vt_AppStateControl, f_0034fef4, f_00350068, f_0034ffb8);

// ---- shared pointers ----

void app_shared_empty(SharedPtr& p, u32 sp) {
    p.obj = 0;
    p.ctrl = global_new(16, sp);
    if (!p.ctrl) return;
    // Only the first 16 bytes: the null kind holds no object word.
    auto& b = ref<OwningControlBlock>(p.ctrl);
    b.vtable = gaddr(vt_AppEmptyControl);
    b.use = b.weak = 1;
    b.size_flags = CONTROL_NULL_KIND;
    b.pad = 0;
}

void app_shared_own(SharedPtr& p, u32 obj, u32 control_vtable, u32 sp) {
    p.obj = obj;
    p.ctrl = global_new(sizeof(OwningControlBlock), sp);
    if (p.ctrl) ref<OwningControlBlock>(p.ctrl) = {control_vtable, 1, 1, CONTROL_OWNING, 0, obj};
}

void app_shared_reset_empty(SharedPtr& p, u32 sp) {
    SharedPtr old = p;
    app_shared_empty(p, sp);
    app_shared_release(old, sp);
}

// ---- construction ----

// Constructor (application).
GUEST_FN(f_00351b00) {
    auto& a = app_at(r0);
    a.vtable = gaddr(vt_FrameworkApplication);
    a.lifecycle_vtable = gaddr(vt_FrameworkApplicationLifecycle);
    a.frame_vtable = gaddr(vt_FrameworkApplicationFrame);
    for (SharedSlot* p :
         {&a.render, &a.frame_target, &a.spare, &a.frame_task, &a.screen_layer, &a.top_node, &a.queue}) {
        app_shared_empty(p->ptr, sp);
        p->unused = 0;
    }
    a.drawing = a.stack = a.stack_queue = a.stack_queue_copy = 0;

    u32 stack = allocate(STATE_STACK_SIZE, 4, sp);
    if (stack) stack = lo32(f_0034e03c(stack, 0, 0, 0, sp));
    app_at(r0).stack = stack;

    f_00383630(gaddr(&app_at(r0).timer), 0, 0, 0, sp);
    for (u32 i = 0; i < APP_NAME_REFS; i++) app_at(r0).names[i] = gaddr(kNameRecords[i]);
    app_at(r0).frame_setting = -1;

    const u32 token = allocate(1, 1, sp);
    if (token) f_0034d814(0, 0, 0, 0, sp);
    g_framework_token = token;

    u32 queue = allocate(sizeof(EventQueue), 4, sp);
    if (queue) f_00382024(queue, r0 + offsetof(FrameworkApplication, lifecycle_vtable), 0, 0, sp);
    SharedPtr held;
    app_shared_own(held, queue, gaddr(vt_AppQueueControl), sp);
    std::swap(held, app_at(r0).queue.ptr);
    app_shared_release(held, sp);

    SharedPtr task{0, 0};
    f_00350518(gaddr(&task), r0, 0, 0, sp);
    std::swap(task, app_at(r0).frame_task.ptr);
    app_shared_release(task, sp);

    u32 stack_queue = allocate(sizeof(MessageQueue), 4, sp);
    if (stack_queue) f_00381aac(stack_queue, app_at(r0).stack, 0, 0, sp);
    if (app_at(r0).stack_queue) vcall(app_at(r0).stack_queue, 1, 0, 0, 0, sp);
    app_at(r0).stack_queue = app_at(r0).stack_queue_copy = stack_queue;

    f_00381ce8(app_at(r0).queue.ptr.obj, 0, 0, 0, sp);
    return ret(r0);
}

// Frame task over the frame interface (result, application).
GUEST_FN(f_00350518) { return f_0037297c(r0, r1 + offsetof(FrameworkApplication, frame_vtable), 0, 0, sp); }

// The process-wide holder's object into a shared pointer (result): created when there is none,
// and stored back.
GUEST_FN(f_003504ec) {
    const u32 holder = lo32(f_00373780(0, 0, 0, 0, sp));
    f_00373964(r0, holder, 0, 0, sp);
    f_00373058(holder, r0, 0, 0, sp);
    return ret(r0);
}

// The graphics context object (result, application): built over the stack message queue under a
// scope guard, handed to the attach operation, then told the attachment is complete.
GUEST_FN(f_00350530) {
    u32 guard[8];
    f_00383668(gaddr(guard), 0, 0, 0, sp);
    f_00372dd0(r0, app_at(r1).stack_queue, gaddr(guard), 0, sp);
    vcall(r1, APP_ATTACH, r0, 0, 0, sp);
    const u32 obj = ref<SharedPtr>(r0).obj;
    if (obj) vcall(obj, 2, 0, 0, 0, sp);
    return ret(r0);
}

// The message queue (application).
GUEST_FN(f_0034fd9c) { return ret(app_at(r0).queue.ptr.obj); }

// Shared pointer reset to a new object (shared pointer, object): a new owning block, swapped in,
// the old pair released; nothing when the object is already held.
GUEST_FN(f_00350b08) {
    auto& p = ref<SharedPtr>(r0);
    if (p.obj == r1) return ret(r0);
    SharedPtr fresh;
    app_shared_own(fresh, r1, gaddr(vt_AppStateControl), sp);
    std::swap(fresh, ref<SharedPtr>(r0));
    app_shared_release(fresh, sp);
    return ret(r0);
}

// Vector of two-word pairs copied into a new vector of exactly that size (result, source).
GUEST_FN(f_00350be0) {
    const auto& src = ref<WStringVector>(r1);
    auto& dst = ref<WStringVector>(r0);
    const u32 bytes = (src.end - src.begin) & ~7u;
    dst.begin = dst.end = dst.cap = 0;
    if (bytes) {
        dst.begin = global_new(bytes, sp);
        if (dst.begin) std::memcpy(ptr<void>(dst.begin), ptr<void>(src.begin), bytes);
    }
    dst.end = dst.cap = dst.begin ? dst.begin + bytes : 0;
    return ret(r0);
}

// ---- lifecycle ----

// Initialisation (application): render and drawing objects, the stack's context, the root
// screen-layer state, the UI bindings, then the top node state above the root.
GUEST_FN(f_003514d8) {
    // The pre-initialisation answers a shared pointer that is not used further.
    SharedPtr made{0, 0};
    call_ind(ref<u32>(app_at(r0).vtable + 4 * APP_PRE_INIT), gaddr(&made), r0, 0, 0, sp);
    app_shared_release(made, sp);

    SharedPtr render{0, 0};
    call_ind(ref<u32>(app_at(r0).vtable + 4 * APP_RENDER_FACTORY), gaddr(&render), r0, 0, 0, sp);
    std::swap(render, app_at(r0).render.ptr);
    app_shared_release(render, sp);
    // Every later step (drawing object, view record, each frame's draw) goes through the render
    // object: without one the run ends here with a clear report instead of a call through null.
    if (!app_at(r0).render.ptr.obj)
        trap_unsupported(0x3514d8, "the render-object factory answered no object");

    const u32 drawing = lo32(vcall(app_at(r0).render.ptr.obj, RENDER_DRAWING, 0, 0, 0, sp));
    if (drawing) vcall(drawing, DRAW_ADD_REF, 0, 0, 0, sp);
    drop_drawing(app_at(r0), sp);
    app_at(r0).drawing = drawing;

    const u32 view = lo32(vcall(app_at(r0).render.ptr.obj, RENDER_VIEW_RECORD, 0, 0, 0, sp));
    f_0034de2c(app_at(r0).stack, view, 0, 0, sp);
    if (const u32 kernel = lo32(f_0036fbb8(0, 0, 0, 0, sp))) vcall(kernel, 2, view, 0, 0, sp);

    push_new_state(r0, app_at(r0).screen_layer.ptr, SCREEN_LAYER_SIZE, f_00313b00, sp);
    register_bindings(r0, sp);
    push_new_state(r0, app_at(r0).top_node.ptr, sizeof(TopNodeState), f_00350934, sp);
    return ret(r0);
}
GUEST_FN(f_003514d0) { return f_003514d8(app_of_lifecycle(r0), r1, r2, r3, sp); }

// Per-frame update (application, value, second): queues drained, the game's per-frame hook, the
// stack updated, then drawn between the drawing object's pre-draw and post-draw.
GUEST_FN(f_00350650) {
    auto& a = app_at(r0);
    if (a.frame_setting != -1) ref<s32>(a.drawing + DRAW_FRAME_SETTING_OFFSET) = a.frame_setting;
    f_00381c3c(a.queue.ptr.obj, 0, 0, 0, sp);
    if (app_at(r0).stack_queue) f_00381510(app_at(r0).stack_queue, 0, 0, 0, sp);
    vcall(r0, APP_FRAME_HOOK, r2, 0, 0, sp);
    f_0034eb54(app_at(r0).stack, r1, r2, 0, sp);

    SharedPtr render, view;
    app_shared_copy(render, app_at(r0).render.ptr);
    app_shared_copy(view, ref<SharedPtr>(lo32(vcall(render.obj, RENDER_VIEW_RECORD, 0, 0, 0, sp))));
    const u32 drawing = app_at(r0).drawing;
    vcall(drawing, DRAW_PRE, r0 + offsetof(FrameworkApplication, frame_target), 0, 0, sp);
    vcall(drawing, DRAW_VIEW, gaddr(&view), 0, 0, sp);
    f_0034eb10(app_at(r0).stack, r0 + offsetof(FrameworkApplication, drawing), r2, 0, sp);
    vcall(app_at(r0).drawing, DRAW_POST, 0, 0, 0, sp);
    app_shared_release(view, sp);
    app_shared_release(render, sp);
    return ret(r0);
}
GUEST_FN(f_00350648) { return f_00350650(app_of_frame(r0), r1, r2, r3, sp); }

// Pause (application): messages delivered at once from now on (pending ones first), the states
// told, the drawing object paused.
GUEST_FN(f_0035077c) {
    f_00381ce8(app_at(r0).queue.ptr.obj, 0, 0, 0, sp);
    notify_stack(r0, kPausedName, NOTIFY_PAUSED, sp);
    vcall(app_at(r0).drawing, DRAW_PAUSE, gaddr(kPauseDatum), 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00350774) { return f_0035077c(app_of_lifecycle(r0), r1, r2, r3, sp); }

// Resume (application): the render object told, the frame task restarted, messages deferred to
// the next update, the states told.
GUEST_FN(f_00350800) {
    SharedPtr render;
    app_shared_copy(render, app_at(r0).render.ptr);
    vcall(render.obj, RENDER_RESUME, 0, 0, 0, sp);
    app_shared_release(render, sp);
    task_call(r0, TASK_OP_A, sp);
    task_call(r0, TASK_OP_B, sp);
    f_00381ce8(app_at(r0).queue.ptr.obj, 1, 0, 0, sp);
    notify_stack(r0, kResumedName, NOTIFY_RESUMED, sp);
    return ret(r0);
}
GUEST_FN(f_003507f8) { return f_00350800(app_of_lifecycle(r0), r1, r2, r3, sp); }

// Started and stopped notifications (application).
GUEST_FN(f_0034fdb8) {
    notify_stack(r0, kStartedName, NOTIFY_STARTED, sp);
    return ret(r0);
}
GUEST_FN(f_0034fdb0) { return f_0034fdb8(app_of_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_0034fe08) {
    notify_stack(r0, kStoppedName, NOTIFY_STOPPED, sp);
    return ret(r0);
}
GUEST_FN(f_0034fe00) { return f_0034fe08(app_of_lifecycle(r0), r1, r2, r3, sp); }

// Frame-task operation A, then task hook B or A (application, a, b).
GUEST_FN(f_003500d4) { return task_then_hook(r0, APP_TASK_HOOK_B, r1, r2, sp); }
GUEST_FN(f_003500cc) { return f_003500d4(app_of_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_00350148) { return task_then_hook(r0, APP_TASK_HOOK_A, r1, r2, sp); }
GUEST_FN(f_00350140) { return f_00350148(app_of_lifecycle(r0), r1, r2, r3, sp); }

// Destruction when the lifecycle ends (application): the members released in order.
GUEST_FN(f_00351014) {
    f_00310c4c(r0, 0, 0, 0, sp);
    f_00350b08(r0 + offsetof(FrameworkApplication, screen_layer), 0, 0, 0, sp);
    auto& a = app_at(r0);
    if (const u32 stack = a.stack) {
        a.stack = 0;
        vcall(stack, 1, 0, 0, 0, sp);
    }
    if (a.frame_target.ptr.obj) app_shared_reset_empty(a.frame_target.ptr, sp);
    drop_drawing(a, sp);
    if (a.queue.ptr.obj) app_shared_reset_empty(a.queue.ptr, sp);
    if (const u32 q = a.stack_queue) {
        a.stack_queue = 0;
        vcall(q, 1, 0, 0, 0, sp);
    }
    if (a.render.ptr.obj) app_shared_reset_empty(a.render.ptr, sp);
    if (a.frame_task.ptr.obj) app_shared_reset_empty(a.frame_task.ptr, sp);
    if (const u32 token = g_framework_token) {
        f_0034d7d8(0, 0, 0, 0, sp);
        vcall(default_allocator(sp), ALLOC_SLOT_FREE, token, 0, 0, sp);
        g_framework_token = 0;
    }
    return ret(r0);
}
GUEST_FN(f_0035100c) { return f_00351014(app_of_lifecycle(r0), r1, r2, r3, sp); }

// ---- destruction ----

// Destructor (application).
GUEST_FN(f_00350f10) {
    auto& a = app_at(r0);
    a.vtable = gaddr(vt_FrameworkApplication);
    a.lifecycle_vtable = gaddr(vt_FrameworkApplicationLifecycle);
    a.frame_vtable = gaddr(vt_FrameworkApplicationFrame);
    a.timer.vtable = gaddr(vt_FrameClock);
    if (const u32 q = a.stack_queue) {
        a.stack_queue = 0;
        vcall(q, 1, 0, 0, 0, sp);
    }
    app_shared_release(a.queue.ptr, sp);
    app_shared_release(a.top_node.ptr, sp);
    app_shared_release(a.screen_layer.ptr, sp);
    if (const u32 stack = a.stack) {
        a.stack = 0;
        vcall(stack, 1, 0, 0, 0, sp);
    }
    app_shared_release(a.frame_task.ptr, sp);
    app_shared_release(a.spare.ptr, sp);
    app_shared_release(a.frame_target.ptr, sp);
    drop_drawing(a, sp);
    app_shared_release(a.render.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_00350f00) { return f_00350f10(app_of_frame(r0), 0, 0, 0, sp); }
GUEST_FN(f_00350f08) { return f_00350f10(app_of_lifecycle(r0), 0, 0, 0, sp); }

// Deleting destructor (application): then freed on the global heap.
GUEST_FN(f_00350ff0) {
    f_00350f10(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00350fe0) { return f_00350ff0(app_of_frame(r0), 0, 0, 0, sp); }
GUEST_FN(f_00350fe8) { return f_00350ff0(app_of_lifecycle(r0), 0, 0, 0, sp); }

// ---- top node state ----

// Constructor (state): the UI node base, then three empty shared pointers, -1 and an empty string.
GUEST_FN(f_00350934) {
    f_003351a8(r0, gaddr(kTopNodeName), 0, 0, sp);
    auto& s = ref<TopNodeState>(r0);
    ref<u32>(r0) = gaddr(vt_TopNodeState);
    app_shared_empty(s.first.ptr, sp);
    app_shared_empty(ref<TopNodeState>(r0).second.ptr, sp);
    ref<TopNodeState>(r0).value = -1;
    app_shared_empty(ref<TopNodeState>(r0).third.ptr, sp);
    make_empty_wstring(ref<TopNodeState>(r0).text, sp);
    return ret(r0);
}

// Destructor (state).
GUEST_FN(f_003513fc) {
    auto& s = ref<TopNodeState>(r0);
    ref<u32>(r0) = gaddr(vt_TopNodeState);
    f_00048dc4(gaddr(&s.text), 0, 0, 0, sp);
    app_shared_release(s.third.ptr, sp);
    app_shared_release(s.second.ptr, sp);
    app_shared_release(s.first.ptr, sp);
    f_000b9144(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Deleting destructor (state).
GUEST_FN(f_003514b4) {
    f_003513fc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- small operations ----

// Second-interface pointer to the object.
GUEST_FN(f_0034fe4c) { return ret(r0 - 4); }
GUEST_FN(f_0034fe58) { return ret(r0 - 4); }
GUEST_FN(f_0034fe64) { return ret(r0 - 4); }

GUEST_FN(f_0034fe70) { return ret(0); }

// Dispose of a control block's object: its deleting destructor, then the word cleared.
namespace {
u64 dispose_held(u32 block, u32 sp) {
    auto& b = ref<OwningControlBlock>(block);
    if (b.object) vcall(b.object, 1, 0, 0, 0, sp);
    ref<OwningControlBlock>(block).object = 0;
    return ret(block);
}
u64 delete_plain(u32 obj, u32 sp) {
    f_0027e660(obj, 0, 0, 0, sp);
    return ret(obj);
}
}  // namespace
GUEST_FN(f_0034fef8) { return dispose_held(r0, sp); }
GUEST_FN(f_0034ff28) { return dispose_held(r0, sp); }
GUEST_FN(f_0034ff58) { return dispose_held(r0, sp); }
GUEST_FN(f_0034ff88) { return dispose_held(r0, sp); }
GUEST_FN(f_0034ffb8) { return dispose_held(r0, sp); }

GUEST_FN(f_00350018) { return delete_plain(r0, sp); }
GUEST_FN(f_0035002c) { return delete_plain(r0, sp); }
GUEST_FN(f_00350040) { return delete_plain(r0, sp); }
GUEST_FN(f_00350054) { return delete_plain(r0, sp); }
GUEST_FN(f_00350068) { return delete_plain(r0, sp); }
GUEST_FN(f_0035007c) { return delete_plain(r0, sp); }
GUEST_FN(f_00350090) { return delete_plain(r0, sp); }
GUEST_FN(f_003500a4) { return delete_plain(r0, sp); }
GUEST_FN(f_003500b8) { return delete_plain(r0, sp); }

// Empty operations.
GUEST_FN(f_0034fda4) { return ret(r0, r1); }
GUEST_FN(f_0034fda8) { return ret(r0, r1); }
GUEST_FN(f_0034fdac) { return ret(r0, r1); }
GUEST_FN(f_0034fdfc) { return ret(r0, r1); }
GUEST_FN(f_0034fe54) { return ret(r0, r1); }
GUEST_FN(f_0034fe60) { return ret(r0, r1); }
GUEST_FN(f_0034fe6c) { return ret(r0, r1); }
GUEST_FN(f_0034fee4) { return ret(r0, r1); }
GUEST_FN(f_0034fee8) { return ret(r0, r1); }
GUEST_FN(f_0034feec) { return ret(r0, r1); }
GUEST_FN(f_0034fef0) { return ret(r0, r1); }
GUEST_FN(f_0034fef4) { return ret(r0, r1); }

// Static initialiser: this source's default limits record.
namespace {
s32 g_framework_limits[6];
}
GUEST_FN(f_0034ffe8) {
    write_default_limits(g_framework_limits);
    return ret(r0);
}
GUEST_INIT(f_0034ffe8);
