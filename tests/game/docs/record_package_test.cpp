// Record packages written by the package writer, loaded through the chunk-file loader and read
// field by field: typed reads, layouts over classes, arrays loaded and unloaded, reference lists,
// roots; packages the loader must refuse; and seeded random damage, which must load or fail
// cleanly.
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "record_test_util.h"

using namespace rectest;
using recpack::Bytes;
using recpack::Chunks;
using recpack::Field;

namespace {

constexpr u32 K1 = recpack::KIND_VALUE, KV = recpack::KIND_VALUES, KR = recpack::KIND_REFS,
              KE = recpack::KIND_RECORDS;
constexpr u32 MESH_FIXED = 44;

// Mesh {count u32, level s32, flags u16, visible bool, tilt bool, scale f32, label string,
// parts refs, weights f32 values, boxes 12-byte records}, Part {value s32} with an unregistered
// native id, Tuned {a, b, c: u32} seen through a layout that keeps a, hides b, moves and retypes
// c and adds d.
recpack::Package scene() {
    recpack::Package p;
    p.classes.push_back({0,
                         0,
                         "Mesh",
                         MESH_FIXED,
                         {{"count", K1, 6, 0},
                          {"level", K1, 5, 4},
                          {"flags", K1, 4, 8},
                          {"visible", K1, 9, 10},
                          {"tilt", K1, 9, 11},
                          {"scale", K1, 11, 12},
                          {"label", K1, 14, 16},
                          {"parts", KR, 0, 20},
                          {"weights", KV, 11, 28},
                          {"boxes", KE, 12, 36}}});
    p.classes.push_back({77, 5, "Part", 4, {{"value", K1, 5, 0}}});
    p.classes.push_back({0, 0, "Tuned", 12, {{"a", K1, 6, 0}, {"b", K1, 6, 4}, {"c", K1, 6, 8}}});
    p.layouts.push_back({3, 12, {{"d", K1, 6, 8}}, {{0}, {1}, {6, 4, K1, 5}}});

    recpack::Instance mesh{1, 0, {}};
    auto& d = mesh.data;
    d.u32(0, 7);
    d.s32(4, -5);
    d.u16(8, 0xBEEF);
    d.u8(10, 1);
    d.u8(11, 0x80);
    d.f32(12, 2.5f);
    d.u32(16, p.str("hello"));
    d.array(20, 0, 5);
    for (u32 i = 0; i < 5; i++) d.u32(MESH_FIXED + 4 * i, std::vector<u32>{2, 3, 2, 0, 99}[i]);
    d.array(28, 20, 3);
    for (u32 i = 0; i < 3; i++) d.f32(MESH_FIXED + 20 + 4 * i, 0.5f * float(i + 1));
    d.array(36, 32, 3);
    for (u32 i = 0; i < 9; i++) d.u32(MESH_FIXED + 32 + 4 * i, 100 + i);
    p.instances.push_back(mesh);
    recpack::Instance a{2, 0, {}}, b{2, 0, {}}, t{3, 1, {}};
    a.data.s32(0, 100);
    b.data.s32(0, 200);
    t.data.u32(0, 11);
    t.data.u32(4, 22);
    t.data.u32(8, 33);
    p.instances.insert(p.instances.end(), {a, b, t});
    p.roots.push_back({"scene", 1});
    return p;
}

// The handle of the first root.
RecordHandle first_root(const SharedPtr& package) {
    RecordHandle h{};
    f_00342608(gaddr(&h), package.obj, 0, 0, sp());
    return h;
}
void drop(RecordHandle& h) {
    SharedPtr s{h.package, h.ctrl};
    shared_release(s, sp());
}
RecordHandle handle_of(const SharedPtr& package, u32 index) {
    RecordHandle h = first_root(package);
    const auto& p = ref<RecordPackage>(package.obj);
    h.instance = ref<u32>(p.instances.begin + 4 * (index - 1));
    return h;
}

// The instance numbers (1-based) of a handle vector, then frees it.
std::string indexes(const SharedPtr& package, RecVector& v) {
    const auto& p = ref<RecordPackage>(package.obj);
    std::string out;
    for (u32 e = v.begin; e != v.end; e += sizeof(RecordHandle)) {
        auto& h = ref<RecordHandle>(e);
        u32 k = 0;
        for (u32 i = p.instances.begin; i != p.instances.end; i += 4)
            if (ref<u32>(i) == h.instance) k = (i - p.instances.begin) / 4 + 1;
        out += std::to_string(k) + " ";
        drop(h);
    }
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp());
    return out;
}

class RecordPackages : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
    cvtest::TempDir dir;
    Keys key;
};

TEST_F(RecordPackages, SingleValuesReadByKindAndType) {
    REC_CHILD(
        "7 -5 48879 1 -128 2.5 hello | 0 0 0 -9 0 | 1 1\n",
        [&] {
            SharedPtr pkg = load(dir, recpack::write(scene()));
            RecordHandle h = first_root(pkg);
            WString label{};
            f_00340a20(gaddr(&label), gaddr(&h), key(u"label"), 0, sp());
            const std::u16string label_text = wide(label);
            std::printf("%u %d %u %u %d %g %s | ", lo32(f_003407fc(gaddr(&h), key(u"count"), 0, 0, sp())),
                        s32(lo32(f_003407bc(gaddr(&h), key(u"level"), 0, 0, sp()))),
                        lo32(f_00340864(gaddr(&h), key(u"flags"), 0, 0, sp())),
                        lo32(f_003408cc(gaddr(&h), key(u"visible"), 0, 0, sp())),
                        s32(lo32(f_00340938(gaddr(&h), key(u"tilt"), 0, 0, sp()))),
                        asf(lo32(f_00340978(gaddr(&h), key(u"scale"), 0, 0, sp()))),
                        std::string(label_text.begin(), label_text.end()).c_str());
            f_00048dc4(gaddr(&label), 0, 0, 0, sp());
            // Wrong type, wrong kind, missing: the required reads answer 0, the optional
            // ones the caller's default.
            std::printf("%u %u %u %d %u | ", lo32(f_003407fc(gaddr(&h), key(u"level"), 0, 0, sp())),
                        lo32(f_00340864(gaddr(&h), key(u"parts"), 0, 0, sp())),
                        lo32(f_003407fc(gaddr(&h), key(u"nothing"), 0, 0, sp())),
                        s32(lo32(f_003407bc(gaddr(&h), key(u"count"), u32(-9), 0, sp()))),
                        lo32(f_00340978(gaddr(&h), key(u"visible"), 0, 0, sp())));
            // The package lives as long as a handle does.
            const auto& blk = ref<SharedControlBlock>(pkg.ctrl);
            shared_release(pkg, sp());
            std::printf("%u %u\n", blk.use_count, ref<RecordPackage>(h.package).state);
            drop(h);
        },
        120);
}

TEST_F(RecordPackages, LayoutsKeepHideMoveAndAddFields) {
    // a kept from the class, b hidden though the class has it, c moved to offset 4 and read as
    // s32 (its class type now mismatches), d the layout's own field.
    REC_CHILD(
        "11 0 22 0 33\n",
        [&] {
            SharedPtr pkg = load(dir, recpack::write(scene()));
            RecordHandle t = handle_of(pkg, 4);
            std::printf("%u %u %d %u %u\n", lo32(f_003407fc(gaddr(&t), key(u"a"), 0, 0, sp())),
                        lo32(f_003407fc(gaddr(&t), key(u"b"), 0, 0, sp())),
                        s32(lo32(f_003407bc(gaddr(&t), key(u"c"), 0, 0, sp()))),
                        lo32(f_003407fc(gaddr(&t), key(u"c"), 0, 0, sp())),
                        lo32(f_003407fc(gaddr(&t), key(u"d"), 0, 0, sp())));
            drop(t);
            shared_release(pkg, sp());
        },
        120);
}

TEST_F(RecordPackages, ArraysLoadedAndReadInPlace) {
    // Loaded: count, element size, and the block's length word before the elements (3 x 12 = 36).
    // Unloaded: n elements read in place, nothing when n exceeds the count.
    REC_CHILD(
        "3 12 36 100 108 | 3 4 0 1 | 8 0\n",
        [&] {
            SharedPtr pkg = load(dir, recpack::write(scene()));
            RecordHandle h = first_root(pkg);
            RecordArrayView v{};
            f_0034065c(gaddr(&v), gaddr(&h), 1, key(u"boxes"), StackArgs(sp(), {KE, 0}).sp);
            std::printf("%u %u %u %u %u | ", v.count, v.element_size, ref<u32>(v.data - 4), ref<u32>(v.data),
                        ref<u32>(v.data + 32));
            const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp()));
            vcall(allocator, 4, v.data - 4, 40, 0, sp());
            RecordArrayView w{};
            f_0034065c(gaddr(&w), gaddr(&h), 0, key(u"weights"), StackArgs(sp(), {KV, 11}).sp);
            float got[3] = {0, 0, 0};
            f_0034110c(gaddr(&h), gaddr(&w), gaddr(got), 2, sp());
            std::printf("%u %u %u %g | ", w.count, w.element_size, w.data, got[1]);
            float more[8] = {};
            const u32 read_two = lo32(f_0034110c(gaddr(&h), gaddr(&w), gaddr(more), 2, sp()));
            const u32 read_four = lo32(f_0034110c(gaddr(&h), gaddr(&w), gaddr(more), 4, sp()));
            std::printf("%u %u\n", read_two, read_four);
            drop(h);
            shared_release(pkg, sp());
        },
        120);
}

TEST_F(RecordPackages, ReferenceListsFollowInstancesAndFilterByClass) {
    // Entries 2, 3, 2, 0, 99: duplicates give two handles, 0 and 99 a handle without instance;
    // the class filter keeps only existing Parts.
    REC_CHILD(
        "2 3 2 0 0 | 2 3 2 | \n",
        [&] {
            SharedPtr pkg = load(dir, recpack::write(scene()));
            RecordHandle h = first_root(pkg);
            RecVector all{}, parts{}, meshes{};
            f_00342c14(gaddr(&all), gaddr(&h), key(u"parts"), 0, sp());
            f_003429dc(gaddr(&parts), gaddr(&h), key(u"parts"), key(u"Part"), sp());
            f_003429dc(gaddr(&meshes), gaddr(&h), key(u"parts"), key(u"Mesh"), sp());
            std::printf("%s| %s| %s\n", indexes(pkg, all).c_str(), indexes(pkg, parts).c_str(),
                        indexes(pkg, meshes).c_str());
            drop(h);
            shared_release(pkg, sp());
        },
        120);
}

TEST_F(RecordPackages, RootsAndClassNames) {
    // Two roots of one name: the later index wins. Class names: a class without a name index takes
    // the default name; an unregistered native id keeps no descriptor but its check word is read.
    auto p = scene();
    p.roots = {{"main", 2}, {"main", 3}};
    p.classes.push_back({0, 0, "", 0, {}});
    REC_CHILD(
        "200 | Mesh Part Tuned Record | 0\n",
        [&] {
            SharedPtr pkg = load(dir, recpack::write(p));
            RecordHandle h = first_root(pkg);
            std::printf("%d | ", s32(lo32(f_003407bc(gaddr(&h), key(u"value"), 0, 0, sp()))));
            const auto& rp = ref<RecordPackage>(pkg.obj);
            for (u32 c = rp.classes.begin; c != rp.classes.end; c += 4) {
                const auto n = wide(ref<RecordClass>(ref<u32>(c)).name);
                std::printf("%s%s", std::string(n.begin(), n.end()).c_str(),
                            c + 4 == rp.classes.end ? "" : " ");
            }
            std::printf(" | %u\n", ref<RecordClass>(ref<u32>(rp.classes.begin + 4)).descriptor);
            drop(h);
            shared_release(pkg, sp());
        },
        120);
}

// Packages the loader must refuse: each gives an empty reference.
TEST_F(RecordPackages, MalformedPackagesAreRefused) {
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        bool loads = false;
    };
    const Chunks good = recpack::encode(scene());
    auto rehashed = [good](std::function<void(Chunks&)> edit) {
        return [good, edit] {
            Chunks c = good;
            edit(c);
            c.header = recpack::header_for(c);
            return recpack::file(c);
        };
    };
    auto put = [](Bytes& b, size_t at, u32 v) { std::memcpy(b.data() + at, &v, 4); };
    // The last instance's size set to reach `past` bytes beyond the data block after the records.
    auto to_block_end = [put](Chunks& c, u32 past) {
        u32 n = 0, offset = 0;
        std::memcpy(&n, c.instances.data(), 4);
        const size_t record = 4 + 16 * size_t(n - 1);
        std::memcpy(&offset, c.instances.data() + record + 4, 4);
        const u32 block = u32(c.instances.size() - 4 - 16 * size_t(n));
        put(c.instances, record + 8, block - offset + past);
    };
    const std::vector<Case> cases = {
        {"version 1.1",
         [good] {
             Chunks c = good;
             c.header = recpack::header_for(c, recpack::MAGIC, 1, 1);
             return recpack::file(c);
         }},
        {"version 2.0",
         [good] {
             Chunks c = good;
             c.header = recpack::header_for(c, recpack::MAGIC, 2, 0);
             return recpack::file(c);
         }},
        {"magic",
         [good] {
             Chunks c = good;
             c.header = recpack::header_for(c, 0x12345678);
             return recpack::file(c);
         }},
        {"layouts hash one bit off",
         [good] {
             Chunks c = good;
             c.layouts[5] ^= 1;
             return recpack::file(c);
         }},
        {"roots chunk missing", [good] { return recpack::file(good, recpack::CHUNK_ROOTS); }},
        {"header cut short",
         [good] {
             Chunks c = good;
             c.header.resize(10);
             return recpack::file(c);
         }},
        {"instance count past the chunk", rehashed([&](Chunks& c) { put(c.instances, 0, 0x10000001u); })},
        {"instance range past the block",
         rehashed([&](Chunks& c) { put(c.instances, 4 + 16 + 8, 0xFFFFFFF0u); })},
        {"class name index past the strings", rehashed([&](Chunks& c) { put(c.classes, 4 + 4, 999); })},
        {"string longer than its chunk", rehashed([&](Chunks& c) { put(c.strings, 4, 0x7FFFFFFF); })},
        {"class field count past the chunk",
         rehashed([&](Chunks& c) { put(c.classes, 4 + 12, 0x40000000u); })},
        {"layouts cut inside the overrides", rehashed([&](Chunks& c) { c.layouts.pop_back(); })},
        {"root name index past the strings", rehashed([&](Chunks& c) { put(c.roots, 4, 1000); })},
        // The last instance's bytes ending at the data block's end, and one byte past it.
        {"last instance to the block's end", rehashed([&](Chunks& c) { to_block_end(c, 0); }), true},
        {"last instance one byte past the block", rehashed([&](Chunks& c) { to_block_end(c, 1); })},
    };
    std::string expected;
    for (const auto& c : cases) expected += std::string(c.what) + (c.loads ? ": loaded\n" : ": refused\n");
    REC_CHILD(
        expected,
        [&] {
            for (const auto& c : cases) {
                SharedPtr pkg = load(dir, c.make());
                std::printf("%s: %s\n", c.what, pkg.obj ? "loaded" : "refused");
                shared_release(pkg, sp());
            }
        },
        120);
}

// Reads a loaded package through: every instance's fields by name and kind, its arrays and
// references. Must return normally whatever the package holds.
void read_through(const SharedPtr& pkg, Keys& make) {
    static std::map<const char16_t*, u32> made;
    auto key = [&](const char16_t* k) {
        auto it = made.find(k);
        return it != made.end() ? it->second : made[k] = make(k);
    };
    RecordHandle root = first_root(pkg);
    drop(root);
    const auto& p = ref<RecordPackage>(pkg.obj);
    for (u32 i = p.instances.begin; i != p.instances.end; i += 4) {
        RecordHandle h = first_root(pkg);
        h.instance = ref<u32>(i);
        for (const char16_t* name : {u"count", u"level", u"flags", u"visible", u"tilt", u"scale", u"a", u"b",
                                     u"c", u"d", u"value"}) {
            f_003407fc(gaddr(&h), key(name), 0, 0, sp());
            f_003407bc(gaddr(&h), key(name), 0, 0, sp());
            f_00340864(gaddr(&h), key(name), 0, 0, sp());
            f_00340938(gaddr(&h), key(name), 0, 0, sp());
            f_003409e0(gaddr(&h), key(name), 0, 0, sp());
        }
        WString label{};
        f_00340a20(gaddr(&label), gaddr(&h), key(u"label"), 0, sp());
        f_00048dc4(gaddr(&label), 0, 0, 0, sp());
        for (const char16_t* name : {u"weights", u"boxes"}) {
            RecordArrayView v{};
            f_0034065c(gaddr(&v), gaddr(&h), 1, key(name), StackArgs(sp(), {0, 0}).sp);
            if (v.data) {
                const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp()));
                vcall(allocator, 4, v.data - 4, ref<u32>(v.data - 4) + 4, 0, sp());
            }
        }
        RecVector refs{};
        f_00342c14(gaddr(&refs), gaddr(&h), key(u"parts"), 0, sp());
        indexes(pkg, refs);
        drop(h);
    }
}

TEST_F(RecordPackages, RandomDamageLoadsOrFailsCleanly) {
    REC_CHILD(
        "done\n",
        [&] {
            std::mt19937 rng(20261218);
            const Chunks good = recpack::encode(scene());
            u32 loaded = 0;
            for (int round = 0; round < 10000; round++) {
                Chunks c = good;
                Bytes* parts[] = {&c.strings, &c.classes, &c.layouts, &c.instances, &c.roots, &c.header};
                Bytes& target = *parts[rng() % 6];
                const u32 edits = 1 + rng() % 4;
                for (u32 e = 0; e < edits && !target.empty(); e++) {
                    const size_t at = rng() % target.size();
                    switch (rng() % 4) {
                        case 0:
                            target[at] = u8(rng());
                            break;
                        case 1:
                            target[at] ^= u8(1u << (rng() % 8));
                            break;
                        case 2:
                            target.resize(at);
                            break;
                        default:
                            target.insert(target.begin() + at, u8(rng()));
                            break;
                    }
                }
                // Mostly with matching hashes, so the damage reaches the readers.
                if (&target != &c.header && rng() % 8) c.header = recpack::header_for(c);
                SharedPtr pkg = load(dir, recpack::file(c));
                if (pkg.obj) {
                    loaded++;
                    read_through(pkg, key);
                }
                shared_release(pkg, sp());
            }
            std::fprintf(stderr, "%u of 10000 damaged packages loaded\n", loaded);
            std::printf("done\n");
        },
        600);
}

}  // namespace
