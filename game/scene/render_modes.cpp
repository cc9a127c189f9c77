// The render-state components an appearance refers to: CompositingMode (blending, alpha test,
// depth offset and write masks), Fog, Background (clear colour and clear switches) and
// PolygonMode (culling, winding and three lighting switches). The renderer reads their fields.
#include "game/scene/scene_types.h"
#include "guest_data.h"

// Four small classes share one pattern: a constructor runs the base constructor f_00368844 and
// then installs its own table, and a destructor puts that table back before handing over to
// f_00369238. Creation, destruction, copying and class queries arrive through the tables, so a
// function's position there decides when it runs, while the setters and getters are called
// directly and read or write one or two fields. Setters store what they are given without range
// checks. CompositingMode differs in two ways: it holds a counted reference, and it keeps its
// threshold and depth offsets as scaled integers.
GUEST_TABLE(vt_CompositingMode, f_00361f5c, f_00361fe8, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_003620b8, f_003682bc, f_003682c0, f_003682b8, f_00362024, f_0036946c, f_003682bc, f_003688cc,
            f_00361e5c, f_00361e64, f_003682c4, f_003682cc);

// Position is the contract: slot 6 creates an empty object, slot 10 copies, and slots 14 and 15
// answer the class id and class test, matching the SLOT_ constants. Inserting or dropping an entry
// would shift every later call.
GUEST_TABLE(vt_Fog, f_003621c0, f_0036223c, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_0036226c,
            f_003682bc, f_003682c0, f_003682b8, f_00369510, f_0036946c, f_003682bc, f_003688cc, f_00362140,
            f_00362148, f_003682c4, f_003682cc);

// The last two slots are Background's own functions; the other three classes share f_003682c4 and
// f_003682cc there.
GUEST_TABLE(vt_Background, f_003617e8, f_00361810, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394, f_00361840,
            f_003682bc, f_003682c0, f_003682b8, f_00369510, f_0036946c, f_003682bc, f_003688cc, f_00361740,
            f_00361748, f_003618ac, f_003618b0);

GUEST_TABLE(vt_PolygonMode, f_003696a4, f_00369714, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_00369744, f_003682bc, f_003682c0, f_003682b8, f_00369668, f_0036946c, f_003682bc, f_003688cc,
            f_00369604, f_0036960c, f_003682c4, f_003682cc);

namespace {

constexpr s32 BLEND_REPLACE = 68;
constexpr s32 FOG_LINEAR = 81;
constexpr float FOG_A = 1.0f;  // default density and far distance
constexpr float FOG_B = 0.0f;  // default near distance
// Scaling by a power of two loses only the fraction: 0.5 is stored as 128 and 1.0 as 256, so the
// threshold does not fit in a byte.
constexpr float THRESHOLD_SCALE = 256.0f;
constexpr float THRESHOLD_INVERSE = 1.0f / 256.0f;
// Gives 16.16 fixed point: 1.5 is stored as 98304. A magnitude above 32768 does not fit the signed
// field.
constexpr float DEPTH_OFFSET_SCALE = 65536.0f;
constexpr float DEPTH_FACTOR_INVERSE = 1.0f / 65536.0f;
constexpr float DEPTH_UNITS_INVERSE = 1.0f / 65536.0f;

constexpr s32 CULL_BACK = 160;
constexpr s32 WINDING_CCW = 168;

CompositingMode& cm(u32 a) { return ref<CompositingMode>(a); }
Fog& fog(u32 a) { return ref<Fog>(a); }
Background& bg(u32 a) { return ref<Background>(a); }
PolygonMode& pm(u32 a) { return ref<PolygonMode>(a); }

// The object's own id is compared first, without a virtual call. Otherwise slot 14 is asked, so an
// object whose table reports another id matches that one too. Ids of base classes are not
// searched: a Fog (7) asked for 110 answers 0.
u64 class_test(u32 obj, u32 asked, s32 own, u32 sp) {
    if (s32(asked) == own) return ret(1);
    return ret(s32(asked) == scene::class_id(obj, sp) ? 1 : 0);
}

// The destructor must finish before the storage is released. The returned address is only a value
// by then and must not be dereferenced.
template <typename Destroy>
u64 destroy_and_free(u32 a, u32 sp, Destroy destroy) {
    destroy(a, sp);
    scene::global_delete(a, sp);
    return ret(a);
}

// ---- CompositingMode ----

void construct_cm(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    CompositingMode& c = cm(a);
    // Stored after the base constructor, so that this table is the one that remains.
    c.base.vtable = gaddr(vt_CompositingMode);
    c.blending = BLEND_REPLACE;
    // Must be null before first use, because both the copy and the destructor release whatever
    // this field holds.
    c.extra = 0;
    c.alpha_threshold = 0;
    c.depth_test = c.depth_write = c.colour_write = c.alpha_write = 1;
    c.depth_offset_factor = c.depth_offset_units = 0;
}

u64 destroy_cm(u32 a, u32 sp) {
    // Virtual calls made during teardown now reach this class's functions, even if the object had
    // a different table.
    cm(a).base.vtable = gaddr(vt_CompositingMode);
    scene::release(cm(a).extra, sp);
    // Cleared before the base teardown, so the reference just given up cannot be released a second
    // time.
    cm(a).extra = 0;
    return f_00369238(a, 0, 0, 0, sp);
}

// ---- Fog ----

void construct_fog(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    Fog& f = fog(a);
    f.base.vtable = gaddr(vt_Fog);
    f.mode = FOG_LINEAR;
    f.density = FOG_A;
    f.near_distance = FOG_B;
    f.far_distance = FOG_A;
    f.colour = 0;
}

u64 destroy_fog(u32 a, u32 sp) {
    fog(a).base.vtable = gaddr(vt_Fog);
    return f_00369238(a, 0, 0, 0, sp);
}

// ---- Background ----

u64 destroy_bg(u32 a, u32 sp) {
    bg(a).base.vtable = gaddr(vt_Background);
    return f_00369238(a, 0, 0, 0, sp);
}

// ---- PolygonMode ----

u64 destroy_pm(u32 a, u32 sp) {
    pm(a).base.vtable = gaddr(vt_PolygonMode);
    return f_00369238(a, 0, 0, 0, sp);
}

}  // namespace

// ---- CompositingMode ----

GUEST_FN(f_00361f90) {
    construct_cm(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003620b8) {
    const u32 a = scene::allocate_object(sizeof(CompositingMode), sp);
    // A failed allocation skips construction and returns null to the caller.
    if (a) construct_cm(a, sp);
    return ret(a);
}
GUEST_FN(f_00361f5c) { return destroy_cm(r0, sp); }
GUEST_FN(f_00361fe8) { return destroy_and_free(r0, sp, destroy_cm); }
GUEST_FN(f_00361e5c) { return ret(u32(CLASS_COMPOSITING_MODE)); }
GUEST_FN(f_00361e64) { return class_test(r0, r1, CLASS_COMPOSITING_MODE, sp); }

GUEST_FN(f_00361e98) {
    cm(r0).blending = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00361ea0) {
    // The argument holds raw float bits. Conversion truncates towards zero, so 0.3 becomes 76 and
    // reads back as 0.296875.
    cm(r0).alpha_threshold = arm_f2iz(asf(r1) * THRESHOLD_SCALE);
    return ret(r0);
}
GUEST_FN(f_00361ebc) { return retf(float(cm(r0).alpha_threshold) * THRESHOLD_INVERSE); }
GUEST_FN(f_00361ef8) {
    cm(r0).depth_offset_factor = arm_f2iz(asf(r1) * DEPTH_OFFSET_SCALE);
    cm(r0).depth_offset_units = arm_f2iz(asf(r2) * DEPTH_OFFSET_SCALE);
    return ret(r0);
}
GUEST_FN(f_00361f24) { return retf(float(cm(r0).depth_offset_factor) * DEPTH_FACTOR_INVERSE); }
GUEST_FN(f_00361f40) { return retf(float(cm(r0).depth_offset_units) * DEPTH_UNITS_INVERSE); }
GUEST_FN(f_00361ef0) {
    // Only the low byte is kept and it is not reduced to 0 or 1: 256 would be stored as 0. The
    // other switch setters here do the same.
    cm(r0).depth_test = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00361ee8) {
    cm(r0).depth_write = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00361ee0) {
    cm(r0).colour_write = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00361ed8) {
    cm(r0).alpha_write = u8(r1);
    return ret(r0);
}

// copy into (source, copy, context)
GUEST_FN(f_00362024) {
    // The base part is copied first and is the only step that receives the context. The copy must
    // already be constructed, and the source, not the copy, is returned.
    f_00369510(r0, r1, r2, 0, sp);
    const CompositingMode& s = cm(r0);
    CompositingMode& d = cm(r1);
    d.blending = s.blending;
    // Both objects end up sharing one component, each with its own count. Adding before releasing
    // keeps it alive when the copy already refers to it.
    scene::counted_store(d.extra, s.extra, sp);
    // The getter's float bits go straight into the setter. Dividing and multiplying by 256 is
    // exact for values up to 2^24, so a stored 76 arrives as 76.
    f_00361ea0(r1, lo32(f_00361ebc(r0, 0, 0, 0, sp)), 0, 0, sp);
    d.depth_test = s.depth_test;
    d.depth_write = s.depth_write;
    d.colour_write = s.colour_write;
    d.alpha_write = s.alpha_write;
    d.depth_offset_factor = s.depth_offset_factor;
    d.depth_offset_units = s.depth_offset_units;
    return ret(r0);
}

// ---- Fog ----

GUEST_FN(f_003621e8) {
    construct_fog(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036226c) {
    const u32 a = scene::allocate_object(sizeof(Fog), sp);
    if (a) construct_fog(a, sp);
    return ret(a);
}
GUEST_FN(f_003621c0) { return destroy_fog(r0, sp); }
GUEST_FN(f_0036223c) { return destroy_and_free(r0, sp, destroy_fog); }
GUEST_FN(f_00362140) { return ret(u32(CLASS_FOG)); }
GUEST_FN(f_00362148) { return class_test(r0, r1, CLASS_FOG, sp); }

GUEST_FN(f_003621b8) {
    fog(r0).mode = s32(r1);
    return ret(r0);
}
GUEST_FN(f_003621ac) {
    // Both distances are replaced together and their order is not checked; near may exceed far.
    fog(r0).near_distance = asf(r1);
    fog(r0).far_distance = asf(r2);
    return ret(r0);
}
GUEST_FN(f_003621a4) {
    fog(r0).colour = r1;
    return ret(r0);
}
GUEST_FN(f_00362194) { return ret(u32(fog(r0).mode)); }
// Among the functions here only the constructor writes density, so this reads 1.0 unless other
// code changes the field.
GUEST_FN(f_00362184) { return retf(fog(r0).density); }
GUEST_FN(f_0036219c) { return retf(fog(r0).near_distance); }
GUEST_FN(f_0036218c) { return retf(fog(r0).far_distance); }
GUEST_FN(f_0036217c) { return ret(fog(r0).colour); }

// ---- Background ----

GUEST_FN(f_003617ac) {
    f_00368844(r0, 0, 0, 0, sp);
    Background& b = bg(r0);
    b.base.vtable = gaddr(vt_Background);
    b.colour = 0;
    // A new background clears both colour and depth, with colour word 0.
    b.colour_clear = b.depth_clear = 1;
    return ret(r0);
}
GUEST_FN(f_00361840) {
    const u32 a = scene::allocate_object(sizeof(Background), sp);
    if (!a) return ret(0);
    // The constructor returns its own argument, so the caller receives the new object's address.
    return f_003617ac(a, 0, 0, 0, sp);
}
GUEST_FN(f_003617e8) { return destroy_bg(r0, sp); }
GUEST_FN(f_00361810) { return destroy_and_free(r0, sp, destroy_bg); }
GUEST_FN(f_00361740) { return ret(u32(CLASS_BACKGROUND)); }
GUEST_FN(f_00361748) { return class_test(r0, r1, CLASS_BACKGROUND, sp); }
// Hands both argument registers back unchanged as a two-word result, as does the next function.
GUEST_FN(f_003618ac) { return ret(r0, r1); }
GUEST_FN(f_003618b0) { return ret(r0, r1); }

GUEST_FN(f_00361794) {
    bg(r0).colour = r1;
    return ret(r0);
}
GUEST_FN(f_0036177c) { return ret(bg(r0).colour); }
GUEST_FN(f_0036179c) {
    bg(r0).colour_clear = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00361784) { return ret(bg(r0).colour_clear); }
GUEST_FN(f_003617a4) {
    bg(r0).depth_clear = u8(r1);
    return ret(r0);
}
GUEST_FN(f_0036178c) { return ret(bg(r0).depth_clear); }

// ---- PolygonMode ----

GUEST_FN(f_003696cc) {
    f_00368844(r0, 0, 0, 0, sp);
    PolygonMode& p = pm(r0);
    p.base.vtable = gaddr(vt_PolygonMode);
    p.culling = CULL_BACK;
    p.winding = WINDING_CCW;
    p.two_sided_lighting = p.local_camera_lighting = p.perspective_correction = 0;
    return ret(r0);
}
GUEST_FN(f_00369744) {
    const u32 a = scene::allocate_object(sizeof(PolygonMode), sp);
    if (!a) return ret(0);
    return f_003696cc(a, 0, 0, 0, sp);
}
GUEST_FN(f_003696a4) { return destroy_pm(r0, sp); }
GUEST_FN(f_00369714) { return destroy_and_free(r0, sp, destroy_pm); }
GUEST_FN(f_00369604) { return ret(u32(CLASS_POLYGON_MODE)); }
GUEST_FN(f_0036960c) { return class_test(r0, r1, CLASS_POLYGON_MODE, sp); }

GUEST_FN(f_00369640) {
    pm(r0).culling = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00369648) {
    pm(r0).winding = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00369650) {
    pm(r0).two_sided_lighting = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00369658) {
    pm(r0).local_camera_lighting = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00369660) {
    pm(r0).perspective_correction = u8(r1);
    return ret(r0);
}

// copy into (source, copy, context)
GUEST_FN(f_00369668) {
    // The base fields go first; the rest are plain values, so no reference counts change here.
    f_00369510(r0, r1, r2, 0, sp);
    const PolygonMode& s = pm(r0);
    PolygonMode& d = pm(r1);
    d.culling = s.culling;
    d.winding = s.winding;
    d.two_sided_lighting = s.two_sided_lighting;
    d.local_camera_lighting = s.local_camera_lighting;
    d.perspective_correction = s.perspective_correction;
    return ret(r0);
}
