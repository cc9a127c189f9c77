// The player's model set-up: the model loaded into its animation component with only the current
// variant's submeshes, the overlay texture, the named appearances and nodes the player uses, the
// meter display's group of quads, its own animation player with the skeleton split between the
// two players, the holder nodes, and the weapon back in the hand. Also the part split and the
// gauge textures chosen by the health upgrade level.
#include <cstdio>
#include <iterator>
#include <string>

#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/camera/view/camera_layout.h"
#include "game/entities/entity_support.h"
#include "game/player/player_asset_names.h"
#include "game/player/player_support.h"
#include "game/player/player_unlock_names.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

constexpr const auto& kModelName = playerassets::kModelName;
constexpr u32 kLoadFlags = 0x54;
constexpr char16_t kVariantMesh[] = u"body";
// Per variant (1 to 4): two part names, two piece names, the image of the variant (by model
// level), and the holder node names (1 to 8).
constexpr char16_t kPartA[] = u"torso_{0}";
// The number put into these names is the variant counted from 1, while modelLevel counts from 0:
// level 1 uses torso_2, legs_2, skin_2 and gear_2.
constexpr char16_t kPartB[] = u"legs_{0}";
constexpr char16_t kPieceC[] = u"skin_{0}";
constexpr char16_t kPieceD[] = u"gear_{0}";
constexpr const auto& kVariantImage = playerassets::kVariantImage;
constexpr char16_t kHolderNode[] = u"holder_{0}";
constexpr char16_t kPieceE[] = u"trim";
constexpr char16_t kPieceF[] = u"strap";
// These names carry no variant number. The pieces are looked up once, in the pass of the current
// variant, and all of them go to the overlay.
constexpr const char16_t* kOverlaySingles[3] = {u"visor", u"pack", u"pads"};
constexpr const auto& kOverlayImage = playerassets::kOverlayImage;
constexpr char16_t kGaugeAppearance[] = u"gauge";
constexpr char16_t kToolAppearance[] = u"tool_gauge";
constexpr const auto& kToolImage = playerassets::kToolImage;
constexpr char16_t kMarkerNode[] = u"marker";
constexpr char16_t kSecondAppearance[] = u"gauge_second";
constexpr const auto& kRetexture = playerassets::kRetexture;
constexpr const auto& kDigitImage = playerassets::kDigitImage;
constexpr const auto& kMeterBackImage = playerassets::kMeterBackImage;
constexpr float kDigitStep = 0.3f, kDigitScale = 0.25f;
constexpr float kBackDepth = -0.01f, kBackWidth = 1.2f, kBackHeight = 0.4f;
constexpr char16_t kAttachNode[] = u"attach";
constexpr char16_t kHoldNode[] = u"hold";
constexpr char16_t kMotionNode[] = u"root_motion";
// The part split: the node at which the first list begins, and the skinned mesh.
constexpr char16_t kSplitNode[] = u"spine";
constexpr char16_t kSkinnedMesh[] = u"body";
// The gauge textures by tier.
constexpr const auto& kGaugeTemplates = playerassets::kGaugeTemplates;
constexpr s32 kLayer = -2;
constexpr u32 kAlphaAdd = 65;
// The texture overlay object's bytes.
constexpr u32 OVERLAY_EFFECT_SIZE = 20;

// A guest string that lives as long as its scope. The destructor frees the buffer, so an address
// taken with addr() must not be kept past the object, and copying is disabled because two copies
// would free the same buffer.
struct Text {
    WString s{};
    Text(const char16_t* text, u32 sp) : sp_(sp) { cu::wstr_literal(s, text, sp); }
    // The text with placeholder 0 filled with the number.
    Text(const char16_t* format, s32 number, u32 sp) : Text(format, sp) {
        // With the format holder_{0} and the number 3 the string becomes holder_3.
        f_0018f948(gaddr(&s), u32(number), 0, 0, sp);
    }
    ~Text() { cu::wstr_free(s, sp_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    u32 addr() { return gaddr(&s); }

private:
    u32 sp_;
};

u32 component(const Player& p) { return p.entity.model.ptr.obj; }
u32 component_node(const Player& p) {
    const u32 c = component(p);
    return c ? ref<ModelHolder>(c).node : 0;
}
// Gives back one reference and zeroes the variable, so a second release of the same member does
// nothing.
void release(u32& counted, u32 sp) {
    if (counted) scene::release(counted, sp);
    counted = 0;
}
// The new object gets its reference before the old one loses its own. If both are the same object
// and the member held the last reference, the other order would destroy it before it was stored
// again.
void hold(u32& member, u32 object, u32 sp) {
    if (object) f_00058220(object, 0, 0, 0, sp);
    release(member, sp);
    member = object;
}
u32 registry_payload(u32 sp) { return lo32(f_0006030c(0, 0, 0, 0, sp)); }

// Appends a word to a vector of words, growing it (global storage) when full.
void push_word(ObjectVector& v, u32 word, u32 sp) {
    // Capacity goes from 0 to 4 words and then doubles. If the allocation fails, the vector stays
    // as it was and the word is not added. No reference is counted here, so a caller whose list
    // owns its entries must take one itself.
    if (v.end == v.cap_end) {
        const u32 n = (v.end - v.begin) / 4, grown = n ? 2 * n : 4;
        const u32 fresh = cu::global_new(grown * 4, sp);
        if (!fresh) return;
        for (u32 i = 0; i < n; i++) ref<u32>(fresh + 4 * i) = ref<u32>(v.begin + 4 * i);
        if (v.begin) cu::global_delete(v.begin, sp);
        v.begin = fresh, v.end = fresh + 4 * n, v.cap_end = fresh + 4 * grown;
    }
    ref<u32>(v.end) = word;
    v.end += 4;
}

// Returns 0 when there is no component. The result comes without a reference taken here, so a
// member that owns its node, such as attachNode, stores it through hold.
u32 find_node(const Player& p, const char16_t* name, u32 sp) {
    const u32 c = component(p);
    if (!c) return 0;
    Text n(name, sp);
    return lo32(f_0005984c(c, n.addr(), 1, 0, sp));
}
// The Appearance of that name below the model's node (the holder's named-node finder answers
// nodes, which the gauges cannot take their textures on).
u32 find_appearance(const Player& p, const char16_t* name, u32 sp) {
    const u32 node = component_node(p);
    if (!node) return 0;
    Text n(name, sp);
    return lo32(f_00058ddc(n.addr(), node, 1, 0, sp));
}
u32 find_pair(u32 c, u32 a, u32 b, u32 sp) { return c ? lo32(f_00059cb0(c, a, b, 0, sp)) : 0; }
u32 find_submesh(u32 c, const char16_t* name, u32 sp) {
    if (!c) return 0;
    Text n(name, sp);
    return lo32(f_00059e34(c, n.addr(), 0, 0, sp));
}

u32 texture0(u32 appearance, u32 sp) { return appearance ? lo32(f_00360810(appearance, 0, 0, 0, sp)) : 0; }

// A kept submesh of the current variant: on the overlay layer, showing the variant image.
void keep_piece(Player& p, u32 submesh, bool overlay, u32 sp) {
    // A submesh may have no appearance. Layer and image are then skipped, but an overlay piece is
    // still listed.
    const u32 appearance = ref<Submesh>(submesh).appearance;
    if (appearance) f_00361490(appearance, u32(kLayer), 0, 0, sp);
    if (overlay) {
        // overlayParts owns one reference for each entry; the next model set-up gives it back
        // before emptying the list.
        f_00058220(submesh, 0, 0, 0, sp);
        push_word(p.overlayParts, submesh, sp);
    }
    if (const u32 t = texture0(appearance, sp)) f_0036b208(t, p.variantImage, 0, 0, sp);
}

void variant_passes(Player& p, u32 mesh, u32 sp) {
    const u32 c = component(p);
    const u32 registry = registry_payload(sp);
    // Walks all four variants: the pieces of the current one are kept and dressed, those of the
    // other three are taken out of the mesh. modelLevel has to be 0 to 3, since any other value
    // matches no pass and leaves no variant's pieces in.
    for (s32 i = 0; i < 4; i++) {
        Text a(kPartA, i + 1, sp), b(kPartB, i + 1, sp), cc(kPieceC, i + 1, sp), d(kPieceD, i + 1, sp),
            image(kVariantImage, p.modelLevel + 1, sp), e(kPieceE, sp), f(kPieceF, sp);
        // Each entry is the submesh found for a pair of names: the torso and the legs each with
        // skin and gear, then the torso with trim and strap. A pair that is not found gives 0 and
        // is skipped below.
        const u32 s[6] = {find_pair(c, a.addr(), cc.addr(), sp), find_pair(c, a.addr(), d.addr(), sp),
                          find_pair(c, b.addr(), cc.addr(), sp), find_pair(c, b.addr(), d.addr(), sp),
                          find_pair(c, a.addr(), e.addr(), sp),  find_pair(c, a.addr(), f.addr(), sp)};
        if (i == p.modelLevel) {
            u32 fetched = 0;
            if (registry) f_00061a9c(gaddr(&fetched), registry, image.addr(), 0, sp);
            release(p.variantImage, sp);
            // The member takes over the reference that came with the fetched image. Without a
            // registry it becomes 0.
            p.variantImage = fetched;
            // Entries 1 and 3 are the gear pieces, which also join the overlay. Entries 4 and 5,
            // trim and strap, stay in the mesh for the current variant without a change of layer
            // or image.
            for (int k = 0; k < 4; k++)
                if (s[k]) keep_piece(p, s[k], k == 1 || k == 3, sp);
            for (const char16_t* single : kOverlaySingles)
                if (const u32 piece = find_submesh(c, single, sp)) keep_piece(p, piece, true, sp);
        } else {
            if (registry) f_0006198c(registry, image.addr(), 0, 0, sp);
            for (const u32 piece : s)
                if (piece && mesh) f_0036619c(mesh, gaddr(&piece), 0, 0, sp);
        }
    }
}

void overlay_texture(Player& p, u32 mesh, u32 sp) {
    // The effect object is made once and kept over later set-ups. If the allocation fails the
    // member stays 0, the rest is skipped and the next set-up tries again.
    if (!p.overlayEffect) {
        const u32 block = ent::alloc_object(OVERLAY_EFFECT_SIZE, sp);
        if (block) f_00056b20(block, 0, 0, 0, sp);
        p.overlayEffect = block;
    }
    const u32 registry = registry_payload(sp);
    u32 texture = 0;
    Text name(kOverlayImage, sp);
    if (registry) f_00061d58(gaddr(&texture), registry, name.addr(), 0, sp);
    if (p.overlayEffect) {
        u32 list[1] = {mesh};
        // A vector over the local array, with no storage of its own to free. Without a mesh its
        // end equals its begin, so the effect gets an empty list.
        ObjectVector meshes{gaddr(list), gaddr(list) + (mesh ? 4u : 0u), gaddr(list) + 4, 0};
        f_00057444(p.overlayEffect, gaddr(&meshes), gaddr(&texture), 1, sp);
        // Passes the address of each list entry, not the submesh stored in it. The entries were
        // put there by variant_passes, which therefore has to run first.
        for (u32 e = p.overlayParts.begin; e != p.overlayParts.end; e += 4)
            f_000570ac(p.overlayEffect, e, 0, 0, sp);
    }
    release(texture, sp);
}

void retexture(const Player& p, const char16_t* appearance, const char16_t* image, u32 sp) {
    const u32 c = component(p);
    if (!c) return;
    Text a(appearance, sp), i(image, sp);
    f_000597a0(c, a.addr(), i.addr(), 0, sp);
}

// The mesh comes back with a reference that the caller owns; meter_display keeps it in meterQuads
// and releases it at the next set-up. The result is 0 if none was made.
u32 quad(const char16_t* image, u32 sp) {
    Text name(image, sp);
    u32 mesh = 0;
    f_0005d770(gaddr(&mesh), name.addr(), 0, 0, sp);
    return mesh;
}
void quad_place(u32 q, float x, float y, float z, float sx, float sy, float sz, u32 sp) {
    f_0036bc00(q, fbits(x), fbits(y), fbits(z), sp);
    f_0036bb94(q, fbits(sx), fbits(sy), fbits(sz), sp);
    // The compositing mode is changed only if the quad has both an appearance and a mode object.
    if (const u32 appearance = lo32(f_00365b30(q, 0, 0, 0, sp)))
        if (const u32 mode = ref<AppearanceBase>(appearance).compositing_mode)
            f_00361e98(mode, kAlphaAdd, 0, 0, sp);
}

void meter_display(Player& p, u32 sp) {
    // A new group comes without a reference; the member holds one.
    const u32 group = lo32(f_003628a4(0, 0, 0, 0, sp));
    hold(p.meterGroup, group, sp);
    if (!group) return;
    if (const u32 node = component_node(p)) f_0036280c(node, group, 0, 0, sp);
    for (int k = 0; k < 3; k++) {
        release(p.meterQuads[k + 1], sp);
        const u32 q = quad(kDigitImage, sp);
        p.meterQuads[k + 1] = q;
        if (!q) continue;
        f_0036280c(group, q, 0, 0, sp);
        // Places the digits at x of -0.3, 0 and 0.3. The first of them, entry 1, is the one that
        // the meter's display gives the units digit.
        quad_place(q, float(k) * kDigitStep - kDigitStep, 0.0f, 0.0f, kDigitScale, kDigitScale, kDigitScale,
                   sp);
    }
    release(p.meterQuads[0], sp);
    const u32 back = quad(kMeterBackImage, sp);
    p.meterQuads[0] = back;
    if (back) {
        f_0036280c(group, back, 0, 0, sp);
        // The small negative z keeps the backing out of the plane of the digits, which lie at z 0.
        quad_place(back, 0.0f, 0.0f, kBackDepth, kBackWidth, kBackHeight, kDigitScale, sp);
    }
    // The group starts hidden; f_00188514 turns it on whenever it shows a level.
    f_003674c0(group, 0, 0, 0, sp);
}

// The player hears the clip events and ranges of an animation player through its third and
// fourth interfaces.
void listeners(u32 anim, u32 self) {
    if (!anim) return;
    AnimationPlayer& a = ref<AnimationPlayer>(anim);
    // The listener addresses point into the player object itself, at the places of those two
    // interface tables, so they are valid only as long as the player is.
    a.eventListener = self + offsetof(Entity, pointEventVtable);
    a.rangeListener = self + offsetof(Entity, intervalEventVtable);
}

void animation_players(u32 self, Player& p, u32 sp) {
    const u32 c = component(p);
    // Moving the end back to the beginning empties the lists but keeps their storage. It comes
    // before the component check, so that without a component no nodes of an earlier model remain
    // listed.
    p.branchParts.end = p.branchParts.begin;
    p.otherParts.end = p.otherParts.begin;
    if (!c) return;
    ModelHolder& h = ref<ModelHolder>(c);
    u32 node = h.node;
    // This local reference keeps the model's node alive while both players are set up on it, and
    // is given back at the end.
    if (node) f_00058220(node, 0, 0, 0, sp);
    if (const u32 main = h.player.ptr.obj) f_00053284(main, gaddr(&node), gaddr(&h.definition), 0, sp);
    const u32 own = cu::alloc_object(sizeof(AnimationPlayer), sp);
    if (own) f_0005236c(own, 0, 0, 0, sp);
    // If the allocation failed, the pointer is empty and the player is left without an animation
    // player of its own.
    SharedPtr fresh = own ? cu::shared_plain(own, sp) : SharedPtr{0, 0};
    shared_release(p.animationPlayer.ptr, sp);
    p.animationPlayer.ptr = fresh;
    if (own) {
        f_00053284(own, gaddr(&node), gaddr(&h.definition), 1, sp);
        listeners(own, self);
    }
    // Fills the two lists emptied above. It runs on every set-up because the entries are nodes of
    // the model that was just loaded.
    f_0018c150(c, gaddr(&p.branchParts), gaddr(&p.otherParts), 0, sp);
    release(node, sp);
}

void holders(Player& p, u32 sp) {
    for (u32 k = 0; k < PLAYER_HOLDERS; k++) {
        // Whatever a holder still held is let go first, because its node belonged to the previous
        // model. Index 0 then looks up holder_1.
        if (p.holders[k].ptr.obj) cu::shared_reset(p.holders[k].ptr, sp);
        const u32 c = component(p);
        Text name(kHolderNode, s32(k) + 1, sp);
        p.holderNodes[k] = c ? lo32(f_0005984c(c, name.addr(), 1, 0, sp)) : 0;
        p.holdNode = find_node(p, kHoldNode, sp);
    }
}

}  // namespace

// Model set-up (player).
GUEST_FN(f_0018fed8) {
    const u32 self = r0;
    Player& p = P(self);
    // The slot is remembered, since the next call sets it to none: the weapon has to leave the
    // hand before the model it hangs on is replaced. It is selected again near the end, once the
    // new nodes have been found.
    const s32 slot = p.currentSlot;
    f_0018be4c(self, u32(PLAYER_NO_SLOT), 0, 0, sp);
    const u32 registry = registry_payload(sp);
    Text model(kModelName, sp);
    if (registry) f_00062c38(registry, model.addr(), 1, kLoadFlags, sp);
    // The references go back before the list is emptied. Resetting the end alone would leak one
    // reference per submesh.
    for (u32 e = p.overlayParts.begin; e != p.overlayParts.end; e += 4) scene::release(ref<u32>(e), sp);
    p.overlayParts.end = p.overlayParts.begin;
    p.attachedAnimated = 0;
    if (const u32 c = component(p)) f_0005f200(c, model.addr(), kLoadFlags, 0, sp);
    u32 mesh = 0;
    if (const u32 c = component(p)) {
        Text name(kVariantMesh, sp);
        mesh = lo32(f_0005a534(c, name.addr(), 1, 0, sp));
    }
    release(p.variantImage, sp);
    // This fills overlayParts and fetches the variant image, so it must come after the list was
    // emptied and before overlay_texture goes through it.
    variant_passes(p, mesh, sp);
    // Level 3 is the fourth and last variant. The unlock is requested on each set-up at that
    // level.
    if (p.modelLevel == 3) pl::unlock_named(playerunlocks::kTopModel, sp);
    overlay_texture(p, mesh, sp);
    // The gauges.
    p.gaugeAppearance = find_appearance(p, kGaugeAppearance, sp);
    // Loads the three gauge textures for the present upgrade level. It has to run before the next
    // line, which takes entry 0 as the texture shown.
    f_0018fa10(self, 0, 0, 0, sp);
    // gaugeTexture has its own reference, apart from the one in gaugeTextures, so it stays valid
    // when f_0018fa10 later replaces the entries.
    hold(p.gaugeTexture, p.gaugeTextures[0], sp);
    if (p.gaugeAppearance) {
        f_00360c90(p.gaugeAppearance, 0, p.gaugeTexture, 0, sp);
        f_00361490(p.gaugeAppearance, u32(kLayer), 0, 0, sp);
    }
    p.overlayAppearance = find_appearance(p, kToolAppearance, sp);
    // Cleared first, so that a model without this appearance does not leave the texture of the
    // previous one behind.
    p.overlayTexture = 0;
    if (p.overlayAppearance) {
        f_00361490(p.overlayAppearance, u32(kLayer), 0, 0, sp);
        p.overlayTexture = texture0(p.overlayAppearance, sp);
        if (p.overlayTexture && registry) {
            u32 image = 0;
            Text name(kToolImage, sp);
            f_00061a9c(gaddr(&image), registry, name.addr(), 0, sp);
            f_0036b208(p.overlayTexture, image, 0, 0, sp);
            // Only the local reference from the fetch is given back here.
            release(image, sp);
        }
    }
    p.markerNode = find_node(p, kMarkerNode, sp);
    retexture(p, kRetexture[0][0], kRetexture[0][1], sp);
    p.secondAppearance = find_appearance(p, kSecondAppearance, sp);
    for (int k = 1; k < 5; k++) retexture(p, kRetexture[k][0], kRetexture[k][1], sp);
    meter_display(p, sp);
    hold(p.attachNode, find_node(p, kAttachNode, sp), sp);
    // Its own animation player gets its listeners inside this call; those of the component's
    // player are set further down.
    animation_players(self, p, sp);
    holders(p, sp);
    if (const u32 c = component(p)) {
        ModelHolder& h = ref<ModelHolder>(c);
        listeners(h.player.ptr.obj, self);
        if (const u32 main = h.player.ptr.obj) f_00051910(main, find_node(p, kMotionNode, sp), h.node, 0, sp);
    }
    // By now the attach node, the holders and both animation players belong to the new model, so
    // the weapon can be put back on it.
    f_0018be4c(self, u32(slot), 0, 0, sp);
    f_0017802c(self, 0, 0, 0, sp);
    // The mover's anchor was a node of the model just replaced: it takes the new model's.
    if (const u32 mover = p.mover.ptr.obj) f_001a0120(mover, self, 0, 0, sp);
    if (const u32 camera = ref<GameWorld>(p.entity.world).gameCamera.ptr.obj)
        f_0003ffc8(camera, ref<GameCamera>(camera).current.ptr.obj, 0, 0, sp);
    return ret(self);
}

// Part split (animation component, first list, second list): the skeleton's nodes at and below
// the split node go to the first list, all others to the second.
GUEST_FN(f_0018c150) {
    const u32 c = r0;
    ObjectVector& first = ref<ObjectVector>(r1);
    ObjectVector& second = ref<ObjectVector>(r2);
    Text split_name(kSplitNode, sp), skinned_name(kSkinnedMesh, sp);
    // If the split node is missing this is 0, and every node goes to the second list.
    const u32 split = lo32(f_0005984c(c, split_name.addr(), 1, 0, sp));
    const u32 skinned = lo32(f_00059bf4(c, skinned_name.addr(), 1, 0, sp));
    // Without the skinned mesh there is no skeleton to walk, and both lists stay as the caller
    // passed them.
    if (!skinned) return ret(c);
    ObjectVector all{};
    f_000589d4(gaddr(&all), ref<SkinnedMesh>(skinned).skeleton, 0, 0, sp);
    for (u32 e = all.begin; e != all.end; e += 4) {
        const u32 node = ref<u32>(e);
        const bool below = split && (lo32(f_000582dc(node, split, 0, 0, sp)) & 0xFF);
        // The lists store plain addresses and take no reference. Their entries are good only while
        // the skeleton keeps its nodes, which is why the model set-up builds them anew.
        push_word(below ? first : second, node, sp);
    }
    // The collected vector came with a reference on each node and with its own storage, and both
    // are given back here.
    for (u32 e = all.begin; e != all.end; e += 4) scene::release(ref<u32>(e), sp);
    if (all.begin) cu::global_delete(all.begin, sp);
    return ret(c);
}

// Gauge texture choice (player): the tier by the health upgrade level, one texture per template.
GUEST_FN(f_0018fa10) {
    Player& p = P(r0);
    const u32 level = p.healthUpgradeLevel;
    // The level is compared as unsigned, so one beyond the table, or a negative one turned into a
    // huge number, uses the tier of entry 0.
    const s32 tier = playerassets::kGaugeTiers[level < std::size(playerassets::kGaugeTiers) ? level : 0];
    const u32 registry = registry_payload(sp);
    for (int k = 0; k < 3; k++) {
        Text name(kGaugeTemplates[k], tier, sp);
        u32 texture = 0;
        if (registry) f_00061d58(gaddr(&texture), registry, name.addr(), 0, sp);
        // The new texture is fetched before the old one is released, so when the tier has not
        // changed the texture is not dropped and loaded again in between. Without a registry the
        // entry becomes 0.
        release(p.gaugeTextures[k], sp);
        p.gaugeTextures[k] = texture;
    }
    return ret(r0);
}
