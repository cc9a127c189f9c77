// Small operations on the game world: counting and finding entities of its entity list, the
// nearest level point to a point, the fog settings and tickers, requests passed on to the world's
// members, the pass that numbers linked entities after set-up, and the world's part of drawing.
#include <cstring>

#include "game/world/level_records.h"
#include "game/world/world_support.h"
#include "guest_data.h"
#include "protos.h"

using namespace world;

namespace {

constexpr u32 SLOT_ASK_12 = 12, SLOT_ASK_13 = 13, SLOT_DRAW_2D = 36, SLOT_POSITION = 49, SLOT_ASK_68 = 68,
              SLOT_ACT_76 = 76;
constexpr u32 TYPE_SKIPPED_A = 33, TYPE_SKIPPED_B = 35;
constexpr u32 TYPE_NAMED_SWITCH = 88;
constexpr u32 COMPONENT_NAME = 12;          // WString in an attached component
constexpr u32 COMPONENT_SWITCH_NAME = 172;  // pointer to a WString
constexpr u32 COMPONENT_TAG_NAME = 184;     // pointer to a WString
constexpr u32 COMPONENT_LINK_RECORD = 148;  // pointer to a record whose WString at +64 names a link
constexpr u32 LINK_RECORD_NAME = 64;
constexpr u32 TAGGED_CLASS = ENTITY_GROUP_CLASS_ID;  // f_0021eab0 looks for entity groups
constexpr u32 LINK_SOURCE_CLASS = 0x2711;            // the link pass: entities that name a link
constexpr u32 LINK_TARGET_CLASS = 0x2712;            // and the entities that take it
constexpr float NEAREST_BOUND = 3.0e38f;             // level points farther than this are never nearest
constexpr u32 T_FOG_BAND = 928;
constexpr u32 CONTEXT_RENDER_WORLD = 25;

u32 entry_count(const GameWorld& g) { return cu::slot_vector_size(g.allEntities); }
u32 entity_at(const GameWorld& g, u32 i) { return cu::slot_at(g.allEntities, i).ptr.obj; }
bool ask(u32 e, u32 slot, u32 sp) { return (lo32(vcall(e, slot, 0, 0, 0, sp)) & 0xFF) != 0; }
bool is_a(u32 e, u32 cls, u32 sp) { return (lo32(vcall(e, EntitySlot::IsA, cls, 0, 0, sp)) & 0xFF) != 0; }
u32 component(u32 e) { return entity(e).placement.ptr.obj; }

bool same_text(const WString& a, const WString& b) {
    const u32 n = a.end - a.begin;
    return n == b.end - b.begin && (n == 0 || std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), n) == 0);
}

// Counts the entities for which `keep` answers true.
template <class Keep>
u32 count(u32 w, Keep keep) {
    const GameWorld& g = at(w);
    u32 n = 0;
    for (u32 i = 0; i < entry_count(g); i++)
        if (const u32 e = entity_at(g, i); e && keep(e)) n++;
    return n;
}
// The index of the first entity for which `match` answers true, or -1.
template <class Match>
s32 first(u32 w, Match match) {
    const GameWorld& g = at(w);
    for (u32 i = 0; i < entry_count(g); i++)
        if (const u32 e = entity_at(g, i); e && match(e)) return s32(i);
    return -1;
}
// A counted copy of the entry at `index`, or an empty handle.
void handle_of(u32 out, u32 w, s32 index, u32 sp) {
    if (index < 0)
        empty_handle(out, sp);
    else
        copy_handle(out, cu::slot_at(at(w).allEntities, u32(index)).ptr);
}

// The persistent record of an entity, made when it has none.
void ensure_record(u32 e, u32 sp) { f_0017fa34(e, 1, 0, 0, sp); }

bool draws(u32 texture, u32 sp) {
    if (!texture) return false;
    const u32 image = lo32(f_0036b0b8(texture, 0, 0, 0, sp));
    return image && lo32(f_00363074(image, 0, 0, 0, sp)) != 0;
}

}  // namespace

// ---- counts ----

GUEST_FN(f_0021e094) {
    return ret(count(r0, [&](u32 e) { return entity(e).typeId == r1; }));
}
GUEST_FN(f_0021e0fc) {
    return ret(count(r0, [&](u32 e) { return entity(e).typeId == r1 && !(entity(e).flags & 1); }));
}
GUEST_FN(f_0021e20c) {
    return ret(count(r0, [&](u32 e) { return entity(e).typeId == r1 && ask(e, SLOT_ASK_68, sp); }));
}
GUEST_FN(f_0021e2a4) {
    return ret(count(r0, [&](u32 e) {
        return ask(e, SLOT_ASK_12, sp) && entity(e).typeId != TYPE_SKIPPED_A &&
               entity(e).typeId != TYPE_SKIPPED_B;
    }));
}
GUEST_FN(f_0021e590) {
    return ret(count(r0, [&](u32 e) {
        return ask(e, SLOT_ASK_12, sp) && entity(e).typeId != TYPE_SKIPPED_A &&
               entity(e).typeId != TYPE_SKIPPED_B && ask(e, SLOT_ASK_68, sp);
    }));
}
GUEST_FN(f_0021e4a0) {
    const bool both = r1 != 0;
    return ret(
        count(r0, [&](u32 e) { return ask(e, SLOT_ASK_12, sp) && (!both || ask(e, SLOT_ASK_68, sp)); }));
}

// Any entity near an object (world, object with a position, radius): strictly inside the radius.
GUEST_FN(f_0021e720) {
    const float radius = asf(r2);
    const u32 object = r1;
    return ret(first(r0,
                     [&](u32 e) {
                         if (!ask(e, SLOT_ASK_68, sp) || !ask(e, SLOT_ASK_13, sp)) return false;
                         const float* a = ptr<float>(lo32(vcall(e, SLOT_POSITION, 0, 0, 0, sp)));
                         const float* b = ptr<float>(lo32(vcall(object, SLOT_POSITION, 0, 0, 0, sp)));
                         const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
                         return dx * dx + dy * dy + dz * dz < radius * radius;
                     }) >= 0
                   ? 1
                   : 0);
}

// Index of an entity (world, entity), or -1.
GUEST_FN(f_0021cf6c) {
    return ret(u32(first(r0, [&](u32 e) { return e == r1; })));
}

// Every entity answering slot 12 runs slot 76.
GUEST_FN(f_0021cfe0) {
    const GameWorld& g = at(r0);
    for (u32 i = 0; i < entry_count(g); i++)
        if (const u32 e = entity_at(g, i); e && ask(e, SLOT_ASK_12, sp)) vcall(e, SLOT_ACT_76, 0, 0, 0, sp);
    return ret(r0);
}

// ---- finding ----

// First entity of a type id (result, world, type id).
GUEST_FN(f_0021dafc) {
    handle_of(r0, r1, first(r1, [&](u32 e) { return entity(e).typeId == r2; }), sp);
    return ret(r0);
}
// First entity whose attached component is named (result, world, name).
GUEST_FN(f_0021e82c) {
    const WString& name = ref<WString>(r2);
    handle_of(r0, r1,
              first(r1,
                    [&](u32 e) {
                        const u32 c = component(e);
                        return c && same_text(ref<WString>(c + COMPONENT_NAME), name);
                    }),
              sp);
    return ret(r0);
}
// The switch entity of a name (world, name), or 0.
GUEST_FN(f_0021e9dc) {
    const WString& name = ref<WString>(r1);
    const s32 i = first(r0, [&](u32 e) {
        const u32 c = component(e);
        if (entity(e).typeId != TYPE_NAMED_SWITCH || !c) return false;
        const u32 s = ref<u32>(c + COMPONENT_SWITCH_NAME);
        return s && same_text(ref<WString>(s), name);
    });
    return ret(i < 0 ? 0 : entity_at(at(r0), u32(i)));
}
// The tagged entity of a name (world, name), or 0.
GUEST_FN(f_0021eab0) {
    const WString& name = ref<WString>(r1);
    const s32 i = first(r0, [&](u32 e) {
        if (!is_a(e, TAGGED_CLASS, sp)) return false;
        const u32 c = component(e);
        const u32 s = c ? ref<u32>(c + COMPONENT_TAG_NAME) : 0;
        return s && same_text(ref<WString>(s), name);
    });
    return ret(i < 0 ? 0 : entity_at(at(r0), u32(i)));
}

// Nearest level point (world, kind mask, point, level point left out), or 0.
GUEST_FN(f_0021cc8c) {
    const GameWorld& g = at(r0);
    const float* p = ptr<float>(r2);
    float best = NEAREST_BOUND;
    u32 found = 0;
    for (u32 i = 0; i < cu::slot_vector_size(g.levelPoints); i++) {
        const u32 lp = cu::slot_at(g.levelPoints, i).ptr.obj;
        if (!lp || lp == r3 || !(u32(ref<LevelPoint>(lp).kind) & r1)) continue;
        const float* q = ref<LevelPoint>(lp).position;
        const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            found = lp;
        }
    }
    return ret(found);
}

// ---- fog ----

GUEST_FN(f_0021c90c) {
    GameWorld& g = at(r0);
    f_00064b64(gaddr(&g.fogTickerA), fbits(g.fogDefaultA), 0, 0, sp);
    f_00064b64(gaddr(&g.fogTickerB), fbits(g.fogDefaultB), 0, 0, sp);
    return ret(r0);
}
// Set fog tickers (world, start, end, jump).
GUEST_FN(f_0021c930) {
    GameWorld& g = at(r0);
    const fn_t op = r3 ? f_00064b74 : f_00064b64;
    op(gaddr(&g.fogTickerA), r1, 0, 0, sp);
    op(gaddr(&g.fogTickerB), r2, 0, 0, sp);
    return ret(r0);
}
// Set fog (world, start, end, colour).
GUEST_FN(f_0021c974) {
    GameWorld& g = at(r0);
    const float start = asf(r1), end = asf(r2);
    g.fogDefaultA = start;
    g.fogDefaultB = end;
    f_00064b74(gaddr(&g.fogTickerA), r1, 0, 0, sp);
    f_00064b74(gaddr(&g.fogTickerB), r2, 0, 0, sp);
    if (g.fogA) {
        f_003621ac(g.fogA, r1, r2, 0, sp);
        f_003621a4(g.fogA, r3, 0, 0, sp);
    }
    if (g.fogB) {
        // The band's start, unless it lies before the first fog's start or is not a number.
        const float band = end - tuning_float(T_FOG_BAND, sp);
        const float band_start = band > start ? band : start;
        f_003621ac(g.fogB, fbits(band_start), r2, 0, sp);
        f_003621a4(g.fogB, r3, 0, 0, sp);
    }
    return ret(r0);
}

// ---- requests passed on ----

// Marks the area that holds an entity (world, entity, byte).
GUEST_FN(f_0021cabc) {
    const u32 pos = lo32(vcall(r1, SLOT_POSITION, 0, 0, 0, sp));
    const u32 area = lo32(f_00043720(gaddr(at(r0).nodeTagHelpers), pos, 0, 0, sp));
    if (area) f_0004335c(area, r2 & 0xFF, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0021cafc) { return f_00045998(gaddr(at(r0).nodeTagHelpers), r1, r2, r3, sp); }
GUEST_FN(f_0021cb04) { return f_0004508c(gaddr(at(r0).nodeTagHelpers), r1, r2, r3, sp); }
GUEST_FN(f_0021cb0c) { return f_00045ab4(gaddr(at(r0).nodeTagHelpers), r1, r2, r3, sp); }
GUEST_FN(f_0021cb14) { return f_0036280c(at(r0).levelRoot, r1, 0, 0, sp); }
// The current objective's locator target, or null without a current objective (not the world:
// callers take the answer for an entity).
GUEST_FN(f_0021cb1c) {
    if (const u32 c = at(r0).currentCheckpoint) return f_0010e7ac(c, r1, r2, r3, sp);
    return ret(0);
}
GUEST_FN(f_0021cb2c) { return f_0017c790(r0, r1, r2, r3, sp); }

// ---- the link pass ----

// Linked entities receive their persistent records in a fixed order (world).
GUEST_FN(f_0021d7d4) {
    if (!r0) return ret(r0);
    const GameWorld& g = at(r0);
    for (u32 i = 0; i < entry_count(g); i++) {
        const u32 a = entity_at(g, i);
        if (!a || !is_a(a, LINK_SOURCE_CLASS, sp)) continue;
        ensure_record(a, sp);
        const u32 ca = component(a);
        const u32 link = ca ? ref<u32>(ca + COMPONENT_SWITCH_NAME) : 0;
        if (!link) continue;
        for (u32 j = 0; j < entry_count(g); j++) {
            const u32 b = entity_at(g, j);
            if (!b || !is_a(b, LINK_TARGET_CLASS, sp)) continue;
            const u32 cb = component(b);
            const u32 record = cb ? ref<u32>(cb + COMPONENT_LINK_RECORD) : 0;
            if (record && same_text(ref<WString>(record + LINK_RECORD_NAME), ref<WString>(link)))
                ensure_record(b, sp);
        }
    }
    return ret(r0);
}

// ---- drawing ----

// Draw (world, render-context holder, word).
GUEST_FN(f_0021ddb8) {
    GameWorld& g = at(r0);
    u32 tex = g.levelAssets[2].ptr.obj;
    if (g.levelAssets[0].ptr.obj && draws(tex, sp)) f_00060548(r1, gaddr(&tex), r2, 0, sp);
    u32 tex4 = g.levelAssets[3].ptr.obj;
    if (draws(tex4, sp)) f_00060548(r1, gaddr(&tex4), r2, 0, sp);
    for (u32 i = 0; i < ptr_count(g.flag4000Entities); i++)
        if (const u32 e = ptr_at(g.flag4000Entities, i)) vcall(e, SLOT_DRAW_2D, 0, r2, 0, sp);
    vcall(ref<u32>(r1), CONTEXT_RENDER_WORLD, g.sceneWorld, r2, 0, sp);
    return ret(r0);
}
