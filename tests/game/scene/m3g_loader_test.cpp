// The M3G loader: files from the independent writer load into the expected object graphs (types,
// fields, references, user parameters, animation); slot numbering, roots, record and section
// lengths; the field conversions of the object readers; refused and damaged input.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "m3g_test_util.h"
#include "test_support.h"

using namespace m3gtest;
using namespace m3gw;
using scenetest::refs;

namespace {

class M3gLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { scenetest::ensure_environment(); }
};

s32 class_of(u32 o) { return scene::class_id(o, sp()); }

TEST_F(M3gLoaderTest, SampleSceneLoadsIntoItsObjectGraph) {
    SampleScene s;
    Loader loader;
    const std::vector<u32> roots = read_bytes(loader, s.file.bytes());
    // Only the world is a root: every other object is referred to by a later record.
    ASSERT_EQ(roots.size(), 1u);
    const u32 world = roots[0];
    EXPECT_EQ(world, loader.object(s.world));
    EXPECT_EQ(class_of(world), CLASS_WORLD);
    EXPECT_EQ(name_of(world), "level");
    EXPECT_EQ(loader.object(0), 0u);
    EXPECT_EQ(loader.object(1), 0u) << "the header's slot stays empty";
    EXPECT_EQ(loader.object(s.light), 0u) << "lights are skipped";
    EXPECT_EQ(loader.slots(), s.world + 1);

    ASSERT_EQ(child_count(world), 3u);
    const u32 camera = child(world, 0), group = child(world, 1), skinned = child(world, 2);
    EXPECT_EQ(camera, loader.object(s.camera));
    EXPECT_EQ(ref<World>(world).active_camera, camera);
    EXPECT_EQ(ref<Camera>(camera).projection_type, PROJECTION_PERSPECTIVE);
    EXPECT_FLOAT_EQ(ref<Camera>(camera).fov_or_height, 60.0f);
    EXPECT_FLOAT_EQ(ref<Camera>(camera).far_distance, 100.0f);
    EXPECT_EQ(name_of(camera), "eye");

    // the group: user id, alpha factor, its animation track with sequence and controller
    EXPECT_EQ(ref<::Object3D>(group).user_id, 42);
    EXPECT_EQ(ref<::Node>(group).alpha_factor, 13107);  // 51 / 255 in 16.16
    const u32 tr = track(group, 0);
    ASSERT_NE(tr, 0u);
    EXPECT_EQ(ref<AnimationTrack>(tr).property, PROPERTY_TRANSLATION);
    const u32 seq = ref<AnimationTrack>(tr).sequence, ctl = ref<AnimationTrack>(tr).controller;
    ASSERT_TRUE(seq && ctl);
    EXPECT_EQ(ref<KeyframeSequence>(seq).keyframe_count, 2);
    EXPECT_EQ(ref<KeyframeSequence>(seq).component_count, 3);
    EXPECT_EQ(ref<KeyframeSequence>(seq).repeat_mode, REPEAT_LOOP);
    EXPECT_EQ(ref<KeyframeSequence>(seq).duration, 100);
    EXPECT_FLOAT_EQ(ref<AnimationController>(ctl).weight, 0.75f);
    EXPECT_FLOAT_EQ(ref<AnimationController>(ctl).speed, 2.0f);
    EXPECT_EQ(ref<AnimationController>(ctl).reference_world_time, 10);

    // the mesh: transform, name, user parameter, vertex buffer and its arrays, the submesh
    ASSERT_EQ(child_count(group), 1u);
    const u32 mesh = child(group, 0);
    EXPECT_EQ(class_of(mesh), CLASS_MESH);
    EXPECT_EQ(name_of(mesh), "quad");
    EXPECT_EQ(user_parameter(mesh, 7), "seven");
    EXPECT_FLOAT_EQ(ref<::Transformable>(mesh).translation[2], 3.0f);
    const u32 vb = ref<Mesh>(mesh).vertex_buffer;
    ASSERT_EQ(vb, loader.object(s.vertex_buffer));
    const VertexBuffer& v = ref<VertexBuffer>(vb);
    EXPECT_EQ(v.default_colour, 0x44112233u) << "alpha on top, then red, green, blue";
    EXPECT_EQ(v.positions, loader.object(s.positions));
    EXPECT_FLOAT_EQ(v.position_scale, 0.5f);
    EXPECT_FLOAT_EQ(v.position_bias[1], 2.0f);
    EXPECT_EQ(v.normals, loader.object(s.normals));
    EXPECT_EQ(v.colours, loader.object(s.colours));
    EXPECT_EQ(ref<VertexArray>(v.positions).vertex_count, 4);
    EXPECT_EQ(ref<VertexArray>(v.positions).component_count, 3);
    const u32 sub = submesh(mesh, 0);
    EXPECT_EQ(class_of(sub), CLASS_SUBMESH);
    EXPECT_NE(ref<Submesh>(sub).index_buffer, 0u);

    // the appearance with its components and parameters 600 and 601
    const u32 app = ref<Submesh>(sub).appearance;
    ASSERT_EQ(app, loader.object(s.appearance));
    const Appearance& a = ref<Appearance>(app);
    EXPECT_EQ(a.base.layer, -3);
    EXPECT_FLOAT_EQ(a.surface_parameter, 0.5f);
    EXPECT_FLOAT_EQ(a.colour[0], 0.25f);
    EXPECT_FLOAT_EQ(a.colour[3], 1.0f);
    EXPECT_EQ(user_parameter(app, 600).size(), 4u);
    const u32 cm = a.base.compositing_mode;
    ASSERT_EQ(cm, loader.object(s.compositing));
    EXPECT_EQ(ref<CompositingMode>(cm).blending, 64);
    EXPECT_EQ(ref<CompositingMode>(cm).depth_test, 1);
    EXPECT_EQ(ref<CompositingMode>(cm).depth_write, 0);
    EXPECT_EQ(a.base.polygon_mode, loader.object(s.polygon));
    EXPECT_EQ(ref<PolygonMode>(a.base.polygon_mode).culling, 160);
    EXPECT_EQ(ref<PolygonMode>(a.base.polygon_mode).winding, 168);

    // the texture and its image
    const u32 tex = texture(app, 0);
    ASSERT_EQ(tex, loader.object(s.texture));
    const Texture2D& t = ref<Texture2D>(tex);
    EXPECT_EQ(t.blend_colour, 0x102030u);
    EXPECT_EQ(t.wrapping_s, 241);
    EXPECT_EQ(t.wrapping_t, 240);
    EXPECT_EQ(t.level_filter, 208);
    EXPECT_EQ(t.image_filter, 210);
    ASSERT_EQ(t.image, loader.object(s.image));
    EXPECT_EQ(ref<Image2D>(t.image).width, 2);
    EXPECT_EQ(name_of(t.image), "checker");
    EXPECT_TRUE(lo32(f_00363074(t.image, 0, 0, 0, sp())));

    // the skinned mesh: skeleton below it, two bones, skin arrays on its vertex buffer
    EXPECT_EQ(class_of(skinned), CLASS_SKINNED_MESH);
    const SkinnedMesh& sk = ref<SkinnedMesh>(skinned);
    EXPECT_EQ(sk.skeleton, loader.object(s.skeleton));
    EXPECT_EQ(ref<::Node>(sk.skeleton).parent, skinned);
    ASSERT_EQ((sk.bindings.end - sk.bindings.begin) / sizeof(BoneBinding), 2u);
    EXPECT_EQ(ref<BoneBinding>(sk.bindings.begin).bone, loader.object(s.bone_a));
    EXPECT_EQ(ref<VertexBuffer>(sk.base.vertex_buffer).skin_a, loader.object(s.skin_a));
    EXPECT_EQ(ref<VertexBuffer>(sk.base.vertex_buffer).skin_b, loader.object(s.skin_b));
    drop_all(roots);
}

TEST_F(M3gLoaderTest, EverythingIsFreedWithTheLastReference) {
    f_00326568(0, 0, 0, 0, sp());  // the log channels live for the whole run
    f_003266b0(0, 0, 0, 0, sp());
    f_003267fc(0, 0, 0, 0, sp());
    // (user parameter tables come from the default allocator and go back through global delete,
    // which only match when both are the one heap: the scene here has none)
    scenetest::CountingDefault counting;
    {
        SampleScene s(4, false);
        Loader loader;
        const std::vector<u32> roots = read_bytes(loader, s.file.bytes());
        ASSERT_EQ(roots.size(), 1u);
        // a second file through the same loader lets go of the first file's objects
        const u32 world = roots[0];
        EXPECT_EQ(refs(world), 2);
        File other;
        other.add(T_GROUP, group({}, {}));
        drop_all(read_bytes(loader, other.bytes()));
        EXPECT_EQ(refs(world), 1);
        drop_all(roots);
    }
    EXPECT_EQ(counting.live(), 0);
}

// Slot numbers follow the records across sections and skipped types; roots are the objects no
// later record refers to.
TEST_F(M3gLoaderTest, SlotsAndRoots) {
    File f;
    const u32 lone = f.add(T_VERTEX_ARRAY, vertex_array({}, 1, 1, 1, {9}));
    const u32 skipped = f.add(T_BACKGROUND, Bytes(20, 1));
    f.new_section();
    const u32 external = f.add(T_EXTERNAL, bytes_of("other.m3g"));
    const u32 inner = f.add(T_GROUP, group({}, {}));
    const u32 outer = f.add(T_GROUP, group({}, {inner, 1, skipped, external, 0}));
    Loader loader;
    const std::vector<u32> roots = read_bytes(loader, f.bytes());
    ASSERT_EQ(loader.slots(), outer + 1);
    EXPECT_EQ(loader.object(skipped), 0u);
    EXPECT_EQ(loader.object(external), 0u);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0], loader.object(lone));
    EXPECT_EQ(roots[1], loader.object(outer));
    EXPECT_EQ(loader.slot(inner).root, 0);
    // null, header, skipped and unknown indexes reach the setter as null children
    EXPECT_EQ(child_count(roots[1]), 1u);
    EXPECT_EQ(child(roots[1], 0), loader.object(inner));
    drop_all(roots);
}

// A record's Length decides where the next one starts, in both directions.
TEST_F(M3gLoaderTest, RecordLengthsAreFollowed) {
    File f;
    Bytes longer = group({}, {});
    longer.insert(longer.end(), 10, 0xEE);
    const u32 a = f.add(T_GROUP, longer);
    // a compositing mode whose Length leaves out its last field: the reader's extra bytes come
    // from the next record and are given back by the seek to the declared end
    Bytes shorter = compositing({}, true, true, true, true, 65, 0, 0, 0);
    const u32 b = f.add(T_COMPOSITING, shorter);
    const u32 c = f.add(T_GROUP, group({}, {a}));
    Bytes bytes = f.bytes();
    // patch b's Length to 4 bytes less than its fields
    const size_t at_b = [&] {
        Bytes probe = File().bytes();
        return probe.size() - 4 + 5 + longer.size();
    }();
    ASSERT_EQ(bytes[at_b], T_COMPOSITING);
    const u32 len = u32(shorter.size() - 4);
    std::memcpy(&bytes[at_b + 1], &len, 4);
    bytes.erase(bytes.begin() + long(at_b + 5 + len), bytes.begin() + long(at_b + 5 + shorter.size()));
    // keep the section's total length in step
    u32 total;
    std::memcpy(&total, &bytes[13], 4);
    total -= 4;
    std::memcpy(&bytes[13], &total, 4);
    Loader loader;
    const std::vector<u32> roots = read_bytes(loader, bytes);
    ASSERT_NE(loader.object(c), 0u);
    EXPECT_EQ(child(loader.object(c), 0), loader.object(a));
    ASSERT_NE(loader.object(b), 0u);
    EXPECT_EQ(ref<CompositingMode>(loader.object(b)).blending, 65);
    drop_all(roots);
}

TEST_F(M3gLoaderTest, CompressedSectionsEndTheFile) {
    File first;
    first.add(T_GROUP, group({}, {}));
    first.sections[0].compression = 1;
    Loader l1;
    EXPECT_TRUE(read_bytes(l1, first.bytes()).empty());

    File second;
    second.add(T_GROUP, group({}, {}));
    second.sections[0].checksum = 0xDEADBEEF;  // never verified
    second.new_section();
    second.add(T_GROUP, group({}, {}));
    second.sections[1].compression = 2;
    Loader l2;
    const std::vector<u32> roots = read_bytes(l2, second.bytes());
    EXPECT_EQ(roots.size(), 1u);
    drop_all(roots);

    Loader l3;
    EXPECT_TRUE(read_bytes(l3, Bytes(IDENTIFIER, IDENTIFIER + 12)).empty());
    EXPECT_EQ(l3.slots(), 1u);
    Bytes wrong = File().bytes();
    wrong[1] ^= 1;
    Loader l4;
    EXPECT_TRUE(read_bytes(l4, wrong).empty());
    EXPECT_EQ(l4.slots(), 0u);
}

TEST_F(M3gLoaderTest, NameParameterIsTextUpToItsFirstZero) {
    const struct {
        Bytes value;
        const char* name;
    } cases[] = {
        {{'a', 'b', 'c', 0, 'x', 'y'}, "abc"},
        {{'a', 'b', 'c'}, "abc"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        File f;
        m3gw::Object3D o;
        o.parameters.push_back({0, c.value});
        f.add(T_GROUP, group({o, {}, {}}, {}));
        Loader loader;
        const std::vector<u32> roots = read_bytes(loader, f.bytes());
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(name_of(roots[0]), c.name);
        EXPECT_EQ(user_parameter(roots[0], 0), "") << "the name is not a user parameter";
        drop_all(roots);
    }
}

TEST_F(M3gLoaderTest, CameraProjections) {
    const struct {
        u8 type;
        s32 expected;
    } cases[] = {{49, PROJECTION_PARALLEL}, {50, PROJECTION_PERSPECTIVE}, {51, PROJECTION_PERSPECTIVE}};
    for (const auto& c : cases) {
        File f;
        f.add(T_CAMERA, camera_perspective({}, c.type, 45, 2, 1, 10));
        Loader loader;
        const std::vector<u32> roots = read_bytes(loader, f.bytes());
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(ref<Camera>(roots[0]).projection_type, c.expected) << int(c.type);
        EXPECT_FLOAT_EQ(ref<Camera>(roots[0]).aspect, 2.0f);
        drop_all(roots);
    }
    File f;
    std::array<float, 16> rows{};
    for (int i = 0; i < 16; i++) rows[size_t(i)] = float(i + 1);
    f.add(T_CAMERA, camera_generic({}, rows));
    Loader loader;
    const std::vector<u32> roots = read_bytes(loader, f.bytes());
    ASSERT_EQ(roots.size(), 1u);
    const Camera& cam = ref<Camera>(roots[0]);
    EXPECT_EQ(cam.projection_type, PROJECTION_GENERIC);
    // stored column-major: row 0, column 1 is the second value of the file
    EXPECT_FLOAT_EQ(cam.projection.m[4], 2.0f);
    EXPECT_FLOAT_EQ(cam.projection.m[1], 5.0f);
    drop_all(roots);
}

TEST_F(M3gLoaderTest, IndexAndVertexEncodings) {
    File f;
    const u32 bytes8 = f.add(T_STRIPS, strips({}, 129, 0, {1, 2, 255}, {3}));
    const u32 halfs = f.add(T_VERTEX_ARRAY, vertex_array({}, 5, 2, 2, {1, 2, 3, 0xFFFF}));
    const u32 shorts = f.add(T_VERTEX_ARRAY, vertex_array({}, 2, 2, 2, {1, 2, 3, 0xFFFF}));
    Bytes delta = vertex_array({}, 2, 1, 1, {7});
    delta[delta.size() - 5] = 1;  // encoding 1 (delta): not read
    const u32 unread = f.add(T_VERTEX_ARRAY, delta);
    Loader loader;
    drop_all(read_bytes(loader, f.bytes()));
    const IndexBuffer& ib = ref<IndexBuffer>(loader.object(bytes8));
    ASSERT_EQ(ib.indices.count, 3);
    const u32 idx = scene::counted_data(gaddr(&ib.indices));
    EXPECT_EQ(ref<u16>(idx + 4), 255);
    const VertexArray& h = ref<VertexArray>(loader.object(halfs));
    const VertexArray& s = ref<VertexArray>(loader.object(shorts));
    EXPECT_EQ(h.vertex_count, 2);
    EXPECT_EQ(std::memcmp(ptr<u8>(h.data + u32(h.offset)), ptr<u8>(s.data + u32(s.offset)), 8), 0)
        << "size 5 is read exactly as size 2";
    EXPECT_EQ(ref<VertexArray>(loader.object(unread)).vertex_count, 1)
        << "sized before the encoding is checked";
}

TEST_F(M3gLoaderTest, KeyframeEncodings) {
    File f;
    const u32 plain = f.add(T_KEYFRAMES, keyframes({}, 176, 192, 10, 0, 1, 2, {{0, {1, 2}}, {10, {3, 4}}}));
    const u32 quant =
        f.add(T_KEYFRAMES, keyframes16({}, 180, 192, 10, {1.0f}, {2.0f}, {{0, {0}}, {10, {65535}}}));
    Bytes eight = keyframes({}, 176, 192, 10, 0, 1, 1, {{0, {1}}, {10, {2}}});
    eight[12 + 2] = 1;  // encoding byte after the empty prefix, interpolation and repeat
    const u32 skipped = f.add(T_KEYFRAMES, eight);
    Loader loader;
    drop_all(read_bytes(loader, f.bytes()));
    auto sample = [](u32 k, s32 time) {
        float out[4] = {};
        f_0036557c(k, fbits(float(time)), 0, gaddr(out), sp());
        return out[0];
    };
    const KeyframeSequence& p = ref<KeyframeSequence>(loader.object(plain));
    EXPECT_EQ(p.keyframe_count, 2);
    EXPECT_EQ(p.valid_last, 1);
    EXPECT_FLOAT_EQ(sample(loader.object(plain), 5), 2.0f);
    EXPECT_FLOAT_EQ(sample(loader.object(quant), 10), 3.0f) << "bias + scale * 65535 / 65535";
    const KeyframeSequence& e = ref<KeyframeSequence>(loader.object(skipped));
    EXPECT_EQ(e.keyframe_count, 2) << "sized, valid range set, no keys read";
    EXPECT_EQ(e.valid_last, 1);
}

// ---- refused and damaged input ----

TEST_F(M3gLoaderTest, OutsideInputIsCheckedBeforeUse) {
    // a forward reference, a count far beyond the data, an index beyond the table
    File forward;
    const u32 g = forward.add(T_GROUP, group({}, {3, 0x7FFFFFFFu}));
    forward.add(T_GROUP, group({}, {}));
    Loader l1;
    std::vector<u32> roots = read_bytes(l1, forward.bytes());
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(child_count(l1.object(g)), 0u);
    drop_all(roots);

    const struct {
        const char* what;
        Bytes record;
        u8 type;
    } cases[] = {
        {"children count", Fields().raw(group({}, {})).b, T_GROUP},
        {"index count", Fields().raw(strips({}, 128, 0, {1, 2}, {})).b, T_STRIPS},
        {"keyframes", keyframes({}, 176, 192, 1, 0, 0, 1, {{0, {1}}}), T_KEYFRAMES},
        {"pixels", image({}, 99, false, 1, 1, {}, Bytes(3, 0)), T_IMAGE},
        {"name length", group({}, {}), T_GROUP},
    };
    for (const auto& c : cases) {
        Bytes r = c.record;
        if (std::string(c.what) == "children count") r[r.size() - 4 + 3] = 0x10;   // 0x10000000 children
        if (std::string(c.what) == "index count") r[12 + 1 + 3] = 0x40;            // 0x40000002 indices
        if (std::string(c.what) == "keyframes") r[4 + 4 + 3 + 16 + 4 + 3] = 0x20;  // 0x20000001 keys
        if (std::string(c.what) == "pixels") r[r.size() - 4] = 0x7F;               // length 0x7F000003
        if (std::string(c.what) == "name length") {
            r = Fields().u32(0).u32(0).u32(1).u32(0).u32(0xFFFFFFF0u).raw(Bytes(r.begin() + 12, r.end())).b;
        }
        File f;
        f.add(c.type, r);
        Loader loader;
        EXPECT_TRUE(read_bytes(loader, f.bytes()).empty()) << c.what;
    }
}

// The count of an array that ends its record, at the very end of the data (the file's last
// record with its section's checksum cut off, so that nothing follows the array): a count whose
// array fills the data to its last byte is read whole, and one more element is refused before it
// is read, for every reader that checks a count against the data left. The refused record leaves
// its slot empty; the objects it refers to stay roots.
TEST_F(M3gLoaderTest, ACountThatFillsTheRestOfTheDataLoadsAndOneMoreIsRefused) {
    const struct {
        const char* what;
        u8 type;
        u32 count;        // elements in the record
        u32 element;      // bytes of one element
        u32 count_bytes;  // width of the count field, just before the array
        std::function<Bytes(const std::vector<u32>&)> record;  // given two earlier groups
        std::function<u32(u32)> size;                          // of the loaded object
    } rows[] = {
        {"group children", T_GROUP, 2, 4, 4, [](const std::vector<u32>& g) { return group({}, g); },
         [](u32 o) { return child_count(o); }},
        {"mesh submeshes", T_MESH, 3, 4, 4,
         [](const std::vector<u32>&) {
             return mesh({}, 0, {0, 0, 0});
         },
         [](u32 o) { return (ref<Mesh>(o).submeshes.end - ref<Mesh>(o).submeshes.begin) / 4; }},
        {"skinned mesh bones", T_SKINNED, 2, 4, 4,
         [](const std::vector<u32>& g) { return skinned_mesh({}, 0, {}, 0, 0, 0, g); }, nullptr},
        {"appearance textures", T_APPEARANCE, 3, 4, 4,
         [](const std::vector<u32>&) {
             return appearance({}, 0, 0, 0, 0, 0, {0, 0, 0});
         },
         nullptr},
        {"vertex buffer texture sets", T_VERTEX_BUFFER, 2, 20, 4,
         [](const std::vector<u32>&) {
             return vertex_buffer({}, 0xFFFFFFFFu, 0, {0, 0, 0}, 1, 0, 0,
                                  {{0, {0, 0, 0}, 1}, {0, {0, 0, 0}, 1}});
         },
         nullptr},
        {"triangle strip lengths", T_STRIPS, 2, 4, 4,
         [](const std::vector<u32>&) {
             return strips({}, 0, 0, {}, {3, 3});
         },
         nullptr},
        {"byte vertices", T_VERTEX_ARRAY, 3 * 2, 1, 2,
         [](const std::vector<u32>&) {
             return vertex_array({}, 1, 2, 3, {1, 2, 3, 4, 5, 6});
         },
         [](u32 o) { return u32(ref<VertexArray>(o).vertex_count) * 2; }},
        {"short vertices", T_VERTEX_ARRAY, 3 * 2, 2, 2,
         [](const std::vector<u32>&) {
             return vertex_array({}, 2, 2, 3, {1, 2, 3, 4, 5, 6});
         },
         [](u32 o) { return u32(ref<VertexArray>(o).vertex_count) * 2; }},
        {"float vertices", T_VERTEX_ARRAY, 3 * 2, 4, 2,
         [](const std::vector<u32>&) {
             return vertex_array({}, 4, 2, 3, {1, 2, 3, 4, 5, 6});
         },
         [](u32 o) { return u32(ref<VertexArray>(o).vertex_count) * 2; }},
        {"image pixels", T_IMAGE, 12, 1, 4,
         [](const std::vector<u32>&) { return image({}, 99, false, 2, 2, {}, Bytes(12, 0x5A)); }, nullptr},
    };
    for (const auto& r : rows) {
        for (const u32 more : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << r.what << (more ? ", one more" : ", filling the data"));
            File f;
            const u32 a = f.add(T_GROUP, group({}, {})), b = f.add(T_GROUP, group({}, {}));
            Bytes record = r.record({a, b});
            ASSERT_GE(record.size(), r.count * r.element + r.count_bytes);
            // The count as the record holds it (vertex arrays count vertices of two components).
            const size_t at = record.size() - r.count * r.element - r.count_bytes;
            const u32 step = r.type == T_VERTEX_ARRAY ? 2 : 1;
            u32 count = 0;
            std::memcpy(&count, &record[at], r.count_bytes);
            ASSERT_EQ(count * step, r.count) << "the count sits just before the array";
            count += more;
            std::memcpy(&record[at], &count, r.count_bytes);
            const u32 slot = f.add(r.type, record);
            Bytes bytes = f.bytes();
            bytes.resize(bytes.size() - 4);  // no checksum: the array ends the data
            Loader loader;
            const std::vector<u32> roots = read_bytes(loader, bytes);
            const u32 o = loader.object(slot);
            if (more) {
                EXPECT_EQ(o, 0u) << "the record that claims one element more is refused";
                EXPECT_EQ(loader.slots(), slot) << "and takes no slot";
                EXPECT_NE(std::find(roots.begin(), roots.end(), loader.object(a)), roots.end());
            } else {
                ASSERT_NE(o, 0u) << "the record whose array fills the data is read";
                if (r.size) EXPECT_EQ(r.size(o), r.count);
            }
            drop_all(roots);
        }
    }
}

// A reference to an object of another class than its field takes is left out; that object stays
// a root.
TEST_F(M3gLoaderTest, ReferencesToOtherClassesAreLeftOut) {
    File f;
    const u32 array = f.add(T_VERTEX_ARRAY, vertex_array({}, 1, 1, 1, {5}));
    const u32 app = f.add(T_APPEARANCE, appearance({}, 0, array, 0, array, array, {array}));
    const u32 sub = f.add(T_SUBMESH, submesh({}, app, app));
    const u32 mesh = f.add(T_MESH, m3gw::mesh({}, array, {sub, array}));
    const u32 tex = f.add(T_TEXTURE, texture({}, {}, mesh, 0, 228, 241, 241, 208, 208));
    const u32 g = f.add(T_GROUP, group({}, {array, tex, mesh}));
    Loader loader;
    const std::vector<u32> roots = read_bytes(loader, f.bytes());
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], loader.object(array));
    EXPECT_EQ(roots[1], loader.object(tex));
    EXPECT_EQ(roots[2], loader.object(g));
    EXPECT_EQ(ref<Appearance>(loader.object(app)).base.compositing_mode, 0u);
    EXPECT_EQ(texture(loader.object(app), 0), 0u);
    EXPECT_EQ(ref<Submesh>(loader.object(sub)).index_buffer, 0u);
    EXPECT_EQ(ref<Submesh>(loader.object(sub)).appearance, loader.object(app));
    EXPECT_EQ(ref<Mesh>(loader.object(mesh)).vertex_buffer, 0u);
    EXPECT_EQ(submesh(loader.object(mesh), 1), 0u);
    EXPECT_EQ(ref<Texture2D>(loader.object(tex)).image, 0u);
    ASSERT_EQ(child_count(loader.object(g)), 1u);
    EXPECT_EQ(child(loader.object(g), 0), loader.object(mesh));
    drop_all(roots);
}

// Alpha, luminance and luminance-alpha images keep the pixels of their record: the reader hands
// its pixel block over for good, the image holds it as its level and gives it back with itself.
TEST_F(M3gLoaderTest, AlphaAndLuminanceImagesKeepTheirPixels) {
    f_00326568(0, 0, 0, 0, sp());  // the log channels live for the whole run
    f_003266b0(0, 0, 0, 0, sp());
    f_003267fc(0, 0, 0, 0, sp());
    scenetest::CountingDefault counting;
    for (auto [format, bytes_per_pixel] : {std::pair{96, 1}, {97, 1}, {98, 2}}) {
        SCOPED_TRACE(format);
        Bytes pixels(size_t(4 * 2 * bytes_per_pixel));
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = u8(11 * i + 5);
        File f;
        f.add(T_IMAGE, image({}, u8(format), false, 4, 2, {}, pixels));
        Loader loader;
        const std::vector<u32> roots = read_bytes(loader, f.bytes());
        ASSERT_EQ(roots.size(), 1u);
        const u32 level0 = lo32(f_0036300c(roots[0], 0, 0, 0, sp()));
        ASSERT_NE(level0, 0u) << "the image has its pixels";
        EXPECT_EQ(std::memcmp(ptr<u8>(level0), pixels.data(), pixels.size()), 0);
        drop_all(roots);
    }
    EXPECT_EQ(counting.live(), 0) << "no pixel block is left behind";
}

// A file cut anywhere keeps every record that lies wholly before the cut: the object table holds
// their objects (lights and the header have none) and nothing of the cut record, and the roots are
// the kept objects that no kept record refers to.
TEST_F(M3gLoaderTest, TruncatedFilesKeepWhatWasReadBefore) {
    SampleScene s;
    const Bytes full = s.file.bytes();
    struct Kept {
        size_t end;  // file offset just past the record
        u8 type;
    };
    std::vector<Kept> records;  // records[k] fills slot k + 1
    size_t at = 12;
    for (const Section& section : s.file.sections) {
        at += 9;
        for (const Record& r : section.records) {
            at += 5 + r.data.size();
            records.push_back({at, r.type});
        }
        at += 4;
    }
    ASSERT_EQ(at, full.size());
    for (size_t k = 2; k < records.size(); k++) {
        for (size_t cut : {records[k].end, records[k].end - 1}) {
            SCOPED_TRACE(testing::Message() << "record " << k << ", cut at " << cut);
            const bool whole = cut == records[k].end;
            Loader loader;
            const std::vector<u32> roots = read_bytes(loader, Bytes(full.begin(), full.begin() + long(cut)));
            const size_t kept = whole ? k + 1 : k;  // records 0 .. kept - 1
            // A skipped type reads nothing of its record, so its slot is taken (empty) before
            // the record's length is found to run past the data.
            const bool skipped = !whole && records[k].type == T_LIGHT;
            ASSERT_EQ(loader.slots(), kept + 1 + (skipped ? 1 : 0));
            if (skipped) EXPECT_EQ(loader.object(u32(k + 1)), 0u);
            for (size_t j = 0; j < kept; j++) {
                const bool has_object = records[j].type != T_HEADER && records[j].type != T_LIGHT;
                EXPECT_EQ(loader.object(u32(j + 1)) != 0, has_object) << "slot " << j + 1;
            }
            ASSERT_FALSE(roots.empty());
            for (u32 r : roots) {
                EXPECT_NE(r, 0u);
                EXPECT_GE(refs(r), 1);
            }
            // The last kept object is a root: no kept record can refer to it.
            const u32 last = loader.object(u32(kept));
            if (last) EXPECT_NE(std::find(roots.begin(), roots.end(), last), roots.end());
            drop_all(roots);
        }
    }
}

// Seeded mutations of valid files: every one loads or fails cleanly. Node extension blocks go
// to the renderer's node records, not written yet: a mutation that reaches them ends its run in a
// child process at that entry, and the next run goes on from the following mutation.
TEST_F(M3gLoaderTest, SeededMutationsLoadOrFailCleanly) {
    SampleScene s;
    const Bytes seeds[2] = {s.file.bytes(), SampleScene(9).file.bytes()};
    constexpr int RUNS = 2000;
    auto* at = static_cast<volatile int*>(
        mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(at, MAP_FAILED);
    int next = 0, unwritten = 0;
    while (next < RUNS) {
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = next; i < RUNS; i++) {
                *at = i;
                std::mt19937 rng(u32(i) * 2654435761u);
                Bytes b = seeds[i % 2];
                const int edits = 1 + int(rng() % 8);
                for (int e = 0; e < edits; e++) {
                    const size_t pos = 12 + rng() % (b.size() - 12);
                    switch (rng() % 4) {
                        case 0:
                            b[pos] = u8(rng());
                            break;
                        case 1:
                            b[pos] ^= u8(1u << (rng() % 8));
                            break;
                        case 2:
                            b.erase(b.begin() + long(pos),
                                    b.begin() + long(std::min(b.size(), pos + 1 + rng() % 16)));
                            break;
                        default:
                            b.resize(pos);
                            break;
                    }
                    if (b.size() <= 12) break;
                }
                Loader loader;
                const std::vector<u32> roots = read_bytes(loader, b);
                for (u32 r : roots)
                    if (!r || refs(r) < 1) _exit(1);
                drop_all(roots);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "mutation " << *at << " ended by signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) == 0) break;
        ASSERT_EQ(WEXITSTATUS(status), 3) << "mutation " << *at;
        unwritten++;
        next = *at + 1;
    }
    munmap(const_cast<int*>(at), sizeof(int));
    EXPECT_LT(unwritten, RUNS / 4);
}

TEST_F(M3gLoaderTest, NodeExtensionGoesToTheNodesRenderRecord) {
    File f;
    const u32 inner = f.add(T_GROUP, group({}, {}));
    NodeRecord n;
    n.node.extension = true;
    n.node.links = {{7, inner}, {9, inner}, {11, 0}};
    const u32 outer = f.add(T_GROUP, group(n, {}));
    Loader loader;
    const std::vector<u32> roots = read_bytes(loader, f.bytes());
    const u32 node = loader.object(outer);
    ASSERT_NE(node, 0u);
    const u32 rd = ref<::Node>(node).render_data;
    ASSERT_NE(rd, 0u) << "the extension block creates the render record";
    const WordVector& links = ref<NodeRenderData>(rd).links;
    ASSERT_EQ(links.end - links.begin, 3u * 8) << "one {object, link value} pair per link";
    const u32 expected[3][2] = {{loader.object(inner), 7}, {loader.object(inner), 9}, {0, 11}};
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(ref<u32>(links.begin + 8 * i), expected[i][0]) << i;
        EXPECT_EQ(ref<u32>(links.begin + 8 * i + 4), expected[i][1]) << i;
    }
    EXPECT_NE(ref<NodeRenderData>(rd).named_sets[0], 0u) << "an empty named-set map is installed";
    drop_all(roots);
}

}  // namespace
