// Small runtime services: the guarded StaticServiceObject and its accessors, the bounds record,
// the switch-on of two diagnostic categories, two process-wide display words, empty operations
// and an interface adjustment.
#include "game/core/static_service.h"

#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

u32 g_display_state_word0;
u32 g_display_state_word1;
u32 g_bounds_record[6];
u32 g_diag_category_var;

// The object is the process's accelerometer client, a timed sampler: its second interface is the
// sampler's listener interface, which the type-100 module notifies of each sample. It lives until
// the process ends, so its destructors do nothing. Its service operations: 2 the view record (no
// work of its own here), 4 the sample rate, 6 the sample queue's length (0: no queue), 7 the
// queued samples handed out (count, result array; the number written). Slots 6 and 7 are host
// operations, set on every fetch of the object (the table is filled again when the library is
// loaded anew).
GUEST_TABLE(vt_StaticServiceObject, f_0036fd44, f_0036fd48, f_0028a710, f_0028a710, f_0036fa0c, f_0028a710,
            0, 0);
GUEST_TABLE(vt_StaticServiceObject_second, f_0036fd4c, f_0036fd8c, f_0036f870);
// Default SharedControlBlock class: its operations run only when the flag byte's top bit is set.
GUEST_TABLE(vt_StaticServiceControlBlock, 0, 0, 0);

namespace {
u32 service_guard;
alignas(8) StaticServiceObject service;
static_assert(sizeof(StaticServiceObject) == sizeof(TimedSampler) &&
              offsetof(StaticServiceObject, shared_obj) == offsetof(TimedSampler, shared) &&
              offsetof(StaticServiceObject, word6) == offsetof(TimedSampler, previous_ms) &&
              offsetof(StaticServiceObject, flag8) == offsetof(TimedSampler, registered) &&
              offsetof(StaticServiceObject, words9_11) == offsetof(TimedSampler, capacity));
constexpr u32 SLOT_SENSOR_QUEUE = 6, SLOT_SENSOR_READ = 7;

// Queue length (object, count).
uint64_t sensor_queue(u32 r0, u32 r1, u32, u32, u32 sp) {
    sampler_set_queue(r0, s32(r1), sp);
    return ret(0);
}
// Queued samples (object, count, result array): the number written.
uint64_t sensor_read(u32 r0, u32 r1, u32 r2, u32, u32) { return ret(sampler_read_queue(r0, s32(r1), r2)); }

void install_sensor_operations() {
    keep_stub(vt_StaticServiceObject[SLOT_SENSOR_QUEUE], "static_service_sensor_queue", sensor_queue);
    keep_stub(vt_StaticServiceObject[SLOT_SENSOR_READ], "static_service_sensor_read", sensor_read);
}
const char kControlBlockName[] = "StaticServiceObject";
const char kSourceFile[] = "static_service.cpp";
const char kOutputName[] = "default";
const char kFixedCategory[] = "memory";
// Interface id of a log filter, as the filters answer it.
constexpr u32 FILTER_INTERFACE_ID = 0x4C464C54;

void construct_service(u32 sp) {
    service.vtable = gaddr(vt_StaticServiceObject);
    service.vtable2 = gaddr(vt_StaticServiceObject_second);
    service.shared_obj = 0;
    service.shared_ctrl = 0;
    u32 cb = lo32(f_0027e7c4(sizeof(SharedControlBlock), gaddr(kControlBlockName), 0, 0,
                             StackArgs(sp, {gaddr(kSourceFile), 1}).sp));
    if (cb) {
        ref<SharedControlBlock>(cb) = {gaddr(vt_StaticServiceControlBlock), 1, 1, 16, 0, 0};
        service.shared_ctrl = cb;
    }
    service.word6 = service.word7 = 0;
    service.flag8 = 0;
    service.words9_11[0] = service.words9_11[1] = service.words9_11[2] = 0;
}
}  // namespace

u32 static_service_object_addr() { return gaddr(&service); }

// The StaticServiceObject, constructed on first use under the static guard.
GUEST_FN(f_0036fa90) {
    if (!(service_guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&service_guard), 0, 0, 0, sp))) {
        construct_service(sp);
        imp___cxa_guard_release(gaddr(&service_guard), 0, 0, 0, sp);
        // The class's destructor is not translated; the host never runs exit-time handlers.
        imp___aeabi_atexit(gaddr(&service), 0, data_object("__dso_handle"), 0, sp);
    }
    install_sensor_operations();
    return ret(gaddr(&service));
}
GUEST_FN(f_0036fbb8) { return f_0036fa90(0, 0, 0, 0, sp); }

// Writes the bounds record; answers its argument with 0x7FFFFFFF as the second word.
GUEST_FN(f_0036fc54) {
    write_default_limits(g_bounds_record);
    return ret(r0, 0x7FFFFFFF);
}

// Enables two diagnostic categories in the named log output.
GUEST_FN(f_0036fc84) {
    u32 trace = lo32(f_00299084(0, 0, 0, 0, sp));
    if (!trace) return ret(0);
    u32 output = 0;
    u64 r = vcall(trace, 12, gaddr(kOutputName), gaddr(&output), 0, sp);
    if (!output) return r;
    u32 filter = lo32(vcall(output, 13, 0, 0, 0, sp));
    u32 fi = filter ? lo32(vcall(filter, 4, FILTER_INTERFACE_ID, 0, 0, sp)) : 0;
    if (fi) {
        f_002993e4(fi, gaddr(kFixedCategory), 1, 0, sp);
        f_002993e4(fi, g_diag_category_var, 1, 0, sp);
    }
    return vcall(output, 1, 0, 0, 0, sp);
}
GUEST_FN(f_0036fd34) { return f_0036fc84(r0, r1, r2, r3, sp); }

// The trace interface.
GUEST_FN(f_0036fd40) { return f_00299084(0, 0, 0, 0, sp); }

// The two process-wide display words.
GUEST_FN(f_0036fd64) { return ret(g_display_state_word0); }
GUEST_FN(f_0036fd78) { return ret(g_display_state_word1); }

// Empty operations: answer their first two arguments.
GUEST_FN(f_0036fd44) { return ret(r0, r1); }
GUEST_FN(f_0036fd48) { return ret(r0, r1); }
GUEST_FN(f_0036fd4c) { return ret(r0, r1); }
GUEST_FN(f_0036fd8c) { return ret(r0, r1); }
GUEST_FN(f_0036fd98) { return ret(r0, r1); }

// From an interface back to its object.
GUEST_FN(f_0036fd90) { return ret(r0 - 44); }
