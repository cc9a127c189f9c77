// Seeded corruptions of valid save and definition files (bit flips, cut ends, inserted and
// overwritten bytes), each read the way the game reads it: every one loads or is refused, and a
// refused file leaves the reader's state as it was (no entry, flag or counter appears from it).
#include <random>

#include "game/gamedata/profile_keys.h"
#include "profile_test_util.h"
#include "tools/unlock_definitions_writer.h"

using namespace pftest;
namespace pk = profilekeys;

namespace {

// Each test lets the game's own calls write a valid file, keeps those bytes as the good copy, and
// then runs a fixed number of rounds on damaged copies of it. A round always damages the good
// copy, never the last round's result, so damage does not pile up, while the store, table or slot
// under test lives on from round to round. Whether a damaged file must be refused is not known
// beforehand: two tests ask loads() about the same bytes and hold the game's reader to that
// answer.
constexpr int MUTATIONS = 150;

// Makes one to four edits, each on the result of the one before, so the offset is drawn from the
// current size. The result can equal the input, for instance when a bit is flipped twice, so
// callers must not assume that it is damaged.
Bytes mutate(const Bytes& good, std::mt19937& rng) {
    Bytes b = good;
    const int edits = 1 + int(rng() % 4);
    for (int i = 0; i < edits && !b.empty(); i++) {
        const size_t at = rng() % b.size();
        switch (rng() % 4) {
            case 0:
                b[at] ^= u8(1u << (rng() % 8));
                break;
            case 1:
                // Drops at least one byte, as the offset lies below the size. Offset 0 empties the
                // file, and the loop then ends before the next draw would divide by zero.
                b.resize(at);
                break;
            case 2:
                b.insert(b.begin() + long(at), u8(rng()));
                break;
            default:
                b[at] = u8(rng());
                break;
        }
    }
    return b;
}

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }
u32 table() { return store() + offsetof(ProfileStore, unlocks); }

class SaveCorruption : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(SaveCorruption, DamagedProgressFilesRestoreNothingOrOnlyWhatTheTableHas) {
    run_checked([] {
        Folders f;
        add_levels({u"docks", u"harbour"});
        write_host(f.data.file("unlocks.doc"), unlockdefs::document(unlockdefs::standin_definitions()));
        // An unlock saves the profile too, so the store needs a document before the unlock below.
        ref<ProfileStore>(store()).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
        Text defs(pk::kUnlockDefinitionsPath), path(pk::kProgressPath);
        f_00203080(table(), defs.addr(), 0, 0, sp());
        install_announcer();
        Text name(u"first_steps");
        f_002034a0(table(), name.addr(), 0, 0, sp());
        f_001fc188(table(), 1, 2, 0, sp());
        const Bytes good = read_host(f.saved("progress.sav"));
        // The fixed seed makes round i draw the same edits in every run, so the index printed on
        // failure identifies the damaged bytes. One more draw in mutate() shifts everything after
        // it.
        std::mt19937 rng(51);
        const u32 entries = ref<UnlockTable>(table()).entries.elementCount;
        for (int i = 0; i < MUTATIONS; i++) {
            const Bytes bad = mutate(good, rng);
            write_host(f.saved("progress.sav"), bad);
            // With a backup present, the reader would fall back to it and a refusal would not
            // show.
            std::remove(f.saved("progress.sav.bak").c_str());
            f_001fcba8(table(), 0, 0, 0, sp());  // every entry unlocked: a refused file must change none
            f_00203bd4(table(), path.addr(), 0, 0, sp());
            // Seven is the whole table, as set just before the read. A file that loads may rightly
            // lower the count, so only refused ones are checked.
            if (!loads(bad)) EXPECT_EQ(lo32(f_001fc1a4(table(), 0, 0, 0, sp())), 7u) << i;
            EXPECT_EQ(ref<UnlockTable>(table()).entries.elementCount, entries) << i;
        }
    });
}

TEST_F(SaveCorruption, DamagedSlotFilesLoadRepairedOrLeaveTheSlotAsItWas) {
    run_checked([] {
        Folders f;
        const u32 slot = ps::alloc_object(sizeof(SaveSlot), sp());
        Text name(u"slot0"), level(u"docks"), gem(u"gem");
        f_001b52e0(slot, name.addr(), 0, 0, sp());
        f_001b4870(slot, level.addr(), 0, 0, sp());
        f_001adb34(slot, gem.addr(), 0, 0, sp());
        f_001b46a8(slot, 0, 0, 0, sp());
        const Bytes good = read_host(f.saved("slot0.progress.sav"));
        std::mt19937 rng(52);
        for (int i = 0; i < MUTATIONS; i++) {
            const Bytes bad = mutate(good, rng);
            write_host(f.saved("slot0.progress.sav"), bad);
            std::remove(f.saved("slot0.progress.sav.bak").c_str());
            // Compared by object, not content: a refused load must keep the very same document.
            const u32 before = ref<SaveSlot>(slot).document.ptr.obj;
            const bool loaded = lo32(f_001b41fc(slot, 0, 0, 0, sp())) != 0;
            // What the slot takes, the document loader takes too; the slot refuses more (a save
            // file always holds every chunk, which the loader does not ask).
            if (loaded) EXPECT_TRUE(loads(bad)) << i;
            if (!loaded) EXPECT_EQ(ref<SaveSlot>(slot).document.ptr.obj, before) << i;
            for (const DocCursor* c : {&ref<SaveSlot>(slot).playerNode, &ref<SaveSlot>(slot).saveGameNode,
                                       &ref<SaveSlot>(slot).slotValuesNode})
                EXPECT_TRUE(ps::valid(*c)) << i << ": every cursor is usable after the load";
            // The results are dropped; the calls only have to return, whether the load succeeded
            // or not.
            f_001b06cc(slot, 0, 0, 0, sp());
            f_001afbcc(slot, 0, 0, 0, sp());
            f_001ae0d4(slot, gem.addr(), 0, 0, sp());
        }
    });
}

TEST_F(SaveCorruption, DamagedProfilesAndDefinitionsLoadOrAreReplacedCleanly) {
    run_checked([] {
        Folders f;
        add_levels({u"docks"});
        const Bytes defs = unlockdefs::document(unlockdefs::standin_definitions());
        write_host(f.data.file("unlocks.doc"), defs);
        // The start-up writes the profile.sav that is read below as the good copy.
        f_001be5f0(store(), 0, 0, 0, sp());
        install_announcer();
        const Bytes good = read_host(f.saved("profile.sav"));
        std::mt19937 rng(53);
        for (int i = 0; i < MUTATIONS; i++) {
            // A damaged profile is replaced by a fresh one whose getters all answer.
            const Bytes bad = mutate(good, rng);
            SharedPtr doc = ps::own_document(ps::new_empty_document(sp()), sp());
            const u32 d = ps::alloc_object(sizeof(DataDocument), sp());
            u32 view[4];
            // The profile is parsed from memory, so no backup can step in.
            f_003529ac(gaddr(view), gaddr(bad.data()), u32(bad.size()), 0, sp());
            f_0033b350(d, gaddr(view), 0, 0, sp());
            // The document's first byte tells whether it loaded. If so, the fresh document is
            // released before its pointer is overwritten; if not, the failed one has no owner yet
            // and is deleted directly.
            if (ref<u8>(d)) {
                f_001adbd0(gaddr(&doc), 0, 0, 0, sp());
                doc = ps::own_document(d, sp());
            } else {
                ps::delete_document(d, sp());
            }
            ref<ProfileStore>(store()).profileDocument.ptr = doc;
            for (fn_t g :
                 {f_001b6d28, f_001b6f64, f_001b7240, f_001b78f4, f_001b7ed8, f_001b7b30, f_001b6b4c})
                g(store(), 0, 0, 0, sp());
            OutText tag;
            f_001bb330(tag.addr(), store(), 0, 0, sp());

            // Damaged definitions give entries only for what reads.
            write_host(f.data.file("unlocks.doc"), mutate(defs, rng));
            // A new table each round, so entries from an earlier round cannot count towards the
            // limit.
            alignas(8) UnlockTable t{};
            f_001fc044(gaddr(&t), 0, 0, 0, sp());
            Text path(pk::kUnlockDefinitionsPath);
            f_00203080(gaddr(&t), path.addr(), 0, 0, sp());
            EXPECT_LE((t.listEnd - t.listBegin) / sizeof(SharedSlot), 7u) << i;
            // The level comes from add_levels, not from the definitions, so damage must leave
            // exactly one.
            EXPECT_EQ((t.levelsEnd - t.levelsBegin) / sizeof(LevelFlags), 1u) << i;
            f_001b9740(gaddr(&t), 0, 0, 0, sp());
        }
    });
}

}  // namespace
