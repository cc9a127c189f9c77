// Save slots: the default layout a new slot binds, the repairs of a document with missing or
// misshapen members, the slot's life cycle through its files (start, progress, erase, load) and
// its keyed values (mode setting, play time, key lists, timed records, records by name,
// transforms).
#include <algorithm>
#include <functional>
#include <utility>

#include "../docs/doc_test_util.h"
#include "game/core/heap.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/slot_files.h"
#include "profile_test_util.h"

using namespace pftest;
namespace pk = profilekeys;

namespace {

using doctest::Access;
using doctest::TypePair;

SaveSlot& S(u32 s) { return ref<SaveSlot>(s); }

// Allocates room for a SaveSlot and has f_001b52e0 build the slot in it under the given name.
// f_001ae318 is the matching destruction, and calling it is up to the test.
u32 new_slot(const std::u16string& name) {
    const u32 s = ps::alloc_object(sizeof(SaveSlot), sp());
    Text n(name);
    f_001b52e0(s, n.addr(), 0, 0, sp());
    return s;
}

// Looks the root up afresh from the document the slot holds now. A cursor taken before a bind
// still refers to the earlier document, so tests call this again after binding another one.
DocCursor slot_root(u32 s) { return ps::root_of(S(s).document.ptr.obj, sp()); }

s32 state(u32 s) { return s32(lo32(f_001b06cc(s, 0, 0, 0, sp()))); }

// The ten root members and the types they must have (the groups' arrays empty when asked).
void expect_default_layout(u32 s, bool empty_groups = true) {
    Access a;
    DocCursor r = slot_root(s);
    for (const char16_t* node : {pk::kSlotPlayer, pk::kSlotSaveGame, pk::kSlotObjectRecords,
                                 pk::kSlotEntityRecords, pk::kSlotValues})
        EXPECT_EQ(a.type(r, node).type, 15u);
    for (const char16_t* list : {pk::kSlotKeysA, pk::kSlotKeysB, pk::kSlotTimedRecords})
        EXPECT_NE(a.array(r, list).node, -1);
    // Pairs each list of groups with the type its inner arrays must report: 5 for the int groups
    // and 13 for the key groups.
    for (auto [key, inner] : {std::pair{pk::kSlotIntGroups, 5u}, std::pair{pk::kSlotKeyGroups, 13u}}) {
        DocValueRef groups = a.array(r, key);
        ASSERT_EQ(ps::array_count(groups, sp()), 6u);
        std::vector<s32> seen;
        for (u32 i = 0; i < 6; i++) {
            DocValueRef g{};
            f_0033d2e8(gaddr(&g), gaddr(&groups), gaddr(&i), 0, sp());
            ASSERT_NE(g.node, -1) << i;
            EXPECT_EQ(g.type, inner);
            if (empty_groups) EXPECT_EQ(ps::array_count(g, sp()), 0u);
            // Compares each inner array with the ones before it. A layout that put one shared
            // array into all six elements would pass the count and type checks above, and a write
            // to one group would then show up in the others.
            for (s32 other : seen) EXPECT_NE(g.node, other) << "each group has its own array";
            seen.push_back(g.node);
        }
    }
    // The slot keeps cursors to these nodes beside the document itself. They have to be valid
    // after construction and after each bind, since tests and accessors go through them without
    // looking the nodes up again.
    for (const DocCursor* c : {&S(s).playerNode, &S(s).slotValuesNode, &S(s).saveGameNode,
                               &S(s).objectRecordsNode, &S(s).entityRecordsNode})
        EXPECT_TRUE(ps::valid(*c));
}

class SaveSlots : public testing::Test {
protected:
    // Runs before each test, so that the profile store exists by the time a slot is built.
    void SetUp() override { ensure_environment(); }
};

TEST_F(SaveSlots, ANewSlotHasItsPathsAndTheDefaultLayoutInStateEmpty) {
    run_checked([] {
        const u32 s = new_slot(u"slot7");
        EXPECT_EQ(wide(S(s).name), u"slot7");
        EXPECT_EQ(wide(S(s).startFilePath), u"root/slot7.start.sav");
        EXPECT_EQ(wide(S(s).progressFilePath), u"root/slot7.progress.sav");
        EXPECT_EQ(wide(S(s).spareFilePath), u"root/slot7.spare.sav");
        EXPECT_EQ(state(s), SAVE_EMPTY);
        EXPECT_EQ(S(s).gameFlagA, 0);
        EXPECT_EQ(S(s).gameFlagB, 0);
        expect_default_layout(s);
        const DocCursor& v = S(s).slotValuesNode;
        EXPECT_EQ(s32(lo32(f_001afbcc(s, 0, 0, 0, sp()))), 0);
        EXPECT_EQ(lo32(f_001ae77c(s, 0, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(f_001ae8cc(s, 0, 0, 0, sp())), 0u);
        // The flags must be stored as false, not merely absent: the read passes true as its
        // default, so a missing flag would come back as true and fail.
        for (const char16_t* flag : {pk::kSlotDefaultD1, pk::kSlotDefaultD2}) {
            EXPECT_TRUE(ps::has_member(v, flag, sp()));
            EXPECT_FALSE(ps::read_bool(v, flag, true, sp()));
        }
        EXPECT_EQ(ref<OwningBlock>(S(s).document.ptr.ctrl).use_count, 1) << "the slot is the only owner";
        f_001ae318(s, 0, 0, 0, sp());
    });
}

// A slot's destruction gives back everything it held: both documents with their control blocks
// and the four strings. The heap holds what it held before the slot was made.
TEST_F(SaveSlots, DestroyingASlotGivesBackEverythingItHeld) {
    run_checked([] {
        f_001ae318(new_slot(u"slot0"), 0, 0, 0, sp());  // the first slot makes the store's log channel
        Heap& heap = ref<Heap>(g_global_heap);
        const heap::Usage before = heap::usage(heap, sp());
        const u32 s = new_slot(u"slot5");
        // Shows that the slot really took memory, more than four blocks of it. Without this check
        // the equal counts at the end would also hold for a slot that allocated nothing.
        EXPECT_GT(heap::usage(heap, sp()).blocks, before.blocks + 4);
        f_001ae318(s, 0, 0, 0, sp());
        const heap::Usage after = heap::usage(heap, sp());
        EXPECT_EQ(after.blocks, before.blocks);
        EXPECT_EQ(after.bytes, before.bytes);
    });
}

// Damages the slot's own document in several ways, clones it and binds the clone, so that the
// repair works on a document the slot doesn't hold yet. Each damaged member then tells by its
// value whether it was kept, replaced or refilled from the slot.
TEST_F(SaveSlots, BindingRepairsMissingAndMisshapenMembersAndKeepsWhatIsWhole) {
    run_checked([] {
        const u32 s = new_slot(u"slot0");
        Access a;
        DocCursor r = slot_root(s);
        const u32 doc = r.document;
        // Five key groups instead of six, no save-game node, counter B without counter A, a
        // marked int group and a marked player node.
        ps::write_array_ref(r, pk::kSlotKeyGroups, ps::new_array(doc, 15, 5, sp()), sp());
        Text game(pk::kSlotSaveGame), counter(pk::kSlotPlayTimeA);
        // f_0033c460 removes a member by name. Taking out counter A while B is written as 9 leaves
        // half of a pair, which the bind has to treat as missing altogether.
        f_0033c460(gaddr(&r), game.addr(), 0, 0, sp());
        f_0033c460(gaddr(&S(s).slotValuesNode), counter.addr(), 0, 0, sp());
        ps::write_int(S(s).slotValuesNode, pk::kSlotPlayTimeB, 9, sp());
        DocValueRef groups = a.array(r, pk::kSlotIntGroups);
        u32 zero = 0;
        DocValueRef first{};
        f_0033d2e8(gaddr(&first), gaddr(&groups), gaddr(&zero), 0, sp());
        // Gives the first int group three elements. A newly made group is empty, so a count of 3
        // after the bind can only come from the group that was there before.
        f_003358f0(gaddr(&first), 3, 0, 0, sp());
        ps::write_int(S(s).playerNode, u"marker", 1, sp());
        // Set in the slot object only, not in the document. The save-game node that the bind makes
        // anew has to take the flag from here.
        S(s).gameFlagA = 1;

        SharedPtr extra{}, clone{};
        // extra becomes a second owner of the damaged document and clone the owner of its copy.
        // Both references are released by hand after the bind, and the slot goes on with its own
        // share of the clone.
        ps::share(extra, S(s).document.ptr);
        f_001adfd0(gaddr(&clone), gaddr(&extra), 0, 0, sp());
        f_001b1d54(s, gaddr(&clone), 0, 0, sp());
        f_001adbd0(gaddr(&clone), 0, 0, 0, sp());
        f_001adbd0(gaddr(&extra), 0, 0, 0, sp());

        // The groups may hold elements here, because the first int group keeps its three.
        expect_default_layout(s, false);
        // The root and the group list are fetched again, as the earlier cursors belong to the
        // document the slot has let go.
        r = slot_root(s);
        groups = a.array(r, pk::kSlotIntGroups);
        f_0033d2e8(gaddr(&first), gaddr(&groups), gaddr(&zero), 0, sp());
        EXPECT_EQ(ps::array_count(first, sp()), 3u) << "a whole int group is kept";
        EXPECT_EQ(state(s), SAVE_EMPTY);
        EXPECT_EQ(ps::read_int(S(s).saveGameNode, pk::kGameNameCounter, 5, sp()), 0);
        EXPECT_TRUE(ps::read_bool(S(s).saveGameNode, pk::kGameFlagA, false, sp())) << "from the slot's cache";
        // The three possible outcomes have different values: 9 would mean the old counter was
        // kept, 5 (the default passed in) that it is missing, and 0 that it was written anew
        // together with A.
        EXPECT_EQ(ps::read_int(S(s).slotValuesNode, pk::kSlotPlayTimeB, 5, sp()), 0) << "B goes with A";
        // The player node was whole, yet its marker must be gone: a player is not kept without the
        // saved game it belongs to.
        EXPECT_FALSE(ps::has_member(S(s).playerNode, u"marker", sp()))
            << "a missing game replaces the player";
    });
}

TEST_F(SaveSlots, BindingTheDocumentTheSlotHoldsChangesNoCount) {
    run_checked([] {
        const u32 s = new_slot(u"slot0");
        // A plain copy of the pointer pair that takes no reference, as the use count of 1 below
        // shows, so nothing has to be released for it. The slot is the only owner here: a bind
        // that dropped the held reference before taking the new one would destroy the document it
        // is about to bind.
        const SharedPtr same = S(s).document.ptr;
        f_001b1d54(s, gaddr(&same), 0, 0, sp());
        const auto& b = ref<OwningBlock>(S(s).document.ptr.ctrl);
        EXPECT_EQ(b.use_count, 1);
        EXPECT_EQ(b.weak_count, 1);
    });
}

TEST_F(SaveSlots, StartingAGameResetsTheSavedGameAndKeepsThePlayerOnlyWhenAsked) {
    run_checked([] {
        Folders f;
        // Runs the same start twice, without and with the player carried over. The marker in the
        // player node and the key in list A follow the choice, while the entity records are
        // replaced both times.
        for (u8 keep : {0, 1}) {
            const u32 s = new_slot(u"slot1");
            ps::write_int(S(s).playerNode, u"marker", 1, sp());
            Text collected(u"gem");
            f_001adb34(s, collected.addr(), 0, 0, sp());
            ps::write_int(S(s).entityRecordsNode, u"crate", 1, sp());
            Text level(u"harbour");
            EXPECT_EQ(lo32(f_001b4870(s, level.addr(), keep, 0, sp())), 1u) << int(keep);
            EXPECT_EQ(state(s), SAVE_STARTED);
            OutText saved;
            f_001aeb70(saved.addr(), s, 0, 0, sp());
            EXPECT_EQ(saved.str(), u"harbour");
            // The default is the opposite of the expected value, so a missing flag fails in both
            // runs. With keep 1, for example, the default is false and only a stored true passes.
            EXPECT_EQ(ps::read_bool(S(s).slotValuesNode, pk::kSlotCarryOver, !keep, sp()), keep != 0);
            EXPECT_EQ(ps::has_member(S(s).playerNode, u"marker", sp()), keep != 0) << int(keep);
            EXPECT_EQ(ps::array_count(S(s).keyListA, sp()), keep ? 1u : 0u);
            EXPECT_FALSE(ps::has_member(S(s).entityRecordsNode, u"crate", sp()))
                << "new entity records either way";
            EXPECT_TRUE(host_exists(f.saved("slot1.start.sav")));
            f_001ae318(s, 0, 0, 0, sp());
        }
    });
}

TEST_F(SaveSlots, ProgressIsWrittenAndReadBackAndAMissingFileChangesNothing) {
    run_checked([] {
        Folders f;
        const u32 s = new_slot(u"slot2");
        // Has to come before anything is stored. The failed load must report 0 and leave the new
        // slot in its empty state.
        EXPECT_EQ(lo32(f_001b41fc(s, 0, 0, 0, sp())), 0u) << "no progress file yet";
        EXPECT_EQ(state(s), SAVE_EMPTY);
        Text level(u"docks");
        f_001b4870(s, level.addr(), 0, 0, sp());
        // Adds 1500 to the play time and sets mode 2, values that a default document doesn't have,
        // so the second slot can only get them from the file.
        f_001af1f8(s, 1500, 0, 0, sp());
        f_001b0d3c(s, 2, 0, 0, sp());
        EXPECT_EQ(lo32(f_001b46a8(s, 0, 0, 0, sp())), 1u) << "a null world still writes";
        EXPECT_EQ(state(s), SAVE_PROGRESS);

        // A second slot of the same name has the same file paths but a default document of its
        // own, so whatever it reads back below has been through the progress file.
        const u32 back = new_slot(u"slot2");
        EXPECT_EQ(lo32(f_001b41fc(back, 0, 0, 0, sp())), 1u);
        EXPECT_EQ(state(back), SAVE_PROGRESS);
        EXPECT_EQ(lo32(f_001ae77c(back, 0, 0, 0, sp())), 1500u);
        EXPECT_EQ(lo32(f_001ae8cc(back, 0, 0, 0, sp())), 1500u);
        EXPECT_EQ(s32(lo32(f_001afbcc(back, 0, 0, 0, sp()))), 2);
        // Loading the start file after the progress file takes the slot back: its document was
        // written when the game started, so the state returns from SAVE_PROGRESS to SAVE_STARTED.
        EXPECT_EQ(lo32(f_001b4324(back, 0, 0, 0, sp())), 1u) << "the start file was written at the start";
        EXPECT_EQ(state(back), SAVE_STARTED);
    });
}

// A game that carries the player over from a finished one (completed, at the campaign's end) does
// not store its progress over the finished game's until a checkpoint has stored it; any other
// start stores its progress at once.
TEST_F(SaveSlots, AFinishedGamePlayedAgainKeepsTheProgressFileUntilACheckpoint) {
    // Only the first row holds the progress back. Each later row changes one of its conditions
    // (keep, completion, or the level, where kFinalLevel is not yet the end), and any one change
    // is enough to have the progress stored at once.
    const struct {
        bool completed;
        const char16_t* level;
        u8 keep;
        bool held;
    } cases[] = {
        {true, levelkeys::kNoFollowingLevel, 1, true},
        {true, levelkeys::kNoFollowingLevel, 0, false},
        {false, levelkeys::kNoFollowingLevel, 1, false},
        {true, levelkeys::kFinalLevel, 1, false},
    };
    for (const auto& c : cases)
        run_checked([&] {
            SCOPED_TRACE(testing::Message() << "completed " << c.completed << " keep " << int(c.keep)
                                            << " level " << ps::narrow(Text(c.level).s));
            Folders f;
            const u32 s = new_slot(u"slot0");
            Text level(c.level), first(u"hall");
            // Stores a first game at the row's level, completed or not, and takes the bytes of its
            // progress file. The second start below is measured against these bytes.
            f_001b4870(s, level.addr(), 0, 0, sp());
            if (c.completed) f_001ae50c(s, 0, 0, 0, sp());
            f_001b46a8(s, 0, 0, 0, sp());
            const Bytes before = read_host(f.saved("slot0.progress.sav"));
            f_001b4870(s, first.addr(), c.keep, 0, sp());
            // Adds play time so that the document differs from the stored game. If the next store
            // does write, the file can't match the earlier bytes by chance.
            f_001af1f8(s, 700, 0, 0, sp());
            // Storing reports success in the held case too, so the result doesn't tell whether the
            // file was written. Only the comparison of bytes shows that.
            EXPECT_EQ(lo32(f_001b46a8(s, 0, 0, 0, sp())), 1u);
            EXPECT_EQ(read_host(f.saved("slot0.progress.sav")) == before, c.held);
            EXPECT_EQ(state(s), SAVE_PROGRESS) << "the slot's own document moves on either way";
            // The checkpoint lifts the hold, but the file changes only with the store that
            // follows. In the rows without a hold the file already differs, and it has to stay
            // that way.
            slotfiles::mark_checkpoint(s, true, sp());
            f_001b46a8(s, 0, 0, 0, sp());
            EXPECT_FALSE(read_host(f.saved("slot0.progress.sav")) == before) << "a checkpoint stores it";
            f_001ae318(s, 0, 0, 0, sp());
        });
}

// A finished game played again through to the campaign's end without a checkpoint is stored
// there: it is the slot's finished game from then on.
TEST_F(SaveSlots, AFinishedGamePlayedAgainToItsEndIsStoredWithoutACheckpoint) {
    run_checked([] {
        Folders f;
        const u32 s = new_slot(u"slot0");
        Text end(levelkeys::kNoFollowingLevel), first(u"hall");
        f_001b4870(s, end.addr(), 0, 0, sp());
        f_001ae50c(s, 0, 0, 0, sp());
        f_001b46a8(s, 0, 0, 0, sp());
        f_001b4870(s, first.addr(), 1, 0, sp());
        // The rest of the test means something only if the hold is in place, so it stops here when
        // it isn't.
        ASSERT_TRUE(slotfiles::progress_held(s, sp()));
        f_001af1f8(s, 700, 0, 0, sp());
        // Moves the saved game to the campaign's end by writing its level directly. Starting a
        // game at that level instead would reset the saved game and its play time.
        ps::write_text(S(s).saveGameNode, pk::kGameLevel, end.s, sp());
        EXPECT_EQ(lo32(f_001b46a8(s, 0, 0, 0, sp())), 1u);
        EXPECT_FALSE(slotfiles::progress_held(s, sp()));
        f_001ae318(s, 0, 0, 0, sp());
        // Reads through a new slot, so the checks below see what the file holds and not what the
        // first slot has in memory. The 700 was added after the second start, which tells the
        // replayed game from the one stored before it.
        const u32 read = new_slot(u"slot0");
        ASSERT_TRUE(lo32(f_001b41fc(read, 0, 0, 0, sp())) & 0xFF);
        EXPECT_EQ(s32(lo32(f_001ae77c(read, 0, 0, 0, sp()))), 700) << "the game played again";
        EXPECT_FALSE(slotfiles::progress_held(read, sp()));
        EXPECT_TRUE(slotfiles::finished(read, sp()));
        f_001ae318(read, 0, 0, 0, sp());
    });
}

TEST_F(SaveSlots, ErasingWritesTheDefaultToBothFilesAndKeepsTheSecondStartFlag) {
    run_checked([] {
        Folders f;
        const u32 s = new_slot(u"slot0");
        Text level(u"docks");
        f_001b4870(s, level.addr(), 0, 0, sp());
        // Both flags start at 1, so the erase shows which one it clears (A) and which one it
        // leaves alone (B).
        S(s).gameFlagA = S(s).gameFlagB = 1;
        EXPECT_EQ(lo32(f_001b406c(s, 0, 0, 0, sp())), 1u);
        EXPECT_EQ(S(s).gameFlagA, 0);
        EXPECT_EQ(S(s).gameFlagB, 1);
        EXPECT_EQ(state(s), SAVE_EMPTY);
        const Bytes start = read_host(f.saved("slot0.start.sav")),
                    progress = read_host(f.saved("slot0.progress.sav"));
        // Two empty reads would compare equal, so the start file must be shown to have content
        // before the comparison below counts.
        EXPECT_FALSE(start.empty());
        EXPECT_EQ(start, progress);
    });
}

// Whether a file's bytes hold a text, in either of the encodings a document may keep it in.
bool holds_text(const Bytes& file, const std::string& text) {
    // Builds the sixteen-bit form by putting a zero byte after each character, low byte first:
    // "ab" becomes 61 00 62 00. This fits plain ASCII texts such as the markers used here.
    Bytes wide16;
    for (char c : text) wide16.insert(wide16.end(), {uint8_t(c), 0});
    for (const Bytes& b : {Bytes(text.begin(), text.end()), wide16})
        if (std::search(file.begin(), file.end(), b.begin(), b.end()) != file.end()) return true;
    return false;
}

// A slot's file holds what its document's root reaches, and nothing the game has let go: a new
// game's start file none of the records, player and key list it replaced, the progress stored
// after the records are removed none of theirs (and still the player and the key list).
TEST_F(SaveSlots, AFileHoldsNothingTheSlotLetGo) {
    // Each marker is a text of its own that is no part of another, so finding one in a file's
    // bytes tells exactly which of the three was stored.
    const std::string records = "record_left_behind", player = "player_left_behind", gem = "gem_left_behind";
    const struct {
        const char* what;
        const char* file;
        // Each function must also cause its file to be written, since the file is read right after
        // the call. Starting a game writes the start file, and the second case stores the progress
        // itself.
        std::function<void(u32)> let_go;
        std::vector<std::string> kept, gone;
    } cases[] = {
        {"a new game",
         "slot0.start.sav",
         [](u32 s) {
             Text level(u"hall");
             f_001b4870(s, level.addr(), 0, 0, sp());
         },
         {},
         {records, player, gem}},
        {"the records removed",
         "slot0.progress.sav",
         [](u32 s) {
             for (const char16_t* name : {u"crate_1", u"crate_2"}) {
                 Text n(name);
                 f_001b0fd0(s, n.addr(), 0, 0, sp());
             }
             f_001b46a8(s, 0, 0, 0, sp());
         },
         {player, gem},
         {records}},
    };
    for (const auto& c : cases)
        run_checked([&] {
            SCOPED_TRACE(c.what);
            Folders f;
            const u32 s = new_slot(u"slot0");
            Text level(u"docks"), marker(wide(records)), pose(wide(player)), collected(wide(gem));
            f_001b4870(s, level.addr(), 0, 0, sp());
            // Makes two entity records, the last argument of 1 asking for a record to be created
            // when none has the name. Both carry the same marker, so the text leaves the file only
            // when both records are gone.
            for (const char16_t* name : {u"crate_1", u"crate_2"}) {
                Text n(name);
                DocCursor record{};
                f_001b1068(gaddr(&record), s, n.addr(), 1, sp());
                ps::write_text(record, u"state", marker.s, sp());
            }
            ps::write_text(S(s).playerNode, u"pose", pose.s, sp());
            f_001adb34(s, collected.addr(), 0, 0, sp());
            // The progress file must hold all three markers first. Otherwise their absence later
            // would prove nothing about what the slot let go.
            ASSERT_EQ(lo32(f_001b46a8(s, 0, 0, 0, sp())), 1u);
            for (const std::string& t : {records, player, gem})
                ASSERT_TRUE(holds_text(read_host(f.saved("slot0.progress.sav")), t)) << t << " is stored";
            c.let_go(s);
            const Bytes file = read_host(f.saved(c.file));
            for (const std::string& t : c.kept) EXPECT_TRUE(holds_text(file, t)) << t;
            for (const std::string& t : c.gone) EXPECT_FALSE(holds_text(file, t)) << t;
            f_001ae318(s, 0, 0, 0, sp());
        });
}

TEST_F(SaveSlots, StateAndModeTextsReadBackAndUnknownOnesReadAsTheirDefault) {
    run_checked([] {
        const u32 s = new_slot(u"slot0");
        // The value goes in as an unsigned word, so -1 is passed as 0xFFFFFFFF. As a state it is
        // unknown and reads 0, like 5.
        const struct { s32 written, read; } states[] = {{1, 1}, {2, 2}, {0, 0}, {5, 0}, {-1, 0}};
        for (const auto& c : states) {
            f_001aeccc(s, u32(c.written), 0, 0, sp());
            EXPECT_EQ(state(s), c.read) << c.written;
        }
        // Unlike a state, a mode of -1 is a value of its own and reads back. Writing 7 comes right
        // after 3 and must read 0, so an unknown mode doesn't leave the earlier one in place.
        const struct {
            s32 written, read;
        } modes[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {-5, 0}};
        for (const auto& c : modes) {
            f_001b0d3c(s, u32(c.written), 0, 0, sp());
            EXPECT_EQ(s32(lo32(f_001afbcc(s, 0, 0, 0, sp()))), c.read) << c.written;
        }
        Text mode(pk::kSlotMode);
        f_0033c460(gaddr(&S(s).slotValuesNode), mode.addr(), 0, 0, sp());
        EXPECT_EQ(s32(lo32(f_001afbcc(s, 0, 0, 0, sp()))), 0) << "a missing mode reads 0";
    });
}

TEST_F(SaveSlots, KeyListsTimedRecordsAndRecordsByNameKeepWhatIsStored) {
    run_checked([] {
        const u32 s = new_slot(u"slot0");
        Text gem(u"gem"), coin(u"coin");
        // The list takes duplicates: both calls report 1 and the count becomes 2. The lookup
        // further down answers 1 for a stored key and 0 for one never added.
        EXPECT_EQ(lo32(f_001adb34(s, gem.addr(), 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(f_001adb34(s, gem.addr(), 0, 0, sp())), 1u);
        EXPECT_EQ(ps::array_count(S(s).keyListA, sp()), 2u) << "appended twice";
        EXPECT_EQ(lo32(f_001ae0d4(s, gem.addr(), 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(f_001ae0d4(s, coin.addr(), 0, 0, sp())), 0u);

        // Gives the timed list two elements, so 0 and 1 are the only valid indexes for the calls
        // below.
        f_001adb2c(s, 2, 0, 0, sp());
        EXPECT_EQ(lo32(f_001adb24(s, 0, 0, 0, sp())), 2u);
        Text a(u"open"), b(u"gate");
        // The fifth argument goes on the guest stack, and StackArgs gives the stack pointer to
        // call with. The -40 travels as its unsigned bit pattern and must come back negative.
        f_001aeeb0(s, 1, a.addr(), b.addr(), StackArgs(sp(), {u32(-40)}).sp);
        f_001aeeb0(s, 5, a.addr(), b.addr(), StackArgs(sp(), {7}).sp);  // past the end: nothing
        Text first(u"x"), second(u"y");
        // Starts at a value that is neither the stored -40 nor the empty 0, so an output that was
        // never written would show.
        s32 value = 99;
        f_001af668(s, 1, first.addr(), second.addr(), StackArgs(sp(), {gaddr(&value)}).sp);
        EXPECT_EQ(first.str(), u"open");
        EXPECT_EQ(second.str(), u"gate");
        EXPECT_EQ(value, -40);
        // Element 0 was never filled. The outputs still hold "open", "gate" and -40 from the read
        // before, so the empty results show that they are overwritten and not just left alone.
        f_001af668(s, 0, first.addr(), second.addr(), StackArgs(sp(), {gaddr(&value)}).sp);
        EXPECT_EQ(first.str(), u"") << "an element without a record reads empty";
        EXPECT_EQ(value, 0);

        Text crate(u"crate_3");
        // The last argument decides what happens to an unknown name: 0 only looks and gives an
        // invalid cursor, 1 makes the record. Asking with 0 first shows that looking creates
        // nothing.
        DocCursor none{}, made{}, again{};
        f_001b1068(gaddr(&none), s, crate.addr(), 0, sp());
        EXPECT_FALSE(ps::valid(none));
        f_001b1068(gaddr(&made), s, crate.addr(), 1, sp());
        EXPECT_TRUE(ps::valid(made));
        f_001b1068(gaddr(&again), s, crate.addr(), 1, sp());
        EXPECT_EQ(again.node, made.node) << "the second call finds the first record";
        EXPECT_EQ(lo32(f_001b0fd0(s, crate.addr(), 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(f_001b0fd0(s, crate.addr(), 0, 0, sp())), 0u);
        DocCursor object{};
        f_001b1178(gaddr(&object), s, crate.addr(), 1, sp());
        EXPECT_TRUE(ps::valid(object));
        EXPECT_NE(object.node, made.node) << "object records live in their own node";
    });
}

TEST_F(SaveSlots, TransformsRoundTripTwelveFloatsAndOtherShapesReadAsTheIdentity) {
    run_checked([] {
        const u32 s = new_slot(u"slot0");
        const DocCursor& node = S(s).playerNode;
        Text key(u"pose");
        float m[16];
        // None of the sixteen values is zero, so each one that isn't stored stands out. The fourth
        // of every row is dropped, leaving 12: m[3] = 3.5 reads back as 0, while m[4] = 4.5
        // survives.
        for (u32 i = 0; i < 16; i++) m[i] = float(i) + 0.5f;
        f_001adca4(gaddr(&node), key.addr(), gaddr(m), 0, sp());
        float back[16];
        f_001afdf4(gaddr(back), gaddr(&node), key.addr(), 0, sp());
        for (u32 i = 0; i < 16; i++) EXPECT_EQ(back[i], i % 4 == 3 ? 0.0f : m[i]) << i;
        // Tries one element fewer and one more than the twelve a transform has. Either array must
        // be refused as a whole and read as the identity, with 1 at indexes 0, 5 and 10 and 0
        // elsewhere, index 15 included.
        for (u32 n : {11u, 13u}) {
            ps::write_array_ref(node, key.addr(), ps::new_array(node.document, 10, n, sp()), sp());
            f_001afdf4(gaddr(back), gaddr(&node), key.addr(), 0, sp());
            for (u32 i = 0; i < 16; i++) EXPECT_EQ(back[i], (i == 0 || i == 5 || i == 10) ? 1.0f : 0.0f) << n;
            // Writing over the misshapen array must leave exactly twelve elements, neither
            // appending to the 11 nor keeping the thirteenth.
            f_001adca4(gaddr(&node), key.addr(), gaddr(m), 0, sp());
            EXPECT_EQ(ps::array_count(ps::array_at(node, key.addr(), sp()), sp()), 12u)
                << "replaced by twelve";
        }
    });
}

}  // namespace
