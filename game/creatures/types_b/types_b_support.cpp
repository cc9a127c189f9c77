// The shared helpers of the creature classes of types 25-28 and 33-36.
#include "game/creatures/types_b/types_b_support.h"

#include "game/camera/animation_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace ctb {

namespace {
// Carries out the set-up steps and state handling that several creature classes have in common. A
// class loads its model and texture, gives the entity a capsule body, builds the rig, and then
// makes and pushes states on its behaviour controller. The helpers work on guest addresses and
// skip their work when the holder, body, rig or controller they need is null.
constexpr u32 kModelMode = 2;
constexpr int kDeactivationDisabled = 4;
}  // namespace

// Words are four bytes wide, so word 283 is read at byte offset 1132 of the configuration. The
// index is not range-checked.
u32 tuning_word(u32 word, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * word); }

bool part_intact(u32 self, u32 part, u32 sp) {
    return (lo32(vcall(self, CreatureEntitySlot::IsPartIntact, part, 0, 0, sp)) & 0xFF) != 0;
}
bool is_variant(u32 self, u32 sp) {
    return (lo32(vcall(self, CreatureEntitySlot::IsVariant, 0, 0, 0, sp)) & 0xFF) != 0;
}

void new_name(u32 out, const char16_t* text, u32 sp) { cu::wstr_literal(ref<WString>(out), text, sp); }

u32 alloc_state(u32 sp) { return cu::alloc_object(STATE_BLOCK_SIZE, sp); }

void load_model(u32 self, const char16_t* model, const char16_t* anim_node, u32 sp) {
    const u32 holder = E(self).model.ptr.obj;
    if (!holder) return;
    cu::LocalText name(model, sp);
    f_0005f200(holder, name.addr(), kModelMode, 0, sp);
    // The player is read from the holder only after the model call, and a holder without one
    // simply gets no node bound.
    if (const u32 player = ref<ModelHolder>(holder).player.ptr.obj)
        f_0005399c(player, gaddr(anim_node), 0, 0, sp);
}
void set_texture(u32 self, const char16_t* texture, u32 sp) {
    const u32 holder = E(self).model.ptr.obj;
    if (!holder) return;
    cu::LocalText name(texture, sp);
    f_0005be1c(holder, name.addr(), 0, 0, sp);
}

void capsule_body(u32 self, float length, float radius, float mass, float motion_factor, u32 sp) {
    SharedPtr shape{};
    f_001a682c(gaddr(&shape), fbits(length), fbits(radius), 0, sp);
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    // The local handle is given up once the entity has been handed the shape; before that call it
    // still has to be valid.
    f_0011339c(gaddr(&shape), 0, 0, 0, sp);
    Entity& e = E(self);
    if (const u32 body = e.body.ptr.obj) {
        GuestVector zero{{0.0f, 0.0f, 0.0f, 0.0f}};
        body_set_mass_props(body, mass, gaddr(&zero));
        body_set_damping(body, 0.0f, 0.0f);
        // With a zero linear factor, forces and impulses do not move the body.
        body_set_linear_factor(body, gaddr(&zero));
    }
    float* words = e.comOffset.m + 12;
    words[0] = 0.0f;
    // A length of 2.0 and a factor of 0.5 give (0, 1, 0, 0). The words are written even when there
    // is no body.
    words[1] = length * motion_factor;
    words[2] = 0.0f;
    words[3] = 0.0f;
}

void build_rig(u32 self, u32 sp) {
    Entity& e = E(self);
    if (const u32 old = e.ragdoll) {
        // The slot is cleared before the teardown, so the entity does not point at a rig that is
        // being destroyed.
        e.ragdoll = 0;
        f_00113bc4(old, 0, 0, 0, sp);
        gallocator_free(cu::default_allocator(sp), old, 0, sp);
    }
    const u32 rig = cu::alloc_object(sizeof(RagdollRig), sp);
    if (rig) f_0011ddb8(rig, self, 0, 0, sp);
    e.ragdoll = rig;
    // The filter is set even when no rig could be allocated.
    e.collisionGroup = CREATURE_GROUP;
    e.collisionMask = CREATURE_MASK;
}

void push_state(u32 self, u32 state, u32 sp) {
    const u32 machine = C(self).behaviour;
    if (state && machine) f_00161224(machine, state, 0, 0, sp);
}
void reset_and_push(u32 self, fn_t ctor, u32 sp) {
    f_0016c940(self, 0, 0, 0, sp);
    push_state(self, make_state(self, ctor, 0, 0, 0, sp), sp);
}

u32 make_state(u32 self, fn_t ctor, u32 a, u32 b, u32 c, u32 sp) {
    const u32 state = alloc_state(sp);
    // The constructor's fifth argument goes on the guest stack; a failed allocation skips the call
    // and yields 0.
    if (state) ctor(state, C(self).behaviour, a, b, StackArgs(sp, {c}).sp);
    return state;
}

void upright_capsule_body(u32 self, float height, float radius, float mass, float motion_factor, u32 sp) {
    SharedPtr shape{};
    f_001a682c(gaddr(&shape), fbits(height), fbits(radius), 0, sp);
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    Entity& e = E(self);
    if (const u32 body = e.body.ptr.obj) {
        GuestVector zero{{0.0f, 0.0f, 0.0f, 0.0f}};
        body_set_mass_props(body, mass, gaddr(&zero));
        body_set_damping(body, 0.0f, 0.0f);
        body_set_angular_factor(body, gaddr(&zero));
        // Keeps the physics engine from putting a resting body to sleep.
        body_set_activation_state(body, kDeactivationDisabled);
    }
    float* words = e.comOffset.m + 12;
    words[0] = 0.0f;
    words[1] = height * motion_factor;
    words[2] = 0.0f;
    words[3] = 0.0f;
    f_0011339c(gaddr(&shape), 0, 0, 0, sp);
}

void follow_pose(u32 self, u32 sp) {
    if (const u32 rig = E(self).ragdoll) f_0011426c(rig, 1, 0, 0, sp);
}

}  // namespace ctb
