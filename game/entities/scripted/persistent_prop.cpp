// The persistent prop (type 106): an animated model with two switchable parts whose clip and
// visibility survive saving and reloading. Its placement's state record chooses, at build, the
// clip it starts in and whether the parts show; named events of the placement then move it from
// clip to clip, and the end of a clip chains the next by the name of the clip that ended. Every
// clip played through its play-clip operation and every visibility change is saved at once,
// except while the build or the load is replaying them.
#include <string>

#include "game/camera/utility_support.h"
#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/gamedata/level_helpers.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 25 replays the saved clip and visibility, slot 33 recomputes the state value, slot 38
// chains the next clip, slot 44 plays and saves a clip, slot 58 answers the bounds, slot 87
// answers a named event; slots 84 and 85 keep the state value constant.
GUEST_TABLE(vt_PersistentProp, f_001114e0, f_00111584, f_00137b98, f_0011137c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00111a14, f_00112414, f_00137b98, f_0017fc70, f_00137b98, f_001113d8,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001113e8, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_001121e4, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00112008, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_0011141c, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001113dc, f_001113e0,
            f_00137bcc, f_001117ac, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_PersistentPropMotionState, f_001114d8, f_0011157c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_PersistentPropPointEvents, f_001113a8);
GUEST_TABLE(vt_PersistentPropIntervalEvents, f_001113b4, f_001113c0, f_001113cc);

static_assert(sizeof(vt_PersistentProp) / 4 == EntitySlot::Count);

namespace {

// Placement: the state record {event name, state value}.
constexpr u32 kPlacementState = 196;
constexpr u32 kStateEvent = 0, kStateValue = 20;
constexpr u32 kModelFlags = 0x10;
constexpr u32 kBuildFlags = EF_ANIMATED | EF_BODY_NOT_ADDED | EF_UPDATE_NEAR_ONLY;
constexpr u32 kAppearFlags = 0x20, kDirectFlags = 0x18;
// The bounds: half width around the position, height above it in two parts.
constexpr float kHalfWidth = 0.5f, kHeightLow = 1.0f, kHeightHigh = 0.5f;

constexpr char16_t kModel[] = u"prop";
constexpr char16_t kFirstNode[] = u"part_a";
constexpr char16_t kSecondNode[] = u"part_b";
constexpr char16_t kPartTexture[] = u"prop_detail";
constexpr char16_t kClipKey[] = u"clip";
constexpr char16_t kVisibleKey[] = u"visible";

// State values read at build and the clips they start in.
constexpr char16_t kClosed[] = u"closed", kClosedAlt[] = u"closed_alt", kOpen[] = u"open";
constexpr char16_t kBroken[] = u"broken", kEmpty[] = u"empty", kGone[] = u"gone";
constexpr char16_t kClosedLoop[] = u"closed_loop", kOpenLoop[] = u"open_loop";
constexpr char16_t kBrokenLoop[] = u"broken_loop", kEmptyLoop[] = u"empty_loop";
constexpr char16_t kHiddenLoop[] = u"hidden_loop";
// Clips of the named event and of the chain.
constexpr char16_t kOpening[] = u"opening", kClosedShake[] = u"closed_shake", kClosing[] = u"closing";
constexpr char16_t kRepair[] = u"repair", kRefill[] = u"refill", kAppear[] = u"appear";
constexpr char16_t kIdleLoop[] = u"idle_loop";
// Clips after which the prop is gone.
constexpr const char16_t* kFinalClips[] = {u"destroy", u"vanish", u"collapse", u"explode"};

PersistentProp& P(u32 e) { return ref<PersistentProp>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_PersistentProp, vt_PersistentPropMotionState, vt_PersistentPropPointEvents,
                        vt_PersistentPropIntervalEvents);
}

bool is(u32 wstring, const char16_t* literal, u32 sp) {
    return lo32(f_000474b4(wstring, gaddr(literal), 0, 0, sp)) & 0xFF;
}

void play(u32 self, const char16_t* clip, u32 flags, u32 sp) {
    vcall(self, EntitySlot::PlayClip, gaddr(clip), flags, 0, sp);
}
void set_visible(u32 self, bool v, u32 sp) { f_0011165c(self, v ? 1 : 0, 0, 0, sp); }

// The placement's state record, or 0.
u32 state_record(u32 self) {
    const u32 placement = E(self).placement.ptr.obj;
    return placement ? ref<u32>(placement + kPlacementState) : 0;
}

// The model's animation player, or 0.
u32 player_of(u32 self) {
    const u32 holder = E(self).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}
// The name of the player's current clip (a WString at player +4), or 0 without a player.
constexpr u32 kPlayerClip = 4;
u32 current_clip(u32 self) {
    const u32 player = player_of(self);
    return player ? player + kPlayerClip : 0;
}

// Whether the model's animation definition exists and lacks a clip (a WString).
constexpr u32 kPlayerDefinition = 76;
bool model_lacks(u32 self, u32 clip, u32 sp) {
    const u32 player = player_of(self);
    const u32 definition = player ? ref<u32>(player + kPlayerDefinition) : 0;
    return definition && !(lo32(f_0004c5fc(definition, clip, 0, 0, sp)) & 0xFF);
}

// The record handle; an invalid cursor when the world keeps no save slot.
DocCursor record_of(u32 self, bool create, u32 sp) {
    DocCursor c{0, -1, -1, 0};
    const u32 world = E(self).world;
    if (!world || !ref<GameWorld>(world).saveSlot.ptr.obj) return c;
    f_0017fbdc(gaddr(&c), self, create ? 1 : 0, 0, sp);
    return c;
}

// A counted texture of the resource registry for a name (a WString), or 0.
u32 named_texture(u32 name, u32 sp) {
    u32 texture = 0;
    f_00061d58(gaddr(&texture), lo32(f_00179208(0, 0, 0, 0, sp)), name, 0, sp);
    return texture;
}

}  // namespace

// Constructor (object, world, type id, word) -> object: no parts yet, saving suppressed.
GUEST_FN(f_0011151c) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    PersistentProp& p = P(self);
    p.second = 0;
    p.first = 0;
    p.saveSuppressed = 1;
    f_00178014(self, EF_ACTOR, 1, 0, sp);
    return ret(self);
}

// Destructors with their adjusting entries.
GUEST_FN(f_001114e0) {
    store_vtables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001114d8) { return f_001114e0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00111584) { return ent::destroy_and_free(f_001114e0, r0, sp); }
GUEST_FN(f_0011157c) { return f_00111584(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own id and the entity's.
GUEST_FN(f_0011137c) { return ret(r1 == PERSISTENT_PROP_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build (object, placement object): the model and its two parts, the level's texture on the
// model and the part texture on both parts, then the placement's state chooses the starting
// clip and visibility (not saved); saving starts after it.
GUEST_FN(f_00111a14) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    f_00178014(self, kBuildFlags, 1, 0, sp);
    PersistentProp& p = P(self);
    const u32 holder = E(self).model.ptr.obj;
    u32 level_texture = 0, part_texture = 0;
    if (holder) {
        cu::LocalText model(kModel, sp);
        f_0005f200(holder, model.addr(), kModelFlags, 0, sp);
        cu::LocalText first(kFirstNode, sp), second(kSecondNode, sp);
        p.first = lo32(f_0005984c(holder, first.addr(), 1, 0, sp));
        p.second = lo32(f_0005984c(holder, second.addr(), 1, 0, sp));
        if (const u32 world = E(self).world) {
            WString name{};
            f_0010c078(gaddr(&name), lo32(f_00107bd8(0, 0, 0, 0, sp)), world + offsetof(GameWorld, levelName),
                       0, sp);
            level_texture = named_texture(gaddr(&name), sp);
            cu::wstr_free(name, sp);
            if (level_texture) f_0005be70(holder, gaddr(&level_texture), 0, 0, sp);
        }
        cu::LocalText part(kPartTexture, sp);
        part_texture = named_texture(part.addr(), sp);
        if (part_texture) {
            if (p.first) f_0005bd2c(gaddr(&part_texture), p.first, 0, 0, sp);
            if (p.second) f_0005bd2c(gaddr(&part_texture), p.second, 0, 0, sp);
        }
    }
    if (const u32 record = state_record(self)) {
        const u32 state = record + kStateValue;
        if (is(state, kClosed, sp) || is(state, kClosedAlt, sp)) {
            play(self, kClosedLoop, 0, sp);
        } else if (is(state, kOpen, sp)) {
            set_visible(self, false, sp);
            play(self, kOpenLoop, 0, sp);
        } else if (is(state, kBroken, sp)) {
            set_visible(self, false, sp);
            play(self, kBrokenLoop, 0, sp);
        } else if (is(state, kEmpty, sp)) {
            set_visible(self, false, sp);
            play(self, kEmptyLoop, 0, sp);
        } else if (is(state, kGone, sp)) {
            E(self).flags |= EF_HIDDEN;
            set_visible(self, false, sp);
        }
    }
    p.saveSuppressed = 0;
    f_0003da64(level_texture, 0, 0, 0, sp);
    f_0003da64(part_texture, 0, 0, 0, sp);
    return ret(self);
}

// Play a clip (object, terminated clip name, flags): saved as the prop's clip unless saving is
// suppressed, then played on the model.
GUEST_FN(f_00112008) {
    const u32 self = r0;
    if (!P(self).saveSuppressed) {
        DocCursor record = record_of(self, true, sp);
        if (gd::valid(record)) {
            cu::LocalText key(kClipKey, sp);
            u32 type[2] = {};
            f_0009b418(gaddr(type), gaddr(&record), key.addr(), 0, sp);
            const u32 storage = lo32(f_0033bc80(gaddr(&record), key.addr(), gaddr(type), 0, sp));
            cu::LocalText clip(ptr<char16_t>(r1), sp);
            if (storage) f_00344c18(record.document, storage, gaddr(type), clip.addr(), sp);
        }
    }
    return f_0017b808(self, r1, r2, r3, sp);
}

// Set visible (object, v): saved unless suppressed, then both parts shown or hidden.
GUEST_FN(f_0011165c) {
    const u32 self = r0;
    const bool v = (r1 & 0xFF) != 0;
    if (!P(self).saveSuppressed) ent::save_flag(self, kVisibleKey, v, sp);
    scripted::show(P(self).first, v, sp);
    scripted::show(P(self).second, v, sp);
    return ret(self);
}

// Named event (object, -, event name): the entity's offer, then the placement's own event moves
// the prop on from its current clip.
GUEST_FN(f_001117ac) {
    const u32 self = r0, event = r2;
    f_0017f9a8(self, r1, r2, r3, sp);
    const u32 record = state_record(self);
    if (!record || !event || !cu::wstr_equal(event, record + kStateEvent, sp)) return ret(self);
    const u32 c = current_clip(self);
    if (!c) return ret(self);
    const u32 s = record + kStateValue;
    if (is(c, kClosedLoop, sp)) {
        play(self, is(s, kClosed, sp) ? kOpening : kClosedShake, 0, sp);
    } else if (is(c, kOpenLoop, sp)) {
        set_visible(self, true, sp);
        play(self, kClosing, 0, sp);
    } else if (is(c, kBrokenLoop, sp)) {
        set_visible(self, true, sp);
        play(self, kRepair, 0, sp);
    } else if (is(c, kEmptyLoop, sp) && is(s, kEmpty, sp)) {
        set_visible(self, true, sp);
        play(self, kRefill, 0, sp);
    } else if (is(c, kHiddenLoop, sp) && is(s, kGone, sp)) {
        E(self).flags &= ~EF_HIDDEN;
        play(self, kAppear, kAppearFlags, sp);
    }
    return ret(self);
}

// Clip ended (object): the next clip by the name of the one that ended; a final clip leaves the
// prop gone.
GUEST_FN(f_001121e4) {
    const u32 self = r0;
    const u32 c = current_clip(self);
    if (!c) return ret(0);
    if (is(c, kOpening, sp)) {
        play(self, kOpenLoop, 0, sp);
        return ret(0);
    }
    if (is(c, kClosing, sp)) {
        set_visible(self, false, sp);
        play(self, kClosedLoop, 0, sp);
        return ret(0);
    }
    for (const char16_t* final_clip : kFinalClips) {
        if (!is(c, final_clip, sp)) continue;
        f_0017fb08(self, 0, 0, 0, sp);
        vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
        return ret(0);
    }
    if (is(c, kAppear, sp)) {
        cu::LocalText clip(kIdleLoop, sp);
        f_00054594(player_of(self), clip.addr(), kDirectFlags, 0, sp);
    }
    return ret(0);
}

// Load (object): the saved transform, then the saved clip and visibility replayed without
// saving them again.
GUEST_FN(f_00112414) {
    const u32 self = r0;
    f_0017fcf8(self, 0, 0, 0, sp);
    DocCursor record = record_of(self, false, sp);
    if (!gd::valid(record)) return ret(self);
    PersistentProp& p = P(self);
    p.saveSuppressed = 1;
    cu::LocalText clip_key(kClipKey, sp), visible_key(kVisibleKey, sp);
    if (lo32(f_0033be6c(gaddr(&record), clip_key.addr(), 0, 0, sp)) & 0xFF) {
        WString clip{}, none{};
        cu::wstr_empty(none, sp);
        f_0009b5f4(gaddr(&clip), gaddr(&record), clip_key.addr(), gaddr(&none), sp);
        // A saved clip the model does not have (a tampered or outdated save) plays nothing. Clips
        // go to the play-clip operation as terminated text.
        const std::u16string units(ptr<char16_t>(clip.begin), ptr<char16_t>(clip.end));
        if (!model_lacks(self, gaddr(&clip), sp))
            vcall(self, EntitySlot::PlayClip, gaddr(units.c_str()), 0, 0, sp);
        cu::wstr_free(clip, sp);
        cu::wstr_free(none, sp);
    }
    if (lo32(f_0033be6c(gaddr(&record), visible_key.addr(), 0, 0, sp)) & 0xFF)
        set_visible(self, gd::read_bool(record, kVisibleKey, false, sp), sp);
    p.saveSuppressed = 0;
    return ret(self);
}

// Per-frame update (object, dt, word): the entity's, slot 45, the state value recomputed.
GUEST_FN(f_001113e8) {
    f_0017a8d0(r0, r1, r2, r3, sp);
    vcall(r0, EntitySlot::StationOperation, r1, r2, r3, sp);
    f_0017d0d4(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Bounds (out box, object): a box standing on the position.
GUEST_FN(f_0011141c) {
    const u32 out = r0, self = r1;
    const GuestVector p = ent::position(self, sp);
    GuestVector lo{{p.v[0] - kHalfWidth, p.v[1], p.v[2] - kHalfWidth, 0}};
    GuestVector hi{{p.v[0] + kHalfWidth, p.v[1] + kHeightLow + kHeightHigh, p.v[2] + kHalfWidth, 0}};
    return f_000422e8(out, gaddr(&lo), gaddr(&hi), 0, sp);
}

// Small operations of the table and the listeners: none do anything but answer.
GUEST_FN(f_001113e0) { return ret(ref<u32>(r0)); }
GUEST_FN(f_001113d8) { return ret(r0, r1); }
GUEST_FN(f_001113dc) { return ret(r0, r1); }
GUEST_FN(f_001113b0) { return ret(r0, r1); }
GUEST_FN(f_001113a8) { return f_001113b0(r0 - 8, r1, r2, r3, sp); }
GUEST_FN(f_001113bc) { return ret(r0, r1); }
GUEST_FN(f_001113c8) { return ret(r0, r1); }
GUEST_FN(f_001113d4) { return ret(r0, r1); }
GUEST_FN(f_001113b4) { return f_001113bc(r0 - 12, r1, r2, r3, sp); }
GUEST_FN(f_001113c0) { return f_001113c8(r0 - 12, r1, r2, r3, sp); }
GUEST_FN(f_001113cc) { return f_001113d4(r0 - 12, r1, r2, r3, sp); }
