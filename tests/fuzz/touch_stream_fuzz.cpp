// Fuzz target of the touch handlers: the input is a stream of raw touch events and ticks (kinds,
// finger indices, extreme coordinates, flag words, tick lengths) offered to a chain of the
// gesture handlers as the play screen wires them: a tap recogniser and a drag tracker feeding
// event filters and a swipe recogniser, two virtual sticks, all behind screen regions. Every
// stream must be handled without a crash; the handlers' state stays within its bounds.
#include <cstdlib>
#include <vector>

#include "fuzz_target.h"
#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_layout.h"
#include "game/core/heap.h"
#include "game/world/screen_scale.h"

namespace {

u32 gsp() {
    static std::vector<uint8_t> stack(256 << 10);
    return (gaddr(stack.data()) + u32(stack.size()) - 256) & ~15u;
}

constexpr size_t RECORD = 12;

u32 new_object(u32 size, fn_t construct) {
    const u32 o = lo32(f_0027e8e8(size, 0, 0, 0, gsp()));
    construct(o, 0, 0, 0, gsp());
    return o;
}
SharedPtr owned(u32 o) { return cu::shared_plain(o, gsp()); }
void append(u32 chain, u32 o) {
    SharedPtr p = owned(o);
    f_0007ab3c(chain, gaddr(&p), 0, 0, gsp());
    shared_release(p, gsp());
}
SharedPtr rect_region(s32 x, s32 y, s32 w, s32 h) {
    const u32 o = lo32(f_0027e8e8(sizeof(RectRegion), 0, 0, 0, gsp()));
    ref<RectRegion>(o) = {{gaddr(vt_RectRegion), REGION_RECT, 1, {0, 0, 0}}, x, y, w, h};
    return owned(o);
}
SharedPtr circle_region(s32 cx, s32 cy, s32 r) {
    const u32 o = lo32(f_0027e8e8(sizeof(CircleRegion), 0, 0, 0, gsp()));
    ref<CircleRegion>(o) = {{gaddr(vt_CircleRegion), REGION_CIRCLE, 1, {0, 0, 0}}, cx, cy, r};
    return owned(o);
}
void give_region(u32 handler, const SharedPtr& r) {
    SharedPtr& slot = ref<TouchHandler>(handler).region.ptr;
    SharedPtr old = slot;
    shared_copy(slot, r);
    shared_release(old, gsp());
}

s32 word_at(const uint8_t* p) { return s32(u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24); }

void record(std::vector<uint8_t>& out, u8 kind, s8 finger, s32 x, s32 y, u16 extra) {
    const uint8_t r[RECORD] = {kind,  u8(finger), u8(x),       u8(x >> 8),  u8(x >> 16), u8(x >> 24),
                               u8(y), u8(y >> 8), u8(y >> 16), u8(y >> 24), u8(extra),   u8(extra >> 8)};
    out.insert(out.end(), r, r + RECORD);
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds(4);
    // Tap, double tap, long press.
    record(seeds[0], 0, 0, 100, 100, 0), record(seeds[0], 2, 0, 100, 100, 0),
        record(seeds[0], 4, 0, 0, 0, 100);
    record(seeds[0], 0, 1, 105, 100, 0), record(seeds[0], 2, 1, 105, 100, 0),
        record(seeds[0], 4, 0, 0, 0, 400);
    record(seeds[0], 0, 2, 300, 50, 0), record(seeds[0], 4, 0, 0, 0, 900), record(seeds[0], 2, 2, 300, 50, 0);
    // Drags on both halves, with a silent touch and a cancel.
    record(seeds[1], 0, 0, 100, 300, 0), record(seeds[1], 1, 0, 160, 300, 0),
        record(seeds[1], 1, 0, 260, 200, 0);
    record(seeds[1], 0, 3, 600, 300, 0x8000), record(seeds[1], 1, 3, 640, 280, 0x8000);
    record(seeds[1], 3, 3, 0, 0, 0), record(seeds[1], 2, 0, 260, 200, 0), record(seeds[1], 4, 0, 0, 0, 16);
    // Two fingers and a multi-finger wait.
    record(seeds[2], 0, 0, 10, 10, 0), record(seeds[2], 0, 1, 700, 400, 0), record(seeds[2], 2, 0, 10, 10, 0);
    record(seeds[2], 4, 0, 0, 0, 50), record(seeds[2], 2, 1, 700, 400, 0), record(seeds[2], 4, 0, 0, 0, 500);
    // Extremes.
    record(seeds[3], 0, 11, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0),
        record(seeds[3], 1, 11, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0);
    record(seeds[3], 0, -1, 5, 5, 0), record(seeds[3], 0, 12, 5, 5, 0), record(seeds[3], 4, 0, 0, 0, 0xFFFF);
    record(seeds[3], 2, 11, 0x7FFFFFFF, 0x7FFFFFFF, 0), record(seeds[3], 5, 0, 1007, 0, 0);
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 sp = gsp();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
    g_screen_scale.scale = 1.5f;
    g_screen_scale.aspect = 1.0f;
    const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    // The first record's words choose the tuning of slop, radius and times (any values).
    const s32 tuning[6] = {30, 10, 200, 500, 300, 150};
    for (u32 k = 0; k < 6; k++) ref<s32>(t + 468 + 4 * k) = tuning[k];
    if (size >= RECORD) {
        ref<s32>(t + 468) = s8(data[0]);
        ref<s32>(t + 472) = s8(data[1]);
        ref<s32>(t + 476) = word_at(data + 2);
        ref<s32>(t + 484) = s16(data[6] | data[7] << 8);
        data += RECORD;
        size -= RECORD;
    }

    const u32 main = new_object(sizeof(HandlerChain), f_0007a688);
    const u32 out = new_object(sizeof(HandlerChain), f_0007a688);
    const u32 tap = new_object(364, f_0007b49c);
    const u32 drag = new_object(sizeof(DragTracker), f_00079c60);
    const u32 move = new_object(sizeof(VirtualStick), f_0007cb44);
    const u32 look = new_object(sizeof(VirtualStick), f_0007cb44);
    const u32 swipe = new_object(sizeof(SwipeRecogniser), f_0007a5ec);
    const u32 fire = new_object(36, f_0007c528);
    const u32 pair = new_object(36, f_0007c528);

    SharedPtr left = rect_region(0, 0, 400, 480), right = rect_region(400, 0, 400, 480);
    SharedPtr circle = circle_region(600, 300, 60);
    const u32 minus = lo32(f_0027e8e8(sizeof(CombinedRegion), 0, 0, 0, sp));
    f_000826ec(minus, 2, gaddr(&right), gaddr(&circle), sp);
    SharedPtr right_minus = owned(minus);
    give_region(tap, right_minus);
    give_region(move, left);
    give_region(look, right);
    give_region(fire, circle);
    ref<s32>(fire + 28) = TOUCH_DOUBLE_TAP;
    ref<s32>(pair + 28) = TOUCH_TWO_FINGER_TAP;

    ref<TouchHandler>(tap).receiver = out;
    DragTracker& d = ref<DragTracker>(drag);
    d.base.receiver = out;
    d.base.receiver2 = main;
    d.detect = d.adopt = 1;
    d.passThrough = 0;
    VirtualStick& m = ref<VirtualStick>(move);
    m.base.receiver = out;
    m.neutral = 20, m.rangeX = 120, m.rangeY = 20, m.upThreshold = 50, m.unitMode = 0;
    m.topLine = 60, m.bottomLine = 410, m.curve = 5;
    VirtualStick& l = ref<VirtualStick>(look);
    l.base.receiver = out;
    l.deltaMode = 1, l.unitMode = 1, l.passThrough = 1, l.invert = 1;
    ref<SwipeRecogniser>(swipe).minLength = 30;
    ref<SwipeRecogniser>(swipe).maxLength = 400;
    for (u32 h : {fire, pair, swipe}) append(out, h);
    for (u32 h : {tap, drag, look, move}) append(main, h);

    for (size_t i = 0; i + RECORD <= size; i += RECORD) {
        const uint8_t* r = data + i;
        const u16 extra = u16(r[10] | r[11] << 8);
        const u8 sel = r[0] % 6;
        if (sel == 4) {
            TouchTickEvent e{0, TOUCH_TICK, s32(s16(extra))};
            vcall(main, HANDLER_HANDLE, gaddr(&e), 0, 0, sp);
            continue;
        }
        // Selector 5: any kind word at all. Every record is as large as the largest kind's (the
        // receivers read the words of the kind they are given), the words past a raw event's 0.
        const s32 kind = sel == 5 ? word_at(r + 2) : s32(sel) + 1;
        u32 e[10] = {0,
                     u32(kind),
                     u32(word_at(r + 2)),
                     u32(word_at(r + 6)),
                     u32(s32(s8(r[1]))),
                     extra & 0x8000 ? TOUCH_FLAG_SILENT : 0};
        vcall(main, HANDLER_HANDLE, gaddr(e), 0, 0, sp);
        if (sel == 5) vcall(out, HANDLER_HANDLE, gaddr(e), 0, 0, sp);
        if ((extra & 0x7000) == 0x7000) vcall(main, HANDLER_RESET, 0, 0, 0, sp);
    }
    // Bounds the handlers keep whatever the stream.
    if (ref<VirtualStick>(move).finger < -128 || ref<VirtualStick>(move).finger > 127) std::abort();
    for (u32 k = 0; k < TOUCH_FINGERS; k++)
        if (ref<u8>(tap + 28 + 28 * k) > 1 || ref<DragTracker>(drag).slot[k].held > 1) std::abort();

    vcall(main, HANDLER_DELETE, 0, 0, 0, sp);  // the chains hold the handlers' last references
    vcall(out, HANDLER_DELETE, 0, 0, 0, sp);
    for (SharedPtr* p : {&left, &right, &circle, &right_minus}) shared_release(*p, sp);
}
