// The M3G object readers: one per record type, each making its scene object, reading the record's
// fields in file order and applying them through the object model's own setters.
//
// Every count of a record is checked against the bytes the file still holds before it sizes an
// array, an image or a loop; an unsupported encoding touches the error channel and leaves the
// object with what was set before.
#include <cstring>
#include <string>

#include "game/scene/counted_arrays.h"
#include "game/scene/image2d.h"
#include "game/scene/m3g_loader.h"
#include "guest_data.h"

namespace {

// The alpha byte of a node maps to 0..1 through this: 0 gives 0.0, 51 gives 0.2 and 255 gives 1.0.
constexpr float ALPHA_FACTOR_DIVISOR = 255.0f;
// Materials are never made (their records are skipped): no object answers to this id.
constexpr s32 CLASS_MATERIAL = 13;
// Largest u16 value. Each scale read from the file is divided by it, so a stored component of
// 65535 times the resulting step gives back the file's full scale.
constexpr float KEYFRAME_SCALE_DIVISOR = 65535.0f;
// Carries exactly four raw bytes for an appearance's surface_parameter; a value of another length
// is ignored.
constexpr u32 PARAMETER_SURFACE = 600;
// Carries exactly sixteen raw bytes, handed on as four words; a value of another length is
// ignored.
constexpr u32 PARAMETER_COLOUR = 601;
constexpr u32 PARAMETER_EXTERNAL_IMAGE = 900;
// Recognised but refused: the keyframe reader touches the error channel and reads no keys.
constexpr u32 ENCODING_QUANTISED_8 = 1;
// Accepted for at most four components, the size of the reader's bias and scale buffers.
constexpr u32 ENCODING_QUANTISED_16 = 2;
// Images larger than this on either side are refused: no texture of the platform comes near it,
// and the levels of a larger one would not fit the address space.
constexpr s32 MAX_IMAGE_SIDE = 4096;

using m3g::byte;
using m3g::f32;
using m3g::u16le;
using m3g::u32le;

// The guest setters take u32 arguments, so a float has to travel as its bit pattern; a plain
// conversion would turn 0.5 into 0.
u32 fb(float v) { return fbits(v); }

// Reads `n` floats into a host buffer (zeros after a short read).
void read_floats(u32 in, float* out, u32 n, u32 sp) { m3g::read(in, gaddr(out), 4 * n, sp); }

// A user parameter's bytes (empty when the object has none); the handle is dropped again.
std::string user_parameter(u32 object, u32 id, u32 sp) {
    // The handle lives on the host stack but is addressed by its guest address, because the ring
    // links compared and rewritten below are guest addresses.
    ParameterValueHandle handle{};
    const u32 h = gaddr(&handle);
    f_00368338(h, object, id, 0, sp);
    std::string value;
    auto& own = ref<ParameterValueHandle>(h);
    if (own.payload) {
        const WordVector& bytes = ref<WordVector>(own.payload);
        if (bytes.end > bytes.begin) value.assign(ptr<char>(bytes.begin), bytes.end - bytes.begin);
    }
    // Handles sharing one payload form a ring through prev and next. When others remain, unlinking
    // this one is enough and the payload stays with them; leaving it linked would keep a pointer
    // to a dead stack slot in the ring.
    if (own.next != h) {
        ref<ParameterValueHandle>(own.prev).next = own.next;
        ref<ParameterValueHandle>(own.next).prev = own.prev;
    } else if (own.payload) {
        // alone in its ring: the empty payload made for an absent parameter, from the default
        // allocator
        gallocator_free(scene::default_allocator(sp), own.payload, 0, sp);
    }
    // The bytes were copied before the handle was dropped, so the result does not depend on the
    // payload's lifetime.
    return value;
}

// The prefix reader expects the address of a slot holding the object, not the object itself; the
// by-value parameter serves as that slot.
void read_object3d(u32 loader, u32 object, u32 in, u32 sp) { f_00326948(loader, gaddr(&object), in, 0, sp); }

void destroy_array(CountedArray& a, u32 sp) { vcall(gaddr(&a), SLOT_DESTROY, 0, 0, 0, sp); }

// An object made by `construct`, its Object3D prefix read, stored in the result slot.
template <typename T>
u32 begin_record(u32 out, u32 loader, u32 in, u64 (*construct)(u32, u32, u32, u32, u32), u32 sp) {
    // The allocation is sized by T, so T has to be the class that `construct` builds.
    const u32 o = m3g::create(sizeof(T), construct, sp);
    // Written before any field is read, so a record cut short still leaves its object in the slot.
    // On a failed creation the slot holds 0, which callers test through the return value.
    ref<u32>(out) = o;
    if (o) read_object3d(loader, o, in, sp);
    return o;
}

// Bytes the file still holds (or a large bound when the size is not known).
u32 remaining(u32 in, u32 sp) {
    // Order matters here: a failed input reports 0 before its size or position is looked at, and
    // an unknown size gives a fixed bound of 0x10000000 bytes (256 MiB). A position beyond the
    // size also yields 0, where a plain subtraction would wrap to a huge count.
    const M3gInput& i = ref<M3gInput>(in);
    if (i.failed) return 0;
    if (i.size == M3G_SIZE_UNKNOWN) return 0x10000000u;
    const u32 at = m3g::tell(in, sp);
    return at <= i.size ? i.size - at : 0;
}

// The external image a user parameter 900 names (with one reference), or 0.
u32 external_image(u32 loader, u32 image, u32 sp) {
    const M3gLoader& l = ref<M3gLoader>(loader);
    // The parameter belongs to the Object3D prefix, so this works only once that prefix has been
    // read into the image.
    const std::string value = user_parameter(image, PARAMETER_EXTERNAL_IMAGE, sp);
    if (value.empty() || l.resolve_external_images != 1) return 0;
    // The value may carry a terminator and bytes after it; the name ends at the first NUL. A value
    // starting with NUL passes the empty test above and ends up as an empty name below.
    const std::string text = value.substr(0, value.find('\0'));
    WString name{};
    f_0034da5c(gaddr(&name), gaddr(text.c_str()), 0, 0, sp);
    // A host copy of the converted name, needed because the path check takes a std::u16string.
    const std::u16string units(ptr<char16_t>(name.begin), wstring_length(name));
    u32 found = 0;
    if (units.empty()) {
        // An empty name is reported on the info channel, not as an error, and the image's own data
        // is used.
        m3g::touch_info(sp);
    } else if (!m3g::external_name_allowed(l.base_directory, units)) {
        m3g::touch_error(sp);  // absolute, or leaves the asset tree
    } else if (!l.cache) {
        m3g::touch_warning(sp);
    } else {
        // The path is built from the loader's base directory and the name only after the name has
        // passed the check, then serves as the key for the cache lookup.
        WString path{};
        f_00353500(gaddr(&path), gaddr(&l.base_directory), gaddr(&name), 0, sp);
        m3g::touch_info(sp);
        WordVector roots{0, 0, 0, 0};
        f_0032bfd0(gaddr(&roots), l.cache, gaddr(&path), 0, sp);
        // The emptiness test has to come first: with no roots there is no first word to read.
        // Later roots are not considered, even if one of them is an image.
        if (roots.begin == roots.end || !scene::is_a(ref<u32>(roots.begin), CLASS_IMAGE2D, sp)) {
            m3g::touch_warning(sp);  // no objects, or a first object that is no image
        } else {
            found = ref<u32>(roots.begin);
            // Takes the caller's reference before the vector gives up its own; in the opposite
            // order the image could be destroyed while still being returned.
            scene::add_ref(found, sp);
        }
        m3g::release_references(gaddr(&roots), sp);
        f_00048dc4(gaddr(&path), 0, 0, 0, sp);
    }
    // Reached on each path after the conversion, including the refused ones, so the name's storage
    // is released whatever the outcome.
    f_00048dc4(gaddr(&name), 0, 0, 0, sp);
    return found;
}

// Whether the image's level table holds `data` (the image took the block over).
bool image_holds(u32 image, u32 data) {
    // The number of levels sits in the word just before the table, so a null table has to be ruled
    // out before reading it.
    const Image2D& i = ref<Image2D>(image);
    if (!i.levels) return false;
    const s32 n = ref<s32>(i.levels - 4);
    for (s32 k = 0; k < n; k++)
        if (ref<u32>(i.levels + 4 * u32(k)) == data) return true;
    return false;
}

// Fills an image whose Object3D prefix is already read. A mutable image ends after its size; an
// immutable one goes on with a palette length, palette bytes, a pixel length and pixel bytes. Each
// early return leaves the image with what was set up to then.
void read_image_fields(u32 image, u32 in, u32 sp) {
    const s32 format = byte(in, sp);
    const bool is_mutable = m3g::boolean(in, sp);
    const s32 width = s32(u32le(in, sp));
    const s32 height = s32(u32le(in, sp));
    // After a short read the fields come back as zeros, which would pass the size test below as a
    // 0 by 0 image.
    if (m3g::failed(in)) return;
    // The sides are compared as signed values, so a stored 0xFFFFFFFF is -1 and is refused as
    // negative.
    if (width < 0 || height < 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        m3g::touch_error(sp);
        return;
    }
    // Turns the format query into a flag that is 1 when the query's low byte is 0. The same flag
    // goes to the image set-up, as its fifth argument on the stack, and later to the unpaletted
    // import.
    const u8 m = u8(lo32(f_00362a54(u32(format), 0, 0, 0, sp)));
    const u32 f = m == 0 ? 1 : 0;
    f_0036345c(image, u32(format), u32(width), u32(height), StackArgs(sp, {f}).sp);
    if (is_mutable) return;
    const s32 palette_length = s32(u32le(in, sp));
    if (!m3g::fits(in, palette_length, 1, sp)) return;
    // Constructed even for an empty palette, since its count selects the import path below and it
    // is destroyed at the end either way.
    CountedArray palette{};
    f_00325280(gaddr(&palette), u32(palette_length > 0 ? palette_length : 0), 0, 0, sp);
    if (palette_length > 0) m3g::read(in, scene::counted_data(gaddr(&palette)), u32(palette_length), sp);
    const u32 length = u32le(in, sp);
    const u32 alloc = scene::default_allocator(sp);
    // The block has four extra bytes for a length word in front of the pixels: 100 pixel bytes
    // need 104, with the pixels at block + 4. A length the file cannot hold and a failed
    // allocation both give 0 and skip the import.
    const u32 block =
        m3g::fits(in, s64(length), 1, sp) ? gallocator_allocate(alloc, length + 4, 0, 0, sp) : 0;
    if (block) {
        ref<u32>(block) = length;
        const u32 pixels = block + 4;
        if (m3g::read(in, pixels, length, sp)) {
            // With a palette the pixel bytes are expanded through it; without one they are
            // imported as they stand.
            const bool done =
                palette.count > 0
                    ? scene::image_expand_palette_checked(image, gaddr(&palette), pixels, length, sp)
                    : scene::image_import_checked(image, pixels, length, f != 0, sp);
            if (!done) m3g::touch_error(sp);
        }
        // The import may keep the pixel block as one of the image's levels, in which case the
        // image owns it. The table holds the address of the pixels, but the allocation starts four
        // bytes earlier, so the test uses one and the free uses the other.
        if (!image_holds(image, pixels)) gallocator_free(alloc, block, 0, sp);
    }
    // The early returns above come before the palette is constructed, so this one call is enough
    // to release it.
    destroy_array(palette, sp);
}

}  // namespace

// ---- prefixes ----

// Transformable prefix (loader, address of the counted object, stream).
GUEST_FN(f_00328da0) {
    // r1 is the address of a slot holding the object: the Object3D prefix wants that address, the
    // setters want the object read from it.
    const u32 loader = r0, o = ref<u32>(r1), in = r2;
    f_00326948(loader, r1, in, 0, sp);
    // When the flag is 0 none of the ten floats follow, and the object keeps the values it already
    // had.
    if (m3g::boolean(in, sp)) {
        float t[3], s[3], axis[3];
        read_floats(in, t, 3, sp);
        f_0036bc00(o, fb(t[0]), fb(t[1]), fb(t[2]), sp);
        read_floats(in, s, 3, sp);
        f_0036bb94(o, fb(s[0]), fb(s[1]), fb(s[2]), sp);
        const float angle = f32(in, sp);
        read_floats(in, axis, 3, sp);
        // A guest call has four register arguments before the stack pointer, so the third axis
        // component goes through StackArgs.
        f_0036c128(o, fb(angle), fb(axis[0]), fb(axis[1]), StackArgs(sp, {fb(axis[2])}).sp);
    }
    if (m3g::boolean(in, sp)) {
        float m[16];
        read_floats(in, m, 16, sp);
        // The matrix is carried by a counted Transform made on the heap. If it cannot be made the
        // sixteen floats have still been consumed, so the stream stays in step with the record.
        const u32 t = m3g::create(sizeof(Transform), f_0036b780, sp);
        if (t) {
            f_0036b5ec(t, gaddr(m), 0, 0, sp);
            f_0036c4e4(o, t, 0, 0, sp);
            // Gives up the creation reference; from here the Transform lives on only through
            // references others hold.
            scene::release(t, sp);
        }
    }
    return ret(0);
}

// Node prefix (loader, address of the counted node, stream).
GUEST_FN(f_0032923c) {
    const u32 loader = r0, o = ref<u32>(r1), in = r2;
    f_00328da0(loader, r1, in, 0, sp);
    // All fields are read before any setter runs, because the optional extension part follows them
    // directly in the stream.
    const u32 rendering = m3g::boolean(in, sp);
    const u32 picking = m3g::boolean(in, sp);
    const u32 alpha = byte(in, sp);
    const u32 scope = u32le(in, sp);
    const bool extension = m3g::boolean(in, sp);
    // The extension reader gets the slot address like the other prefix readers. It is skipped on a
    // failed input, while the setters below still run with the values read.
    if (extension && !m3g::failed(in)) f_00326048(loader, r1, in, 0, sp);
    f_003674c0(o, rendering, 0, 0, sp);
    f_003674bc(o, picking, 0, 0, sp);
    // The byte becomes a fraction: 128 gives about 0.502.
    f_00367498(o, fb(float(alpha) / ALPHA_FACTOR_DIVISOR), 0, 0, sp);
    f_003674c8(o, scope, 0, 0, sp);
    return ret(0);
}

// ---- readers of the object loop (result slot, loader, stream) ----

GUEST_FN(f_00328c28) {  // AnimationController
    const u32 o = begin_record<AnimationController>(r0, r1, r2, f_003601e8, sp);
    if (!o) return ret(r0);
    const u32 in = r2;
    // Declarators in one statement are evaluated left to right, which keeps the file order. Moving
    // these reads into the argument list of a call would leave their order unspecified.
    const float speed = f32(in, sp), weight = f32(in, sp);
    const u32 start = u32le(in, sp), end = u32le(in, sp);
    const float sequence_time = f32(in, sp);
    const u32 world_time = u32le(in, sp);
    f_00360168(o, start, end, 0, sp);
    // The one world time read from the record goes with both the sequence time and the speed, so
    // it has to be read before either setter is called.
    f_00360174(o, fb(sequence_time), world_time, 0, sp);
    f_00360180(o, fb(speed), world_time, 0, sp);
    // Stored directly in the field; the other values of this record go through setters.
    ref<AnimationController>(o).weight = weight;
    return ret(r0);
}

// References name earlier records by index and come back null when the slot is empty or holds
// another class. The file gives sequence, controller, property, but the controller is applied
// last.
GUEST_FN(f_00328a54) {  // AnimationTrack
    const u32 o = begin_record<AnimationTrack>(r0, r1, r2, f_00360450, sp);
    if (!o) return ret(r0);
    const u32 sequence = m3g::read_reference(r1, r2, CLASS_KEYFRAME_SEQUENCE, sp);
    const u32 controller = m3g::read_reference(r1, r2, CLASS_ANIMATION_CONTROLLER, sp);
    const u32 property = u32le(r2, sp);
    f_00360598(o, sequence, 0, 0, sp);
    f_0036032c(o, property, 0, 0, sp);
    f_00360420(o, controller, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_003285dc) {  // Appearance
    const u32 loader = r1, in = r2;
    const u32 o = begin_record<Appearance>(r0, loader, in, f_00360df8, sp);
    if (!o) return ret(r0);
    const std::string surface = user_parameter(o, PARAMETER_SURFACE, sp);
    // User parameters are available here because begin_record has already read the prefix that
    // contains them. The exact length test keeps memcpy inside the string.
    if (surface.size() == 4) std::memcpy(&ref<Appearance>(o).surface_parameter, surface.data(), 4);
    const std::string colour = user_parameter(o, PARAMETER_COLOUR, sp);
    if (colour.size() == 16) {
        u32 v[4];
        std::memcpy(v, colour.data(), 16);
        f_0036082c(o, v[0], v[1], v[2], StackArgs(sp, {v[3]}).sp);
    }
    // The byte is sign-extended before it becomes a word: 0xFF reaches the setter as -1, not 255.
    f_00361490(o, u32(s32(s8(byte(in, sp)))), 0, 0, sp);
    // Each reference is read in its own statement, so the file order holds although reads and
    // setters alternate.
    f_00361630(o, m3g::read_reference(loader, in, CLASS_COMPOSITING_MODE, sp), 0, 0, sp);
    f_00360c60(o, m3g::read_reference(loader, in, CLASS_FOG, sp), 0, 0, sp);
    f_00361498(o, m3g::read_reference(loader, in, CLASS_POLYGON_MODE, sp), 0, 0, sp);
    // The reference has to be read although it resolves to null; leaving it out would make the
    // next field, the texture count, start at the wrong byte.
    f_00360c30(o, m3g::read_reference(loader, in, CLASS_MATERIAL, sp), 0, 0, sp);
    const s32 textures = s32(u32le(in, sp));
    // Each texture reference takes four bytes, so 8 textures need 32 bytes still to come.
    if (!m3g::fits(in, textures, 4, sp)) return ret(r0);
    for (s32 i = 0; i < textures && !m3g::failed(in); i++)
        f_00360c90(o, u32(i), m3g::read_reference(loader, in, CLASS_TEXTURE2D, sp), 0, sp);
    return ret(r0);
}

GUEST_FN(f_00329828) {  // Camera
    const u32 loader = r1, in = r2;
    // begin_record is not used because it reads the plain Object3D prefix, while a camera starts
    // with the node prefix, which includes it.
    u32 o = m3g::create(sizeof(Camera), f_00361be4, sp);
    ref<u32>(r0) = o;
    if (!o) return ret(r0);
    f_0032923c(loader, gaddr(&o), in, 0, sp);
    const u32 projection = byte(in, sp);
    if (projection == PROJECTION_GENERIC) {
        float m[16];
        read_floats(in, m, 16, sp);
        // This Transform is on the stack, so it is constructed and destroyed in place by explicit
        // calls instead of being created and released as a counted object.
        Transform t{};
        f_0036b780(gaddr(&t), 0, 0, 0, sp);
        f_0036b5ec(gaddr(&t), gaddr(m), 0, 0, sp);
        f_00361cd0(o, gaddr(&t), 0, 0, sp);
        f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    } else {
        // Both remaining projections store four floats. Values other than generic and parallel
        // take the last branch.
        float v[4];
        read_floats(in, v, 4, sp);
        const u32 far_arg = StackArgs(sp, {fb(v[3])}).sp;
        if (projection == PROJECTION_PARALLEL)
            f_0036193c(o, fb(v[0]), fb(v[1]), fb(v[2]), far_arg);
        else
            f_00361964(o, fb(v[0]), fb(v[1]), fb(v[2]), far_arg);
    }
    return ret(r0);
}

GUEST_FN(f_003283f8) {  // CompositingMode
    const u32 o = begin_record<CompositingMode>(r0, r1, r2, f_00361f90, sp);
    if (!o) return ret(r0);
    const u32 in = r2;
    const u32 depth_test = m3g::boolean(in, sp), depth_write = m3g::boolean(in, sp);
    const u32 colour_write = m3g::boolean(in, sp), alpha_write = m3g::boolean(in, sp);
    const u32 blending = u32le(in, sp);
    // The last two floats are handed to one setter as a pair, while the threshold has a setter of
    // its own.
    const float threshold = f32(in, sp), factor = f32(in, sp), units = f32(in, sp);
    f_00361ef0(o, depth_test, 0, 0, sp);
    f_00361ee8(o, depth_write, 0, 0, sp);
    f_00361ee0(o, colour_write, 0, 0, sp);
    f_00361ed8(o, alpha_write, 0, 0, sp);
    f_00361e98(o, blending, 0, 0, sp);
    f_00361ea0(o, fb(threshold), 0, 0, sp);
    f_00361ef8(o, fb(factor), fb(units), 0, sp);
    return ret(r0);
}

GUEST_FN(f_00327890) {  // PolygonMode
    const u32 o = begin_record<PolygonMode>(r0, r1, r2, f_003696cc, sp);
    if (!o) return ret(r0);
    const u32 in = r2;
    const u32 culling = byte(in, sp);
    // The byte is read and dropped so that the winding that follows is taken from the right
    // position.
    byte(in, sp);  // shading: the class has none
    const u32 winding = byte(in, sp);
    const u32 two_sided = m3g::boolean(in, sp), local_camera = m3g::boolean(in, sp);
    const u32 perspective = m3g::boolean(in, sp);
    f_00369640(o, culling, 0, 0, sp);
    f_00369648(o, winding, 0, 0, sp);
    f_00369650(o, two_sided, 0, 0, sp);
    f_00369658(o, local_camera, 0, 0, sp);
    f_00369660(o, perspective, 0, 0, sp);
    return ret(r0);
}

// Group part (loader, address of the counted group, stream): node prefix and children.
GUEST_FN(f_00329a00) {
    const u32 loader = r0, o = ref<u32>(r1), in = r2;
    f_0032923c(loader, r1, in, 0, sp);
    const s32 children = s32(u32le(in, sp));
    if (!m3g::fits(in, children, 4, sp)) return ret(0);
    // The count check bounds the loop by the file size, and the failure test ends it early if the
    // data still runs out. A child reference of another class or to a later record arrives as
    // null.
    for (s32 i = 0; i < children && !m3g::failed(in); i++)
        f_0036280c(o, m3g::read_reference(loader, in, CLASS_NODE, sp), 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_00329b14) {  // World
    const u32 loader = r1, in = r2;
    u32 o = m3g::create(sizeof(World), f_0036f29c, sp);
    ref<u32>(r0) = o;
    if (!o) return ret(r0);
    // The group part reads the node prefix and the children, so the camera and background
    // references are the fields that remain.
    f_00329a00(loader, gaddr(&o), in, 0, sp);
    const u32 camera = m3g::read_reference(loader, in, CLASS_CAMERA, sp);
    const u32 background = m3g::read_reference(loader, in, CLASS_BACKGROUND, sp);
    f_0036f224(o, camera, 0, 0, sp);
    f_0036f1f4(o, background, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_00329ca0) {  // Image2D
    const u32 loader = r1, in = r2;
    const u32 o = begin_record<Image2D>(r0, loader, in, f_0036322c, sp);
    if (!o) return ret(r0);
    // The lookup comes after the prefix, which holds the parameter, and before the image's own
    // fields, which are read even when an external image was found.
    const u32 external = external_image(loader, o, sp);
    read_image_fields(o, in, sp);
    if (external) {
        // The external image arrives with one reference, which passes to the slot as it is; the
        // image made for this record is then released.
        ref<u32>(r0) = external;
        scene::release(o, sp);
    }
    return ret(r0);
}

// Index part of a TriangleStripArray (loader, address of the counted array, stream).
GUEST_FN(f_00327f94) {
    const u32 loader = r0, o = ref<u32>(r1), in = r2;
    f_00326948(loader, r1, in, 0, sp);
    const u32 encoding = byte(in, sp);
    // A short read yields 0, which is also a valid encoding, so failure has to be tested before
    // the value is used.
    if (m3g::failed(in)) return ret(0);
    if (encoding <= 2) {
        // Encodings 0 to 2 store just a first index, as four, one or two bytes in that order.
        const u32 start = encoding == 0 ? u32le(in, sp) : encoding == 1 ? byte(in, sp) : u16le(in, sp);
        f_00364404(o, start, 0, 0, sp);
        return ret(0);
    }
    if (encoding < 128 || encoding > 130) {
        m3g::touch_error(sp);
        return ret(0);
    }
    const u32 count = u32le(in, sp);
    // Encodings 128 to 130 store explicit indices of the same three widths: 10 indices under
    // encoding 130 need 20 bytes.
    const u32 size = encoding == 128 ? 4 : encoding == 129 ? 1 : 2;
    if (!m3g::fits(in, s64(count), size, sp)) return ret(0);
    CountedArray indices{};
    if (encoding == 128) {
        f_0010d0b0(gaddr(&indices), count, 0, 0, sp);
        // The read is sized by the count the array reports, not the one requested, so it matches
        // the storage that exists.
        m3g::read(in, scene::counted_data(gaddr(&indices)), 4 * u32(indices.count), sp);
        f_00364a70(o, gaddr(&indices), 0, 0, sp);
    } else {
        f_0010cdb0(gaddr(&indices), count, 0, 0, sp);
        // Byte and two-byte indices share a u16 array. Bytes are widened one at a time, since a
        // block read would pack two of them into each element.
        const u32 data = scene::counted_data(gaddr(&indices));
        if (encoding == 129)
            for (s32 i = 0; i < indices.count; i++) ref<u16>(data + 2 * u32(i)) = byte(in, sp);
        else
            m3g::read(in, data, 2 * u32(indices.count), sp);
        f_00364764(o, gaddr(&indices), 0, 0, sp);
    }
    destroy_array(indices, sp);
    return ret(0);
}

GUEST_FN(f_003282a0) {  // TriangleStripArray
    const u32 loader = r1, in = r2;
    u32 o = m3g::create(sizeof(IndexBuffer), f_0036ca64, sp);
    // The slot stays 0 until the end because the strip object made here is temporary: what the
    // record yields is the triangle list converted from it.
    ref<u32>(r0) = 0;
    if (!o) return ret(r0);
    f_00327f94(loader, gaddr(&o), in, 0, sp);
    const u32 count = u32le(in, sp);
    if (m3g::fits(in, s64(count), 4, sp)) {
        CountedArray lengths{};
        f_0010d0b0(gaddr(&lengths), count, 0, 0, sp);
        m3g::read(in, scene::counted_data(gaddr(&lengths)), 4 * u32(lengths.count), sp);
        f_00364900(o, gaddr(&lengths), 0, 0, sp);
        destroy_array(lengths, sp);
    }
    // The conversion needs both the indices and the strip lengths, so a failed input skips it and
    // the record gives no object.
    const u32 result = m3g::failed(in) ? 0 : lo32(vcall(o, SLOT_TO_TRIANGLE_LIST, 0, 0, 0, sp));
    // The result gets its reference before the strip object loses its own, so it survives even if
    // the strip object was what kept it alive.
    scene::add_ref(result, sp);
    ref<u32>(r0) = result;
    scene::release(o, sp);
    return ret(r0);
}

// Mesh part (loader, address of the counted mesh, stream): node prefix, vertex buffer, submeshes.
GUEST_FN(f_00329384) {
    const u32 loader = r0, o = ref<u32>(r1), in = r2;
    f_0032923c(loader, r1, in, 0, sp);
    f_00366498(o, m3g::read_reference(loader, in, CLASS_VERTEX_BUFFER, sp), 0, 0, sp);
    const u32 count = u32le(in, sp);
    if (!m3g::fits(in, s64(count), 4, sp)) return ret(0);
    // The submesh slots are set up for the whole count first; the loop then fills them by
    // position.
    f_003670a0(o, count, 0, 0, sp);
    for (u32 i = 0; i < count && !m3g::failed(in); i++) {
        // Held in a local because the setter takes the address of the reference, not its value.
        u32 submesh = m3g::read_reference(loader, in, CLASS_SUBMESH, sp);
        f_003664c8(o, i, gaddr(&submesh), 0, sp);
    }
    return ret(0);
}

GUEST_FN(f_00329540) {  // SkinnedMesh
    const u32 loader = r1, in = r2;
    u32 o = m3g::create(sizeof(SkinnedMesh), f_00369a10, sp);
    ref<u32>(r0) = o;
    if (!o) return ret(r0);
    f_00329384(loader, gaddr(&o), in, 0, sp);
    f_00369bdc(o, m3g::read_reference(loader, in, CLASS_GROUP, sp), 0, 0, sp);
    // Both arrays are read at their place in the file but kept until the end, since they go to the
    // mesh's vertex buffer and not to the mesh.
    const u32 skin_a = m3g::read_reference(loader, in, CLASS_VERTEX_ARRAY, sp);
    const u32 skin_b = m3g::read_reference(loader, in, CLASS_VERTEX_ARRAY, sp);
    const u32 bones = u32le(in, sp);
    if (m3g::fits(in, s64(bones), 4, sp)) {
        // The bone slots are sized before being filled by index, as with the submeshes of a mesh.
        f_0036a594(o, bones, 0, 0, sp);
        for (u32 i = 0; i < bones && !m3g::failed(in); i++) {
            u32 bone = m3g::read_reference(loader, in, CLASS_NODE, sp);
            f_00369c18(o, i, gaddr(&bone), 0, sp);
        }
    }
    // A mesh whose vertex buffer reference did not resolve has nowhere to put the two arrays, so
    // they are left unused.
    if (const u32 vb = lo32(f_00365b64(o, 0, 0, 0, sp))) f_0036e4ec(vb, skin_a, skin_b, 0, sp);
    return ret(r0);
}

GUEST_FN(f_00329020) {  // Texture2D
    const u32 loader = r1, in = r2;
    u32 o = m3g::create(sizeof(Texture2D), f_0036b168, sp);
    ref<u32>(r0) = o;
    if (!o) return ret(r0);
    f_00328da0(loader, gaddr(&o), in, 0, sp);
    f_0036b208(o, m3g::read_reference(loader, in, CLASS_IMAGE2D, sp), 0, 0, sp);
    // Zeroed first and read as one block of eight bytes, which the four setters below split up.
    u8 b[8] = {};
    m3g::read(in, gaddr(b), 8, sp);
    // The first three bytes are packed with the first one highest: 10, 20, 30 in hex become
    // 0x102030.
    f_0036b0e0(o, u32(b[0]) << 16 | u32(b[1]) << 8 | b[2], 0, 0, sp);
    f_0036b0e8(o, b[3], 0, 0, sp);
    f_0036b0f0(o, b[4], b[5], 0, sp);
    f_0036b0fc(o, b[6], b[7], 0, sp);
    return ret(r0);
}

GUEST_FN(f_00327bac) {  // KeyframeSequence
    const u32 in = r2;
    const u32 o = begin_record<KeyframeSequence>(r0, r1, in, f_00364ecc, sp);
    if (!o) return ret(r0);
    const u32 interpolation = byte(in, sp), repeat = byte(in, sp), encoding = byte(in, sp);
    const u32 duration = u32le(in, sp), first = u32le(in, sp), last = u32le(in, sp);
    const u32 components = u32le(in, sp), keys = u32le(in, sp);
    // Stops before zeros from a short read could be applied as settings.
    if (m3g::failed(in)) return ret(r0);
    f_00364cd4(o, interpolation, 0, 0, sp);
    f_00364d58(o, repeat, 0, 0, sp);
    f_00364d48(o, duration, 0, 0, sp);
    // 1 selects the 16-bit keyframe store, 0 the float store. The same flag is kept in the object
    // and passed to the sizing call below.
    const u32 quantised = encoding == ENCODING_QUANTISED_16 ? 1 : 0;
    ref<KeyframeSequence>(o).values16 = quantised;
    // The keyframe store is sized only for keys whose times and components the file still holds
    // (at least one byte per component, whatever the encoding).
    const u32 room = remaining(in, sp);
    // Each key takes four bytes of time plus its components: 100 keys of 3 components need at
    // least 700 bytes. The product is 64-bit because in 32 bits 0x40000000 keys of 4 components
    // would wrap to 0 and pass.
    const bool sized = components <= room && u64(keys) * (4 + u64(components)) <= room;
    const bool supported = encoding == 0 || (encoding == ENCODING_QUANTISED_16 && components <= 4);
    // Keys that cannot fit give an empty store; the object itself remains valid to receive the
    // range set next.
    f_00365168(o, sized ? keys : 0, sized ? components : 0, quantised, sp);
    f_00364d68(o, first, last, 0, sp);
    if (encoding == ENCODING_QUANTISED_8 || (encoding == ENCODING_QUANTISED_16 && components > 4)) {
        m3g::touch_error(sp);
        return ret(r0);
    }
    // Encodings above 2 end here without touching the error channel.
    if (!supported) return ret(r0);
    if (!sized) {
        ref<M3gInput>(in).failed = 1;  // the keys run past the end of the file
        return ret(r0);
    }
    if (encoding == 0) {
        // One scratch array serves all keys and is overwritten on each pass. The size check
        // assumed one byte per component while floats take four, so the input can still run out
        // inside the loop.
        CountedArray values{};
        f_00057128(gaddr(&values), components, 0, 0, sp);
        const u32 data = scene::counted_data(gaddr(&values));
        for (u32 k = 0; k < keys && !m3g::failed(in); k++) {
            const u32 time = u32le(in, sp);
            m3g::read(in, data, 4 * components, sp);
            f_0036535c(o, k, time, gaddr(&values), sp);
        }
        destroy_array(values, sp);
        return ret(r0);
    }
    // Four entries each: the encoding check above has already limited the components to four, so
    // these reads stay inside the buffers.
    float bias[4] = {}, scale[4] = {};
    read_floats(in, bias, components, sp);
    read_floats(in, scale, components, sp);
    // Turns each range into a step per stored unit; see KEYFRAME_SCALE_DIVISOR.
    for (u32 c = 0; c < components; c++) scale[c] /= KEYFRAME_SCALE_DIVISOR;
    f_00364ce4(o, gaddr(scale), gaddr(bias), 0, sp);
    CountedArray values{};
    f_0010cdb0(gaddr(&values), components, 0, 0, sp);
    const u32 data = scene::counted_data(gaddr(&values));
    for (u32 k = 0; k < keys && !m3g::failed(in); k++) {
        const u32 time = u32le(in, sp);
        m3g::read(in, data, 2 * components, sp);
        f_003653b0(o, k, time, gaddr(&values), sp);
    }
    destroy_array(values, sp);
    return ret(r0);
}

GUEST_FN(f_0032733c) {  // VertexArray
    const u32 in = r2;
    const u32 o = begin_record<VertexArray>(r0, r1, in, f_0036da74, sp);
    if (!o) return ret(r0);
    const u32 size = byte(in, sp), count = byte(in, sp), encoding = byte(in, sp);
    const s32 vertices = s16(u16le(in, sp));
    if (m3g::failed(in)) return ret(r0);
    f_0036e00c(o, u32(vertices), count, size, sp);
    // Accepts encoding 0 and component sizes 1 to 5. The array's dimensions have been set by then,
    // so a refused record keeps them but receives no values.
    if (encoding != 0 || size < 1 || size > 5) {
        m3g::touch_error(sp);
        return ret(r0);
    }
    // Total components, 0 when the vertex count is zero or negative. The largest product, 32767 *
    // 255 = 8355585, fits an s32.
    const s32 n = vertices > 0 ? vertices * s32(count) : 0;
    // Bytes per component: size 1 takes one, sizes 2 and 5 take two, sizes 3 and 4 take four.
    // Sizes 2 and 5 share the same array type and setter.
    const u32 width = size == 1 ? 1 : size == 2 || size == 5 ? 2 : 4;
    if (!m3g::fits(in, n, width, sp)) return ret(r0);
    CountedArray values{};
    if (size == 1)
        f_00325280(gaddr(&values), u32(n), 0, 0, sp);
    else if (width == 2)
        f_00325388(gaddr(&values), u32(n), 0, 0, sp);
    else if (size == 3)
        f_0010d0b0(gaddr(&values), u32(n), 0, 0, sp);
    else
        f_00057128(gaddr(&values), u32(n), 0, 0, sp);
    m3g::read(in, scene::counted_data(gaddr(&values)), width * u32(values.count), sp);
    // The setters take a start vertex and a count; the whole array is filled in one call from
    // vertex 0.
    const u32 first_vertex = 0, array = gaddr(&values);
    if (size == 1)
        f_0036db10(o, first_vertex, u32(vertices), array, sp);
    else if (width == 2)
        f_0036dcfc(o, first_vertex, u32(vertices), array, sp);
    else if (size == 3)
        f_0036de9c(o, first_vertex, u32(vertices), array, sp);
    else
        f_0036dc6c(o, first_vertex, u32(vertices), array, sp);
    destroy_array(values, sp);
    return ret(r0);
}

GUEST_FN(f_00326e64) {  // VertexBuffer
    const u32 loader = r1, in = r2;
    const u32 o = begin_record<VertexBuffer>(r0, loader, in, f_0036e464, sp);
    if (!o) return ret(r0);
    u8 c[4] = {};
    m3g::read(in, gaddr(c), 4, sp);
    // Reorders the file's bytes so the fourth becomes the highest: 11, 22, 33, 44 in hex give
    // 0x44112233.
    f_0036e290(o, u32(c[3]) << 24 | u32(c[0]) << 16 | u32(c[1]) << 8 | c[2], 0, 0, sp);
    // a bias array of three floats read from the file, then the scale after it
    auto biased = [&](u32 array, float& scale) {
        // Constructs the array inside the caller's zeroed storage, so the caller has to destroy it
        // after each use.
        f_00057128(array, 3, 0, 0, sp);
        m3g::read(in, scene::counted_data(array), 12, sp);
        scale = f32(in, sp);
    };
    const u32 positions = m3g::read_reference(loader, in, CLASS_VERTEX_ARRAY, sp);
    CountedArray bias{};
    float scale = 0;
    biased(gaddr(&bias), scale);
    f_0036ebb4(o, positions, fb(scale), 0, StackArgs(sp, {gaddr(&bias)}).sp);
    destroy_array(bias, sp);
    // The next two references follow the position scale directly and carry no bias or scale of
    // their own.
    f_0036e9b8(o, m3g::read_reference(loader, in, CLASS_VERTEX_ARRAY, sp), 0, 0, sp);
    f_0036e8d8(o, m3g::read_reference(loader, in, CLASS_VERTEX_ARRAY, sp), 0, 0, sp);
    const s32 sets = s32(u32le(in, sp));
    // One set is 20 bytes: a four-byte reference, twelve bytes of bias and a four-byte scale.
    if (!m3g::fits(in, sets, 20, sp)) return ret(r0);
    for (s32 i = 0; i < sets && !m3g::failed(in); i++) {
        const u32 coords = m3g::read_reference(loader, in, CLASS_VERTEX_ARRAY, sp);
        // A fresh array per pass, destroyed at the end of the same pass, so none remains when the
        // loop stops early.
        CountedArray tex_bias{};
        float tex_scale = 0;
        biased(gaddr(&tex_bias), tex_scale);
        f_0036edcc(o, u32(i), coords, fb(tex_scale), StackArgs(sp, {gaddr(&tex_bias)}).sp);
        destroy_array(tex_bias, sp);
    }
    return ret(r0);
}

GUEST_FN(f_00327a20) {  // Submesh
    const u32 loader = r1, in = r2;
    const u32 o = begin_record<Submesh>(r0, loader, in, f_0036ada8, sp);
    if (!o) return ret(r0);
    // Both references are read before either is applied, indices first as in the file.
    const u32 indices = m3g::read_reference(loader, in, CLASS_INDEX_BUFFER, sp);
    const u32 appearance = m3g::read_reference(loader, in, CLASS_APPEARANCE, sp);
    f_0036ae7c(o, indices, 0, 0, sp);
    f_0036aebc(o, appearance, 0, 0, sp);
    return ret(r0);
}

namespace m3g {

// The object of one record (type, loader, stream), holding one reference; 0 for the types that
// are skipped.
u64 read_record_object(u32 type, u32 loader, u32 in, u32 sp) {
    // Starts at 0 so that skipped types and failed creations report no object.
    u32 slot = 0;
    const u32 out = gaddr(&slot);
    switch (type) {
        case 1:
            f_00328c28(out, loader, in, 0, sp);
            break;
        case 2:
            f_00328a54(out, loader, in, 0, sp);
            break;
        case 3:
            f_003285dc(out, loader, in, 0, sp);
            break;
        case 5:
            f_00329828(out, loader, in, 0, sp);
            break;
        case 6:
            f_003283f8(out, loader, in, 0, sp);
            break;
        case 8:
            f_00327890(out, loader, in, 0, sp);
            break;
        case 9:
            // The group reader fills an existing object and has no result slot, so the object is
            // created here and the slot's address is passed as the object's address. Type 14 works
            // the same way.
            slot = create(sizeof(Group), f_0036245c, sp);
            if (slot) f_00329a00(loader, out, in, 0, sp);
            break;
        case 10:
            f_00329ca0(out, loader, in, 0, sp);
            break;
        case 11:
            f_003282a0(out, loader, in, 0, sp);
            break;
        case 14:
            slot = create(sizeof(Mesh), f_00365e08, sp);
            if (slot) f_00329384(loader, out, in, 0, sp);
            break;
        case 16:
            f_00329540(out, loader, in, 0, sp);
            break;
        case 17:
            f_00329020(out, loader, in, 0, sp);
            break;
        case 19:
            f_00327bac(out, loader, in, 0, sp);
            break;
        case 20:
            f_0032733c(out, loader, in, 0, sp);
            break;
        case 21:
            f_00326e64(out, loader, in, 0, sp);
            break;
        case 22:
            f_00329b14(out, loader, in, 0, sp);
            break;
        case 100:
            f_00327a20(out, loader, in, 0, sp);
            break;
        default:
            break;
    }
    // The reference held by the slot passes to the caller, who has to release it or store it.
    return ret(slot);
}

}  // namespace m3g
