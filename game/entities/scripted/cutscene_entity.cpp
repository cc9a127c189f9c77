// The in-level cinematic (type 103): a model whose animation carries a camera node and timed
// events. While it plays, the game camera follows the camera node, the player runs a scripted
// sequence, the in-game input belongs to the cinematic, named caption elements of an overlay
// layout fade in and out with the interval events, and numbers written into event names feed
// the world's view planes and environment tickers. When it ends it gives everything back, tells
// its links, marks itself gone and leaves the world.
#include <cstdlib>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 4 answers the type id; slots 5 to 8 answer 0 and slot 10 answers 1; slot 29 does
// nothing; slot 33 is the update, slot 36 the overlay draw of the 2D pass, slot 38 the end of
// the model's clip, slot 44 plays a clip on the model, slot 45 does nothing.
GUEST_TABLE(vt_Cutscene, f_0010eef8, f_0010f230, f_00137b98, f_0010eec4, f_0010ee94, f_0010ee9c, f_0010eea4,
            f_0010eeac, f_0010eeb4, f_00137b98, f_0010eebc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001105f0, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_0011060c, f_00137b98,
            f_00137bcc, f_0017dfdc, f_001104e0, f_00137bcc, f_00137bcc, f_0010f060, f_00137b98, f_0011043c,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_0010ee9c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_CutsceneMotionState, f_0010eef0, f_0010f228, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_CutscenePointEvents, f_00110450);
GUEST_TABLE(vt_CutsceneIntervalEvents, f_0010f6dc, f_0010f9c8, f_0010f5dc);

static_assert(sizeof(vt_Cutscene) / 4 == EntitySlot::Count);

namespace {

constexpr u32 kClassId = CUTSCENE_CLASS_ID;
// The pairs start at a value that leaves the world's own in place (0 or below keeps it).
constexpr float kStartValue = 0.0f;
// The player's distance below which the cinematic starts.
constexpr float kStartRange = 10.0f;
// Interpolation base of the progress events: (base - t) * a + t * b.
constexpr float kBlendBase = 1.0f;
// Caption envelope: fade length in ms, the held level, the alpha scale.
constexpr float kFadeLength = 1000.0f;
constexpr float kHeld = 1.0f;
constexpr float kAlphaScale = 255.0f;
constexpr s32 kFadeInEnd = 1000, kFadeOutLead = 999;
// Camera presets: the free preset the cinematic drives, the player's preset it gives back.
constexpr s32 kCameraFree = -1, kCameraPlayer = 2;
// The default rig of the camera (preset -1): its object lies at camera +140.
constexpr u32 kCameraFreeRig = 140;
constexpr u32 kNumberBuffer = 64;

constexpr char16_t kModel[] = u"cutscene";
constexpr char16_t kCameraNode[] = u"camera";
constexpr char16_t kOverlayKey[] = u"cutscene_overlay";
constexpr const char16_t* kHiddenAtSetup[] = {u"title", u"caption1", u"caption2", u"caption3"};
constexpr char16_t kStartSequence[] = u"cutscene_start";
constexpr char16_t kClosingSequence[] = u"cutscene_end";
constexpr char16_t kStartClip[] = u"play";
constexpr char16_t kClosingEvent[] = u"close";
constexpr char16_t kLinkKey[] = u"on_finish";
// Value prefixes: the world's view pair (near, far) and its environment pair.
constexpr char16_t kViewFirst[] = u"near";
constexpr char16_t kViewSecond[] = u"far";
constexpr char16_t kEnvFirst[] = u"fog_a";
constexpr char16_t kEnvSecond[] = u"fog_b";
// Element prefixes of the overlay's captions.
constexpr char16_t kTitlePrefix[] = u"title";
constexpr char16_t kCaptionPrefix[] = u"caption";
// "near=0.5:2.0" carries 0.5 after the first marker and 2.0 after the last.
constexpr char16_t kFirstMarker[] = u"=";
constexpr char16_t kLastMarker[] = u":";

CutsceneEntity& C(u32 e) { return ref<CutsceneEntity>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_Cutscene, vt_CutsceneMotionState, vt_CutscenePointEvents,
                        vt_CutsceneIntervalEvents);
}

template <size_t N>
constexpr u32 units(const char16_t (&)[N]) {
    return N - 1;
}

// Index of a literal in a text, as the prefix test answers it.
template <size_t N>
s32 find(u32 text, const char16_t (&literal)[N], u32 sp) {
    return s32(lo32(f_0010ef40(text, gaddr(literal), units(literal), 0, sp)));
}
template <size_t N>
bool begins(u32 text, const char16_t (&literal)[N], u32 sp) {
    return find(text, literal, sp) == 0;
}
bool caption(u32 name, u32 sp) { return begins(name, kTitlePrefix, sp) || begins(name, kCaptionPrefix, sp); }

// Digits and the like from a start index up to the first unit outside '+'..'z', as a float.
float number_from(const WString& s, u32 start) {
    char buffer[kNumberBuffer];
    const u32 n = wstring_length(s);
    u32 copied = 0;
    for (u32 i = start; i < n && copied < kNumberBuffer - 1; i++) {
        const u16 c = ref<u16>(s.begin + 2 * i);
        if (c < '+' || c > 'z') break;
        buffer[copied++] = char(c);
    }
    buffer[copied] = 0;
    return float(std::strtod(buffer, nullptr));
}

// The value prefixes: the field and count a value event updates, or none.
struct ValueTarget {
    float* field = nullptr;
    s32* count = nullptr;
};
ValueTarget value_target(u32 self, u32 name, u32 sp) {
    CutsceneEntity& c = C(self);
    if (begins(name, kViewFirst, sp)) return {&c.viewFirst, &c.viewCount};
    if (begins(name, kViewSecond, sp)) return {&c.viewSecond, &c.viewCount};
    if (begins(name, kEnvFirst, sp)) return {&c.envFirst, &c.envCount};
    if (begins(name, kEnvSecond, sp)) return {&c.envSecond, &c.envCount};
    return {};
}

float first_number(u32 name, u32 sp) { return asf(lo32(f_0010f280(name, 0, 0, 0, sp))); }
float last_number(u32 name, u32 sp) { return asf(lo32(f_0010f3a0(name, 0, 0, 0, sp))); }

s32 saturate(float v) {
    if (v != v) return 0;
    if (v >= 2147483647.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

void start_sequence(u32 self, const char16_t* name, u32 sp) {
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return;
    cu::LocalText seq(name, sp);
    f_0019860c(player, seq.addr(), 0, 0, sp);
}

void set_up(u32 self, u32 sp) {
    CutsceneEntity& c = C(self);
    const u32 holder = c.base.model.ptr.obj;
    if (holder) {
        cu::LocalText model(kModel, sp);
        f_0005f200(holder, model.addr(), 0, 0, sp);
        if (const u32 player = ref<ModelHolder>(holder).player.ptr.obj) {
            ref<u32>(player + 124) = self + offsetof(Entity, pointEventVtable);
            ref<u32>(player + 128) = self + offsetof(Entity, intervalEventVtable);
        }
        cu::LocalText node(kCameraNode, sp);
        c.cameraNode = lo32(f_0005984c(holder, node.addr(), 1, 0, sp));
    }
    SharedPtr layout{};
    if (const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp))) {
        cu::LocalText key(kOverlayKey, sp);
        f_0031df7c(gaddr(&layout), manager, key.addr(), 0, sp);
    }
    if (layout.obj != c.overlay.ptr.obj || layout.ctrl != c.overlay.ptr.ctrl) {
        SharedPtr old = c.overlay.ptr;
        c.overlay.ptr = layout;
        shared_release(old, sp);
    } else {
        shared_release(layout, sp);
    }
    if (!c.overlay.ptr.obj) return;
    for (const char16_t* name : kHiddenAtSetup) f_0031b564(c.overlay.ptr.obj, gaddr(name), 0, 0, sp);
}

void finish(u32 self, u32 sp) {
    CutsceneEntity& c = C(self);
    if (const u32 controller = lo32(f_0017c790(self, 0, 0, 0, sp))) f_0007426c(controller, self, 0, 0, sp);
    scripted::register_links(self, kLinkKey, sp);
    const u32 world = c.base.world;
    if (world) {
        if (const u32 camera = ref<GameWorld>(world).gameCamera.ptr.obj)
            f_0003ffc8(camera, u32(kCameraPlayer), 0, 0, sp);
        f_0021b3b8(world, 0, 0, 0, sp);
        f_0021c90c(world, 0, 0, 0, sp);
    }
    f_0017fb08(self, 0, 0, 0, sp);
    vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
}

}  // namespace

// Constructor (object, world, type id, word) -> object: set up, no overlay, the pairs at their
// start values.
GUEST_FN(f_0010f138) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    CutsceneEntity& c = C(self);
    c.mode = CUTSCENE_SETUP;
    c.cameraNode = c.reserved = 0;
    c.viewCount = c.envCount = 0;
    c.viewFirst = c.viewSecond = c.envFirst = c.envSecond = kStartValue;
    c.overlay = {};
    ent::shared_empty(c.overlay.ptr, sp);
    c.overlay.unused = 0;
    store_vtables(self);
    f_00178014(self, EF_OWN_APPEARANCE | EF_BODY_NOT_ADDED, 1, 0, sp);
    return ret(self);
}

// Destructor and deleting destructor, with their adjusting entries.
GUEST_FN(f_0010eef8) {
    store_vtables(r0);
    f_0006995c(r0 + offsetof(CutsceneEntity, overlay), 0, 0, 0, sp);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0010eef0) { return f_0010eef8(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0010f230) { return ent::destroy_and_free(f_0010eef8, r0, sp); }
GUEST_FN(f_0010f228) { return f_0010f230(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own id and the entity's.
GUEST_FN(f_0010eec4) { return ret(r1 == kClassId || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Small answers of the table.
GUEST_FN(f_0010ee94) { return ret(E(r0).typeId); }
GUEST_FN(f_0010ee9c) { return ret(0); }
GUEST_FN(f_0010eea4) { return ret(0); }
GUEST_FN(f_0010eeac) { return ret(0); }
GUEST_FN(f_0010eeb4) { return ret(0); }
GUEST_FN(f_0010eebc) { return ret(1); }
GUEST_FN(f_0011060c) { return ret(r0, r1); }

// Build (object, placement object): the entity's, then the set-up.
GUEST_FN(f_001105f0) {
    f_0017f5f8(r0, r1, r2, r3, sp);
    f_0010fd34(r0, u32(CUTSCENE_SETUP), 0, 0, sp);
    return ret(r0);
}

// Set mode (object, mode).
GUEST_FN(f_0010fd34) {
    const u32 self = r0;
    const s32 mode = s32(r1);
    C(self).mode = mode;
    switch (mode) {
        case CUTSCENE_SETUP:
            set_up(self, sp);
            break;
        case CUTSCENE_PLAYING: {
            start_sequence(self, kStartSequence, sp);
            vcall(self, EntitySlot::PlayClip, gaddr(kStartClip), 0, 0, sp);
            if (const u32 controller = lo32(f_0017c790(self, 0, 0, 0, sp)))
                f_000763dc(controller, self, 0, 0, sp);
            break;
        }
        case CUTSCENE_CLOSING:
            start_sequence(self, kClosingSequence, sp);
            break;
        case CUTSCENE_FINISHED:
            finish(self, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Per-frame update (object, dt, word): the entity's, then while playing or closing the camera
// follows the camera node and pairs updated twice go to the world.
GUEST_FN(f_001104e0) {
    const u32 self = r0;
    f_0017a8d0(self, r1, r2, r3, sp);
    vcall(self, EntitySlot::StationOperation, r1, r2, r3, sp);
    CutsceneEntity& c = C(self);
    if (c.mode == CUTSCENE_FINISHED) return ret(self);
    if (c.mode != CUTSCENE_PLAYING && c.mode != CUTSCENE_CLOSING) {
        const u32 world = c.base.world;
        const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
        const bool near = lo32(f_0017df54(self, player, fbits(kStartRange), 0, sp)) & 0xFF;
        f_0010fd34(self, u32(near ? CUTSCENE_PLAYING : CUTSCENE_FINISHED), 0, 0, sp);
        if (!near) return ret(self);
    }
    const u32 world = c.base.world;
    const u32 camera = world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0;
    const u32 holder = c.base.model.ptr.obj;
    // Without the camera node (or a camera) the camera stays where it is.
    if (camera && holder && c.cameraNode) {
        GuestTransform t{};
        f_0005c244(gaddr(&t), holder, c.cameraNode, 0, sp);
        f_0003ffc8(camera, u32(kCameraFree), 0, 0, sp);
        if (const u32 rig = ref<u32>(camera + kCameraFreeRig)) f_000408c4(rig, gaddr(&t), 0, 0, sp);
    }
    if (world && c.viewCount >= 2) {
        c.viewCount = 0;
        f_0021b3f4(world, fbits(c.viewFirst), fbits(c.viewSecond), 0, sp);
    }
    if (world && c.envCount >= 2) {
        c.envCount = 0;
        f_0021c930(world, fbits(c.envFirst), fbits(c.envSecond), 1, sp);
    }
    return ret(self);
}

// End of the model's clip (object): closing becomes finished.
GUEST_FN(f_0011043c) {
    if (C(r0).mode == CUTSCENE_CLOSING) f_0010fd34(r0, u32(CUTSCENE_FINISHED), 0, 0, sp);
    return ret(r0);
}

// Point event (listener, event record, player): the closing event starts the closing.
GUEST_FN(f_00110458) {
    const u32 self = r0;
    cu::LocalText closing(kClosingEvent, sp);
    if (cu::wstr_equal(r1, closing.addr(), sp)) f_0010fd34(self, u32(CUTSCENE_CLOSING), 0, 0, sp);
    return ret(self);
}
GUEST_FN(f_00110450) { return f_00110458(r0 - 8, r1, r2, r3, sp); }

// Interval begins (listener, event record, player): a value event takes its first number; a
// caption shows at alpha 0.
GUEST_FN(f_0010f6e4) {
    const u32 self = r0, name = r1;
    const ValueTarget v = value_target(self, name, sp);
    if (v.field) {
        *v.field = first_number(name, sp);
        *v.count += 1;
    }
    const u32 overlay = C(self).overlay.ptr.obj;
    if (overlay && caption(name, sp)) {
        f_0031b71c(overlay, name, 1, 0, sp);
        f_0031aaf4(overlay, name, 0, 0, sp);
    }
    return ret(self);
}
GUEST_FN(f_0010f6dc) { return f_0010f6e4(r0 - 12, r1, r2, r3, sp); }

// Interval progresses (listener, event record, player, t): a value event blends from its first
// number to its last; a caption follows its envelope.
GUEST_FN(f_0010f9d0) {
    const u32 self = r0, name = r1, player = r2;
    const float t = asf(r3);
    const ValueTarget v = value_target(self, name, sp);
    if (v.field) {
        *v.field = (kBlendBase - t) * first_number(name, sp) + t * last_number(name, sp);
        *v.count += 1;
    }
    if (!caption(name, sp)) return ret(self);
    const s32 d = s32(lo32(f_00052228(player, name, 0, 0, sp)));
    const s32 e = saturate(float(d) * t);
    f_0010efa0(self, name, u32(e), u32(d), sp);
    return ret(self);
}
GUEST_FN(f_0010f9c8) { return f_0010f9d0(r0 - 12, r1, r2, r3, sp); }

// Interval ends (listener, event record, player): a caption hides.
GUEST_FN(f_0010f5e4) {
    const u32 self = r0, name = r1;
    const u32 overlay = C(self).overlay.ptr.obj;
    if (overlay && caption(name, sp)) f_0031b71c(overlay, name, 0, 0, sp);
    return ret(self);
}
GUEST_FN(f_0010f5dc) { return f_0010f5e4(r0 - 12, r1, r2, r3, sp); }

// Release of a shared reference to a UI element tree (address of the pair): the last use
// disposes of the tree, the last holder frees the block.
GUEST_FN(f_0006995c) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Find (text, literal, units) -> index of the first occurrence, or -1.
GUEST_FN(f_0010ef40) {
    const WString& s = ref<WString>(r0);
    const u32 n = wstring_length(s), m = r2;
    if (m > n) return ret(u32(-1));
    for (u32 i = 0; i + m <= n; i++) {
        u32 k = 0;
        while (k < m && ref<u16>(s.begin + 2 * (i + k)) == ref<u16>(r1 + 2 * k)) k++;
        if (k == m) return ret(i);
    }
    return ret(u32(-1));
}

// Number after the first first-marker (text) -> float; from the start without a marker.
GUEST_FN(f_0010f280) {
    const s32 i = find(r0, kFirstMarker, sp);
    return retf(number_from(ref<WString>(r0), i < 0 ? 0 : u32(i) + 1));
}

// Number after the last last-marker (text) -> float; from the start without a marker.
GUEST_FN(f_0010f3a0) {
    const WString& s = ref<WString>(r0);
    const u32 n = wstring_length(s), m = units(kLastMarker);
    s32 last = -1;
    for (u32 i = 0; i + m <= n; i++) {
        u32 k = 0;
        while (k < m && ref<u16>(s.begin + 2 * (i + k)) == u16(kLastMarker[k])) k++;
        if (k == m) last = s32(i);
    }
    return retf(number_from(s, last < 0 ? 0 : u32(last) + 1));
}

// Envelope alpha (object, element name, elapsed, duration): fade in over the first second, held,
// fade out over the last second.
GUEST_FN(f_0010efa0) {
    const u32 overlay = C(r0).overlay.ptr.obj;
    if (!overlay) return ret(r0);
    const s32 e = s32(r2), d = s32(r3);
    float x;
    if (e < kFadeInEnd)
        x = float(e) / kFadeLength;
    else if (e < d - kFadeOutLead)
        x = kHeld;
    else
        x = float(d - e) / kFadeLength;
    u32 alpha;
    if (x < 0.0f)
        alpha = 0;
    else if (x > kHeld)
        alpha = 255;
    else
        alpha = u32(saturate(kAlphaScale * x)) & 0xFF;
    f_0031aaf4(overlay, r1, alpha, 0, sp);
    return ret(r0);
}

// Overlay draw (object, ...): the overlay's elements over the controller's screen size.
GUEST_FN(f_0010f060) {
    const u32 overlay = C(r0).overlay.ptr.obj;
    if (!overlay) return ret(r0);
    const u32 controller = lo32(f_0017c790(r0, 0, 0, 0, sp));
    if (!controller) return ret(r0);
    SharedPtr assets{};
    shared_copy(assets, ref<SharedPtr>(controller + 456));
    const s32 first = s32(lo32(f_0006a264(controller, 1, 0, 0, sp)));
    const s32 second = s32(lo32(f_0006a228(controller, 1, 0, 0, sp)));
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    f_003198d8(overlay, renderer, gaddr(&assets), fbits(0.0f),
               StackArgs(sp, {fbits(0.0f), fbits(float(first)), fbits(float(second)), 255}).sp);
    shared_release(assets, sp);
    return ret(r0);
}
