// Appearance: the render state of a submesh. AppearanceBase holds the layer and the compositing
// mode, polygon mode and one further component; Appearance adds fog, material, two texture units
// (an embedded counted array of two slots) and the animatable colour, alpha factor and texture
// offset and rotation.
#include "game/scene/word_slots.h"
#include "guest_data.h"

// Builds, tears down, copies, searches and animates a submesh's render state, held as counted
// references to other objects plus plain numbers. The helpers in the anonymous namespace do the
// shared work and the guest functions expose it, partly through the three tables. Appearance
// layers on AppearanceBase: construction runs the base first, destruction runs it last, and
// copying, searching and reference collection call the inherited version before handling their own
// fields. Reference setters go through counted_store, whereas destructors empty a field and then
// release it. Textures are reached through texture_slot, whose result callers test for 0 before
// they dereference it.
GUEST_TABLE(vt_AppearanceBase, f_0036156c, f_00361660, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            0,  // abstract: no create empty
            f_003682bc, f_003682c0, f_003682b8, f_003616ac, f_0036946c, f_003682bc, f_003614c8, f_00361460,
            f_0036146c, f_003682c4, f_003682cc);

// Entries stand in the same order as in vt_AppearanceBase, so an override has to keep the position
// of what it replaces: f_00361384 fills the create slot that is 0 there, and f_00361020 takes the
// place of f_003616ac.
GUEST_TABLE(vt_Appearance, f_00361298, f_00361368, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_00361384,
            f_00360a30, f_003608f4, f_003682b8, f_00361020, f_00360ea4, f_003682bc, f_00360b00, f_003607d4,
            f_003607dc, f_003682c4, f_003682cc);

GUEST_TABLE(vt_TextureSlotArray, f_00361208, f_0036124c, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0036118c);

namespace {

constexpr float NEUTRAL_OFFSET = 0.0f;  // offsets and rotation
constexpr float NEUTRAL_COLOUR = 1.0f;  // colour channels and alpha factor
constexpr float BYTE_SCALE = 1.0f / 255.0f;
constexpr float FIXED_SCALE = 1.0f / 65536.0f;
constexpr float OPAQUE = 1.0f;

AppearanceBase& base(u32 a) { return ref<AppearanceBase>(a); }
Appearance& app(u32 a) { return ref<Appearance>(a); }

// Address of texture slot `index`, or 0 when the index is outside the two slots.
u32 texture_slot(u32 a, s32 index) {
    if (index >= APPEARANCE_TEXTURE_SLOTS) return 0;
    return scene::word_slot(app(a).textures, index);
}
// Gives 0 both for an index without a slot and for an empty slot, so callers cannot tell the two
// apart.
u32 texture_at(u32 a, s32 index) {
    const u32 slot = texture_slot(a, index);
    return slot ? ref<u32>(slot) : 0;
}

// Empties the field before the reference is given up, so code that runs during the release finds 0
// here and not an object that is going away.
void release_slot(u32& field, u32 sp) {
    const u32 old = field;
    field = 0;
    scene::release(old, sp);
}

// Appends `object` at `index` of a reference array when it has storage and room; the next index.
u32 append_reference(u32 array, u32 index, u32 object) {
    // A null object takes no place: the index stays the same and the array gets no gap.
    if (!object) return index;
    const auto& a = ref<ReferenceArray>(array);
    const u32 elements = a.storage ? ref<u32>(a.storage + 8) : 0;
    if (elements && index < u32(a.length)) ref<u32>(elements + 4 * index) = object;
    // The index advances even when nothing was written, so the final value counts the references
    // that exist, not those stored. With length 2 and three objects, indices 0 and 1 are written,
    // the third is skipped and the result is 3.
    return index + 1;
}

// ---- the texture-slot array ----

void construct_slots(u32 array, u32 sp) {
    scene::construct_word_slots(array, gaddr(vt_TextureSlotArray), APPEARANCE_TEXTURE_SLOTS, sp);
}
void clear_slots(u32 array, u32 sp) { scene::clear_word_slots(array, sp); }

// Puts this class's table back, clears the slots while the object is still a slot array, and ends
// with the EngineObject destructor, which replaces the table and sets the reference count to -1.
void destroy_slots(u32 array, u32 sp) {
    ref<CountedArray>(array).vtable = gaddr(vt_TextureSlotArray);
    clear_slots(array, sp);
    f_0036f3c0(array, 0, 0, 0, sp);
}

// ---- AppearanceBase ----

void construct_base(u32 a, u32 sp) {
    // The base constructor has to run first, because the table written below must be the one that
    // remains.
    f_00368844(a, 0, 0, 0, sp);
    AppearanceBase& b = base(a);
    b.base.vtable = gaddr(vt_AppearanceBase);
    b.layer = 0;
    b.extra = b.polygon_mode = b.compositing_mode = 0;
}

// Also the last step of destroy, where it switches the object from vt_Appearance to
// vt_AppearanceBase before the remaining components go. The object's memory is not freed here; the
// deleting entries do that afterwards.
u64 destroy_base(u32 a, u32 sp) {
    AppearanceBase& b = base(a);
    b.base.vtable = gaddr(vt_AppearanceBase);
    release_slot(b.extra, sp);
    release_slot(b.polygon_mode, sp);
    release_slot(b.compositing_mode, sp);
    return f_00369238(a, 0, 0, 0, sp);
}

// ---- Appearance ----

void construct(u32 a, u32 sp) {
    construct_base(a, sp);
    Appearance& p = app(a);
    p.base.base.vtable = gaddr(vt_Appearance);
    // References start at 0 so that later stores and releases do not take leftover memory for an
    // object.
    p.auxiliary = 0;
    construct_slots(gaddr(&p.textures), sp);
    p.material = p.fog = 0;
    p.surface_parameter = NEUTRAL_OFFSET;
    p.texture_offset[0] = p.texture_offset[1] = NEUTRAL_OFFSET;
    p.texture_rotation = NEUTRAL_OFFSET;
    for (float& c : p.colour) c = NEUTRAL_COLOUR;
    p.alpha_factor = NEUTRAL_COLOUR;
}

u64 destroy(u32 a, u32 sp) {
    Appearance& p = app(a);
    p.base.base.vtable = gaddr(vt_Appearance);
    release_slot(p.auxiliary, sp);
    // Textures are released while the slot array is intact, because texture_slot finds their
    // addresses through it; destroy_slots may only follow.
    for (s32 i = 0; i < APPEARANCE_TEXTURE_SLOTS; i++)
        if (const u32 slot = texture_slot(a, i)) release_slot(ref<u32>(slot), sp);
    release_slot(p.material, sp);
    release_slot(p.fog, sp);
    destroy_slots(gaddr(&p.textures), sp);
    return destroy_base(a, sp);
}

}  // namespace

// ---- the texture-slot array ----

GUEST_FN(f_00360cdc) {
    construct_slots(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036118c) {
    clear_slots(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00361208) {
    destroy_slots(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036124c) {
    destroy_slots(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

// ---- AppearanceBase ----

GUEST_FN(f_003615f4) {
    construct_base(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036156c) { return destroy_base(r0, sp); }
GUEST_FN(f_003615b0) { return destroy_base(r0, sp); }
GUEST_FN(f_00361660) {
    destroy_base(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00361460) { return ret(u32(CLASS_APPEARANCE_BASE)); }
GUEST_FN(f_0036146c) { return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0); }

GUEST_FN(f_00361490) {
    base(r0).layer = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00361498) {
    scene::counted_store(base(r0).polygon_mode, r1, sp);
    return ret(r0);
}
GUEST_FN(f_00361630) {
    scene::counted_store(base(r0).compositing_mode, r1, sp);
    return ret(r0);
}

// get references (object, reference array): tracks, then compositing mode, polygon mode, extra
GUEST_FN(f_003614c8) {
    // The returned index is where the components start: if two tracks were recorded, a compositing
    // mode goes to index 2.
    u32 index = lo32(f_003688cc(r0, r1, 0, 0, sp));
    const AppearanceBase& b = base(r0);
    for (u32 object : {b.compositing_mode, b.polygon_mode, b.extra})
        index = append_reference(r1, index, object);
    return ret(index);
}

// copy into (source, copy, context)
GUEST_FN(f_003616ac) {
    // The inherited part is copied first. The components are then stored by reference, so source
    // and copy share the same objects and a later change to one shows in both.
    f_00369510(r0, r1, r2, 0, sp);
    const AppearanceBase& s = base(r0);
    AppearanceBase& d = base(r1);
    d.layer = s.layer;
    scene::counted_store(d.compositing_mode, s.compositing_mode, sp);
    scene::counted_store(d.polygon_mode, s.polygon_mode, sp);
    scene::counted_store(d.extra, s.extra, sp);
    return ret(r0);
}

// ---- Appearance ----

GUEST_FN(f_00360df8) {
    construct(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00361384) {
    // A failed allocation gives 0, which skips construction and is returned to the caller.
    const u32 a = scene::allocate_object(sizeof(Appearance), sp);
    if (a) construct(a, sp);
    return ret(a);
}
GUEST_FN(f_00361298) { return destroy(r0, sp); }
GUEST_FN(f_00361368) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003607d4) { return ret(u32(CLASS_APPEARANCE)); }
GUEST_FN(f_003607dc) {
    // The class's own id is accepted without asking the object; other ids must equal what class_id
    // reports for it.
    if (s32(r1) == CLASS_APPEARANCE) return ret(1);
    return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0);
}

GUEST_FN(f_00360c60) {
    scene::counted_store(app(r0).fog, r1, sp);
    return ret(r0);
}
GUEST_FN(f_00360c30) {
    scene::counted_store(app(r0).material, r1, sp);
    return ret(r0);
}
// setTexture (index, texture or null): an index outside the two units changes nothing
GUEST_FN(f_00360c90) {
    if (const u32 slot = texture_slot(r0, s32(r1))) scene::counted_store(ref<u32>(slot), r2, sp);
    return ret(r0);
}
// getTexture (index): null outside the two units
GUEST_FN(f_00360810) { return ret(texture_at(r0, s32(r1))); }

// setColor (red, green, blue; alpha on the stack)
GUEST_FN(f_0036082c) {
    Appearance& p = app(r0);
    // The arguments arrive as float bit patterns in integer registers, so asf reinterprets the
    // bits instead of converting a number.
    p.colour[0] = asf(r1);
    p.colour[1] = asf(r2);
    p.colour[2] = asf(r3);
    p.colour[3] = asf(ref<u32>(sp));
    return ret(r0);
}
// setColor (ARGB word)
GUEST_FN(f_00360844) {
    Appearance& p = app(r0);
    // Each byte maps from 0..255 to 0..1, with alpha in the top byte: 0x80FF0000 gives red 1,
    // green 0, blue 0 and alpha 128/255, about 0.502.
    p.colour[0] = float((r1 >> 16) & 0xFF) * BYTE_SCALE;
    p.colour[1] = float((r1 >> 8) & 0xFF) * BYTE_SCALE;
    p.colour[2] = float(r1 & 0xFF) * BYTE_SCALE;
    p.colour[3] = float(r1 >> 24) * BYTE_SCALE;
    return ret(r0);
}
GUEST_FN(f_003608a8) {
    // Writes red, green, blue and alpha in that order, so r1 must point to room for four floats.
    for (int i = 0; i < 4; i++) ref<float>(r1 + 4 * u32(i)) = app(r0).colour[i];
    return ret(r0);
}
GUEST_FN(f_00360824) { return retf(app(r0).alpha_factor); }
GUEST_FN(f_003608d4) {
    app(r0).texture_offset[0] = asf(r1);
    app(r0).texture_offset[1] = asf(r2);
    return ret(r0);
}
GUEST_FN(f_003608e0) {
    ref<float>(r1) = app(r0).texture_offset[0];
    ref<float>(r2) = app(r0).texture_offset[1];
    return ret(r0);
}
GUEST_FN(f_003608cc) { return retf(app(r0).texture_rotation); }

// update property (property, float values)
GUEST_FN(f_00360a30) {
    Appearance& p = app(r0);
    // The caller must supply as many floats as the property takes: four for colour, two for
    // texture offset, one for alpha or rotation. No count comes with them.
    const float* v = ptr<float>(r2);
    switch (s32(r1)) {
        case PROPERTY_ALPHA:
            p.alpha_factor = v[0];
            break;
        case PROPERTY_COLOR:
            for (int i = 0; i < 4; i++) p.colour[i] = v[i];
            break;
        case PROPERTY_TEXTURE_OFFSET:
            p.texture_offset[0] = v[0];
            p.texture_offset[1] = v[1];
            break;
        case PROPERTY_TEXTURE_ROTATION:
            p.texture_rotation = v[0];
            break;
        default:
            break;
    }
    return ret(r0);
}

// update property from a fixed-point sample (property, sample record)
GUEST_FN(f_003608f4) {
    Appearance& p = app(r0);
    const s32 components = ref<s32>(r2 + 8);
    const u32 array = ref<u32>(r2 + 12);
    const u32 data = array ? ref<u32>(array + 8) : 0;
    // A sample without an array, data or components leaves the state as it was, so the cases below
    // can count on at least one component.
    if (!data || components <= 0) return ret(r0);
    const s32* v = ptr<s32>(data);
    switch (s32(r1)) {
        case PROPERTY_COLOR:
            if (components < 3) break;
            for (int i = 0; i < 3; i++) p.colour[i] = float(v[i]) * FIXED_SCALE;
            // Just a count of exactly four supplies alpha. Three components 65536, 32768, 0 give
            // the colour 1, 0.5, 0 with alpha 1.
            p.colour[3] = components == 4 ? float(v[3]) * FIXED_SCALE : OPAQUE;
            break;
        case PROPERTY_TEXTURE_ROTATION:
            // Rotation is converted without the 1/65536 scale that colour and alpha get: a stored
            // 90 becomes 90.0.
            p.texture_rotation = float(v[0]);
            break;
        case PROPERTY_ALPHA:
            p.alpha_factor = float(v[0]) * FIXED_SCALE;
            break;
        default:
            break;
    }
    return ret(r0);
}

// find in references (object, query): tracks, then auxiliary, material, fog, textures 0 and 1
GUEST_FN(f_00360ea4) {
    // This search may already set q.result; the loop then ends before its first lookup.
    f_0036946c(r0, r1, 0, 0, sp);
    auto& q = ref<FindQuery>(r1);
    const Appearance& p = app(r0);
    for (u32 object : {p.auxiliary, p.material, p.fog, texture_at(r0, 0), texture_at(r0, 1)}) {
        if (q.result) break;
        if (!object) continue;
        // An id of -1 selects the lookup by name range; other values search by id. The first match
        // is kept, since the test at the loop's head stops the walk.
        q.result = q.id == -1 ? lo32(f_00369398(object, q.name.begin, q.name.end, 0, sp))
                              : lo32(f_003692e4(object, u32(q.id), 0, 0, sp));
    }
    return ret(r0);
}

// get references (object, reference array): the base's, then auxiliary, material, fog, textures
GUEST_FN(f_00360b00) {
    // Null references took no index, so positions are not fixed: with no tracks, just a polygon
    // mode set and no auxiliary, the material lands at index 1.
    u32 index = lo32(f_003614c8(r0, r1, 0, 0, sp));
    const Appearance& p = app(r0);
    for (u32 object : {p.auxiliary, p.material, p.fog, texture_at(r0, 0), texture_at(r0, 1)})
        index = append_reference(r1, index, object);
    return ret(index);
}

// copy into (source, copy, context)
GUEST_FN(f_00361020) {
    f_003616ac(r0, r1, r2, 0, sp);
    const Appearance& s = app(r0);
    Appearance& d = app(r1);
    scene::counted_store(d.auxiliary, s.auxiliary, sp);
    // A null texture in the source is passed on as well, so the copy does not keep a texture the
    // source lacks.
    for (s32 i = 0; i < APPEARANCE_TEXTURE_SLOTS; i++)
        if (const u32 slot = texture_slot(r1, i)) scene::counted_store(ref<u32>(slot), texture_at(r0, i), sp);
    scene::counted_store(d.material, s.material, sp);
    scene::counted_store(d.fog, s.fog, sp);
    // Plain numbers are copied by value, so animating the copy later leaves the source's values
    // alone, unlike the shared components above.
    d.surface_parameter = s.surface_parameter;
    for (int i = 0; i < 4; i++) d.colour[i] = s.colour[i];
    d.texture_offset[0] = s.texture_offset[0];
    d.texture_offset[1] = s.texture_offset[1];
    d.texture_rotation = s.texture_rotation;
    d.alpha_factor = s.alpha_factor;
    return ret(r0);
}
