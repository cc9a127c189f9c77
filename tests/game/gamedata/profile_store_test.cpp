// The profile store: its hash maps (keys told apart by their bytes, growth from the shared
// one-bucket array), the language table, the store built once with its slots, the per-frame
// upkeep's cadence, and the level hand-over that marks levels and pays the final level's rewards.
#include <cmath>
#include <set>

#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_hash_map.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/slot_files.h"
#include "profile_test_util.h"
#include "tools/doc_writer.h"
#include "tools/unlock_definitions_writer.h"

using namespace pftest;
namespace pk = profilekeys;

namespace {

// A store-shaped object of the test's own (not the process's store), with an empty map and
// optionally a profile document.
struct LocalStore {
    alignas(8) ProfileStore s{};
    LocalStore() {
        gdmap::init_map(s.languages);
        s.profileDocument.ptr = {0, ps::new_empty_block(sp())};
    }
    u32 addr() { return gaddr(&s); }
    u32 languages() { return addr() + offsetof(ProfileStore, languages); }
    void with_document() { s.profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp()); }
};

u32 add_language(LocalStore& st, const std::u16string& label, const std::u16string& tag,
                 const std::u16string& key) {
    Text l(label), t(tag), k(key);
    f_001b9f24(st.addr(), l.addr(), t.addr(), k.addr(), sp());
    return lo32(f_001b9c64(st.languages(), k.addr(), 0, 0, sp()));
}

class ProfileStoreTest : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(ProfileStoreTest, KeysThatDifferOnlyInHighBytesShareABucketAndStayApart) {
    LocalStore st;
    const std::u16string a = u"\u0141x", b = u"\u0241x";  // the same low bytes
    Text ka(a), kb(b);
    EXPECT_EQ(gdmap::hash_key(ka.s, gdmap::kLanguageHash), gdmap::hash_key(kb.s, gdmap::kLanguageHash));
    const u32 ea = add_language(st, u"A", u"ta", a), eb = add_language(st, u"B", u"tb", b);
    EXPECT_NE(ea, eb);
    EXPECT_EQ(wide(ref<LanguageEntry>(ea).label), u"A");
    EXPECT_EQ(wide(ref<LanguageEntry>(eb).label), u"B");
    EXPECT_EQ(st.s.languages.elementCount, 2u);
    Text empty(u"");
    EXPECT_EQ(gdmap::hash_key(empty.s, gdmap::kLanguageHash), gdmap::kLanguageHash.basis);
    // A unit 0 inside the key ends the hash but not the comparison.
    const std::u16string with_zero(u"ab\0c", 4), cut(u"ab");
    Text kz(with_zero), kc(cut);
    EXPECT_EQ(gdmap::hash_key(kz.s, gdmap::kLanguageHash), gdmap::hash_key(kc.s, gdmap::kLanguageHash));
    EXPECT_FALSE(gdmap::same_key(kz.s, kc.s));
}

TEST_F(ProfileStoreTest, TheFirstInsertLeavesTheSharedArrayAndGrowthKeepsEveryKey) {
    LocalStore st;
    const u32 shared = gdmap::empty_buckets();
    EXPECT_EQ(st.s.languages.buckets, shared);
    HashIterator it{};
    Text missing(u"zz");
    f_001b6044(gaddr(&it), st.languages(), missing.addr(), 0, sp());
    EXPECT_EQ(it.node, HASH_SENTINEL) << "the end iterator of an empty map";
    add_language(st, u"one", u"t", u"k0");
    EXPECT_NE(st.s.languages.buckets, shared);
    EXPECT_EQ(ref<u32>(shared), 0u) << "the shared array is never written";
    EXPECT_EQ(ref<u32>(shared + 4), HASH_SENTINEL);
    std::set<u32> counts;
    for (int i = 1; i < 60; i++) {
        add_language(st, u"l", u"t", u"k" + wide(std::to_string(i)));
        counts.insert(st.s.languages.bucketCount);
    }
    EXPECT_GT(counts.size(), 2u) << "the map grew several times";
    for (int i = 0; i < 60; i++) {
        Text k(u"k" + wide(std::to_string(i)));
        f_001b6044(gaddr(&it), st.languages(), k.addr(), 0, sp());
        ASSERT_NE(it.node, HASH_SENTINEL) << i;
        EXPECT_EQ(wide(ref<LanguageNode>(it.node).key), k.str());
    }
    EXPECT_EQ(st.s.languages.elementCount, 60u);
}

TEST_F(ProfileStoreTest, TheDefaultLanguagesComeInListOrderAndTheCountMatchesTheList) {
    LocalStore st;
    f_001ba0d8(st.addr(), 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_001b58c0(st.addr(), 0, 0, 0, sp())), 8u);
    for (u32 i = 0; i < 8; i++) {
        const u32 e = lo32(f_001b58c8(st.addr(), i, 0, 0, sp()));
        ASSERT_NE(e, 0u);
        EXPECT_EQ(wide(ref<LanguageEntry>(e).key), std::u16string(pk::kLanguages[i].key));
        EXPECT_EQ(wide(ref<LanguageEntry>(e).label), std::u16string(pk::kLanguages[i].label));
    }
    Text third(pk::kLanguages[2].key), unknown(u"xx");
    EXPECT_EQ(lo32(f_001b5fc4(st.addr(), third.addr(), 0, 0, sp())), 2u);
    EXPECT_EQ(s32(lo32(f_001b5fc4(st.addr(), unknown.addr(), 0, 0, sp()))), -1);
    // A lookup of an unknown key adds an entry to the map only; the count callers walk by stays
    // the list's.
    f_001b9c64(st.languages(), unknown.addr(), 0, 0, sp());
    EXPECT_EQ(st.s.languages.elementCount, 9u);
    EXPECT_EQ(lo32(f_001b58c0(st.addr(), 0, 0, 0, sp())), 8u);
    EXPECT_EQ(lo32(f_001b58c8(st.addr(), 8, 0, 0, sp())), 0u) << "no position past the list";
    // The same key twice: one entry with the second texts, two places in the list.
    const u32 e = add_language(st, u"Second", u"t2", pk::kLanguages[0].key);
    EXPECT_EQ(wide(ref<LanguageEntry>(e).label), u"Second");
    EXPECT_EQ(lo32(f_001b58c0(st.addr(), 0, 0, 0, sp())), 9u);
    EXPECT_EQ(lo32(f_001b58c8(st.addr(), 8, 0, 0, sp())), lo32(f_001b58c8(st.addr(), 0, 0, 0, sp())));
}

TEST_F(ProfileStoreTest, TheDefaultKeyIsThePlatformLanguageOnlyWhenItIsListed) {
    LocalStore st;
    f_001ba0d8(st.addr(), 0, 0, 0, sp());
    OutText platform;
    platform.s = WString{};
    f_00348210(gaddr(&platform.s.alloc), 0, 0, 0, sp());
    platform.s.begin = platform.s.end = wstring_empty_addr();
    platform.s.cap_end = wstring_empty_addr() + 2;
    f_00373548(platform.addr(), lo32(f_00373780(0, 0, 0, 0, sp())), 0, 0, sp());
    OutText key;
    f_001b666c(key.addr(), st.addr(), 0, 0, sp());
    const bool listed = s32(lo32(f_001b5fc4(st.addr(), platform.addr(), 0, 0, sp()))) != -1;
    EXPECT_EQ(key.str(), listed ? platform.str() : std::u16string(pk::kDefaultLanguage))
        << "platform " << std::string(platform.str().begin(), platform.str().end());
}

TEST_F(ProfileStoreTest, UpkeepChecksUnlocksEverySecondAndTellsTheSoundManagerAboutASteadyVolume) {
    // Frame counts of the first two unlock checks at 16 ms and at 1000 ms a frame.
    for (auto [dt, frames] :
         {std::pair{16u, std::vector<u32>{63, 126}}, std::pair{1000u, std::vector<u32>{1, 2}}}) {
        LocalStore st;
        st.with_document();
        st.s.unlockCountdown = 1000;
        f_001fc044(st.addr() + offsetof(ProfileStore, unlocks), 0, 0, 0, sp());
        std::vector<u32> checks;
        for (u32 frame = 1; frame <= frames.back(); frame++) {
            const s32 before = st.s.unlockCountdown;
            f_001b71a0(st.addr(), dt, 0, 0, sp());
            if (before - s32(dt) <= 0) checks.push_back(frame);
            if (before - s32(dt) <= 0) EXPECT_EQ(st.s.unlockCountdown, 1000);
        }
        EXPECT_EQ(checks, frames) << dt;
    }
    LocalStore st;
    st.with_document();
    st.s.unlockCountdown = 1000000;
    st.s.lastVolume = 0.25f;
    f_001b71a0(st.addr(), 16, 0, 0, sp());
    EXPECT_EQ(st.s.lastVolume, 1.0f) << "a missing volume reads 1.0";
    EXPECT_EQ(st.s.steadyTime, 0);
    u32 resets = 0;
    for (u32 frame = 1; frame <= 64; frame++) {
        f_001b71a0(st.addr(), 16, 0, 0, sp());
        if (st.s.steadyTime == 0) {
            resets++;
            EXPECT_EQ(frame % 32, 0u) << "the 32nd steady frame passes 500 ms";
        }
    }
    EXPECT_EQ(resets, 2u);
    st.s.lastVolume = std::nanf("");
    f_001b71a0(st.addr(), 16, 0, 0, sp());
    EXPECT_EQ(st.s.lastVolume, 1.0f) << "a NaN last volume never counts as steady";
}

TEST_F(ProfileStoreTest, TheStoreIsBuiltOnceWithOneNamedSlotPerTuningSlot) {
    run_checked([] {
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        EXPECT_EQ(store, profile_store_addr());
        EXPECT_EQ(lo32(f_001bb50c(0, 0, 0, 0, sp())), store);
        const ProfileStore& s = ref<ProfileStore>(store);
        EXPECT_EQ(wide(s.filePath), std::u16string(pk::kProfilePath));
        ASSERT_EQ((s.slots.end - s.slots.begin) / sizeof(SlotEntry), 3u);
        for (u32 i = 0; i < 3; i++) {
            const SlotEntry& e = ref<SlotEntry>(lo32(f_001b57c8(store, i, 0, 0, sp())));
            ASSERT_NE(e.ptr.obj, 0u);
            EXPECT_EQ(wide(ref<SaveSlot>(e.ptr.obj).name), u"slot" + wide(std::to_string(i)));
            EXPECT_EQ(ref<OwningBlock>(e.ptr.ctrl).use_count, 1);
            EXPECT_EQ(ref<OwningBlock>(e.ptr.ctrl).weak_count, 1);
        }
        EXPECT_EQ(lo32(f_001b57c8(store, 2, 0, 0, sp())), s.slots.begin + 24);
        EXPECT_EQ(lo32(f_001b58c0(store, 0, 0, 0, sp())), 8u);
        EXPECT_EQ(s.unlockCountdown, 1000);
        EXPECT_EQ(s.unlocks.lastId284, -1);
        EXPECT_EQ(s.unlocks.lastId288, -1);
        EXPECT_EQ(s.profileDocument.ptr.obj, 0u) << "the profile comes with the load";
    });
}

TEST_F(ProfileStoreTest, TheLevelHandOverMarksTheFinishedLevelAndPaysTheFinalRewards) {
    run_checked([] {
        Folders f;
        add_levels({u"docks", u"harbour", levelkeys::kFinalLevel});
        write_host(f.data.file("unlocks.doc"), unlockdefs::document(unlockdefs::standin_definitions()));
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        f_001be5f0(store, 0, 0, 0, sp());
        install_announcer();
        const ProfileStore& s = ref<ProfileStore>(store);
        const u32 slot = ref<SlotEntry>(lo32(f_001b57c8(store, 0, 0, 0, sp()))).ptr.obj;
        Text docks(u"docks"), harbour(u"harbour"), final_level(levelkeys::kFinalLevel);
        f_001b4870(slot, docks.addr(), 0, 0, sp());
        f_001b0d3c(slot, 2, 0, 0, sp());
        EXPECT_EQ(lo32(f_001b4d6c(slot, harbour.addr(), 0, 0, sp())), 1u);
        const LevelFlags& first = ref<LevelFlags>(s.unlocks.levelsBegin);
        EXPECT_EQ(std::vector<u8>(ptr<u8>(first.begin), ptr<u8>(first.end)), (std::vector<u8>{0, 0, 1, 0}));
        EXPECT_EQ(s32(lo32(f_001b06cc(slot, 0, 0, 0, sp()))), SAVE_STARTED);
        OutText level;
        f_001aeb70(level.addr(), slot, 0, 0, sp());
        EXPECT_EQ(level.str(), u"harbour");
        EXPECT_EQ(lo32(f_001fc1a4(store + offsetof(ProfileStore, unlocks), 0, 0, 0, sp())), 0u);

        // A saved mode without a flag (-1) and an unknown level mark nothing.
        f_001b0d3c(slot, u32(-1), 0, 0, sp());
        f_001b4d6c(slot, harbour.addr(), 0, 0, sp());
        Text unknown(u"nowhere");
        f_001b4870(slot, unknown.addr(), 0, 0, sp());
        f_001b0d3c(slot, 1, 0, 0, sp());
        f_001b4d6c(slot, harbour.addr(), 0, 0, sp());
        for (u32 l = s.unlocks.levelsBegin; l < s.unlocks.levelsEnd; l += sizeof(LevelFlags))
            for (u32 b = ref<LevelFlags>(l).begin; b < ref<LevelFlags>(l).end; b++)
                EXPECT_EQ(ref<u8>(b), (l == s.unlocks.levelsBegin && b == first.begin + 2) ? 1 : 0);

        // The final level: played within the limit and without help, both rewards.
        ps::write_int(ref<SaveSlot>(slot).slotValuesNode, pk::kSlotPlayTimeA, 7200000, sp());
        f_001b4d6c(slot, final_level.addr(), 0, 0, sp());
        EXPECT_EQ(lo32(f_001fc1a4(store + offsetof(ProfileStore, unlocks), 0, 0, 0, sp())), 2u);
        EXPECT_TRUE(ps::read_bool(ref<SaveSlot>(slot).slotValuesNode, pk::kSlotCompleted, false, sp()));
        EXPECT_TRUE(host_exists(f.saved("slot0.start.sav")));
    });
}

// The in-use marks follow the slot files: a slot whose progress file holds a game in progress is
// marked in use, one whose file holds none (its checkpoint not stored) is not, and a slot without
// a progress file keeps its mark. A mend is told in one line and stores the profile; marks that
// agree with the files change nothing and store nothing.
TEST_F(ProfileStoreTest, TheInUseMarksAreMendedFromTheSlotFiles) {
    run_checked([] {
        Folders f;
        add_levels({u"docks"});
        write_host(f.data.file("unlocks.doc"), unlockdefs::document(unlockdefs::standin_definitions()));
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        f_001be5f0(store, 0, 0, 0, sp());
        auto slot = [&](u32 i) { return ref<SlotEntry>(lo32(f_001b57c8(store, i, 0, 0, sp()))).ptr.obj; };
        auto mark = [&](u32 i) { return lo32(f_001b95fc(store, i, 0, 0, sp())) & 0xFF; };
        f_001b46a8(slot(0), 0, 0, 0, sp());  // a game in progress, the profile not told
        f_001bd4cc(store, 0, 0, 0, sp());
        slotfiles::mark_checkpoint(slot(1), false, sp());  // marked in use, its file holds no game
        f_001b46a8(slot(1), 0, 0, 0, sp());
        f_001bd4cc(store, 1, 1, 0, sp());
        f_001bd4cc(store, 2, 1, 0, sp());  // marked in use, no file
        std::remove(f.saved("slot2.progress.sav").c_str());
        ASSERT_EQ(mark(0), 0u);
        ASSERT_EQ(mark(1), 1u);
        std::remove(f.saved("profile.sav").c_str());
        testing::internal::CaptureStderr();
        EXPECT_TRUE(slotfiles::mend_marks(store, sp()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[SAVE] profile mended from the slot files: slot=0 in_use=1, slot=1 in_use=0\n");
        EXPECT_EQ(mark(0), 1u);
        EXPECT_EQ(mark(1), 0u);
        EXPECT_EQ(mark(2), 1u) << "no file tells otherwise";
        EXPECT_TRUE(host_exists(f.saved("profile.sav"))) << "the mended profile is stored";
        std::remove(f.saved("profile.sav").c_str());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(slotfiles::mend_marks(store, sp()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(host_exists(f.saved("profile.sav")));
    });
}

}  // namespace
