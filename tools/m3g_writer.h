// Writer of M3G model files in this system's layout: the 12-byte identifier, sections (compression
// byte, total length, uncompressed length, records, checksum) and object records (type, length,
// data), with builders for the records of every object type the game reads, for some it skips
// (a light), and for this system's own parts (node extension block, Submesh records, user
// parameters). Written from the file format alone, so that it checks the reader instead of sharing
// its mistakes. Tests use it for valid and damaged files; the stand-in asset pack uses it for the
// models it ships.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace m3gw {

using Bytes = std::vector<uint8_t>;

// File::bytes copies this array to the front of its output and spells out the length 12 again, so
// the two must change together.
constexpr uint8_t IDENTIFIER[12] = {0xAB, 0x4A, 0x53, 0x52, 0x31, 0x38, 0x34, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

// Object types.
enum : uint8_t {
    // These values go into the file as the type byte of a record, so renumbering one changes the
    // format.
    T_HEADER = 0,
    T_CONTROLLER = 1,
    T_TRACK = 2,
    T_APPEARANCE = 3,
    T_BACKGROUND = 4,
    T_CAMERA = 5,
    T_COMPOSITING = 6,
    T_FOG = 7,
    T_POLYGON = 8,
    T_GROUP = 9,
    T_IMAGE = 10,
    T_STRIPS = 11,
    T_LIGHT = 12,
    T_MATERIAL = 13,
    T_MESH = 14,
    T_SKINNED = 16,
    T_TEXTURE = 17,
    T_KEYFRAMES = 19,
    T_VERTEX_ARRAY = 20,
    T_VERTEX_BUFFER = 21,
    T_WORLD = 22,
    T_SUBMESH = 100,
    T_EXTERNAL = 255,
};

// Little-endian field writer.
struct Fields {
    // Bytes are added at the end, and the writers return *this, so a chain of calls lands in the
    // file in the order it is written.
    Bytes b;
    // Keeps the low 8 bits and drops the rest silently: 0x1FF is written as 0xFF. Callers with a
    // signed value cast it first, so -3 becomes 0xFD.
    Fields& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Fields& boolean(bool v) { return u8(v ? 1 : 0); }
    // Low byte first: 0x1234 becomes 34 12. Higher bits are dropped, so a count written this way
    // must stay below 65536.
    Fields& u16(uint32_t v) {
        u8(v & 0xFF);
        return u8((v >> 8) & 0xFF);
    }
    Fields& u32(uint32_t v) {
        // Shifting gives the same bytes on a host of either byte order: 0x11223344 becomes 44 33
        // 22 11.
        for (int i = 0; i < 4; i++) u8((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Fields& f32(float v) {
        uint32_t w;
        // The bit pattern is wanted, not the number converted to an integer: 0.5f gives
        // 0x3F000000, written as 00 00 00 3F.
        std::memcpy(&w, &v, 4);
        return u32(w);
    }
    // No count goes in front, so the layout or an outer length has to tell how many floats there
    // are.
    Fields& floats(std::initializer_list<float> v) {
        for (float x : v) f32(x);
        return *this;
    }
    // Writes no length; callers that need one write it first. `v` must not be this object's own
    // `b`, since inserting a vector's range into itself is undefined.
    Fields& raw(const Bytes& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // Adds neither a length nor a closing zero: header() appends the zero itself, and the named
    // sets of a node write a u16 length first.
    Fields& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The chain ends in a reference to the temporary, but the return by value copies `b` out before
// the temporary dies. Builders that return a chain on a temporary rely on the same.
inline Bytes le32(uint32_t v) { return Fields().u32(v).b; }

// ---- shared record prefixes ----

struct Object3D {
    uint32_t user_id = 0;
    // Slots of track records, as File::add returned them.
    std::vector<uint32_t> tracks;
    std::vector<std::pair<uint32_t, Bytes>> parameters;  // id 0 is the name
    // Appends and does not replace: a second call writes a second entry with id 0.
    Object3D& name(const std::string& n) {
        parameters.push_back({0, bytes_of(n)});
        return *this;
    }
};

// Default values give three zero words, 12 bytes. With the name "eye" it is 23: user id, track
// count and parameter count (12), then id 0 and length 3 (8), then the 3 letters.
inline void put(Fields& f, const Object3D& o) {
    f.u32(o.user_id).u32(uint32_t(o.tracks.size()));
    for (uint32_t t : o.tracks) f.u32(t);
    f.u32(uint32_t(o.parameters.size()));
    for (const auto& [id, value] : o.parameters) f.u32(id).u32(uint32_t(value.size())).raw(value);
}

struct Transformable {
    // Translation, scale, angle and axis reach the file only when this is set; otherwise they are
    // ignored, whatever they hold.
    bool component = false;
    std::array<float, 3> translation{0, 0, 0}, scale{1, 1, 1};
    float angle = 0;
    std::array<float, 3> axis{0, 0, 1};
    bool general = false;
    // Starts as all zeros, not as the identity, so a caller that sets `general` must fill it in.
    std::array<float, 16> matrix{};  // row by row
};

// The two flags are independent, and each is written even when its part is absent. The record part
// is 2 bytes at least; the components add 40 and the matrix 64.
inline void put(Fields& f, const Transformable& t) {
    f.boolean(t.component);
    if (t.component) {
        for (float v : t.translation) f.f32(v);
        for (float v : t.scale) f.f32(v);
        f.f32(t.angle);
        for (float v : t.axis) f.f32(v);
    }
    f.boolean(t.general);
    if (t.general)
        for (float v : t.matrix) f.f32(v);
}

struct NamedSet {
    std::string name;
    uint32_t value = 0;
    // Signed here but written as one byte in two's complement, so -1 goes out as 0xFF.
    int8_t kind = 0;
    std::vector<uint32_t> objects;
};

struct Node {
    bool rendering = true, picking = true;
    uint8_t alpha = 255;
    uint32_t scope = 0xFFFFFFFFu;
    // Must be set for `links` and `sets` to be written; filling them alone changes nothing in the
    // file.
    bool extension = false;
    std::vector<std::pair<uint32_t, uint32_t>> links;  // {link value, object index}
    std::vector<NamedSet> sets;
};

// Without the extension this is 8 bytes, ending in the flag itself. With it, two u16 counts are
// present even when both lists are empty, which adds 4 bytes.
inline void put(Fields& f, const Node& n) {
    f.boolean(n.rendering).boolean(n.picking).u8(n.alpha).u32(n.scope).boolean(n.extension);
    if (!n.extension) return;
    f.u16(uint32_t(n.links.size()));
    for (const auto& [value, object] : n.links) f.u32(value).u32(object);
    f.u16(uint32_t(n.sets.size()));
    for (const NamedSet& s : n.sets) {
        f.u16(uint32_t(s.name.size()))
            .text(s.name)
            .u32(s.value)
            .u8(uint8_t(s.kind))
            .u16(uint32_t(s.objects.size()));
        for (uint32_t o : s.objects) f.u32(o);
    }
}

struct NodeRecord {
    Object3D object;
    Transformable transform;
    Node node;
};

// Returns the open writer, not finished bytes, so that each node builder can append its own fields
// after the shared prefix. A default NodeRecord takes 12 + 2 + 8 = 22 bytes.
inline Fields node_fields(const NodeRecord& n) {
    Fields f;
    put(f, n.object);
    put(f, n.transform);
    put(f, n.node);
    return f;
}

// ---- records ----

inline Bytes header(const std::string& authoring = "m3g writer") {
    // Both size words stay 0: File adds this record in its constructor, before any size can be
    // known. The last zero byte ends the authoring text, which has no length in front. With the
    // default text the record is 22 bytes.
    return Fields().u8(1).u8(0).boolean(false).u32(0).u32(0).text(authoring).u8(0).b;
}

inline Bytes controller(const Object3D& o, float speed, float weight, int32_t start, int32_t end,
                        float sequence_time, int32_t world_time) {
    // The signed times are cast to unsigned, which keeps their bits: -1 is written as FF FF FF FF.
    Fields f;
    put(f, o);
    return f.f32(speed)
        .f32(weight)
        .u32(uint32_t(start))
        .u32(uint32_t(end))
        .f32(sequence_time)
        .u32(uint32_t(world_time))
        .b;
}

// `sequence` and `controller` are slots of records, while `property` is a plain value written as
// given.
inline Bytes track(const Object3D& o, uint32_t sequence, uint32_t controller, uint32_t property) {
    Fields f;
    put(f, o);
    return f.u32(sequence).u32(controller).u32(property).b;
}

// References are slot numbers, and 0 means no object, as SampleScene passes for fog and material.
// This works because File never gives out slot 0.
inline Bytes appearance(const Object3D& o, int8_t layer, uint32_t compositing, uint32_t fog, uint32_t polygon,
                        uint32_t material, const std::vector<uint32_t>& textures) {
    Fields f;
    put(f, o);
    f.u8(uint8_t(layer)).u32(compositing).u32(fog).u32(polygon).u32(material).u32(uint32_t(textures.size()));
    for (uint32_t t : textures) f.u32(t);
    return f.b;
}

// `projection` is written unchecked, and four floats follow whatever it is.
inline Bytes camera_perspective(const NodeRecord& n, uint8_t projection, float fovy, float aspect, float near,
                                float far) {
    return node_fields(n).u8(projection).f32(fovy).f32(aspect).f32(near).f32(far).b;
}

inline Bytes camera_generic(const NodeRecord& n, const std::array<float, 16>& rows) {
    // The fixed byte 48 stands where camera_perspective puts its projection; 16 matrix floats
    // follow it here instead of four.
    Fields f = node_fields(n).u8(48);
    for (float v : rows) f.f32(v);
    return f.b;
}

inline Bytes compositing(const Object3D& o, bool depth_test, bool depth_write, bool colour_write,
                         bool alpha_write, uint32_t blending, float threshold, float offset_factor,
                         float offset_units) {
    Fields f;
    put(f, o);
    // Blending takes four bytes here, while texture() writes its blending as one; the two are not
    // interchangeable.
    return f.boolean(depth_test)
        .boolean(depth_write)
        .boolean(colour_write)
        .boolean(alpha_write)
        .u32(blending)
        .f32(threshold)
        .f32(offset_factor)
        .f32(offset_units)
        .b;
}

inline Bytes polygon(const Object3D& o, uint8_t culling, uint8_t shading, uint8_t winding, bool two_sided,
                     bool local_camera, bool perspective) {
    Fields f;
    put(f, o);
    return f.u8(culling)
        .u8(shading)
        .u8(winding)
        .boolean(two_sided)
        .boolean(local_camera)
        .boolean(perspective)
        .b;
}

inline Bytes group(const NodeRecord& n, const std::vector<uint32_t>& children) {
    Fields f = node_fields(n);
    f.u32(uint32_t(children.size()));
    for (uint32_t c : children) f.u32(c);
    return f.b;
}

// The data begins with the exact bytes of a group, so a change to group() changes this record too.
// Camera and background follow the child list.
inline Bytes world(const NodeRecord& n, const std::vector<uint32_t>& children, uint32_t camera,
                   uint32_t background) {
    Fields f;
    f.raw(group(n, children)).u32(camera).u32(background);
    return f.b;
}

// A light as the M3G standard lays it out (the game skips it).
inline Bytes light(const NodeRecord& n, float attenuation, uint32_t rgb, uint8_t mode, float intensity) {
    // The colour goes out as three bytes, red first: 0x102030 becomes 10 20 30. Writing it with
    // u32 would put blue first and add a fourth byte. The two zeros after `attenuation` and the
    // closing 45 and 0 are fixed, as callers have no parameter for them.
    return node_fields(n)
        .f32(attenuation)
        .f32(0)
        .f32(0)
        .u8((rgb >> 16) & 0xFF)
        .u8((rgb >> 8) & 0xFF)
        .u8(rgb & 0xFF)
        .u8(mode)
        .f32(intensity)
        .f32(45)
        .f32(0)
        .b;
}

inline Bytes image(const Object3D& o, uint8_t format, bool is_mutable, uint32_t width, uint32_t height,
                   const Bytes& palette, const Bytes& pixels) {
    Fields f;
    put(f, o);
    f.u8(format).boolean(is_mutable).u32(width).u32(height);
    // A mutable image ends after its height, and its palette and pixels are ignored. Otherwise
    // both lengths are written, so an empty palette still takes four zero bytes. The pixel count
    // is not checked against width and height.
    if (!is_mutable) f.u32(uint32_t(palette.size())).raw(palette).u32(uint32_t(pixels.size())).raw(pixels);
    return f.b;
}

// Explicit 16-bit indices (encoding 130) or an implicit run (encoding 0).
inline Bytes strips(const Object3D& o, uint8_t encoding, uint32_t start, const std::vector<uint32_t>& indices,
                    const std::vector<uint32_t>& lengths) {
    Fields f;
    put(f, o);
    // The encoding decides which argument is used: 0, 1 and 2 take `start` and ignore `indices`;
    // 128, 129 and 130 do the reverse.
    f.u8(encoding);
    switch (encoding) {
        case 0:
            f.u32(start);
            break;
        case 1:
            // Cut to one byte, so `start` must be below 256: 300 would be written as 44.
            f.u8(start);
            break;
        case 2:
            f.u16(start);
            break;
        case 128:
        case 129:
        case 130:
            f.u32(uint32_t(indices.size()));
            // The width per index is 4 bytes for 128, 1 for 129 and 2 for 130. The count before
            // them is in indices, not bytes, so four indices under 130 take 4 + 8 bytes.
            for (uint32_t i : indices) encoding == 128 ? f.u32(i) : encoding == 129 ? f.u8(i) : f.u16(i);
            break;
        // An encoding not listed gets neither start nor indices; the strip lengths follow its byte
        // directly.
        default:
            break;
    }
    f.u32(uint32_t(lengths.size()));
    for (uint32_t l : lengths) f.u32(l);
    return f.b;
}

inline Bytes mesh(const NodeRecord& n, uint32_t vertex_buffer, const std::vector<uint32_t>& submeshes) {
    Fields f = node_fields(n);
    f.u32(vertex_buffer).u32(uint32_t(submeshes.size()));
    for (uint32_t s : submeshes) f.u32(s);
    return f.b;
}

inline Bytes skinned_mesh(const NodeRecord& n, uint32_t vertex_buffer, const std::vector<uint32_t>& submeshes,
                          uint32_t skeleton, uint32_t skin_a, uint32_t skin_b,
                          const std::vector<uint32_t>& bones) {
    Fields f;
    // Reuses the whole mesh record as a prefix, including its submesh list, so the fields of the
    // skin must stay after it.
    f.raw(mesh(n, vertex_buffer, submeshes))
        .u32(skeleton)
        .u32(skin_a)
        .u32(skin_b)
        .u32(uint32_t(bones.size()));
    for (uint32_t b : bones) f.u32(b);
    return f.b;
}

inline Bytes texture(const Object3D& o, const Transformable& t, uint32_t image, uint32_t rgb,
                     uint8_t blending, uint8_t wrap_s, uint8_t wrap_t, uint8_t level_filter,
                     uint8_t image_filter) {
    Fields f;
    // The transform follows the object prefix directly. A texture is no node, so the fields of
    // Node are not written.
    put(f, o);
    put(f, t);
    return f.u32(image)
        .u8((rgb >> 16) & 0xFF)
        .u8((rgb >> 8) & 0xFF)
        .u8(rgb & 0xFF)
        .u8(blending)
        .u8(wrap_s)
        .u8(wrap_t)
        .u8(level_filter)
        .u8(image_filter)
        .b;
}

struct Key {
    uint32_t time;
    std::vector<float> values;
};

// Float keyframes (encoding 0).
inline Bytes keyframes(const Object3D& o, uint8_t interpolation, uint8_t repeat, uint32_t duration,
                       uint32_t first, uint32_t last, uint32_t components, const std::vector<Key>& keys) {
    Fields f;
    put(f, o);
    f.u8(interpolation)
        .u8(repeat)
        .u8(0)
        .u32(duration)
        .u32(first)
        .u32(last)
        .u32(components)
        .u32(uint32_t(keys.size()));
    for (const Key& k : keys) {
        f.u32(k.time);
        // Exactly `components` floats are written per key, which keeps the record in step with its
        // stated count: with 3 components, {1, 2} becomes 1, 2, 0, and surplus values are dropped.
        for (uint32_t c = 0; c < components; c++) f.f32(c < k.values.size() ? k.values[c] : 0.0f);
    }
    return f.b;
}

// 16-bit quantised keyframes (encoding 2): value = bias + scale * q / 65535.
inline Bytes keyframes16(const Object3D& o, uint8_t interpolation, uint8_t repeat, uint32_t duration,
                         const std::vector<float>& bias, const std::vector<float>& scale,
                         const std::vector<std::pair<uint32_t, std::vector<uint16_t>>>& keys) {
    Fields f;
    put(f, o);
    // The component count comes from `bias`. `scale` must have the same length, and every key at
    // least that many values, since nothing is padded here as it is in keyframes().
    const uint32_t n = uint32_t(bias.size());
    // The valid range covers all keys, from 0 to the last index. The test for an empty list keeps
    // 0 - 1 from wrapping to 0xFFFFFFFF.
    f.u8(interpolation)
        .u8(repeat)
        .u8(2)
        .u32(duration)
        .u32(0)
        .u32(keys.empty() ? 0 : uint32_t(keys.size()) - 1);
    f.u32(n).u32(uint32_t(keys.size()));
    // The caller supplies values already quantised. With bias 10 and scale 20, a stored 0 reads as
    // 10 and 65535 as 30.
    for (float v : bias) f.f32(v);
    for (float v : scale) f.f32(v);
    for (const auto& [time, q] : keys) {
        f.u32(time);
        for (uint32_t c = 0; c < n; c++) f.u16(q[c]);
    }
    return f.b;
}

// Plain vertex components: size 1 bytes, 2 and 5 shorts, 3 ints, 4 floats (values given as words).
inline Bytes vertex_array(const Object3D& o, uint8_t component_size, uint8_t components, int16_t vertices,
                          const std::vector<uint32_t>& values) {
    Fields f;
    put(f, o);
    // The number of values is not written, so the caller must pass vertices * components of them
    // for the record to agree with its own counts.
    f.u8(component_size).u8(components).u8(0).u16(uint16_t(vertices));
    // Narrow sizes keep the low bits, so a negative component survives its cast to uint32_t: -1 as
    // a short is written as FF FF. A size outside the listed ones is written as 32-bit words.
    for (uint32_t v : values)
        component_size == 1 ? f.u8(v) : component_size == 2 || component_size == 5 ? f.u16(v) : f.u32(v);
    return f.b;
}

struct TexCoords {
    uint32_t array;
    // Three floats are written even for an array of two components.
    std::array<float, 3> bias;
    float scale;
};

// `rgba`: red in the top byte, alpha in the lowest, as the file orders them.
inline Bytes vertex_buffer(const Object3D& o, uint32_t rgba, uint32_t positions,
                           const std::array<float, 3>& bias, float scale, uint32_t normals, uint32_t colours,
                           const std::vector<TexCoords>& sets) {
    Fields f;
    put(f, o);
    // Byte by byte from the top, because u32 would reverse the order: 0x11223344 must come out as
    // 11 22 33 44.
    f.u8(rgba >> 24).u8((rgba >> 16) & 0xFF).u8((rgba >> 8) & 0xFF).u8(rgba & 0xFF);
    // Positions share one scale but have a bias for each axis. Normals and colours may be 0 when
    // the mesh has none.
    f.u32(positions).f32(bias[0]).f32(bias[1]).f32(bias[2]).f32(scale).u32(normals).u32(colours);
    f.u32(uint32_t(sets.size()));
    for (const TexCoords& t : sets) f.u32(t.array).f32(t.bias[0]).f32(t.bias[1]).f32(t.bias[2]).f32(t.scale);
    return f.b;
}

// Joins an index buffer with its appearance. The M3G standard keeps such pairs inside the mesh;
// here mesh() lists the slots of these records.
inline Bytes submesh(const Object3D& o, uint32_t index_buffer, uint32_t appearance) {
    Fields f;
    put(f, o);
    return f.u32(index_buffer).u32(appearance).b;
}

// ---- the file ----

struct Record {
    uint8_t type;
    Bytes data;
};

struct Section {
    std::vector<Record> records;
    // Just a label: File::bytes writes the records uncompressed whatever this says.
    uint8_t compression = 0;
    // Written as given and not computed from the section's contents.
    uint32_t checksum = 0;
};

// A file under construction: the header record is slot 1, every later record the next slot.
struct File {
    // There must be at least one section, since add() puts records in the last. The initialisers
    // run before the constructor body, so the header finds its section ready.
    std::vector<Section> sections{Section{}};
    // Starts at 1 because 0 is the null reference.
    uint32_t next_index = 1;

    File() { add(T_HEADER, header()); }

    // The result is the number other records use to refer to this one, so add a record before
    // those that need its slot. Nothing checks that `type` fits the builder that made `data`.
    uint32_t add(uint8_t type, const Bytes& data) {
        sections.back().records.push_back({type, data});
        return next_index++;
    }
    // Slot numbers run on across sections, so later records can refer to ones in earlier sections.
    void new_section() { sections.emplace_back(); }

    // Changes nothing in the File, so a caller can alter sections or records and call it again.
    Bytes bytes() const {
        Bytes out(IDENTIFIER, IDENTIFIER + 12);
        for (const Section& s : sections) {
            Fields body;
            // The length counts the data alone, without the 5 bytes of type and length before it.
            for (const Record& r : s.records) body.u8(r.type).u32(uint32_t(r.data.size())).raw(r.data);
            // The 13 bytes are compression (1), two lengths (4 each) and checksum (4). A section
            // with just the default header record has 22 + 5 + 13 = 40.
            const uint32_t total = uint32_t(body.b.size()) + 13;
            Fields f;
            f.u8(s.compression).u32(total).u32(total).raw(body.b).u32(s.checksum);
            out.insert(out.end(), f.b.begin(), f.b.end());
        }
        return out;
    }
};

}  // namespace m3gw

namespace m3gw {

// A scene that uses every record the game reads: a world with a camera, a light (skipped by the
// game), a group carrying a keyframe animation, a textured mesh and a skinned mesh whose
// skeleton has two bones. The indices name the slots of the records.
struct SampleScene {
    File file;
    // Set in the constructor and not before. Several share their names with builders, which they
    // hide inside this struct; hence the m3gw:: in front of those calls.
    uint32_t image, texture, compositing, polygon, appearance, positions, normals, colours, tex_coords,
        vertex_buffer, strips, submesh, mesh, sequence, controller, track, group, camera, light, bone_a,
        bone_b, skeleton, skin_a, skin_b, skin_vertex_buffer, skin_submesh, skinned, world;
    // `vertices` sets the size of the textured mesh (4 makes a quad; large values make big files);
    // `parameters` adds user parameters (600 and 601 of the appearance, 7 of the mesh).
    explicit SampleScene(int16_t vertices = 4, bool parameters = true) {
        Object3D named_image;
        named_image.name("checker");
        // The first record after the header, so its slot is 2. The 12 pixel bytes are 2 x 2 pixels
        // of 3 bytes.
        image = file.add(T_IMAGE, m3gw::image(named_image, 99, false, 2, 2, {}, Bytes(12, 0x7F)));
        texture = file.add(T_TEXTURE, m3gw::texture({}, {}, image, 0x102030, 228, 241, 240, 208, 210));
        compositing =
            file.add(T_COMPOSITING, m3gw::compositing({}, true, false, true, false, 64, 0.5f, 1.0f, 2.0f));
        polygon = file.add(T_POLYGON, m3gw::polygon({}, 160, 165, 168, true, false, true));
        Object3D app;
        if (parameters) {
            app.parameters.push_back({600, le32(0x3F000000u)});  // 0.5f
            app.parameters.push_back({601, Fields().floats({0.25f, 0.5f, 0.75f, 1.0f}).b});
        }
        appearance = file.add(T_APPEARANCE, m3gw::appearance(app, -3, compositing, 0, polygon, 0, {texture}));
        std::vector<uint32_t> pos, nrm, col, tc;
        for (int i = 0; i < vertices; i++) {
            // The cast wraps large arrays into 16 bits: vertex 10923 starts at 32769, which
            // becomes -32767 and is written as 0x8001.
            for (int c = 0; c < 3; c++) pos.push_back(uint32_t(int16_t(i * 3 + c)));
            for (int c = 0; c < 3; c++) nrm.push_back(c == 2 ? 127u : 0u);
            // Colours repeat every 64 vertices, as 64 * 4 wraps to 0.
            for (int c = 0; c < 4; c++) col.push_back(uint32_t((i * 4 + c) & 0xFF));
            for (int c = 0; c < 2; c++) {
                float v = float(i + c);
                uint32_t w;
                // vertex_array takes floats as their bit patterns; passing the number itself would
                // store an integer. Vertex i gets the pair (i, i + 1).
                std::memcpy(&w, &v, 4);
                tc.push_back(w);
            }
        }
        positions = file.add(T_VERTEX_ARRAY, vertex_array({}, 2, 3, vertices, pos));
        normals = file.add(T_VERTEX_ARRAY, vertex_array({}, 1, 3, vertices, nrm));
        colours = file.add(T_VERTEX_ARRAY, vertex_array({}, 1, 4, vertices, col));
        tex_coords = file.add(T_VERTEX_ARRAY, vertex_array({}, 4, 2, vertices, tc));
        // With bias {1, 2, 3} and scale 0.5, vertex 1, stored as (3, 4, 5), decodes to (2.5, 4,
        // 5.5).
        vertex_buffer =
            file.add(T_VERTEX_BUFFER, m3gw::vertex_buffer({}, 0x11223344u, positions, {1, 2, 3}, 0.5f,
                                                          normals, colours, {{tex_coords, {0, 0, 0}, 1}}));
        // The strip uses vertices 0 to 3 whatever the array size, so `vertices` must be at least 4
        // for these indices to be in range.
        strips = file.add(T_STRIPS, m3gw::strips({}, 130, 0, {0, 1, 2, 3}, {4}));
        submesh = file.add(T_SUBMESH, m3gw::submesh({}, strips, appearance));
        NodeRecord m;
        m.object.name("quad");
        if (parameters) m.object.parameters.push_back({7, bytes_of("seven")});
        // Needed for the translation below to be written at all.
        m.transform.component = true;
        m.transform.translation = {1, 2, 3};
        mesh = file.add(T_MESH, m3gw::mesh(m, vertex_buffer, {submesh}));

        sequence = file.add(T_KEYFRAMES,
                            keyframes({}, 176, 193, 100, 0, 1, 3, {{0, {0, 0, 0}}, {100, {10, 20, 30}}}));
        controller = file.add(T_CONTROLLER, m3gw::controller({}, 2.0f, 0.75f, 0, 0, 5.0f, 10));
        // Sequence and controller come first because the track stores their slots; the group after
        // it stores the track's.
        track = file.add(T_TRACK, m3gw::track({}, sequence, controller, 275));
        NodeRecord g;
        g.object.user_id = 42;
        g.object.tracks = {track};
        g.node.alpha = 51;
        group = file.add(T_GROUP, m3gw::group(g, {mesh}));

        NodeRecord cam;
        cam.object.name("eye");
        camera = file.add(T_CAMERA, camera_perspective(cam, 50, 60, 1.5f, 0.1f, 100));
        light = file.add(T_LIGHT, m3gw::light({}, 1, 0xFFFFFF, 128, 1));

        // From here on, records refer back across the section border: the skinned mesh's submesh
        // uses the appearance from the first section, and the world its camera and group.
        file.new_section();
        NodeRecord bone;
        bone.transform.component = true;
        bone.transform.translation = {0, 1, 0};
        bone_a = file.add(T_GROUP, m3gw::group(bone, {}));
        bone_b = file.add(T_GROUP, m3gw::group(bone, {}));
        skeleton = file.add(T_GROUP, m3gw::group({}, {bone_a, bone_b}));
        skin_a = file.add(T_VERTEX_ARRAY, vertex_array({}, 1, 2, 3, {0, 1, 1, 0, 0, 1}));
        // Three pairs, one per vertex, each adding up to 255.
        skin_b = file.add(T_VERTEX_ARRAY, vertex_array({}, 1, 2, 3, {255, 0, 128, 127, 0, 255}));
        const uint32_t skin_positions =
            file.add(T_VERTEX_ARRAY, vertex_array({}, 2, 3, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
        skin_vertex_buffer = file.add(
            T_VERTEX_BUFFER, m3gw::vertex_buffer({}, 0xFFFFFFFFu, skin_positions, {0, 0, 0}, 1, 0, 0, {}));
        // An implicit run from 0 with one strip of length 3 covers vertices 0, 1 and 2 without an
        // index list.
        const uint32_t skin_strips = file.add(T_STRIPS, m3gw::strips({}, 0, 0, {}, {3}));
        skin_submesh = file.add(T_SUBMESH, m3gw::submesh({}, skin_strips, appearance));
        // The bones are the same two groups that the skeleton holds as children, given again by
        // slot.
        skinned = file.add(T_SKINNED, skinned_mesh({}, skin_vertex_buffer, {skin_submesh}, skeleton, skin_a,
                                                   skin_b, {bone_a, bone_b}));
        NodeRecord w;
        w.object.name("level");
        // Added last, since it needs the slots of its children. The camera is both a child and the
        // world's camera reference. The light is in the file but not among the children.
        world = file.add(T_WORLD, m3gw::world(w, {camera, group, skinned}, camera, 0));
    }
};

}  // namespace m3gw
