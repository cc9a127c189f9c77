// The player's save files across runs of the game (each run a process of its own over one save
// folder): the first start, a setting read back in the next run, saves cut short at any point
// (the old or the new file stays whole), and damaged profile, progress and slot files (reported,
// kept aside, replaced by their backup or a fresh start, and never the cause of lost progress),
// saves cut after any of their chunks (never kept as the backup), and pipes, directories and link
// loops in place of save files (refused at once, with a line naming them).
#include "game/gamedata/save_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "game/core/heap.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/profile_keys.h"
#include "game/render/file_streams.h"
#include "profile_test_util.h"
#include "run_end.h"
#include "tools/doc_writer.h"
#include "tools/unlock_definitions_writer.h"

using namespace pftest;
namespace pk = profilekeys;

namespace {

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }
u32 unlocks() { return store() + offsetof(ProfileStore, unlocks); }

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// One run of the game's start-up profile step.
void start_up() { f_001be5f0(store(), 0, 0, 0, sp()); }

bool unlocked(const char* name) {
    Text n(wide(std::string(name)));
    const u32 slot = lo32(f_00202e74(unlocks() + offsetof(UnlockTable, entries), n.addr(), 0, 0, sp()));
    const u32 e = slot ? ref<SharedPtr>(slot).obj : 0;
    return e && ref<UnlockEntry>(e).unlocked;
}

void unlock(const char* name) {
    Text n(wide(std::string(name)));
    f_002034a0(unlocks(), n.addr(), 0, 0, sp());
}

// A save folder with the stand-in definitions.
struct Game {
    Folders f{false};
    Game() {
        write_host(f.data.file("unlocks.doc"), unlockdefs::document(unlockdefs::standin_definitions()));
    }
    // The run's process: its mounts and levels, then the start-up.
    void start() {
        f.mount_all();
        add_levels({u"docks", u"harbour", levelkeys::kFinalLevel});
        start_up();
        install_announcer();
    }
    std::string profile() const { return f.saved("profile.sav"); }
    std::string progress() const { return f.saved("progress.sav"); }
    // Runs one start-up and then `then` in a process of its own; false when it did not return.
    bool run(const std::function<void()>& then, int timeout_s = 120) {
        const cvtest::RunResult r = run_checked(
            [&] {
                start();
                then();
            },
            timeout_s);
        last_err = r.err;
        return r.status == 0;
    }
    std::string last_err;
};

// The damages a file can come with.
struct Damage {
    const char* label;
    Bytes (*apply)(const Bytes&);
};
const Damage kDamages[] = {
    {"truncated", [](const Bytes& b) { return Bytes(b.begin(), b.begin() + b.size() / 2); }},
    {"bit flipped",
     [](const Bytes& b) {
         Bytes c = b;
         c[c.size() - 3] ^= 0x10;
         return c;
     }},
    {"empty", [](const Bytes&) { return Bytes{}; }},
    {"wrong magic",
     [](const Bytes& b) {
         Bytes c = b;
         c[0] = 'X';
         return c;
     }},
};

class SaveFiles : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(SaveFiles, TheFirstStartWritesTheDefaultsAndLaterRunsReadWhatWasSet) {
    Game g;
    ASSERT_TRUE(g.run([] {
        EXPECT_EQ(asf(lo32(f_001b76b8(store(), 0, 0, 0, sp()))), pk::kDefaultMusicVolume);
        EXPECT_EQ(lo32(f_001fc1a4(unlocks(), 0, 0, 0, sp())), 0u) << "nothing unlocked";
        f_001bc650(store(), 2, 0, 0, sp());
    })) << g.last_err;
    EXPECT_TRUE(loads(read_host(g.profile())));
    EXPECT_TRUE(loads(read_host(g.progress())));
    g.run([] { EXPECT_EQ(s32(lo32(f_001b7240(store(), 0, 0, 0, sp()))), 2) << "read back in the next run"; });
    EXPECT_EQ(g.last_err.find("[SAVE]"), std::string::npos) << g.last_err;
}

TEST_F(SaveFiles, ADamagedProfileIsKeptAsideAndCostsNoProgress) {
    for (const Damage& d : kDamages) {
        Game g;
        ASSERT_TRUE(g.run([] {
            f_001bc650(store(), 3, 0, 0, sp());
            unlock("first_steps");
        })) << g.last_err;
        const Bytes good = read_host(g.profile()), progress = read_host(g.progress());
        const Bytes damaged = d.apply(good);
        write_host(g.profile(), damaged);
        g.run([] {
            EXPECT_TRUE(unlocked("first_steps")) << "the progress survives";
            EXPECT_EQ(s32(lo32(f_001b7240(store(), 0, 0, 0, sp()))), 3) << "the backup's setting";
        });
        EXPECT_NE(
            g.last_err.find("[SAVE] damaged file=" + g.profile() + " kept=" + g.profile() + ".damaged\n"),
            std::string::npos)
            << d.label << "\n"
            << g.last_err;
        // Met by its reader and by the store that replaces it: one line, one name for the copy.
        EXPECT_EQ(count_of(g.last_err, "[SAVE] damaged file="), 1u) << d.label << "\n" << g.last_err;
        EXPECT_NE(g.last_err.find("[SAVE] using backup=" + g.profile() + ".bak"), std::string::npos)
            << d.label;
        EXPECT_EQ(read_host(g.f.saved("profile.sav.damaged")), damaged) << d.label;

        // Without a backup: a fresh profile, the progress still there, the damaged copy kept.
        write_host(g.profile(), damaged);
        std::remove(g.f.saved("profile.sav.bak").c_str());
        g.run([] {
            EXPECT_TRUE(unlocked("first_steps")) << "the progress survives a fresh profile";
            EXPECT_EQ(s32(lo32(f_001b7240(store(), 0, 0, 0, sp()))), 0) << "the defaults";
            f_001bc650(store(), 1, 0, 0, sp());
        });
        EXPECT_EQ(read_host(g.f.saved("profile.sav.damaged")), damaged) << d.label << ": never overwritten";
        EXPECT_TRUE(loads(read_host(g.profile())));
    }
}

TEST_F(SaveFiles, ADamagedProgressFileFallsBackToItsBackupAndIsKeptAside) {
    for (const Damage& d : kDamages) {
        Game g;
        ASSERT_TRUE(g.run([] {
            unlock("first_steps");
            unlock(unlockdefs::narrow(pk::kRewardFast).c_str());
        })) << g.last_err;
        const Bytes damaged = d.apply(read_host(g.progress()));
        write_host(g.progress(), damaged);
        g.run([] { EXPECT_TRUE(unlocked("first_steps")) << "from the backup, written by the earlier save"; });
        EXPECT_NE(g.last_err.find("[SAVE] damaged file=" + g.progress()), std::string::npos)
            << d.label << g.last_err;
        // Without a backup the table starts fresh; the damaged file stays aside.
        write_host(g.progress(), damaged);
        std::remove(g.f.saved("progress.sav.bak").c_str());
        g.run([] { EXPECT_FALSE(unlocked("first_steps")); });
        EXPECT_EQ(read_host(g.f.saved("progress.sav.damaged")), damaged) << d.label;
    }
}

TEST_F(SaveFiles, ADamagedSlotFileLoadsItsBackupOrNothing) {
    for (const Damage& d : kDamages) {
        Game g;
        ASSERT_TRUE(g.run([] {
            const u32 slot = ref<SlotEntry>(lo32(f_001b57c8(store(), 1, 0, 0, sp()))).ptr.obj;
            Text level(u"docks"), harbour(u"harbour");
            f_001b4870(slot, level.addr(), 0, 0, sp());
            f_001b46a8(slot, 0, 0, 0, sp());
            f_001b4870(slot, harbour.addr(), 1, 0, sp());
            f_001b46a8(slot, 0, 0, 0, sp());
        })) << g.last_err;
        const std::string file = g.f.saved("slot1.progress.sav");
        const Bytes damaged = d.apply(read_host(file));
        write_host(file, damaged);
        g.run([] {
            const u32 slot = ref<SlotEntry>(lo32(f_001b57c8(store(), 1, 0, 0, sp()))).ptr.obj;
            EXPECT_EQ(lo32(f_001b41fc(slot, 0, 0, 0, sp())), 1u);
            EXPECT_EQ(s32(lo32(f_001b06cc(slot, 0, 0, 0, sp()))), SAVE_PROGRESS);
            OutText level;
            f_001aeb70(level.addr(), slot, 0, 0, sp());
            EXPECT_EQ(level.str(), u"docks") << "the progress saved before the last";
        });
        EXPECT_NE(g.last_err.find("[SAVE] damaged file=" + file), std::string::npos) << d.label;
        // The start-up's question about the slot and the slot's load both read it: one line.
        EXPECT_EQ(count_of(g.last_err, "[SAVE] using backup=" + file + ".bak\n"), 1u)
            << d.label << g.last_err;
        write_host(file, damaged);
        std::remove((file + ".bak").c_str());
        g.run([] {
            const u32 slot = ref<SlotEntry>(lo32(f_001b57c8(store(), 1, 0, 0, sp()))).ptr.obj;
            EXPECT_EQ(lo32(f_001b41fc(slot, 0, 0, 0, sp())), 0u);
            EXPECT_EQ(s32(lo32(f_001b06cc(slot, 0, 0, 0, sp()))), SAVE_EMPTY) << "the slot is left as it was";
        });
    }
}

// ---- profiles that lack what a first start writes ----

DocCursor profile_root() { return ps::root_of(ref<ProfileStore>(store()).profileDocument.ptr.obj, sp()); }

std::u16string default_language() {
    OutText key;
    f_001b666c(key.addr(), store(), 0, 0, sp());
    return key.str();
}
std::u16string stored_language() {
    OutText key;
    f_001b6504(key.addr(), store(), 0, 0, sp());
    return key.str();
}

// A value a first start writes: the first start's and a player's value of it.
struct FirstValue {
    const char16_t* key;
    char kind;  // 'f' float, 'i' int, 'b' bool
    float first, player;
};
const FirstValue kFirstValues[] = {
    {pk::kFormatNumber, 'f', pk::kFormatNumberValue, 2.0f},
    {pk::kIntegerDefault, 'i', 0, 2},
    {pk::kSubtitles, 'b', 1, 0},
    {pk::kVibration, 'b', 1, 0},
    {pk::kCameraShake, 'b', 0, 1},
    {pk::kControlScheme, 'i', 0, 3},
    {pk::kMusicVolume, 'f', pk::kDefaultMusicVolume, 0.25f},
    {pk::kEffectsVolume, 'f', pk::kDefaultEffectsVolume, 0.5f},
    {pk::kBrightness, 'f', pk::kDefaultBrightness, 0.75f},
    {pk::kInvertLook, 'b', 0, 1},
    {pk::kAutoAim, 'b', 0, 1},
};
constexpr char16_t kPlayerLanguage[] = u"fr";

void write_value(const FirstValue& v, float value) {
    const DocCursor r = profile_root();
    if (v.kind == 'f') ps::write_float(r, v.key, value, sp());
    if (v.kind == 'i') ps::write_int(r, v.key, s32(value), sp());
    if (v.kind == 'b') ps::write_bool(r, v.key, value != 0 ? 1 : 0, sp());
}
float read_value(const FirstValue& v) {
    const DocCursor r = profile_root();
    if (v.kind == 'f') return ps::read_float(r, v.key, -1.0f, sp());
    if (v.kind == 'i') return float(ps::read_int(r, v.key, -1, sp()));
    return ps::has_member(r, v.key, sp()) ? float(ps::read_bool(r, v.key, false, sp())) : -1.0f;
}
void drop_member(const char16_t* key) {
    DocCursor r = profile_root();
    Text k(key);
    f_0033c460(gaddr(&r), k.addr(), 0, 0, sp());
}
void save_profile() { f_001bb934(store(), 0, 0, 0, sp()); }

// A first start cut short right after its first store (the profile's, holding the format number
// only) leaves a whole profile without a language: the next start reads it with every value the
// first start writes, the language the default one, with one line, and stores it so; the start
// after that has nothing to mend.
TEST_F(SaveFiles, AFirstStartCutAfterItsFirstStoreIsMendedByTheNextStart) {
    Game g;
    const cvtest::RunResult cut = cvtest::run_in_child([&] {
        ensure_environment();
        g_save_faults.crash_at_step = SAVE_STEP_RENAMED;
        g.start();
        std::exit(0);
    });
    ASSERT_EQ(cut.status, SAVE_FAULT_EXIT) << cut.err;
    ASSERT_TRUE(loads(read_host(g.profile()))) << "a whole profile";
    const auto first_start_values = [] {
        EXPECT_EQ(stored_language(), default_language());
        EXPECT_NE(s32(lo32(f_001b5fc4(store(), Text(stored_language()).addr(), 0, 0, sp()))), -1);
        EXPECT_EQ(asf(lo32(f_001b6d28(store(), 0, 0, 0, sp()))), pk::kDefaultBrightness);
        EXPECT_EQ(asf(lo32(f_001b76b8(store(), 0, 0, 0, sp()))), pk::kDefaultMusicVolume);
        for (const FirstValue& v : kFirstValues)
            EXPECT_EQ(read_value(v), v.first) << unlockdefs::narrow(v.key);
    };
    ASSERT_TRUE(g.run(first_start_values)) << g.last_err;
    const std::string line =
        "[SAVE] profile file=" + g.profile() + " lacked what a first start writes; mended: language=" +
        unlockdefs::narrow(default_language().c_str()) +
        ", difficulty=0, vibration=1, camera_shake=0, control_scheme=0, music_volume=0.8, "
        "effects_volume=1, brightness=0.5, invert_look=0, auto_aim=0, subtitles=1\n";
    EXPECT_EQ(count_of(g.last_err, line), 1u) << g.last_err;
    ASSERT_TRUE(g.run(first_start_values)) << g.last_err;
    EXPECT_EQ(g.last_err.find("lacked"), std::string::npos) << "stored mended: " << g.last_err;
}

// A profile that lacks one value a first start writes, or whose language is not one of the list,
// gets the first start's value for that one only: every value the player set stays.
TEST_F(SaveFiles, AProfileLackingOneValueGetsTheFirstStartsValueAndKeepsThePlayers) {
    struct Case {
        const char* label;
        void (*damage)();
        const char16_t* key;  // the one mended
        std::string shown;    // its part of the line
    };
    std::vector<Case> cases = {
        {"no language", [] { drop_member(pk::kLanguage); }, pk::kLanguage, ""},
        {"a language the list lacks",
         [] { ps::write_text(profile_root(), pk::kLanguage, Text(u"xx").s, sp()); }, pk::kLanguage,
         " (in place of \"xx\", not a language of the list)"},
        {"a language stored as a number", [] { ps::write_int(profile_root(), pk::kLanguage, 3, sp()); },
         pk::kLanguage, " (in place of a value that is no language)"},
    };
    for (const FirstValue& v : kFirstValues) cases.push_back({"", nullptr, v.key, ""});
    for (const Case& c : cases) {
        const std::string label = c.damage ? c.label : "no " + unlockdefs::narrow(c.key);
        SCOPED_TRACE(label);
        Game g;
        const char16_t* dropped = c.key;
        const bool drop_only = !c.damage;
        ASSERT_TRUE(g.run([&] {
            ps::write_text(profile_root(), pk::kLanguage, Text(kPlayerLanguage).s, sp());
            for (const FirstValue& v : kFirstValues) write_value(v, v.player);
            if (drop_only)
                drop_member(dropped);
            else
                c.damage();
            save_profile();
        })) << g.last_err;
        ASSERT_TRUE(g.run([&] {
            const bool language = dropped == pk::kLanguage;
            EXPECT_EQ(stored_language(), language ? default_language() : kPlayerLanguage);
            for (const FirstValue& v : kFirstValues)
                EXPECT_EQ(read_value(v), v.key == dropped ? v.first : v.player) << unlockdefs::narrow(v.key);
        })) << g.last_err;
        std::string value;
        for (const FirstValue& v : kFirstValues)
            if (v.key == c.key) {
                std::ostringstream text;
                text << v.first;
                value = text.str();
            }
        if (c.key == pk::kLanguage) value = unlockdefs::narrow(default_language().c_str());
        const std::string line = "[SAVE] profile file=" + g.profile() +
                                 " lacked what a first start writes; mended: " + unlockdefs::narrow(c.key) +
                                 "=" + value + c.shown + "\n";
        EXPECT_EQ(count_of(g.last_err, "[SAVE] profile file="), 1u) << g.last_err;
        EXPECT_NE(g.last_err.find(line), std::string::npos) << g.last_err;
    }
}

// A save cut short anywhere, by a crash while the new files are written or while they replace
// the old ones, leaves each file either the old or the new one, whole.
TEST_F(SaveFiles, ASaveCutAtAnyPointLeavesTheOldOrTheNewFileWhole) {
    Game g;
    ASSERT_TRUE(g.run([] { f_001bc650(store(), 1, 0, 0, sp()); })) << g.last_err;
    const Bytes old_profile = read_host(g.profile()), old_progress = read_host(g.progress());
    // The files the next save writes, from a run that completes it.
    const std::string probe = g.f.save.path() + "/probe";
    cvtest::RunResult dry = cvtest::run_in_child([&] {
        ensure_environment();
        g.start();
        unlock("first_steps");
        write_host(probe, read_host(g.profile()));
        write_host(probe + "2", read_host(g.progress()));
        std::exit(0);
    });
    ASSERT_EQ(dry.status, 0) << dry.err;
    const Bytes new_profile = read_host(probe), new_progress = read_host(probe + "2");
    write_host(g.profile(), old_profile);
    write_host(g.progress(), old_progress);
    ASSERT_NE(new_progress, old_progress);

    // Between the runs both files are put back as they were, and what a cut run left under a
    // temporary name goes: the next start would put a whole one in place of its file.
    const auto put_back = [&] {
        write_host(g.profile(), old_profile);
        write_host(g.progress(), old_progress);
        for (const std::string& f :
             {g.profile(), g.progress(), g.profile() + BACKUP_SUFFIX, g.progress() + BACKUP_SUFFIX})
            std::remove((f + SAVE_SUFFIX).c_str());
    };
    const u32 total = u32(new_profile.size() + new_progress.size());
    std::vector<s64> cuts;
    for (u32 k = 0; k < total; k += 97) cuts.push_back(k);
    for (u32 k :
         {1u, u32(new_profile.size()) - 1, u32(new_profile.size()), u32(new_profile.size()) + 1, total - 1})
        cuts.push_back(k);
    for (s64 cut : cuts) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ensure_environment();
            g.start();
            g_save_faults.crash_after_bytes = cut;
            unlock("first_steps");
            std::exit(0);
        });
        EXPECT_EQ(r.status, SAVE_FAULT_EXIT) << cut;
        const Bytes p = read_host(g.profile()), q = read_host(g.progress());
        EXPECT_TRUE(p == old_profile || p == new_profile) << "profile after a cut at " << cut;
        EXPECT_TRUE(q == old_progress || q == new_progress) << "progress after a cut at " << cut;
        put_back();
    }
    // Made on the game's thread, the stores are finished by the storing thread, which the
    // process's exit waits for: cut there at each step too.
    for (const bool game_thread : {false, true})
        for (s32 step : {SAVE_STEP_SYNCED, SAVE_STEP_BACKUP, SAVE_STEP_RENAMED}) {
            SCOPED_TRACE(game_thread ? "on the game thread" : "on another thread");
            const cvtest::RunResult r = cvtest::run_in_child([&] {
                ensure_environment();
                g.start();
                if (game_thread) runend::claim_game_thread();
                g_save_faults.crash_at_step = step;
                unlock("first_steps");
                std::exit(0);
            });
            EXPECT_EQ(r.status, SAVE_FAULT_EXIT) << step;
            const Bytes p = read_host(g.profile());
            EXPECT_EQ(p, step == SAVE_STEP_RENAMED ? new_profile : old_profile) << step;
            EXPECT_TRUE(loads(p)) << step;
            EXPECT_TRUE(loads(read_host(g.f.saved("profile.sav.bak")))) << step;
            EXPECT_EQ(read_host(g.progress()), old_progress) << "the progress is stored after the profile";
            put_back();
        }
}

// ---- saves cut after a chunk, versions, and what is not a file ----

// The file cut right after its first `chunks` chunks (the magic and version stay).
Bytes cut_after_chunks(const Bytes& b, int chunks) {
    size_t at = 8;
    for (int i = 0; i < chunks && at + 12 <= b.size(); i++) {
        u32 length = 0;
        std::memcpy(&length, &b[at + 4], 4);
        at += 12 + length + (4 - length % 4) % 4;
    }
    return Bytes(b.begin(), b.begin() + long(std::min(at, b.size())));
}

u32 slot_at(u32 index) { return ref<SlotEntry>(lo32(f_001b57c8(store(), index, 0, 0, sp()))).ptr.obj; }

std::u16string slot_level(u32 index) {
    const u32 slot = slot_at(index);
    if (!lo32(f_001b41fc(slot, 0, 0, 0, sp()))) return u"(not loaded)";
    OutText level;
    f_001aeb70(level.addr(), slot, 0, 0, sp());
    return level.str();
}

// One kind of save file: what the first runs save (twice, so that its backup holds it too), the
// save a later run makes, and the check that the first runs' save is what the game reads.
struct SaveKind {
    const char* file;
    void (*first)();
    void (*again)();
    void (*expect_first)();
};
const SaveKind kSaveKinds[] = {
    {"profile.sav",
     [] {
         f_001bc650(store(), 3, 0, 0, sp());
         unlock("first_steps");  // saves the profile once more
     },
     [] { f_001bc650(store(), 1, 0, 0, sp()); },
     [] { EXPECT_EQ(s32(lo32(f_001b7240(store(), 0, 0, 0, sp()))), 3) << "the player's setting"; }},
    {"progress.sav",
     [] {
         unlock("first_steps");
         unlock(unlockdefs::narrow(pk::kRewardFast).c_str());
     },
     [] { unlock("hunter"); }, [] { EXPECT_TRUE(unlocked("first_steps")) << "the player's progress"; }},
    {"slot1.progress.sav",
     [] {
         Text docks(u"docks");
         f_001b4870(slot_at(1), docks.addr(), 0, 0, sp());
         f_001b46a8(slot_at(1), 0, 0, 0, sp());
         f_001b46a8(slot_at(1), 0, 0, 0, sp());
     },
     [] { f_001b46a8(slot_at(1), 0, 0, 0, sp()); },
     [] { EXPECT_EQ(slot_level(1), u"docks") << "the slot's progress"; }},
};

// A save cut right after any of its chunks is refused and set aside, and the next save keeps the
// good backup, not the cut file: a second fault in a row still finds the player's save.
TEST_F(SaveFiles, ASaveCutAfterAnyOfItsChunksNeverTakesTheBackupsPlace) {
    for (const SaveKind& k : kSaveKinds) {
        Game g;
        ASSERT_TRUE(g.run(k.first)) << g.last_err;
        const std::string file = g.f.saved(k.file), backup = file + ".bak";
        const Bytes good = read_host(file), good_backup = read_host(backup);
        ASSERT_TRUE(loads(good_backup)) << k.file << ": the first runs leave a backup";
        for (int chunks = 1; chunks < 7; chunks++) {
            const std::string what = std::string(k.file) + " cut after chunk " + std::to_string(chunks);
            write_host(file, cut_after_chunks(good, chunks));
            write_host(backup, good_backup);
            g.run([&] {
                k.expect_first();
                k.again();
            });
            EXPECT_NE(g.last_err.find("[SAVE] damaged file=" + file), std::string::npos) << what << "\n"
                                                                                         << g.last_err;
            EXPECT_EQ(read_host(backup), good_backup) << what << ": the cut file never becomes the backup";
            EXPECT_TRUE(loads(read_host(file))) << what << ": the save wrote a whole file";
            // The second fault in a row.
            write_host(file, cut_after_chunks(read_host(file), chunks));
            g.run(k.expect_first);
            EXPECT_NE(g.last_err.find("[SAVE] using backup=" + backup + "\n"), std::string::npos)
                << what << "\n"
                << g.last_err;
        }
    }
}

// A version word the writer never writes is damage like any other: reported, kept aside, and the
// backup read in its place. The chunks' hashes do not cover it.
TEST_F(SaveFiles, AVersionTheWriterNeverWritesIsRefusedAsDamage) {
    Game g;
    ASSERT_TRUE(g.run(kSaveKinds[0].first)) << g.last_err;
    const Bytes good = read_host(g.profile());
    for (u32 version : {0x7FFFFFFFu, 0u, 3u, 0xFFFFFFFFu}) {
        Bytes b = good;
        std::memcpy(&b[4], &version, 4);
        write_host(g.profile(), b);
        g.run(kSaveKinds[0].expect_first);
        EXPECT_NE(g.last_err.find("[SAVE] damaged file=" + g.profile() + " kept=" + g.profile() + ".damaged"),
                  std::string::npos)
            << version << "\n"
            << g.last_err;
        EXPECT_NE(g.last_err.find("[SAVE] using backup=" + g.profile() + ".bak"), std::string::npos)
            << version;
        EXPECT_EQ(read_host(g.f.saved("profile.sav.damaged")), b) << version;
        std::remove(g.f.saved("profile.sav.damaged").c_str());
    }
}

bool regular_file(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What can stand in place of a save file that is no regular file.
struct NotAFile {
    const char* label;
    const char* reason;  // the line's reason
    void (*make)(const std::string& path);
    bool save_replaces;  // the next save puts a whole file in its place
};
const NotAFile kNotFiles[] = {
    {"named pipe", "not a regular file", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
     true},
    {"directory", "a directory, not a regular file",
     [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, false},
    {"link loop", "a loop of symbolic links",
     [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); }, true},
};

// A named pipe, a directory or a link loop in place of a save file never stops the run: it is
// refused at once with a line naming it, the backup is read in its place and stays the backup;
// the next save replaces a pipe or a link, and reports that it cannot replace a directory.
TEST_F(SaveFiles, APipeDirectoryOrLinkLoopInPlaceOfASaveFileIsRefusedAtOnce) {
    for (const SaveKind& k : kSaveKinds) {
        Game g;
        ASSERT_TRUE(g.run(k.first)) << g.last_err;
        const std::string file = g.f.saved(k.file), backup = file + ".bak";
        const Bytes good_backup = read_host(backup);
        for (const NotAFile& n : kNotFiles) {
            const std::string what = std::string(k.file) + " as a " + n.label;
            std::remove(file.c_str());
            n.make(file);
            ASSERT_TRUE(g.run(
                [&] {
                    k.expect_first();
                    k.again();
                },
                20))
                << what;
            EXPECT_NE(g.last_err.find("[SAVE] unreadable file=" + file + " reason=" + n.reason),
                      std::string::npos)
                << what << "\n"
                << g.last_err;
            EXPECT_NE(g.last_err.find("[SAVE] using backup=" + backup + "\n"), std::string::npos) << what;
            EXPECT_EQ(read_host(backup), good_backup) << what << ": the backup stays";
            if (n.save_replaces) {
                EXPECT_TRUE(regular_file(file) && loads(read_host(file)))
                    << what << ": the save put a whole file in its place";
            } else {
                EXPECT_NE(g.last_err.find("[SAVE] write failed file=" + file + " reason=" + n.reason + "\n"),
                          std::string::npos)
                    << what << "\n"
                    << g.last_err;
                rmdir(file.c_str());
            }
            std::remove(file.c_str());
        }
    }
}

}  // namespace

namespace {

// A store that fails leaves its file failing, which the window's title shows, until a store of the
// file succeeds.
TEST_F(SaveFiles, AFileWhoseStoreFailedFailsNoMoreOnceAStoreOfItSucceeds) {
    for (const SaveKind& k : kSaveKinds) {
        Game g;
        ASSERT_TRUE(g.run(k.first)) << g.last_err;
        const std::string file = g.f.saved(k.file);
        std::remove(file.c_str());
        ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
        ASSERT_TRUE(g.run([&] {
            k.again();
            std::fprintf(stderr, "failing [%s]\n", runend::failing_saves().c_str());
            rmdir(file.c_str());
            k.first();
            k.again();
            std::fprintf(stderr, "then [%s]\n", runend::failing_saves().c_str());
        })) << g.last_err;
        EXPECT_NE(g.last_err.find("failing [save failed: " + file + " (a directory, not a regular file)]\n"),
                  std::string::npos)
            << k.file << "\n"
            << g.last_err;
        EXPECT_NE(g.last_err.find("then []\n"), std::string::npos) << k.file << "\n" << g.last_err;
    }
}

// Reading and storing save files gives back every block it took (the streams each read and store
// opens, the bytes read, the documents of a damaged file and of its backup), also where a damaged
// file is copied aside: a game that saves often holds no more for it.
TEST_F(SaveFiles, ReadsAndStoresGiveBackWhatTheyTook) {
    run_checked([] {
        Folders f;
        Text path(u"root/a.sav");
        const auto stored = [&](s32 value) {
            const u32 d = ps::new_empty_document(sp());
            ps::write_int(ps::root_of(d, sp()), u"value", value, sp());
            EXPECT_TRUE(savefiles::write(d, path.addr(), sp())) << value;
            ps::delete_document(d, sp());
        };
        const auto read_value = [&] {
            const u32 d = savefiles::load(path.addr(), sp());
            const s32 v = ref<u8>(d) ? ps::read_int(ps::root_of(d, sp()), u"value", -1, sp()) : -1;
            ps::delete_document(d, sp());
            return v;
        };
        // A store over a backup, a read, the file damaged (another cut each time: a new copy aside)
        // and read from its backup, and a store over it.
        const auto round = [&](s32 i) {
            stored(10 * i);
            stored(10 * i + 1);
            EXPECT_EQ(read_value(), 10 * i + 1);
            const Bytes b = read_host(f.saved("a.sav"));
            write_host(f.saved("a.sav"), Bytes(b.begin(), b.begin() + long(b.size() / 2) + i));
            EXPECT_EQ(read_value(), 10 * i);
            stored(10 * i + 2);
        };
        round(1);  // the first makes what the run keeps (its file system, the names it reported)
        Heap& heap = ref<Heap>(g_global_heap);
        const heap::Usage before = heap::usage(heap, sp());
        round(2);
        round(3);
        EXPECT_TRUE(host_exists(f.saved("a.sav.damaged.2"))) << "each round copied its damaged file aside";
        const heap::Usage after = heap::usage(heap, sp());
        EXPECT_EQ(after.blocks, before.blocks);
        EXPECT_EQ(after.bytes, before.bytes);
    });
}

}  // namespace
