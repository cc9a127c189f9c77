// Loading models by path: roots named after the path, the cache of loaded files by normalised
// path (shared objects, failed loads cached, remove, the path-rewrite hook, handing textures
// over), external images named by user parameter 900 (confined to the asset tree, cycles
// stopped) and the object model's one-call load with and without an installed cache.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "m3g_test_util.h"
#include "test_support.h"

using namespace m3gtest;
using namespace m3gw;
using scenetest::refs;

namespace {

// A cache built in place, destroyed with the holder.
struct Cache {
    M3gLoaderCache c{};
    Cache() { f_0032b5dc(gaddr(&c), 0, 0, 0, sp()); }
    ~Cache() { m3g::destroy_cache(gaddr(&c), sp()); }
    u32 addr() { return gaddr(&c); }
    std::vector<u32> get(const std::string& path) {
        Text p(path);
        WordVector out{};
        f_0032bda4(gaddr(&out), addr(), p.addr(), 0, sp());
        return take(out);
    }
    std::vector<u32> get_hooked(const std::string& path) {
        Text p(path);
        WordVector out{};
        f_0032bfd0(gaddr(&out), addr(), p.addr(), 0, sp());
        return take(out);
    }
    bool contains(const std::string& path) {
        Text p(path);
        return lo32(f_0032bbf4(addr(), p.addr(), 0, 0, sp())) != 0;
    }
    void remove(const std::string& path) {
        Text p(path);
        f_0032bc68(addr(), p.addr(), 0, 0, sp());
    }
};

class M3gCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::ensure_environment();
        root = memfiles::mount(dir.path(), sp());
        ASSERT_FALSE(root.empty());
        mkdir(dir.file("models").c_str(), 0700);
        mkdir(dir.file("textures").c_str(), 0700);
    }
    void write(const std::string& name, const Bytes& bytes) { cvtest::write_bytes(dir.file(name), bytes); }
    std::string path(const std::string& name) const { return root + "/" + name; }

    cvtest::TempDir dir;
    std::string root;
};

Bytes one_group(const std::string& name = "") {
    File f;
    m3gw::Object3D o;
    if (!name.empty()) o.name(name);
    f.add(T_GROUP, group({o, {}, {}}, {}));
    return f.bytes();
}

// An image whose user parameter 900 names another file.
Bytes image_naming(const std::string& other) {
    File f;
    m3gw::Object3D o;
    o.name("own");
    o.parameters.push_back({900, bytes_of(other)});
    f.add(T_IMAGE, image(o, 99, false, 1, 1, {}, Bytes(3, 9)));
    return f.bytes();
}

TEST_F(M3gCacheTest, LoadByPathNamesUnnamedRootsAfterThePath) {
    File f;
    f.add(T_GROUP, group({}, {}));
    m3gw::Object3D named;
    named.name("kept");
    f.add(T_GROUP, group({named, {}, {}}, {}));
    write("models/two.m3g", f.bytes());
    Loader loader;
    Text p(path("models/two.m3g"));
    WordVector out{};
    f_0032b260(gaddr(&out), loader.addr(), p.addr(), 1, sp());
    const std::vector<u32> roots = take(out);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(name_of(roots[0]), path("models/two.m3g"));
    EXPECT_EQ(name_of(roots[1]), "kept");
    drop_all(roots);

    Text missing(path("models/none.m3g"));
    f_0032b260(gaddr(&out), loader.addr(), missing.addr(), 1, sp());
    EXPECT_TRUE(take(out).empty());
}

TEST_F(M3gCacheTest, EquivalentPathsShareOneEntry) {
    write("models/a.m3g", one_group("a"));
    Cache cache;
    const std::vector<u32> first = cache.get(path("models/a.m3g"));
    const std::vector<u32> second = cache.get(path("models/./sub/../a.m3g"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(cache.c.entry_count, 1u);
    EXPECT_TRUE(cache.contains(path("models//a.m3g")));

    // remove: the objects a caller holds stay; the next load makes new ones
    cache.remove(path("models/a.m3g"));
    EXPECT_FALSE(cache.contains(path("models/a.m3g")));
    EXPECT_EQ(refs(first[0]), 2);
    EXPECT_EQ(name_of(first[0]), "a");
    const std::vector<u32> third = cache.get(path("models/a.m3g"));
    ASSERT_EQ(third.size(), 1u);
    EXPECT_NE(third[0], first[0]);
    drop_all(first);
    drop_all(second);
    drop_all(third);
}

TEST_F(M3gCacheTest, FailedLoadsAreCachedUntilRemoved) {
    Cache cache;
    EXPECT_TRUE(cache.get(path("models/late.m3g")).empty());
    EXPECT_TRUE(cache.contains(path("models/late.m3g")));
    write("models/late.m3g", one_group());
    EXPECT_TRUE(cache.get(path("models/late.m3g")).empty()) << "not tried again";
    cache.remove(path("models/late.m3g"));
    const std::vector<u32> roots = cache.get(path("models/late.m3g"));
    EXPECT_EQ(roots.size(), 1u);
    drop_all(roots);
    cache.remove(path("models/never.m3g"));  // not cached: nothing happens
    EXPECT_EQ(cache.c.entry_count, 1u);
}

TEST_F(M3gCacheTest, ManyEntriesGrowTheTable) {
    Cache cache;
    for (int i = 0; i < 40; i++) EXPECT_TRUE(cache.get(path("models/missing" + std::to_string(i))).empty());
    EXPECT_EQ(cache.c.entry_count, 40u);
    EXPECT_GT(cache.c.bucket_count, 1u);
    for (int i = 0; i < 40; i++) EXPECT_TRUE(cache.contains(path("models/missing" + std::to_string(i))));
}

// The hook rewrites every path to one file; the hooked load caches under the rewritten path.
std::string g_rewrite_to;
u64 rewrite_invoke(u32, u32 path, u32, u32, u32 sp) {
    const std::u16string w(g_rewrite_to.begin(), g_rewrite_to.end());
    f_000470b0(path, gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp);
    return ret(0);
}
u64 hook_manage(u32, u32, u32, u32, u32) { return ret(0); }

TEST_F(M3gCacheTest, PathRewriteHook) {
    write("models/real.m3g", one_group("real"));
    g_rewrite_to = path("models/real.m3g");
    static u32 table[2];
    table[0] = ktest::stub_of("m3g_hook_manage", hook_manage);
    table[1] = ktest::stub_of("m3g_hook_invoke", rewrite_invoke);
    Cache cache;
    cache.c.path_rewrite_hook.manager = gaddr(table);
    const std::vector<u32> hooked = cache.get_hooked(path("models/asked.m3g"));
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(name_of(hooked[0]), "real");
    EXPECT_TRUE(cache.contains(path("models/real.m3g")));
    EXPECT_FALSE(cache.contains(path("models/asked.m3g")));
    EXPECT_TRUE(cache.get(path("models/asked.m3g")).empty()) << "the plain load takes the path as given";
    EXPECT_TRUE(cache.contains(path("models/asked.m3g")));
    drop_all(hooked);
}

// A receiver whose texture slot records what it is given.
std::vector<u32> g_received;
u64 receive_texture(u32, u32 texture_ref, u32, u32, u32) {
    g_received.push_back(ref<u32>(texture_ref));
    return ret(0);
}

TEST_F(M3gCacheTest, HandsOverTexturesOfCachedFiles) {
    File f;
    const u32 image_with_pixels = f.add(T_IMAGE, image({}, 99, false, 1, 1, {}, Bytes(3, 1)));
    f.add(T_IMAGE, image({}, 99, true, 1, 1, {}, {}));  // mutable: no pixel data yet
    const u32 texture_index =
        f.add(T_TEXTURE, texture({}, {}, image_with_pixels, 0, 228, 241, 241, 208, 208));
    f.add(T_TEXTURE, texture({}, {}, 0, 0, 228, 241, 241, 208, 208));
    write("models/tex.m3g", f.bytes());
    Cache cache;
    static u32 receiver_table[36];
    receiver_table[35] = ktest::stub_of("m3g_receive_texture", receive_texture);
    u32 receiver = gaddr(receiver_table);  // the receiver object: its table word
    u32 receiver_pointer = gaddr(&receiver);
    const u32 receiver_ref = gaddr(&receiver_pointer);
    g_received.clear();
    f_0032b73c(cache.addr(), receiver_ref, 0, 0, sp());
    EXPECT_TRUE(g_received.empty());
    const std::vector<u32> roots = cache.get(path("models/tex.m3g"));
    ASSERT_EQ(roots.size(), 3u) << "the image is referred to by the texture";
    f_0032b73c(cache.addr(), receiver_ref, 0, 0, sp());
    EXPECT_NE(std::find(g_received.begin(), g_received.end(), roots[1]), g_received.end())
        << "the texture whose image has pixels";
    EXPECT_EQ(std::find(g_received.begin(), g_received.end(), roots[2]), g_received.end())
        << "a texture without an image is skipped";
    EXPECT_EQ(g_received.size(), lo32(f_00363074(roots[0], 0, 0, 0, sp())) ? 2u : 1u);
    (void)texture_index;
    drop_all(roots);
}

TEST_F(M3gCacheTest, ExternalImagesComeFromFilesInsideTheAssetTree) {
    File tex;
    m3gw::Object3D named;
    named.name("external");
    tex.add(T_IMAGE, image(named, 99, false, 2, 1, {}, Bytes(6, 3)));
    write("textures/t.m3g", tex.bytes());
    write("models/rel.m3g", image_naming("../textures/t.m3g"));
    write("models/abs.m3g", image_naming(path("textures/t.m3g")));
    write("models/out.m3g", image_naming("../../../textures/t.m3g"));
    write("models/gone.m3g", image_naming("nothing.m3g"));
    const struct {
        const char* file;
        u32 resolve;
        const char* expected;
    } cases[] = {
        {"models/rel.m3g", 1, "external"}, {"models/rel.m3g", 0, "own"},  {"models/abs.m3g", 1, "own"},
        {"models/out.m3g", 1, "own"},      {"models/gone.m3g", 1, "own"},
    };
    for (const auto& c : cases) {
        Cache cache;
        Loader loader(cache.addr());
        Text p(path(c.file));
        WordVector out{};
        f_0032b260(gaddr(&out), loader.addr(), p.addr(), c.resolve, sp());
        const std::vector<u32> roots = take(out);
        ASSERT_EQ(roots.size(), 1u) << c.file;
        EXPECT_EQ(name_of(roots[0]), c.expected) << c.file << " resolve " << c.resolve;
        drop_all(roots);
    }
}

// Cuts the last checksum byte of a file's first section and shortens its length to match: the
// section's records are read whole, its checksum runs one byte past its end, and the reading goes
// on at the next section, with the file noted as damaged.
Bytes first_section_one_byte_short(Bytes b) {
    u32 total = 0;
    std::memcpy(&total, &b[13], 4);
    b.erase(b.begin() + long(12 + total - 1));
    total -= 1;
    std::memcpy(&b[13], &total, 4);
    return b;
}

// A file's fault is its own: an external image read from inside a file that was found damaged
// before it is not reported with that file's fault, and a damaged external image is reported
// under its own name, not under the file that named it. Each file's fault mark is cleared as its
// reading starts and given back to the file around it as its reading ends.
TEST_F(M3gCacheTest, AnExternalImagesFaultsAreItsOwn) {
    File tex;
    m3gw::Object3D named;
    named.name("external");
    tex.add(T_IMAGE, image(named, 99, false, 2, 1, {}, Bytes(6, 3)));
    tex.new_section();
    tex.add(T_GROUP, group({}, {}));
    // The naming file: a group in its first section, the image naming the texture file in its second.
    auto naming = [](const std::string& other) {
        File f;
        f.add(T_GROUP, group({}, {}));
        f.new_section();
        m3gw::Object3D o;
        o.name("own");
        o.parameters.push_back({900, bytes_of(other)});
        f.add(T_IMAGE, image(o, 99, false, 1, 1, {}, Bytes(3, 9)));
        return f.bytes();
    };
    write("textures/good.m3g", tex.bytes());
    write("textures/short.m3g", first_section_one_byte_short(tex.bytes()));
    write("models/short_naming_good.m3g", first_section_one_byte_short(naming("../textures/good.m3g")));
    write("models/good_naming_short.m3g", naming("../textures/short.m3g"));
    const struct {
        const char* file;
        const char* damaged;  // the one file named damaged
    } rows[] = {
        {"models/short_naming_good.m3g", "short_naming_good.m3g"},
        {"models/good_naming_short.m3g", "short.m3g"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        Cache cache;
        Loader loader(cache.addr());
        Text p(path(r.file));
        WordVector out{};
        testing::internal::CaptureStderr();
        f_0032b260(gaddr(&out), loader.addr(), p.addr(), 1, sp());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::vector<u32> roots = take(out);
        std::vector<std::string> damaged;
        std::istringstream lines(err);
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("[RESOURCE] damaged_file=", 0) == 0) damaged.push_back(l);
        ASSERT_EQ(damaged.size(), 1u) << err;
        const std::string& line = damaged[0];
        const std::string name = line.substr(std::strlen("[RESOURCE] damaged_file="),
                                             line.find(" reason=") - std::strlen("[RESOURCE] damaged_file="));
        EXPECT_EQ(name.substr(name.size() - std::strlen(r.damaged)), r.damaged) << line;
        EXPECT_EQ(name.find(r.damaged == std::string("short.m3g") ? "naming" : "textures"), std::string::npos)
            << line;
        EXPECT_NE(line.find(" reason=section-length-mismatch"), std::string::npos) << line;
        ASSERT_EQ(roots.size(), 2u) << "the group and the image";
        EXPECT_EQ(name_of(roots[1]), "external") << "the external image was read";
        drop_all(roots);
    }
}

TEST_F(M3gCacheTest, FilesNamingEachOtherStop) {
    write("models/a.m3g", image_naming("b.m3g"));
    write("models/b.m3g", image_naming("a.m3g"));
    write("models/self.m3g", image_naming("self.m3g"));
    Cache cache;
    const std::vector<u32> a = cache.get(path("models/a.m3g"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(name_of(a[0]), "own") << "b's image, replacing a's";
    EXPECT_TRUE(cache.contains(path("models/b.m3g")));
    const std::vector<u32> self = cache.get(path("models/self.m3g"));
    ASSERT_EQ(self.size(), 1u);
    drop_all(a);
    drop_all(self);
}

TEST_F(M3gCacheTest, LoadByPathWithAndWithoutAnInstalledCache) {
    write("models/one.m3g", one_group("one"));
    Text p(path("models/one.m3g"));
    auto load = [&] {
        WordVector out{};
        f_00365a2c(gaddr(&out), p.addr(), 0, 0, sp());
        return take(out);
    };
    f_00326568(0, 0, 0, 0, sp());  // the log channels live for the whole run
    f_003266b0(0, 0, 0, 0, sp());
    f_003267fc(0, 0, 0, 0, sp());
    scenetest::CountingDefault counting;
    {
        const std::vector<u32> first = load(), second = load();
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_NE(first[0], second[0]) << "a temporary cache per call";
        EXPECT_EQ(refs(first[0]), 1);
        drop_all(first);
        drop_all(second);
        WordVector out{};
        Text missing(path("models/none.m3g"));
        f_00365a2c(gaddr(&out), missing.addr(), 0, 0, sp());
        EXPECT_TRUE(take(out).empty());
    }
    EXPECT_EQ(counting.live(), 0) << "no temporary cache or loader is left behind";

    Cache cache;
    g_m3g_loader_cache = cache.addr();
    const std::vector<u32> a = load(), b = load();
    g_m3g_loader_cache = 0;
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    drop_all(a);
    drop_all(b);
}

}  // namespace
