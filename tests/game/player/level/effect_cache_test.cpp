// The effect instance cache: instances preloaded from effect definition files are lent one at a
// time, rewound, and refused once all are out; files that give no effect leave no entry (and are
// reported); a second preload of a name changes nothing; Clear releases everything.
#include <memory>

#include "effect_file.h"
#include "game/camera/utility_support.h"
#include "game/scene/particle_types.h"

using namespace fxtest;

namespace {

struct Name {
    cu::LocalText text;
    explicit Name(const std::u16string& s) : text(s.c_str(), sp()) {}
    u32 addr() { return text.addr(); }
};

void preload(Name& name, float scale, s32 count, u32 registry = 0) {
    f_0018638c(name.addr(), fbits(scale), u32(count), registry, sp());
}
u32 borrow(Name& name) {
    u32 out = 0xdeadbeef;
    f_001855d4(gaddr(&out), name.addr(), 0, 0, sp());
    return out;
}
s32 refs(u32 obj) { return ref<RefCountedWords>(obj).count; }

class EffectCache : public testing::Test {
protected:
    void SetUp() override {
        scenetest::ensure_environment();
        folder_ = std::make_unique<EffectFolder>();
    }
    void TearDown() override { f_00185598(0, 0, 0, 0, sp()); }
    EffectFolder& folder() { return *folder_; }
    std::unique_ptr<EffectFolder> folder_;
};

TEST_F(EffectCache, LendsEachPreloadedInstanceOnceUntilGivenBack) {
    Name name(folder().put("spark.fx", effect_file()));
    Name other(folder().put("smoke.fx", effect_file()));
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp()));
    preload(name, 0.5f, 2, registry);
    preload(other, 1.0f, 1, registry);  // the registry's lock was given back by the first

    const u32 a = borrow(name), b = borrow(name);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(borrow(name), 0u);
    EXPECT_EQ(refs(a), 2);  // the cache's and the borrower's
    EXPECT_EQ(ref<ParticleEffectMesh>(a).emitter_count, 1u);

    EXPECT_TRUE(fxcache::give_back(name.addr(), b));
    EXPECT_EQ(borrow(name), b);
    EXPECT_NE(borrow(other), 0u);
    EXPECT_EQ(borrow(other), 0u);

    Name unknown(folder().path("none.fx"));
    EXPECT_EQ(borrow(unknown), 0u);
    EXPECT_FALSE(fxcache::give_back(unknown.addr(), a));
    scene::release(a, sp());
    scene::release(b, sp());
}

TEST_F(EffectCache, ABorrowedInstanceStartsOver) {
    Name name(folder().put("spark.fx", effect_file(First::Effect, 4)));
    preload(name, 1.0f, 1);
    const u32 a = borrow(name);
    ASSERT_NE(a, 0u);
    const auto& mesh = ref<ParticleEffectMesh>(a);
    ASSERT_EQ(mesh.emitter_count, 1u);
    const u32 buffer = ref<ParticleEmitter>(ref<u32>(mesh.emitters)).buffer;
    ASSERT_NE(buffer, 0u);
    // Played on: some particles alive, emission under way.
    auto& b = ref<ParticleBuffer>(buffer);
    b.emitted = 3;
    for (u32 j = 0; j < b.count; j++) ref<u8>(b.alive + j) = 1;
    EXPECT_EQ(lo32(f_003312a0(buffer, 0, 0, 0, sp())), 1u);

    ASSERT_TRUE(fxcache::give_back(name.addr(), a));
    scene::release(a, sp());
    EXPECT_EQ(borrow(name), a);
    EXPECT_EQ(b.emitted, -1);
    for (u32 j = 0; j < b.count; j++) EXPECT_EQ(ref<u8>(b.alive + j), 0) << j;
    scene::release(a, sp());
}

TEST_F(EffectCache, FilesWithoutAnEffectLeaveNoEntry) {
    const struct {
        const char* file;
        recpack::Bytes bytes;
    } rows[] = {{"emitter-first.fx", effect_file(First::Emitter)},
                {"empty-list.fx", effect_file(First::Nothing)},
                {"garbage.fx", recpack::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'}}};
    for (const auto& row : rows) {
        Name name(folder().put(row.file, row.bytes));
        testing::internal::CaptureStderr();
        preload(name, 1.0f, 3);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[RESOURCE] effect_not_loaded="), std::string::npos) << row.file;
        EXPECT_NE(err.find(row.file), std::string::npos) << err;
        EXPECT_EQ(borrow(name), 0u) << row.file;
    }
    Name missing(folder().path("missing.fx"));
    preload(missing, 1.0f, 3);
    EXPECT_EQ(borrow(missing), 0u);
    // A file that appears later is loaded by a later preload: a failure made no entry.
    folder().put("missing.fx", effect_file());
    preload(missing, 1.0f, 1);
    const u32 late = borrow(missing);
    EXPECT_NE(late, 0u);
    scene::release(late, sp());
}

TEST_F(EffectCache, APreloadedNameIsNotLoadedAgain) {
    Name name(folder().put("spark.fx", effect_file()));
    preload(name, 1.0f, 0);
    preload(name, 1.0f, 4);
    EXPECT_EQ(borrow(name), 0u);  // the entry of count 0 stays empty
}

TEST_F(EffectCache, ClearReleasesEveryInstance) {
    Name name(folder().put("spark.fx", effect_file()));
    preload(name, 1.0f, 2);
    const u32 lent = borrow(name);
    ASSERT_NE(lent, 0u);
    const u32 kept = borrow(name);
    scene::add_ref(kept, sp());
    fxcache::give_back(name.addr(), kept);
    scene::release(kept, sp());
    ASSERT_EQ(refs(kept), 2);  // the cache's and the test's own

    f_00185598(0, 0, 0, 0, sp());
    EXPECT_EQ(refs(kept), 1);
    EXPECT_EQ(refs(lent), 1);
    EXPECT_EQ(borrow(name), 0u);
    EXPECT_FALSE(fxcache::give_back(name.addr(), lent));  // the borrower outlived the cache
    scene::release(kept, sp());
    scene::release(lent, sp());
}

// Damaged effect files (seeded bit flips and cuts of a valid one) each load or are refused
// cleanly; whatever loads can be borrowed, given back and cleared.
TEST_F(EffectCache, DamagedFilesLoadOrFailCleanly) {
    const recpack::Bytes good = effect_file();
    uint32_t seed = 0x2468ace1u;
    auto next = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        return seed;
    };
    int loaded = 0;
    for (int i = 0; i < 300; i++) {
        recpack::Bytes bytes = good;
        const uint32_t changes = i == 0 ? 0 : 1 + next() % 4;  // the first is the intact file
        for (uint32_t c = 0; c < changes; c++) bytes[next() % bytes.size()] ^= uint8_t(1u << (next() % 8));
        if (i % 5 == 4) bytes.resize(next() % bytes.size());
        Name name(folder().put("damaged" + std::to_string(i) + ".fx", bytes));
        testing::internal::CaptureStderr();
        preload(name, 1.0f, 2);
        testing::internal::GetCapturedStderr();
        const u32 a = borrow(name);
        if (a) {
            loaded++;
            EXPECT_TRUE(fxcache::give_back(name.addr(), a));
            scene::release(a, sp());
        }
        f_00185598(0, 0, 0, 0, sp());
    }
    EXPECT_GE(loaded, 1) << "the intact file loads";
}

}  // namespace
