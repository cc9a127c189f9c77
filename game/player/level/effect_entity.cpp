// Effect entities (types 76 to 82): one short visual effect where gameplay spawned it, removed
// by itself when the effect is over. Types 76 to 79 borrow a preloaded instance from the effect
// cache and show it below their model node; types 80 to 82 load a model of their own and play
// one clip on it. The destructor gives a borrowed instance back to the cache.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/level/effect_cache.h"
#include "game/player/level/level_entity_layout.h"
#include "game/scene/particle_types.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 24 resets, 33 steps the effect; 44 plays a clip, 45 is the per-frame animation hook
// that the model effects call (nothing of their own); 62 and 63 hear of contacts (nothing).
GUEST_TABLE(vt_EffectEntity, f_001856d4, f_001857e4, f_00137b98, f_00185260, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001867f4, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001852d0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00178004, f_00178004, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_EffectEntityMotionState, f_001856cc, f_001857dc, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_EffectEntityPointEvents, f_00137bcc);
GUEST_TABLE(vt_EffectEntityIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
static_assert(sizeof(vt_EffectEntity) / 4 == EntitySlot::Count);

namespace {

constexpr u32 kAnimationHookSlot = 45;
// The animation player's state word and its playing bit.
constexpr u32 kPlayerState = 44;
constexpr u32 kPlaying = 0x2;
constexpr float kModelEffectScale = 3.0f;

// The cache names of types 76 to 79; the model and clip of types 80 to 82.
constexpr const char16_t* kCacheNames[4] = {fxcache::EFFECT_IMPACT, fxcache::EFFECT_BLOOD,
                                            fxcache::EFFECT_EXPLOSION, fxcache::EFFECT_MUZZLE};
constexpr const char16_t* kModelNames[3] = {u"fx_flash.m3g", u"fx_shards.m3g", u"fx_dust.m3g"};
constexpr const char16_t* kClipNames[3] = {u"flash", u"burst", u"rise"};

EffectEntity& X(u32 e) { return ref<EffectEntity>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_EffectEntity, vt_EffectEntityMotionState, vt_EffectEntityPointEvents,
                        vt_EffectEntityIntervalEvents);
}

u32 holder_of(u32 e) { return E(e).model.ptr.obj; }
u32 model_node(u32 e) {
    const u32 holder = holder_of(e);
    return holder ? ref<ModelHolder>(holder).node : 0;
}

// Whether any emitter of the instance still has particles to show or to emit.
bool still_active(u32 instance, u32 sp) {
    const auto& mesh = ref<ParticleEffectMesh>(instance);
    for (u32 i = 0; i < mesh.emitter_count; i++) {
        const u32 emitter = ref<u32>(mesh.emitters + 4 * i);
        const u32 buffer = emitter ? ref<ParticleEmitter>(emitter).buffer : 0;
        if (buffer && lo32(f_003312a0(buffer, 0, 0, 0, sp))) return true;
    }
    return false;
}

// Loads the type's model and starts its clip; the two larger effects show the model's first
// part at three times its size.
void start_model(u32 self, u32 index, u32 sp) {
    if (const u32 holder = holder_of(self)) {
        cu::LocalText model(kModelNames[index], sp);
        f_0005f200(holder, model.addr(), 0, 0, sp);
    }
    const u32 group = model_node(self);
    if (index > 0 && group) {
        const auto& g = ref<Group>(group);
        const u32 first = g.children_end != g.children_begin ? ref<u32>(g.children_begin) : 0;
        if (first)
            f_0036bb94(first, fbits(kModelEffectScale), fbits(kModelEffectScale), fbits(kModelEffectScale),
                       sp);
    }
    vcall(self, EntitySlot::PlayClip, gaddr(kClipNames[index]), 0, 0, sp);
}

}  // namespace

// Constructor (effect, world, type id, 0) -> effect: nothing borrowed yet, cache use on.
GUEST_FN(f_001853ac) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    EffectEntity& x = X(self);
    x.instance = 0;
    cu::wstr_empty(x.effectName, sp);
    x.usesCache = 1;
    x.pad[0] = x.pad[1] = x.pad[2] = 0;
    x.base.flags |= EF_OWN_APPEARANCE | EF_BODY_NOT_ADDED;
    return ret(self);
}

// Class test (effect, class id).
GUEST_FN(f_00185260) { return ret(r1 == EFFECT_ENTITY_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Destructor (effect): a borrowed instance goes back to the cache (an entry the cache no longer
// has is passed over) and leaves the model node.
GUEST_FN(f_001856d4) {
    const u32 self = r0;
    store_vtables(self);
    EffectEntity& x = X(self);
    if (const u32 instance = x.instance) {
        fxcache::give_back(gaddr(&x.effectName), instance);
        if (const u32 node = model_node(self)) f_00362528(node, instance, 0, 0, sp);
    }
    cu::wstr_free(x.effectName, sp);
    const u32 instance = x.instance;
    x.instance = 0;
    scene::release(instance, sp);
    return f_00180648(self, 0, 0, 0, sp);
}
GUEST_FN(f_001856cc) { return f_001856d4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001857e4) { return ent::destroy_and_free(f_001856d4, r0, sp); }
GUEST_FN(f_001857dc) { return f_001857e4(r0 - 4, 0, 0, 0, sp); }

// Reset (effect, placement object): the entity's reset, no collisions, then the effect itself.
GUEST_FN(f_001867f4) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    EffectEntity& x = X(self);
    x.base.collisionGroup = 0;
    x.base.collisionMask = 0;
    x.base.probeMask = 0;
    // A second reset gives the instance it holds back first, so that its slot is not lost.
    if (const u32 held = x.instance) {
        fxcache::give_back(gaddr(&x.effectName), held);
        x.instance = 0;
        scene::release(held, sp);
    }
    const u32 type = x.base.typeId;
    if (type < EFFECT_TYPE_FIRST || type > EFFECT_TYPE_LAST) return ret(self);
    if (type <= EFFECT_TYPE_FIRST + 3) {
        cu::LocalText name(kCacheNames[type - EFFECT_TYPE_FIRST], sp);
        cu::wstr_assign(x.effectName, name.addr(), sp);
    } else {
        x.usesCache = 0;
        start_model(self, type - EFFECT_TYPE_FIRST - 4, sp);
    }
    if (!X(self).usesCache) return ret(self);
    u32 borrowed = 0;
    f_001855d4(gaddr(&borrowed), gaddr(&X(self).effectName), 0, 0, sp);
    X(self).instance = borrowed;
    if (borrowed)
        if (const u32 node = model_node(self)) f_0036280c(node, borrowed, 0, 0, sp);
    return ret(self);
}

// Frame update (effect, elapsed ms): the instance animated at the entity's time until it has
// nothing more to show (at most EFFECT_MAX_TIME), the model effects until their clip ends; then
// the effect removes itself.
GUEST_FN(f_001852d0) {
    const u32 self = r0;
    f_0017a8d0(self, r1, 0, 0, sp);
    const EffectEntity& x = X(self);
    if (const u32 instance = x.instance) {
        f_00368574(instance, u32(x.base.timeA), 0, 0, sp);
        if (x.base.timeA <= EFFECT_MAX_TIME && still_active(instance, sp)) return ret(self);
    } else if (!x.usesCache) {
        vcall(self, kAnimationHookSlot, 0, 0, 0, sp);
        const u32 holder = holder_of(self);
        const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
        if (player && (ref<u32>(player + kPlayerState) & kPlaying)) return ret(self);
    }
    vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
    return ret(self);
}
