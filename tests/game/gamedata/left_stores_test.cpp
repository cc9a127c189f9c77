// What runs before left under a save file's temporary and backup names, dealt with by the next
// start as it first reads or stores that file, with one line each: a store this program began for
// the file and could not finish (its temporary file whole, and recorded by a file beside it whose
// name says what it held and what it replaced) is put in place, whatever the files' times say;
// anything else that is whole goes aside under a name that says so, and the file and its backup
// stay as they were. A link or a folder under those names is set aside without being followed,
// and no store writes into a file that is there or through a link.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/save_files.h"
#include "game/render/file_streams.h"
#include "game/render/store_records.h"
#include "game/system/files/file_system.h"
#include "host.h"
#include "profile_test_util.h"
#include "run_end.h"
#include "sanitizer.h"
#include "save_folder_listing.h"

using namespace pftest;

namespace {

namespace fs = std::filesystem;

// The kinds of save, each document marked as the game marks its own: the progress by its tables,
// a slot's files by the slot's game (with its state: a game just started, as a slot's start file
// holds it, in play, as its progress holds it, or empty, as both hold an erased slot's), a
// profile by neither.
enum class Kind { Profile, Progress, Slot, SlotStarted, SlotInPlay };

// Stores a document that holds `value`, of the kind given, at a path of the save folder through
// the game's writer.
bool store(const std::u16string& path, s32 value, Kind kind) {
    const u32 d = ps::new_empty_document(sp());
    const DocCursor root = ps::root_of(d, sp());
    ps::write_int(root, u"value", value, sp());
    if (kind == Kind::Slot || kind == Kind::SlotStarted || kind == Kind::SlotInPlay) {
        const DocCursor game = ps::new_node(d, sp());
        ps::write_node_ref(root, profilekeys::kSlotSaveGame, game, sp());
        const char16_t* state = kind == Kind::SlotStarted  ? profilekeys::kGameStateTexts[SAVE_STARTED]
                                : kind == Kind::SlotInPlay ? profilekeys::kGameStateTexts[SAVE_PROGRESS]
                                                           : profilekeys::kGameStateTexts[SAVE_EMPTY];
        Text text(state);
        ps::write_text(game, profilekeys::kGameState, text.s, sp());
    }
    if (kind == Kind::Progress) ps::write_int(root, profilekeys::kProgressLevelFlags, 1, sp());
    Text p(path);
    const bool ok = savefiles::write(d, p.addr(), sp());
    ps::delete_document(d, sp());
    return ok;
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A save folder and the starts run on it, each in a process of its own.
struct Saves {
    Folders f{false};
    std::string file(const std::string& name) const { return f.saved(name); }
    static std::u16string path(const std::string& name) { return u"root/" + wide(name); }

    // Stores that a run made and finished.
    void stored(const std::vector<std::pair<std::string, s32>>& values, Kind kind) {
        run_checked([&] {
            f.mount_all();
            for (const auto& [name, value] : values) EXPECT_TRUE(store(path(name), value, kind)) << name;
        });
    }
    // A store a run began and could not finish: the run ends once the store's temporary file is
    // whole and flushed (a store of the game's thread ends it on the storing thread).
    void left(const std::string& name, s32 value, Kind kind, bool game_thread = false) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ensure_environment();
            f.mount_all();
            if (game_thread) runend::claim_game_thread();
            g_save_faults.crash_at_step = SAVE_STEP_SYNCED;
            store(path(name), value, kind);
            std::exit(0);
        });
        ASSERT_EQ(r.status, SAVE_FAULT_EXIT) << r.err;
        ASSERT_EQ(value_in(file(name) + SAVE_SUFFIX), value);
    }
    // A start that reads the save file (its value printed; -1 when there is none) or stores
    // `value` into it: answers what it wrote on standard error.
    std::string start(const std::string& name, s32 store_value = -1, Kind kind = Kind::Slot) {
        const cvtest::RunResult r = run_checked([&] {
            f.mount_all();
            if (store_value >= 0) {
                std::printf("[stored] %d\n", int(store(path(name), store_value, kind)));
                return;
            }
            Text p(path(name));
            const u32 d = savefiles::load(p.addr(), sp());
            std::printf("[read] %d\n",
                        ref<u8>(d) ? ps::read_int(ps::root_of(d, sp()), u"value", -1, sp()) : -1);
            ps::delete_document(d, sp());
        });
        return r.err;
    }
    // What is left in the folder of stores under way: temporary files and their records.
    std::string under_way() const {
        std::string names;
        for (const auto& e : fs::directory_iterator(f.save.path())) {
            const std::string n = e.path().filename().string();
            if (ends_with(n, SAVE_SUFFIX) || storerecord::is_record_name(n)) names += n + " ";
        }
        return names;
    }
};

// The names the file system lists in the save folder (its root mount).
std::string list_saves() {
    std::string text;
    for (const std::string& n : list_folder(u"root")) text += n + " ";
    return text;
}

class LeftStores : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

void set_age(const std::string& file, const fs::file_time_type& at) { fs::last_write_time(file, at); }

// The bytes of a file put under another name as a new file (a copy, without the file's record).
void copy_as_new(const std::string& from, const std::string& to) {
    const Bytes b = read_host(from);
    fs::remove(to);
    write_host(to, b);
}

// The line of a leftover set aside as not the file's own store.
std::string aside_line(const std::string& target, const std::string& why) {
    const std::string left = target + SAVE_SUFFIX;
    return "[SAVE] unfinished store found: file=" + left + "; kept=" + left + ".not-its-store (" + why +
           "); " + target + " stays as it is\n";
}
std::string in_place_line(const std::string& target, const std::string& tail) {
    return "[SAVE] unfinished store found: file=" + target + SAVE_SUFFIX + "; put in place of " + target +
           " (the run before ended before its store was finished" + tail + ")\n";
}

// A store records its temporary file once it is whole, by a record whose name names its bytes
// and the file it replaces, until it is in place: a store that the storing thread holds
// has its record, and none is left once the stores are in place, on the game's thread and off it.
// The game thread's store is recorded by the storing thread (the frame reads nothing back): none
// is there when that thread begins the store.
TEST_F(LeftStores, AStoreRecordsItsTemporaryFileUntilItIsInPlace) {
    const std::string slot = "slot0.progress.sav";
    Saves s;
    s.stored({{slot, 1}, {slot, 2}}, Kind::Slot);
    EXPECT_EQ(s.under_way(), "") << "off the game's thread";
    static std::string g_temp;
    static std::atomic<int> g_at_beginning{-1};
    g_temp = s.file(slot) + SAVE_SUFFIX;
    const cvtest::RunResult r = run_checked([&] {
        setenv("CV_HOLD_STORE", slot.c_str(), 1);
        s.f.mount_all();
        runend::claim_game_thread();
        g_storing_step_hook = [](int step) {
            if (step == STORE_BEGUN) g_at_beginning = int(storerecord::find_all(g_temp).size());
        };
        EXPECT_TRUE(store(Saves::path(slot), 3, Kind::Slot));
        while (runend::held_store_pending()) usleep(1000);
        const std::string temp = s.file(slot) + SAVE_SUFFIX;
        const storerecord::Record held = storerecord::find(temp);
        const Bytes bytes = read_host(temp);
        std::printf("[held] %d %d %d %d, at its beginning %d\n", int(held.there),
                    int(held.size == bytes.size()), int(held.check == storerecord::check_of(bytes)),
                    int(held.replaced == storerecord::state_of(s.file(slot))), g_at_beginning.load());
        EXPECT_EQ(runend::finish_stores(), "");
    });
    EXPECT_NE(r.out.find("[held] 1 1 1 1, at its beginning 0\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(value_in(s.file(slot)), 3);
    EXPECT_EQ(value_in(s.file(slot + ".bak")), 2);
    EXPECT_EQ(s.under_way(), "") << "on the game's thread";
}

// The names of the records found beside a temporary file.
std::vector<std::string> records_of(const std::string& temp) {
    std::vector<std::string> names;
    const std::string prefix = fs::path(temp).filename().string() + storerecord::RECORD_INFIX;
    for (const auto& e : fs::directory_iterator(fs::path(temp).parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().string());
    return names;
}

// The files' times decide nothing: a store the run before began for the file and could not
// finish is put in place also when it is older than the file (a clock set back) or as old (a
// coarse clock), and so is that store with its record copied as new files (as a copy of the save
// folder to another file system makes them, or a restore); a copy of it without its record (put
// there by hand) goes aside also when it is newer. A record made by a run before this one as a
// second name of the temporary file is still read.
TEST_F(LeftStores, TheFileTimesDecideNothingTheStoresRecordDoes) {
    const std::string slot = "slot0.progress.sav";
    enum Left { Own, CopiedWithItsRecord, OldRecord, CopiedWithoutItsRecord };
    for (const Left left_as : {Own, CopiedWithItsRecord, OldRecord, CopiedWithoutItsRecord})
        for (const int age_s : {-30, 0, 30}) {
            SCOPED_TRACE(std::string(left_as == Own                   ? "its own store"
                                     : left_as == CopiedWithItsRecord ? "its own store copied with its record"
                                     : left_as == OldRecord ? "its own store recorded by a second name of it"
                                                            : "a copy of it without its record") +
                         ", " +
                         (age_s < 0    ? "older than"
                          : age_s == 0 ? "as old as"
                                       : "newer than") +
                         " the file");
            Saves s;
            s.stored({{slot, 1}, {slot, 2}}, Kind::SlotInPlay);  // the file 2, its backup 1
            s.left(slot, 3, Kind::SlotInPlay);
            const std::string target = s.file(slot), left = target + SAVE_SUFFIX;
            const std::vector<std::string> records = records_of(left);
            ASSERT_EQ(records.size(), 1u);
            if (left_as != Own) {
                const std::string copy = s.file("copy");
                copy_as_new(left, copy);
                fs::remove(left);
                fs::rename(copy, left);
            }
            if (left_as == CopiedWithItsRecord) copy_as_new(left, records[0]);
            if (left_as == OldRecord) {
                fs::remove(records[0]);
                ASSERT_EQ(::link(left.c_str(), records[0].c_str()), 0);
            }
            if (left_as == CopiedWithoutItsRecord) fs::remove(records[0]);
            const auto now = fs::file_time_type::clock::now();
            set_age(target, now);
            set_age(left, now + std::chrono::seconds(age_s));
            const std::string err = s.start(slot);
            if (left_as != CopiedWithoutItsRecord) {
                EXPECT_EQ(err,
                          in_place_line(target, "; the file it replaces is the backup " + target + ".bak"));
                EXPECT_EQ(value_in(target), 3);
                EXPECT_EQ(value_in(target + ".bak"), 2);
            } else {
                EXPECT_EQ(err, aside_line(target, "no record of its store"));
                EXPECT_EQ(value_in(target), 2);
                EXPECT_EQ(value_in(target + ".bak"), 1);
                EXPECT_EQ(value_in(left + ".not-its-store"), 3);
            }
            EXPECT_EQ(s.under_way(), "");
            EXPECT_EQ(s.start(slot), "") << "the start after it finds nothing";
        }
}

// A whole save file under the temporary name that is not the file's own store goes aside, and
// the file and its backup stay as they were: one without a record (the bytes of the profile, of
// the progress, of the slot's start file, of the file's own backup), one whose record says other
// bytes (written over after the run), and one whose file was stored again after it began.
// Beside a damaged file, or where the file is missing, the file's own store is put in place (the
// damaged file kept aside); one cut short goes aside as damaged; one that holds what the file
// holds (a copy, or the file's own store of the same game, its record going with it), or the
// second name or the copy (whole or cut short) a backup was being made with, is removed.
TEST_F(LeftStores, OnlyTheFilesOwnStoreIsPutInPlace) {
    const std::string slot = "slot0.progress.sav";
    struct Row {
        const char* what;
        std::string target;                       // the save file
        std::function<void(Saves&)> make;         // what the run before left
        std::function<std::string(Saves&)> line;  // the line the next start says
        s32 file, backup;                         // the file's value and its backup's after it
        std::string kept_as;                      // where the leftover went (empty: nowhere)
        s32 kept_value;
    };
    // The slot's progress (2, its backup 1) and start file (5), the profile (7), the progress (8).
    const auto folder = [&](Saves& s) {
        s.stored({{slot, 1}, {slot, 2}, {"slot0.start.sav", 5}}, Kind::Slot);
        s.stored({{"profile.sav", 7}}, Kind::Profile);
        s.stored({{"progress.sav", 8}}, Kind::Progress);
    };
    const auto copied = [&](const std::string& from) {
        return [&, from](Saves& s) {
            folder(s);
            copy_as_new(s.file(from), s.file(slot) + SAVE_SUFFIX);
            set_age(s.file(slot) + SAVE_SUFFIX, fs::last_write_time(s.file(slot)) + std::chrono::seconds(5));
        };
    };
    const auto aside = [&](const std::string& why) {
        return [why, slot](Saves& s) { return aside_line(s.file(slot), why); };
    };
    const Row rows[] = {
        {"the profile's bytes", slot, copied("profile.sav"), aside("no record of its store"), 2, 1,
         slot + ".saving.not-its-store", 7},
        {"the progress's bytes", slot, copied("progress.sav"), aside("no record of its store"), 2, 1,
         slot + ".saving.not-its-store", 8},
        {"the start file's bytes", slot, copied("slot0.start.sav"), aside("no record of its store"), 2, 1,
         slot + ".saving.not-its-store", 5},
        {"the file's own backup", slot, copied(slot + ".bak"), aside("no record of its store"), 2, 1,
         slot + ".saving.not-its-store", 1},
        {"its own store written over by another file's bytes", slot,
         [&](Saves& s) {
             folder(s);
             s.left(slot, 3, Kind::Slot);
             // Into the same file: its record stays.
             write_host(s.file(slot) + SAVE_SUFFIX, read_host(s.file("slot0.start.sav")));
         },
         aside("it does not hold what its record says"), 2, 1, slot + ".saving.not-its-store", 5},
        {"its own store, its record's name garbled", slot,
         [&](Saves& s) {
             folder(s);
             s.left(slot, 3, Kind::Slot);
             for (const std::string& record : records_of(s.file(slot) + SAVE_SUFFIX)) {
                 const size_t at =
                     record.rfind(storerecord::RECORD_INFIX) + sizeof(storerecord::RECORD_INFIX) - 1;
                 fs::rename(record, record.substr(0, at) + "x" + record.substr(at + 1));
             }
         },
         aside("no record of its store"), 2, 1, slot + ".saving.not-its-store", 3},
        {"its own store, the file stored again after it began", slot,
         [&](Saves& s) {
             folder(s);
             s.left(slot, 3, Kind::Slot);
             write_host(s.file(slot), read_host(s.file("slot0.start.sav")));
         },
         [&](Saves& s) {
             return aside_line(s.file(slot), s.file(slot) + " was stored again after this store began");
         },
         5, 1, slot + ".saving.not-its-store", 3},
        {"its own store beside the file damaged", slot,
         [&](Saves& s) {
             folder(s);
             s.left(slot, 3, Kind::Slot);
             const Bytes b = read_host(s.file(slot));
             write_host(s.file(slot), Bytes(b.begin(), b.begin() + long(b.size() / 2)));
         },
         [&](Saves& s) {
             return in_place_line(s.file(slot),
                                  "; the damaged file it replaces is kept as " + s.file(slot) + ".damaged");
         },
         3, 1, "", 0},
        {"its own store, the file's first", "a.sav", [&](Saves& s) { s.left("a.sav", 3, Kind::Slot); },
         [&](Saves& s) { return in_place_line(s.file("a.sav"), ""); }, 3, -1, "", 0},
        {"its own store, made on the game's thread", slot,
         [&](Saves& s) {
             folder(s);
             s.left(slot, 3, Kind::Slot, true);
         },
         [&](Saves& s) {
             return in_place_line(s.file(slot),
                                  "; the file it replaces is the backup " + s.file(slot) + ".bak");
         },
         3, 2, "", 0},
        {"a store cut short", slot,
         [&](Saves& s) {
             folder(s);
             s.left(slot, 3, Kind::Slot);
             const Bytes b = read_host(s.file(slot) + SAVE_SUFFIX);
             write_host(s.file(slot) + SAVE_SUFFIX, Bytes(b.begin(), b.begin() + long(b.size() / 2)));
         },
         [&](Saves& s) {
             const std::string left = s.file(slot) + SAVE_SUFFIX;
             return "[SAVE] unfinished store found: file=" + left + "; kept=" + left +
                    ".damaged (not a whole save file); " + s.file(slot) + " stays as it is\n";
         },
         2, 1, slot + ".saving.damaged", -1},
        {"what the file holds", slot,
         [&](Saves& s) {
             folder(s);
             copy_as_new(s.file(slot), s.file(slot) + SAVE_SUFFIX);
         },
         [&](Saves& s) {
             return "[SAVE] unfinished store found: file=" + s.file(slot) + SAVE_SUFFIX +
                    "; removed (it holds what " + s.file(slot) + " holds)\n";
         },
         2, 1, "", 0},
        {"its own store of what the file holds", slot,
         [&](Saves& s) {
             folder(s);
             s.left(slot, 2, Kind::Slot);
         },
         [&](Saves& s) {
             return "[SAVE] unfinished store found: file=" + s.file(slot) + SAVE_SUFFIX +
                    "; removed (it holds what " + s.file(slot) + " holds)\n";
         },
         2, 1, "", 0},
        {"the second name of a backup being made", slot,
         [&](Saves& s) {
             folder(s);
             ASSERT_EQ(::link(s.file(slot).c_str(), (s.file(slot) + ".bak" + SAVE_SUFFIX).c_str()), 0);
         },
         [&](Saves& s) {
             return "[SAVE] unfinished store found: file=" + s.file(slot) + ".bak" + SAVE_SUFFIX +
                    "; removed (a second name of " + s.file(slot) + ", made for its backup)\n";
         },
         2, 1, "", 0},
        {"the copy of the file a backup was being made with (no second names there)", slot,
         [&](Saves& s) {
             folder(s);
             copy_as_new(s.file(slot), s.file(slot) + ".bak" + SAVE_SUFFIX);
         },
         [&](Saves& s) {
             return "[SAVE] unfinished store found: file=" + s.file(slot) + ".bak" + SAVE_SUFFIX +
                    "; removed (a copy of " + s.file(slot) + ", made for its backup)\n";
         },
         2, 1, "", 0},
        {"that copy cut short", slot,
         [&](Saves& s) {
             folder(s);
             const Bytes b = read_host(s.file(slot));
             write_host(s.file(slot) + ".bak" + SAVE_SUFFIX,
                        Bytes(b.begin(), b.begin() + long(b.size() / 3)));
         },
         [&](Saves& s) {
             return "[SAVE] unfinished store found: file=" + s.file(slot) + ".bak" + SAVE_SUFFIX +
                    "; removed (a copy of " + s.file(slot) + " cut short, made for its backup)\n";
         },
         2, 1, "", 0},
        {"another file under the second name of its backup", slot,
         [&](Saves& s) {
             folder(s);
             copy_as_new(s.file("slot0.start.sav"), s.file(slot) + ".bak" + SAVE_SUFFIX);
         },
         [&](Saves& s) {
             const std::string left = s.file(slot) + ".bak" + SAVE_SUFFIX;
             return "[SAVE] unfinished store found: file=" + left + "; kept=" + left +
                    ".not-its-store (no record of its store); " + s.file(slot) + ".bak stays as it is\n";
         },
         2, 1, slot + ".bak.saving.not-its-store", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Saves s;
        row.make(s);
        if (testing::Test::HasFatalFailure()) return;
        const Bytes damaged = read_host(s.file(row.target));
        EXPECT_EQ(s.start(row.target), row.line(s));
        EXPECT_EQ(value_in(s.file(row.target)), row.file);
        EXPECT_EQ(value_in(s.file(row.target) + ".bak"), row.backup);
        if (!row.kept_as.empty()) EXPECT_EQ(value_in(s.file(row.kept_as)), row.kept_value);
        if (row.line(s).find("damaged file it replaces") != std::string::npos)
            EXPECT_EQ(read_host(s.file(row.target) + ".damaged"), damaged);
        EXPECT_EQ(s.under_way(), "");
        EXPECT_EQ(s.start(row.target), "") << "the start after it finds nothing";
    }
}

// The kind check, over every kind of save and every save file: a store the run before could not
// finish (its record whole) is put in place only of a file that keeps its kind (a slot's progress
// is neither its start file nor the profile; an erased slot's empty game is kept by both of its
// files; a slot's spare, or a file of no name of the game's that holds a slot's game, keeps any
// of a slot's games), else it goes aside, named, and the file stays as it is.
TEST_F(LeftStores, AStoreIsPutInPlaceOnlyOfAFileThatKeepsItsKind) {
    const struct {
        Kind kind;
        const char* holds;
    } kinds[] = {{Kind::Profile, "a profile"},
                 {Kind::Progress, "the progress"},
                 {Kind::Slot, "a slot's empty game"},
                 {Kind::SlotStarted, "a slot's start file"},
                 {Kind::SlotInPlay, "a slot's progress"}};
    const struct {
        const char* file;
        Kind own;  // what the file holds before the store
        const char* keeps;
        std::vector<Kind> takes;
    } files[] = {
        {"profile.sav", Kind::Profile, "a profile", {Kind::Profile}},
        {"progress.sav", Kind::Progress, "the progress", {Kind::Progress}},
        {"slot0.start.sav", Kind::SlotStarted, "a slot's start file", {Kind::Slot, Kind::SlotStarted}},
        {"slot2.progress.sav", Kind::SlotInPlay, "a slot's progress", {Kind::Slot, Kind::SlotInPlay}},
        {"slot1.spare.sav", Kind::Slot, "a slot's file", {Kind::Slot, Kind::SlotStarted, Kind::SlotInPlay}},
        {"a.sav", Kind::SlotStarted, "a slot's file", {Kind::Slot, Kind::SlotStarted, Kind::SlotInPlay}},
    };
    for (const auto& file : files)
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.holds) + " over " + file.file);
            Saves s;
            s.stored({{file.file, 1}}, file.own);
            s.left(file.file, 2, kind.kind);
            if (testing::Test::HasFatalFailure()) return;
            const std::string target = s.file(file.file);
            const bool takes = std::find(file.takes.begin(), file.takes.end(), kind.kind) != file.takes.end();
            const std::string err = s.start(file.file);
            if (takes) {
                EXPECT_EQ(err,
                          in_place_line(target, "; the file it replaces is the backup " + target + ".bak"));
                EXPECT_EQ(value_in(target), 2);
                EXPECT_EQ(value_in(target + ".bak"), 1);
            } else {
                EXPECT_EQ(err, aside_line(target, std::string("it holds ") + kind.holds + ", where " +
                                                      target + " keeps " + file.keeps));
                EXPECT_EQ(value_in(target), 1);
                EXPECT_EQ(value_in(target + SAVE_SUFFIX + ".not-its-store"), 2);
            }
            EXPECT_EQ(s.under_way(), "");
        }
}

// A start that keeps a slot's files aside before a new game replaces them (a direct start) and is
// killed while it copies one leaves that copy's temporary file: the next start names it, and the
// slot's files are as they were; that start's own copy is made whole.
TEST_F(LeftStores, ACopyAKilledStartWasKeepingAsideIsNamedByTheNextStart) {
    const std::string slot = "slot0.progress.sav";
    Saves s;
    s.stored({{slot, 1}, {slot, 2}}, Kind::SlotInPlay);
    const std::string target = s.file(slot), left = target + ".replaced" + SAVE_SUFFIX;
    const cvtest::RunResult killed = cvtest::run_in_child([&] {
        ensure_environment();
        s.f.mount_all();
        g_save_faults.crash_at_step = SAVE_STEP_SYNCED;
        Text p(Saves::path(slot));
        savefiles::keep_replaced(p.addr(), sp());
        std::exit(0);
    });
    ASSERT_EQ(killed.status, SAVE_FAULT_EXIT) << killed.err;
    ASSERT_EQ(value_in(left), 2);
    const cvtest::RunResult next = run_checked([&] {
        s.f.mount_all();
        Text p(Saves::path(slot));
        std::printf("[kept] %s\n", savefiles::keep_replaced(p.addr(), sp()).name.c_str());
    });
    EXPECT_EQ(next.err, "[SAVE] unfinished store found: file=" + left + "; removed (a copy of " + target +
                            " being kept aside; " + target + " holds the same)\n");
    EXPECT_EQ(next.out, "[kept] " + target + ".replaced\n");
    EXPECT_EQ(value_in(target + ".replaced"), 2);
    EXPECT_EQ(value_in(target), 2);
    EXPECT_EQ(value_in(target + ".bak"), 1);
    EXPECT_EQ(s.under_way(), "");
}

// What a start left under the temporary names of the copies it keeps of a file (before a new
// game replaces it, .replaced, or of a damaged file, .damaged; each numbered in its series) is
// dealt with at the file's first read, one line each: a copy of what the file holds, or a part of
// what it or its backup holds (the copy cut short), is removed; a whole copy of anything else
// (the file stored since) is finished under its series' first free name, unless a copy there
// holds the same; anything else is kept aside as damaged, a link or a folder as in the way. The
// file and its backup stay as they were.
TEST_F(LeftStores, WhatAStartLeftOfTheCopiesItKeepsAsideIsFinishedOrRemovedNamed) {
    const std::string slot = "slot0.progress.sav";
    struct Row {
        const char* what;
        const char* left;  // the leftover's name after the file's
        std::function<void(Saves&, const std::string& at)> make;
        std::string line;  // after "file=LEFTOVER; ", the file's path as % and the leftover's as @
        const char* kept;  // where a copy is afterwards, after the file's name, and its value
        s32 kept_value;
    };
    // The bytes of a file, all of them or without the last `cut`.
    const auto bytes_of = [](const std::string& name, size_t cut) {
        return [=](Saves& s, const std::string& at) {
            const Bytes b = read_host(s.file(name));
            write_host(at, Bytes(b.begin(), b.end() - long(cut)));
        };
    };
    const Row rows[] = {
        {"a whole copy of the file", ".replaced.saving", bytes_of(slot, 0),
         "removed (a copy of % being kept aside; % holds the same)", "", 0},
        {"a whole copy of an older game", ".replaced.saving", bytes_of(slot + ".bak", 0),
         "kept=%.replaced (a copy of % being kept aside, finished)", ".replaced", 1},
        {"a whole copy of an older game, its name taken", ".replaced.saving",
         [&](Saves& s, const std::string& at) {
             write_host(s.file(slot + ".replaced"), read_host(s.file("slot0.start.sav")));
             write_host(at, read_host(s.file(slot + ".bak")));
         },
         "kept=%.replaced.1 (a copy of % being kept aside, finished)", ".replaced.1", 1},
        {"a whole copy of an older game, kept already", ".replaced.3.saving",
         [&](Saves& s, const std::string& at) {
             write_host(s.file(slot + ".replaced"), read_host(s.file(slot + ".bak")));
             write_host(at, read_host(s.file(slot + ".bak")));
         },
         "removed (it holds what %.replaced holds)", ".replaced", 1},
        {"a copy of the file cut short", ".replaced.saving", bytes_of(slot, 20),
         "removed (a copy of % being kept aside, cut short; % is as it was)", "", 0},
        {"a copy of its backup cut short", ".replaced.1.saving", bytes_of(slot + ".bak", 1),
         "removed (a copy of %.bak being kept aside, cut short; %.bak is as it was)", "", 0},
        {"a damaged copy of something else, with its record", ".damaged.2.saving",
         [](Saves&, const std::string& at) {
             write_host(at, Bytes{'n', 'o', 'n', 'e'});
             write_host(at + storerecord::RECORD_INFIX + "4-0123456789abcdef-none", Bytes{});
         },
         "kept=@.damaged (not a whole save file)", ".damaged.2.saving.damaged", -1},
        {"a link", ".damaged.saving",
         [](Saves& s, const std::string& at) { fs::create_symlink(s.file("slot0.start.sav"), at); }, "", "",
         0},
    };
    const auto filled = [](std::string text, const std::string& file, const std::string& left) {
        for (size_t at; (at = text.find_first_of("%@")) != std::string::npos;)
            text.replace(at, 1, text[at] == '%' ? file : left);
        return text;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Saves s;
        s.stored({{slot, 1}, {slot, 2}, {"slot0.start.sav", 5}}, Kind::SlotInPlay);
        const std::string target = s.file(slot), left = target + row.left;
        row.make(s, left);
        const std::string err = s.start(slot);
        if (std::string(row.what) == "a link") {
            EXPECT_EQ(err, "[SAVE] in the way: file=" + left + " is a symbolic link to " +
                               s.file("slot0.start.sav") +
                               " (not followed), where the temporary file of a copy of " + target +
                               " goes; kept=" + left + ".link\n");
            EXPECT_EQ(fs::symlink_status(left + ".link").type(), fs::file_type::symlink);
        } else {
            EXPECT_EQ(err, "[SAVE] unfinished store found: file=" + left + "; " +
                               filled(row.line, target, left) + "\n");
        }
        EXPECT_EQ(value_in(target), 2);
        EXPECT_EQ(value_in(target + ".bak"), 1);
        if (*row.kept) EXPECT_EQ(value_in(target + row.kept), row.kept_value);
        EXPECT_FALSE(fs::exists(fs::symlink_status(left))) << left;
        EXPECT_EQ(s.under_way(), "");
        EXPECT_EQ(s.start(slot), "") << "the start after it finds nothing";
    }
}

// A file system that gives no second names of a file (link() fails, as on FAT or exFAT and many
// network file systems; the test's hook makes it so): each store still keeps the file it replaces
// as the backup (a slot's start file's first backup too) and records itself, on the game's
// thread and off it, so a store a run could not finish is put in place by the next start, with
// its backup; nothing is left behind and no line is needed. A backup whose copy cannot be made
// (a folder has taken the copy's name during the run) is named once in the run, and the stores go
// on.
TEST_F(LeftStores, WithoutSecondNamesOfFilesStoresStillKeepTheirBackupsAndRecords) {
    setenv("STORE_CALLS_NO_LINKS", "1", 1);
    struct Restore {
        ~Restore() { unsetenv("STORE_CALLS_NO_LINKS"); }
    } restore;
    const std::string slot = "slot0.progress.sav", start = "slot0.start.sav";
    for (const bool game_thread : {false, true}) {
        SCOPED_TRACE(game_thread ? "on the game's thread" : "off the game's thread");
        Saves s;
        const auto stores = [&](const std::function<void()>& more = {}) {
            return run_checked([&] {
                s.f.mount_all();
                if (game_thread) runend::claim_game_thread();
                for (const s32 v : {1, 2, 3}) EXPECT_TRUE(store(Saves::path(slot), v, Kind::SlotInPlay));
                for (const s32 v : {5, 6}) EXPECT_TRUE(store(Saves::path(start), v, Kind::SlotStarted));
                if (more) more();
                EXPECT_TRUE(wait_for_handed_stores(runend::STORE_WAIT_S));
            });
        };
        const cvtest::RunResult stored = stores();
        EXPECT_EQ(stored.err, "");
        EXPECT_EQ(value_in(s.file(slot)), 3);
        EXPECT_EQ(value_in(s.file(slot + ".bak")), 2);
        EXPECT_EQ(value_in(s.file(start)), 6);
        EXPECT_EQ(value_in(s.file(start + ".bak")), 5);
        EXPECT_EQ(s.under_way(), "");
        EXPECT_FALSE(fs::exists(s.file(slot + ".bak" + SAVE_SUFFIX)));

        s.left(slot, 4, Kind::SlotInPlay, game_thread);
        ASSERT_EQ(records_of(s.file(slot) + SAVE_SUFFIX).size(), 1u);
        const std::string target = s.file(slot);
        EXPECT_EQ(s.start(slot),
                  in_place_line(target, "; the file it replaces is the backup " + target + ".bak"));
        EXPECT_EQ(value_in(target), 4);
        EXPECT_EQ(value_in(target + ".bak"), 3);
        EXPECT_EQ(s.under_way(), "");

        // The copy's name taken by a folder once the file's leftovers are dealt with.
        const std::string staged = target + ".bak" + SAVE_SUFFIX;
        const cvtest::RunResult refused = stores([&] {
            ASSERT_EQ(::mkdir(staged.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((staged + "/inside").c_str(), 0755), 0);
            for (const s32 v : {7, 8}) EXPECT_TRUE(store(Saves::path(slot), v, Kind::SlotInPlay));
        });
        EXPECT_EQ(refused.err, "[SAVE] backup not kept file=" + target +
                                   ".bak reason=Is a directory (it holds an older save of " + target + ")\n");
        EXPECT_EQ(value_in(target), 8);
        EXPECT_EQ(value_in(target + ".bak"), 2);
    }
}

// A folder where a save file goes is no file of the game's: the file's own store that a run before
// could not finish is not put in place over it, nor is the folder moved or taken for a damaged
// file; each start says so, and the store is kept for a start after the folder is gone.
TEST_F(LeftStores, AFolderInASaveFilesPlaceIsLeftAsItIsByItsStore) {
    const std::string slot = "slot0.progress.sav";
    Saves s;
    s.stored({{slot, 1}, {slot, 2}}, Kind::SlotInPlay);
    s.left(slot, 3, Kind::SlotInPlay);
    const std::string target = s.file(slot), left = target + SAVE_SUFFIX;
    fs::remove(target);
    fs::create_directories(target + "/mine");
    const std::string line = "[SAVE] unfinished store found: file=" + left +
                             "; left as it is (it could not be put in place of " + target +
                             ": Is a directory)\n";
    for (int start = 0; start < 2; start++) EXPECT_NE(s.start(slot).find(line), std::string::npos) << start;
    EXPECT_TRUE(fs::is_directory(target + "/mine"));
    EXPECT_FALSE(fs::exists(target + ".damaged"));
    EXPECT_EQ(value_in(left), 3);
    fs::remove_all(target);
    EXPECT_EQ(s.start(slot), in_place_line(target, ""));
    EXPECT_EQ(value_in(target), 3);
}

// The fatal end's stores: one it dropped (a second fault inside the end, as it takes the store)
// is put in place by the next start, as its own store; the records of those it finished are
// removed without a word.
TEST_F(LeftStores, TheFatalEndsStoresAreKnownByTheNextStart) {
    if (cvtest::sanitizer_under_emulation())
        GTEST_SKIP() << "signals to threads under the sanitizers in emulation";
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "finished");
        Saves s;
        s.stored({{"a.sav", 1}, {"b.sav", 2}}, Kind::Slot);
        const cvtest::RunResult r = cvtest::run_in_child(
            [&] {
                ensure_environment();
                install_fatal_handlers();
                setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
                s.f.mount_all();
                runend::claim_game_thread();
                store(u"root/slot0.progress.sav", 9, Kind::Slot);
                while (runend::held_store_pending()) usleep(1000);
                store(u"root/a.sav", 3, Kind::Slot);
                store(u"root/b.sav", 4, Kind::Slot);
                // A fault each time the end takes a store to finish: it drops them all.
                if (dropped)
                    g_fatal_end_hook = [](int point) {
                        if (point == FATAL_END_IN_STORE) raise(SIGSEGV);
                    };
                raise(SIGSEGV);
                sleep(30);
            },
            60);
        ASSERT_EQ(r.status, 139) << r.err;
        if (!dropped) {
            // The records the fatal end left are no files of the folder.
            const cvtest::RunResult listing = run_checked([&] {
                s.f.mount_all();
                std::printf("[listed] %s\n", list_saves().c_str());
            });
            EXPECT_NE(s.under_way(), "");
            EXPECT_NE(listing.out.find("[listed] a.sav a.sav.bak b.sav b.sav.bak slot0.progress.sav \n"),
                      std::string::npos)
                << listing.out;
        }
        std::string err;
        for (const char* name : {"a.sav", "b.sav"}) {
            const std::string target = s.file(name);
            EXPECT_EQ(value_in(target), (dropped ? 1 : 3) + (name[0] - 'a'));
            err += s.start(name);
            EXPECT_EQ(value_in(target), 3 + (name[0] - 'a'));
            EXPECT_EQ(value_in(target + ".bak"), 1 + (name[0] - 'a'));
        }
        const std::string a = s.file("a.sav"), b = s.file("b.sav");
        EXPECT_EQ(err, dropped ? in_place_line(a, "; the file it replaces is the backup " + a + ".bak") +
                                     in_place_line(b, "; the file it replaces is the backup " + b + ".bak")
                               : "");
        s.start("slot0.progress.sav");
        EXPECT_EQ(s.under_way(), "");
    }
}

// A link (to a file of the user's, or to nothing) or a folder under the temporary name of a
// save file, the name of its backup or the backup's second name is named at the first read or
// store of the file and set aside without being followed; the store that follows writes the
// save's bytes into a file of its own, in the save folder, and keeps a backup that is a file. A
// link or a folder put there while the run goes on (after that first read) makes the store fail,
// named, and is not written through; a file of the user's under the temporary name's second
// name is not written into either.
TEST_F(LeftStores, ALinkOrAFolderUnderAStoresNamesIsSetAsideAndNeverWrittenThrough) {
    const std::string slot = "slot0.progress.sav";
    enum What { LinkToAFile, LinkToNothing, Folder, SecondNameOfAFile };
    const struct {
        const char* name;
        const char* suffix;  // of the save file's name
        const char* role;
    } names[] = {{"the temporary name", ".saving", "the temporary file of "},
                 {"the backup's name", ".bak", "the backup of "},
                 {"the backup's second name", ".bak.saving", "the second name of the backup of "}};
    for (const auto& n : names)
        for (const What what : {LinkToAFile, LinkToNothing, Folder, SecondNameOfAFile})
            for (const bool by_store : {false, true}) {
                if (what == SecondNameOfAFile && std::string(n.suffix) != ".saving") continue;
                SCOPED_TRACE(std::string(n.name) + ": " +
                             (what == LinkToAFile     ? "a link to a file"
                              : what == LinkToNothing ? "a link to nothing"
                              : what == Folder        ? "a folder"
                                                      : "a second name of a file") +
                             (by_store ? ", met by a store" : ", met by a read"));
                cvtest::TempDir user;
                const std::string users = user.file("notes.txt");
                write_host(users, Bytes{'m', 'i', 'n', 'e'});
                Saves s;
                s.stored({{slot, 1}, {slot, 2}}, Kind::Slot);
                const std::string target = s.file(slot), at = target + n.suffix;
                fs::remove(at);
                if (what == LinkToAFile) fs::create_symlink(users, at);
                if (what == LinkToNothing) fs::create_symlink(user.file("gone"), at);
                if (what == Folder) fs::create_directory(at);
                if (what == SecondNameOfAFile) {
                    const std::string own = s.file("notes.txt");
                    write_host(own, Bytes{'m', 'i', 'n', 'e'});
                    ASSERT_EQ(::link(own.c_str(), at.c_str()), 0);
                }
                const std::string err = s.start(slot, by_store ? 3 : -1);
                if (what == SecondNameOfAFile) {
                    EXPECT_EQ(err, "[SAVE] unfinished store found: file=" + at + "; kept=" + at +
                                       ".damaged (not a whole save file); " + target + " stays as it is\n");
                    EXPECT_EQ(read_host(s.file("notes.txt")), (Bytes{'m', 'i', 'n', 'e'}));
                } else {
                    const std::string is = what == Folder
                                               ? "a folder"
                                               : "a symbolic link to " +
                                                     (what == LinkToAFile ? users : user.file("gone")) +
                                                     " (not followed)";
                    const std::string kept = at + (what == Folder ? ".folder" : ".link");
                    EXPECT_EQ(err, "[SAVE] in the way: file=" + at + " is " + is + ", where " + n.role +
                                       target + " goes; kept=" + kept + "\n");
                    EXPECT_EQ(fs::symlink_status(kept).type(),
                              what == Folder ? fs::file_type::directory : fs::file_type::symlink);
                }
                EXPECT_EQ(read_host(users), (Bytes{'m', 'i', 'n', 'e'}));
                EXPECT_FALSE(fs::exists(user.file("gone")));
                EXPECT_EQ(value_in(target), by_store ? 3 : 2);
                EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
                if (by_store || std::string(n.suffix) != ".bak") {
                    EXPECT_EQ(fs::symlink_status(target + ".bak").type(), fs::file_type::regular);
                    EXPECT_EQ(value_in(target + ".bak"), by_store ? 2 : 1);
                }
                EXPECT_EQ(s.under_way(), "");
            }
}

// A link or a folder that comes under the temporary name while the run goes on (after the
// file's first read set aside what was there): the store is refused before it writes a byte,
// named with the system's reason, and the file, its backup and the user's file stay as they
// were; the store after it is removed succeeds.
TEST_F(LeftStores, ALinkOrAFolderPutUnderTheTemporaryNameDuringTheRunIsNotWrittenThrough) {
    const std::string slot = "slot0.progress.sav";
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a link");
        cvtest::TempDir user;
        const std::string users = user.file("notes.txt");
        write_host(users, Bytes{'m', 'i', 'n', 'e'});
        Saves s;
        s.stored({{slot, 1}, {slot, 2}}, Kind::Slot);
        const std::string target = s.file(slot), at = target + SAVE_SUFFIX;
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            ensure_environment();
            s.f.mount_all();
            Text p(Saves::path(slot));
            ps::delete_document(savefiles::load(p.addr(), sp()), sp());
            if (folder)
                fs::create_directory(at);
            else
                fs::create_symlink(users, at);
            std::printf("[stored] %d", int(store(Saves::path(slot), 3, Kind::Slot)));
            fs::remove(at);
            std::printf(" %d\n", int(store(Saves::path(slot), 4, Kind::Slot)));
            std::fflush(stdout);
            std::exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "[stored] 0 1\n") << r.err;
        EXPECT_EQ(r.err, "[SAVE] write failed file=" + target + " reason=" +
                             (folder ? "Is a directory" : "Too many levels of symbolic links") + "\n");
        EXPECT_EQ(read_host(users), (Bytes{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(value_in(target), 4);
        EXPECT_EQ(value_in(target + ".bak"), 2);
    }
}

}  // namespace
