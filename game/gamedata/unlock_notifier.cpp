// The unlock announcer: an application state that takes the newly unlocked entries from its
// queue one at a time and shows each in a panel that slides in, stays 3000 ms and slides out,
// with the entry's title and an icon named after it. Also the requirement text of an entry
// (what is still needed to unlock it) and the two template fillers both use.
#include <utility>

#include "game/core/log_types.h"
#include "game/core/types.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "guest_data.h"
#include "protos.h"

using namespace profilekeys;

// The state's table: the 2D state base's, with the announcer's destructors, event and draw. The
// stack ticks every active state and asks it whether it covers those below, so those two slots
// hold the application's plain answers (nothing to tick, not covering).
extern u32 vt_UnlockNotifier[8];
GUEST_TABLE(vt_UnlockNotifier, f_001fd854, f_001fd8f4, f_00201e60, f_0034dbc0, f_001fdd30, f_00205440,
            f_00205454, f_003576a4);
// The holder's block deletes the announcer through its deleting destructor.
extern u32 vt_NotifierBlock[3];
GUEST_TABLE(vt_NotifierBlock, f_001b58f8, f_001b5a84, f_001b58fc);

namespace {

constexpr s32 MODE_IDLE = 0, MODE_IN = 1, MODE_HOLD = 2, MODE_OUT = 3;
constexpr s32 HOLD_MS = 3000;
constexpr s32 EVENT_TICK = NOTE_TICK;
constexpr u32 UI_TEXT_ELEMENT = 377009;
constexpr u32 ELEMENT_SLOT_IS_A = 0, ELEMENT_SLOT_RECT = 12;
constexpr u32 CONTEXT_SLOT_CAMERA = 18, COUNTED_ADD_REF = 3;
constexpr u32 ENTRIES_PER_BLOCK = QUEUE_BLOCK_BYTES / 4;
constexpr s32 DEPENDENCY_TEXT_THRESHOLD = 6;
constexpr u32 FULL_ALPHA = 255;
constexpr u32 ENTRIES = offsetof(UnlockTable, entries);

// The panel's positions and speeds, in pixels and pixels per millisecond.
constexpr float START_POSITION = 320.0f;
constexpr float REST_POSITION = 0.0f;
constexpr float SLIDE_IN_SPEED = -1.0f;
constexpr float SLIDE_OUT_SPEED = 1.0f;
constexpr float SLIDE_OUT_LIMIT = 320.0f;
constexpr float PANEL_X = 16.0f;

struct NotifierHolder {
    SharedSlot p;
    u8 shutdown;  // +12
};
static_assert(offsetof(NotifierHolder, shutdown) == 12);
NotifierHolder g_holder;

UnlockNotifier& N(u32 n) { return ref<UnlockNotifier>(n); }

SharedSlot empty_slot(u32 sp) { return {{0, ps::new_empty_block(sp)}, 0}; }

// A reference member set to an empty pointer, releasing what it held.
void clear_member(SharedSlot& m, u32 sp) {
    SharedPtr old = m.ptr;
    m.ptr = {0, ps::new_owning_block(gaddr(ps::vt_EmptyBlock), 0, sp)};
    shared_release(old, sp);
}

// ---- the queue (a block deque of entry pointers) ----

u32 queue_size(const BlockDeque& q) {
    if (!q.map) return 0;
    if (q.front.node == q.back.node) return (q.back.cur - q.front.cur) / 4;
    return (q.front.last - q.front.cur) / 4 + (q.back.cur - q.back.first) / 4 +
           ENTRIES_PER_BLOCK * ((q.back.node - q.front.node) / 4 - 1);
}

void set_block(DequePos& p, u32 node, u32 sp) {
    p.node = node;
    p.first = ref<u32>(node);
    p.last = p.first + QUEUE_BLOCK_BYTES;
}

u32 pop_front(BlockDeque& q, u32 sp) {
    const u32 entry = ref<u32>(q.front.cur);
    if (q.front.cur != q.front.last - 4) {
        q.front.cur += 4;
    } else {
        ps::global_delete(q.front.first, sp);
        set_block(q.front, q.front.node + 4, sp);
        q.front.cur = q.front.first;
    }
    return entry;
}

void free_queue(BlockDeque& q, u32 sp) {
    if (!q.map) return;
    for (u32 node = q.front.node; node <= q.back.node; node += 4) ps::global_delete(ref<u32>(node), sp);
    ps::global_delete(q.map, sp);
    q.map = 0;
}

void text_for(WString& out, const WString& key, u32 sp) {
    f_00359ebc(gaddr(&out), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
}
void text_for(WString& out, const char16_t* key, u32 sp) {
    WString k{};
    ps::make_text(k, key, sp);
    text_for(out, k, sp);
    ps::free_text(k, sp);
}

}  // namespace

u32 unlock_notifier_holder_addr() { return gaddr(&g_holder); }

// Accessor (result SharedPtr): a reference to the announcer, made on first use; an empty one
// after its shut-down.
GUEST_FN(f_00202338) {
    if (!g_holder.p.ptr.ctrl) g_holder.p.ptr = {0, ps::new_empty_block(sp)};
    if (!g_holder.p.ptr.obj && !g_holder.shutdown) {
        const u32 memory = ps::alloc_object(sizeof(UnlockNotifier), sp);
        if (memory) {
            f_00201f70(memory, 0, 0, 0, sp);
            SharedPtr old = g_holder.p.ptr;
            g_holder.p.ptr = {memory, ps::new_owning_block(gaddr(vt_NotifierBlock), memory, sp)};
            ps::release(old, nullptr, sp);
        }
    }
    auto& out = ref<SharedPtr>(r0);
    out = {0, 0};
    ps::share(out, g_holder.p.ptr);
    return ret(r0);
}

// Release of a reference the accessor gave.
GUEST_FN(f_001fc5e4) {
    SharedPtr p = ref<SharedPtr>(r0);
    ps::release(p, nullptr, sp);
    return ret(r0);
}

// Queue growth (queue, pointer to the entry): the back block is full; the entry goes in its
// last place and a new block follows (the block map grows when it has no room left).
GUEST_FN(f_001fd64c) {
    BlockDeque& q = ref<BlockDeque>(r0);
    const u32 entry = ref<u32>(r1);
    const u32 map_end = q.map + 4 * q.map_size;
    if (q.back.node + 4 >= map_end) {
        const u32 used = (q.back.node - q.front.node) / 4 + 1;
        const u32 size = q.map_size * 2 + 2;
        const u32 map = ps::global_new(4 * size, sp);
        if (!map) return ret(r0);
        for (u32 i = 0; i < size; i++) ref<u32>(map + 4 * i) = 0;
        const u32 start = map + 4 * ((size - used - 1) / 2);
        for (u32 i = 0; i < used; i++) ref<u32>(start + 4 * i) = ref<u32>(q.front.node + 4 * i);
        ps::global_delete(q.map, sp);
        q.map = map;
        q.map_size = size;
        q.front.node = start;
        q.back.node = start + 4 * (used - 1);
    }
    const u32 block = ps::global_new(QUEUE_BLOCK_BYTES, sp);
    if (!block) return ret(r0);
    ref<u32>(q.back.node + 4) = block;
    ref<u32>(q.back.cur) = entry;
    set_block(q.back, q.back.node + 4, sp);
    q.back.cur = q.back.first;
    return ret(r0);
}

// Constructor (136 bytes): the 2D state base, empty references, the queue, the panel's layout
// and its icon element.
GUEST_FN(f_00201f70) {
    f_00357674(r0, gaddr(kNotifierStateName), 0, 0, sp);
    UnlockNotifier& n = N(r0);
    n.vtable = gaddr(vt_UnlockNotifier);
    n.asset = empty_slot(sp);
    n.root = empty_slot(sp);
    n.icon = empty_slot(sp);
    n.iconName = WString{};
    f_00348210(gaddr(&n.iconName.alloc), gaddr(kNotifierIconAllocator), 0, 0, sp);
    n.iconName.begin = n.iconName.end = wstring_empty_addr();
    n.iconName.cap_end = wstring_empty_addr() + 2;
    n.mode = MODE_IDLE;
    n.position = START_POSITION;
    n.timer = 0;
    n.word132 = 0;
    BlockDeque& q = n.queue;
    q = BlockDeque{};
    q.map = ps::global_new(4 * QUEUE_MAP_WORDS, sp);
    const u32 block = ps::global_new(QUEUE_BLOCK_BYTES, sp);
    if (q.map && block) {
        for (u32 i = 0; i < QUEUE_MAP_WORDS; i++) ref<u32>(q.map + 4 * i) = 0;
        q.map_size = QUEUE_MAP_WORDS;
        ref<u32>(q.map + 4 * QUEUE_FIRST_BLOCK) = block;
        set_block(q.front, q.map + 4 * QUEUE_FIRST_BLOCK, sp);
        q.front.cur = q.front.first;
        q.back = q.front;
    } else {
        ps::global_delete(q.map, sp);
        ps::global_delete(block, sp);
        q = BlockDeque{};
    }

    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp));
    if (manager) {
        WString key{};
        ps::make_text(key, kNotifierLayout, sp);
        SharedPtr root{0, 0};
        f_0031df7c(gaddr(&root), manager, gaddr(&key), 0, sp);
        ps::free_text(key, sp);
        std::swap(root, n.root.ptr);
        shared_release(root, sp);
        if (n.root.ptr.obj) {
            WString name{};
            ps::make_text(name, kNotifierIconElement, sp);
            SharedPtr icon{0, 0};
            f_0031b704(gaddr(&icon), n.root.ptr.obj, gaddr(&name), 0, sp);
            ps::free_text(name, sp);
            std::swap(icon, n.icon.ptr);
            shared_release(icon, sp);
        }
    }
    n.mode = MODE_IDLE;
    return ret(r0);
}

// Set the mode (announcer, mode): holding starts at the rest position with the hold time;
// sliding in takes the next entry, shows its title and names its icon.
GUEST_FN(f_00201ba4) {
    UnlockNotifier& n = N(r0);
    n.mode = s32(r1);
    if (n.mode == MODE_HOLD) {
        n.position = REST_POSITION;
        n.timer = HOLD_MS;
        return ret(r0);
    }
    if (n.mode != MODE_IN) return ret(r0);
    n.position = START_POSITION;
    if (!queue_size(n.queue)) return ret(r0);
    const u32 entry = pop_front(n.queue, sp);
    if (n.root.ptr.obj) {
        WString name{};
        ps::make_text(name, kNotifierTitleElement, sp);
        SharedPtr title{0, 0};
        f_0031b704(gaddr(&title), n.root.ptr.obj, gaddr(&name), 0, sp);
        ps::free_text(name, sp);
        if (title.obj && (lo32(vcall(title.obj, ELEMENT_SLOT_IS_A, UI_TEXT_ELEMENT, 0, 0, sp)) & 0xFF)) {
            WString text{};
            f_00200fac(gaddr(&text), entry, 0, 0, sp);
            f_0032222c(title.obj, gaddr(&text), 0, 0, sp);
            ps::free_text(text, sp);
        }
        shared_release(title, sp);
    }
    WString icon{};
    ps::make_text(icon, kNotifierIconTemplate, sp);
    f_00201aac(gaddr(&icon), entry + offsetof(UnlockEntry, name), 0, 0, sp);
    ps::assign_text(n.iconName, icon, sp);
    ps::free_text(icon, sp);
    return ret(r0);
}

// Event (announcer, notification): the frame tick moves the panel; no event is consumed. A
// position that is not a number ends the slide it is in.
GUEST_FN(f_00201e60) {
    UnlockNotifier& n = N(r0);
    const auto& note = ref<Notification>(r1);
    if (note.code != EVENT_TICK) return ret(0);
    const s32 dt = s32(note.payload[0]);
    switch (n.mode) {
        case MODE_HOLD:
            n.timer -= dt;
            if (n.timer <= 0) f_00201ba4(r0, MODE_OUT, 0, 0, sp);
            break;
        case MODE_OUT:
            n.position += float(dt) * SLIDE_OUT_SPEED;
            if (!(n.position < SLIDE_OUT_LIMIT)) f_00201ba4(r0, MODE_IDLE, 0, 0, sp);
            break;
        case MODE_IN:
            n.position += float(dt) * SLIDE_IN_SPEED;
            if (!(n.position > 0.0f)) f_00201ba4(r0, MODE_HOLD, 0, 0, sp);
            break;
        default:
            if (queue_size(n.queue)) f_00201ba4(r0, MODE_IN, 0, 0, sp);
            break;
    }
    return ret(0);
}

namespace {

// The announcer's 2D camera (the 2D state base's counted camera, made when the announcer enters
// its stack): for the display when it has none yet.
u32 panel_camera(UnlockNotifier& n, u32 sp) {
    if (n.counted) return n.counted;
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 render = app ? ref<GameApplication>(app).base.render.ptr.obj : 0;
    if (!render) return 0;
    const u32 record = lo32(vcall(render, RENDER_VIEW_RECORD, 0, 0, 0, sp));
    const u32 view = record ? ref<SharedPtr>(record).obj : 0;
    if (!view) return 0;
    u32 camera = 0;
    f_002311ac(gaddr(&camera), u32(ref<StateContextView>(view).width),
               u32(ref<StateContextView>(view).height), 0, sp);
    if (!camera) return 0;
    vcall(camera, COUNTED_ADD_REF, 0, 0, 0, sp);
    n.counted = camera;
    f_0003da64(camera, 0, 0, 0, sp);  // the creation's own reference
    return camera;
}

float layout_units(s32 pixels, u32 sp) { return asf(lo32(f_0021b350(fbits(float(pixels)), 0, 0, 0, sp))); }

}  // namespace

// Draw (announcer, address of the word holding the render context): the panel's model once; then,
// while a panel shows, a 2D pass with the announcer's camera over the display: the element tree
// slid in from the left by the position, and the entry's icon in the icon element's rectangle.
// The tree is drawn at the top of the display: the 2D state's word at 4 that would be its vertical
// offset holds the display's width, which put the panel below the display's bottom edge.
GUEST_FN(f_001fdd30) {
    UnlockNotifier& n = N(r0);
    if (!n.asset.ptr.obj) {
        WString name{};
        ps::make_text(name, kNotifierAsset, sp);
        SharedSlot loaded{};
        f_0035c844(gaddr(&loaded), gaddr(&name), 0, 0, sp);
        ps::free_text(name, sp);
        std::swap(loaded.ptr, n.asset.ptr);
        shared_release(loaded.ptr, sp);
        if (n.asset.ptr.obj) {
            ps::make_text(name, kNotifierTexture, sp);
            SharedSlot texture{};
            f_0035a77c(gaddr(&texture), n.asset.ptr.obj, gaddr(&name), 0, sp);
            ps::free_text(name, sp);
            // The draw takes the render object's holder (the word the stack's draw passes, as
            // the play state's draw reads it) and the frame, whose first word is its texture
            // reference.
            if (texture.ptr.obj) f_00060548(r1, texture.ptr.obj, 0, 0, sp);
            shared_release(texture.ptr, sp);
        }
    }
    if (n.mode == MODE_IDLE || !n.root.ptr.obj) return ret(r0);
    const u32 context = ref<u32>(r1);
    if (const u32 camera = panel_camera(n, sp)) vcall(context, CONTEXT_SLOT_CAMERA, camera, 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    f_00356370(renderer, r1, 0, 0, sp);
    const float x = PANEL_X - n.position, y = 0.0f;
    const float w = layout_units(ref<AppState>(r0).width, sp), h = layout_units(ref<AppState>(r0).height, sp);
    f_003198d8(n.root.ptr.obj, renderer, gaddr(&n.asset), fbits(x),
               StackArgs(sp, {fbits(y), fbits(w), fbits(h), FULL_ALPHA}).sp);
    if (n.icon.ptr.obj && n.asset.ptr.obj) {
        const u32 icon = n.icon.ptr.obj;
        float box[4] = {};
        call_ind(ref<u32>(ref<u32>(icon) + 4 * ELEMENT_SLOT_RECT), gaddr(box), icon, fbits(x), fbits(y),
                 StackArgs(sp, {fbits(w), fbits(h)}).sp);
        SharedSlot texture{};
        f_0035a77c(gaddr(&texture), n.asset.ptr.obj, gaddr(&n.iconName), 0, sp);
        if (texture.ptr.obj)
            f_003570f0(renderer, gaddr(&texture.ptr.obj), fbits(box[0]), fbits(box[1]),
                       StackArgs(sp, {fbits(box[0] + box[2]), fbits(box[1] + box[3])}).sp);
        shared_release(texture.ptr, sp);
    }
    f_00354ec8(renderer, 0, 0, 0, sp);
    return ret(r0);
}

// Shut-down (announcer): the references go, the holder lets go of the announcer and makes no
// new one.
GUEST_FN(f_001fd1ac) {
    g_holder.shutdown = 1;
    if (r0) {
        UnlockNotifier& n = N(r0);
        for (SharedSlot* m : {&n.asset, &n.root, &n.icon})
            if (m->ptr.obj) clear_member(*m, sp);
    }
    if (g_holder.p.ptr.obj) {
        SharedPtr old = g_holder.p.ptr;
        g_holder.p.ptr = {0, ps::new_owning_block(gaddr(ps::vt_EmptyBlock), 0, sp)};
        ps::release(old, nullptr, sp);
    }
    return ret(r0);
}

// Destructor (announcer): the queue, the icon name, the references, then the 2D state base.
GUEST_FN(f_001fd854) {
    UnlockNotifier& n = N(r0);
    n.vtable = gaddr(vt_UnlockNotifier);
    free_queue(n.queue, sp);
    ps::free_text(n.iconName, sp);
    for (SharedSlot* m : {&n.icon, &n.root, &n.asset}) shared_release(m->ptr, sp);
    return f_003575bc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001fd8f4) {
    f_001fd854(r0, 0, 0, 0, sp);
    ps::global_delete(r0, sp);
    return ret(r0);
}

// Requirement text (result, entry): what the entry still needs. A locked dependency comes first;
// a counting condition with a threshold of 6 or more shows its progress; otherwise the entry's
// own hint.
GUEST_FN(f_002035cc) {
    WString& out = ref<WString>(r0);
    const UnlockEntry& e = ref<UnlockEntry>(r1);
    const u32 cond = e.condition.ptr.obj;
    bool counting = false;
    if (cond) {
        WString literal{};
        ps::make_text(literal, kCountingKindLiteral, sp);
        counting = (lo32(vcall(cond, CONDITION_SLOT_IS_COUNTING, r1, gaddr(&literal), 0, sp)) & 0xFF) != 0;
        ps::free_text(literal, sp);
    }
    for (u32 d = e.dependencies.begin; d < e.dependencies.end; d += sizeof(WString)) {
        const u32 slot = lo32(f_00202e74(e.table + ENTRIES, d, 0, 0, sp));
        const u32 dep = slot ? ref<SharedPtr>(slot).obj : 0;
        if (!dep || !ref<UnlockEntry>(dep).unlocked) {
            text_for(out, kLockedByDependencyKey, sp);
            return ret(r0);
        }
    }
    if (counting) {
        SharedPtr held{};
        ps::share(held, e.condition.ptr);
        const s32 threshold = ref<UnlockCondition>(cond).first;
        const s32 value = s32(lo32(vcall(cond, CONDITION_SLOT_VALUE_OF, 0, 0, 0, sp)));
        if (threshold >= DEPENDENCY_TEXT_THRESHOLD) {
            WString key{}, title{};
            f_0005ca3c(gaddr(&key), gaddr(&e.name), gaddr(kEntryTitleSuffix), 0, sp);
            text_for(title, key, sp);
            ps::make_text(out, kProgressTemplate, sp);
            f_00201aac(r0, gaddr(&title), 0, 0, sp);
            s32 shown = value < threshold ? value : threshold;
            f_00202558(r0, 1, gaddr(&shown), 0, sp);
            s32 limit = threshold;
            f_00202558(r0, 2, gaddr(&limit), 0, sp);
            ps::free_text(title, sp);
            ps::free_text(key, sp);
            ps::release(held, nullptr, sp);
            return ret(r0);
        }
        ps::release(held, nullptr, sp);
    }
    if (ps::is_text(e.name, kUnlockBypassName)) {
        text_for(out, kBypassHintKey, sp);
    } else {
        WString key{};
        f_0005ca3c(gaddr(&key), gaddr(&e.name), gaddr(kEntryHintSuffix), 0, sp);
        text_for(out, key, sp);
        ps::free_text(key, sp);
    }
    return ret(r0);
}

// Fill placeholder 0 (template, text): replaced by a copy of the text when the template has it.
GUEST_FN(f_00201aac) {
    Placeholder p{};
    f_00348a4c(gaddr(&p), r0, 0, 0, sp);
    if (p.position >= 0) {
        WString text{};
        ps::copy_text(text, ref<WString>(r1), sp);
        const WString& t = ref<WString>(r0);
        const u32 first = t.begin + 2 * u32(p.position), last = first + 2 * u32(p.length);
        f_0004834c(r0, first, last, text.begin, StackArgs(sp, {text.end}).sp);
        ps::free_text(text, sp);
    }
    ps::free_text(p.format, sp);
    return ret(r0);
}

// Fill placeholder n (template, n, pointer to an integer): its digits in the placeholder's format.
GUEST_FN(f_00202558) {
    Placeholder p{};
    f_00348a4c(gaddr(&p), r0, r1, 0, sp);
    if (p.position >= 0) {
        const NumberFormat plain{u'.', u',', 0, u':', u':'};
        WString digits{};
        f_00349180(gaddr(&digits), gaddr(&plain), r2, gaddr(&p.format), sp);
        const WString& t = ref<WString>(r0);
        const u32 first = t.begin + 2 * u32(p.position), last = first + 2 * u32(p.length);
        f_0004834c(r0, first, last, digits.begin, StackArgs(sp, {digits.end}).sp);
        ps::free_text(digits, sp);
    }
    ps::free_text(p.format, sp);
    return ret(r0);
}
