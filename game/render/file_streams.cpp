// File stream adapters: the Stream over a file opened for reading and the StreamWriter over a
// file opened for writing. Each owns its PlatformFile and closes and releases it when destroyed.
//
// Saves never leave a half-written file behind: the file system opens a file it is to replace
// under a temporary name (the target's name with SAVE_SUFFIX), made new there, and the writer
// renames it over the target when it is destroyed after every write succeeded; after a failed
// write the temporary file is removed and the previous file stays whole. The document writer
// commits its saves itself, so that it learns whether the rename succeeded and can keep the
// replaced file as the save's backup. A save survives a power cut: the temporary file is flushed
// to the disk before the rename, and the folder's entries after it.
//
// A commit made on the game thread does not wait for the disk: the temporary file is written whole
// on the frame, and the storing thread flushes it, renames it over its target and flushes the
// folder. It finishes the stores handed to it one at a time, in the order they were handed over,
// and a store on any other thread (a commit, or a write stream's end) first waits for those, so
// that the files change in the order the game stored them. A file with a store still at the
// storing thread is opened (read or written) or described only once that store is finished. The
// run's end waits for them as for any store in flight; so does an exit, and a fatal signal's end
// finishes them itself (in its handler, with what is safe there), also the one a fault of the
// storing thread cut, from the step it reached. A store's first step, where it is made (on the
// storing thread for the game thread's), records what its whole temporary file holds until the
// file is renamed or dropped (store_records.h); a store a fatal end drops before that step is
// recorded by the end. A store left unfinished keeps its temporary file and that record, by which
// the next start tells it from anything else under its name (save_files.h). Where the file system
// gives no second names of a file, the backup is a flushed copy of the file it replaces.
#include "game/render/file_streams.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "fatal_signals.h"
#include "game/render/store_records.h"
#include "game/system/files/file_system.h"
#include "game/system/files/platform_file.h"
#include "game/system/streams/io_stream.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "guest_errno.h"
#include "guest_paths.h"
#include "host.h"
#include "outside_files.h"
#include "protos.h"
#include "run_end.h"
#include "settings.h"

extern u32 vt_FileReadStream[];
extern u32 vt_FileWriteStream[];

// Stream: 0 destructor, 1 deleting destructor, 2 size, 3 read, 4 tell, 5 seek.
GUEST_TABLE(vt_FileReadStream, f_003833cc, f_00383470, f_003833a8, f_00383418, f_00383434, f_00383454);
// StreamWriter: 0 destructor, 1 deleting destructor, 2 write, 3 flush, 4 tell, 5 seek.
GUEST_TABLE(vt_FileWriteStream, f_003834e0, f_003835b0, f_0038352c, f_00383558, f_00383574, f_00383594);

SaveFaults g_save_faults;
void (*g_storing_step_hook)(int step);
void (*g_fatal_end_hook)(int point);

namespace {

s64 g_save_bytes_written;

FileReadStream& rs(u32 s) { return ref<FileReadStream>(s); }
FileWriteStream& ws(u32 s) { return ref<FileWriteStream>(s); }

void close_and_release(u32 file, u32 sp) {
    if (!file) return;
    vcall(file, io_slot::CLOSE, 0, 0, 0, sp);
    vcall(file, io_slot::RELEASE, 0, 0, 0, sp);
}

// The host path of a file the game opened ("" when it has none).
std::string host_path_of_file(u32 file) {
    const auto& p = ref<PlatformFile>(file).path;
    if (!p.begin || p.end <= p.begin) return {};
    return host_path_of(std::string(ptr<char>(p.begin), p.end - p.begin));
}

// The target of a temporary save file: its host path without the suffix; empty for other files.
std::string save_target(u32 file) {
    const std::string path = host_path_of_file(file);
    const size_t n = sizeof(SAVE_SUFFIX) - 1;
    if (path.size() <= n || path.compare(path.size() - n, n, SAVE_SUFFIX) != 0) return {};
    return path.substr(0, path.size() - n);
}

// Flushes a temporary save file to the disk before it replaces its target; false when the
// system could not (the guest errno says why): the save is then abandoned.
bool sync_file(u32 file, u32 sp) {
    const s32 fd = ref<PlatformFile>(file).fd;
    if (fd == -1) return (lo32(vcall(file, io_slot::FLUSH, 0, 0, 0, sp)) & 0xFF) != 0;
    return s32(lo32(imp_fsync(u32(fd), 0, 0, 0, sp))) == 0;
}

// Renames the temporary file over its target; a failure's errno is the game's, which says why.
bool renamed(const std::string& temp, const std::string& target) {
    if (::rename(temp.c_str(), target.c_str()) == 0) return true;
    g_errno = errno;
    return false;
}

// After a rename in a save's folder its entries are flushed too, so that the folder names the
// new file after a power cut. The file is in place either way; a folder that cannot be flushed
// is named at the run's end with the saves that failed.
void sync_folder(const std::string& target) {
    const int e = cv_sync_folder_of(target.c_str());
    if (e) runend::store_failed(target, std::string("its folder could not be flushed: ") + std::strerror(e));
}

}  // namespace

std::string platform_file_name(u32 file) {
    const PlatformFile& f = ref<PlatformFile>(file);
    if (!f.path.begin || f.path.end <= f.path.begin) return {};
    const std::string name(ptr<char>(f.path.begin), f.path.end - f.path.begin);
    // An asset of the Java asset manager is named by its path in the pack.
    if (f.backend == BACKEND_JAVA && name.compare(0, ASSET_PREFIX_LENGTH, ASSET_PREFIX) == 0)
        return name.substr(ASSET_PREFIX_LENGTH);
    return host_path_of(name);
}

s64 read_stream_length(u32 stream, u32 sp) {
    if (!stream) return -1;
    if (rs(stream).vtable == gaddr(vt_FileReadStream))
        return rs(stream).file ? platform_file_length(rs(stream).file, sp) : -1;
    constexpr u32 STREAM_SIZE = 2, UNKNOWN = 0xFFFFFFFFu;
    const u32 size = lo32(vcall(stream, STREAM_SIZE, 0, 0, 0, sp));
    return size == UNKNOWN ? -1 : s64(size);
}

std::string read_stream_path(u32 stream, u32 path) {
    if (stream && rs(stream).vtable == gaddr(vt_FileReadStream) && rs(stream).file) {
        std::string name = platform_file_name(rs(stream).file);
        if (!name.empty()) return name;
    }
    std::string text;
    if (!path) return text;
    const WString& w = ref<WString>(path);
    for (u32 at = w.begin; at && at < w.end && text.size() < 1024; at += 2) {
        const u16 c = ref<u16>(at);
        text.push_back(c >= 0x20 && c < 0x7F ? char(c) : '?');
    }
    return host_name_of(text);
}

bool report_unusable_file(u32 path, const char* reason, u32 sp) {
    constexpr u32 FS_OPEN_READ = 2, FS_DESCRIBE = 6;
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp));
    if (!fs) return false;
    FsInfo info{};
    if (!lo32(vcall(fs, FS_DESCRIBE, path, gaddr(&info), 0, sp))) return false;
    SharedPtr s{0, 0};
    call_ind(load32(load32(fs) + 4 * FS_OPEN_READ), gaddr(&s), fs, path, 0, sp);
    if (s.obj) cv_report_damaged_file(read_stream_path(s.obj, path).c_str(), reason);
    shared_release(s, sp);
    return true;
}

// ---- reading ----

// construct (stream, file, length)
GUEST_FN(f_003833b0) {
    rs(r0) = {gaddr(vt_FileReadStream), r1, r2};
    return ret(r0);
}
GUEST_FN(f_003833a8) { return ret(rs(r0).length); }
GUEST_FN(f_00383418) { return vcall(rs(r0).file, io_slot::READ, r1, r2, 0, sp); }
GUEST_FN(f_00383434) { return vcall(rs(r0).file, io_slot::TELL, 0, 0, 0, sp); }
GUEST_FN(f_00383454) { return vcall(rs(r0).file, io_slot::SEEK, r1, r2, 0, sp); }
GUEST_FN(f_003833cc) {
    rs(r0).vtable = gaddr(vt_FileReadStream);
    close_and_release(rs(r0).file, sp);
    rs(r0).file = 0;
    return ret(r0);
}
GUEST_FN(f_00383470) {
    f_003833cc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- writing ----

// construct (stream, file)
GUEST_FN(f_003834c4) {
    ws(r0) = {gaddr(vt_FileWriteStream), r1, 0};
    return ret(r0);
}

// write (stream, data, count) -> count when the file took all of it, else 0.
GUEST_FN(f_0038352c) {
    auto& s = ws(r0);
    if (g_save_faults.crash_after_bytes >= 0 && s.file && !save_target(s.file).empty()) {
        const s64 room = g_save_faults.crash_after_bytes - g_save_bytes_written;
        if (room < s64(r2)) {
            if (room > 0) vcall(s.file, io_slot::WRITE, r1, u32(room), 0, sp);
            _exit(SAVE_FAULT_EXIT);
        }
        g_save_bytes_written += r2;
    }
    const auto write = [&](u32 at, u32 count) {
        return (lo32(vcall(s.file, io_slot::WRITE, at, count, 0, sp)) & 0xFF) != 0;
    };
    bool ok = s.file != 0;
    u32 at = r1, count = r2;
    if (ok && count > 1 && runend::holds_store(save_target(s.file))) {
        // The test hook: the store stops half-way through its temporary file until the run ends.
        const u32 half = count / 2;
        ok = write(at, half);
        runend::hold_store(save_target(s.file));
        at += half, count -= half;
    }
    ok = ok && write(at, count);
    if (!ok) {
        s.failed = 1;
        tr("file stream: write failed");
        return ret(0);
    }
    return ret(r2);
}

GUEST_FN(f_00383558) { return ws(r0).file ? vcall(ws(r0).file, io_slot::FLUSH, r1, r2, 0, sp) : ret(0); }
GUEST_FN(f_00383574) { return ws(r0).file ? vcall(ws(r0).file, io_slot::TELL, 0, 0, 0, sp) : ret(u32(-1)); }
GUEST_FN(f_00383594) { return ws(r0).file ? vcall(ws(r0).file, io_slot::SEEK, r1, r2, 0, sp) : ret(u32(-1)); }

namespace {

void fault_point(s32 step) {
    if (g_save_faults.crash_at_step == step) _exit(SAVE_FAULT_EXIT);
}

// `a` then `b` into `out`; false when they do not fit. Safe in a signal handler.
bool joined(char* out, size_t room, const char* a, const char* b) {
    const size_t n = std::strlen(a), m = std::strlen(b);
    if (n + m >= room) return false;
    std::memcpy(out, a, n);
    std::memcpy(out + n, b, m + 1);
    return true;
}

// Copies the regular file `from` whole into the new file `to` (its mode too), flushed to the
// disk; 0 when it is there whole, else the system's errno (nothing is left under `to`). Safe in a
// signal handler.
int copy_whole(const char* from, const char* to) {
    const int in = ::open(from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return ENOENT;
    }
    int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0 && errno == EEXIST && ::unlink(to) == 0)
        out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int error = 0;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        for (ssize_t at = 0; at < n && !error;) {
            const ssize_t w = ::write(out, chunk + at, size_t(n - at));
            if (w > 0)
                at += w;
            else if (w < 0 && errno != EINTR)
                error = errno;
            else if (w == 0)
                error = EIO;
        }
        if (error) break;
    }
    if (!error && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && !error) error = errno;
    ::close(in);
    if (error) ::unlink(to);
    return error;
}

// What keeping the backup gave: `changed` when the folder's entries changed, `error` the errno
// of a backup that could not be kept (the previous backup stays); neither when there was no file
// to keep.
struct BackupKept {
    bool changed = false;
    int error = 0;
};

// The target's current file becomes its backup; the target itself stays in place: a second name
// of it (a hard link), or where the file system gives none a flushed copy of it, is made and
// renamed over the old backup, which stays whole until then. A second name left behind by a save
// cut short is removed only when it is found in the way. Safe in a signal handler.
BackupKept keep_as_backup(const char* target) {
    char backup[PATH_MAX], staged[PATH_MAX];
    if (!joined(backup, sizeof backup, target, BACKUP_SUFFIX) ||
        !joined(staged, sizeof staged, backup, SAVE_SUFFIX))
        return {false, ENAMETOOLONG};
    bool linked = ::link(target, staged) == 0;
    if (!linked && errno == EEXIST && ::unlink(staged) == 0) linked = ::link(target, staged) == 0;
    if (!linked) {
        if (errno == ENOENT) return {};  // no previous file
        // No second names here (as on FAT and many network file systems): a copy.
        const int e = copy_whole(target, staged);
        if (e == ENOENT) return {};
        if (e) return {false, e};
    }
    // A rename over a backup that is already this file (a store cut just after it kept its
    // backup, finished again) does nothing: the second name is removed either way.
    const int renamed = ::rename(staged, backup) == 0 ? 0 : errno;
    ::unlink(staged);
    return {true, renamed};
}

// ---- the stores handed to the storing thread ----
//
// A commit handed over is in the queue, which the threads wait on, and in a fixed table of plain
// fields, which is all that a fatal signal's handler uses (it may not take a lock or allocate).
// Who finishes a store, the storing thread or a fatal end, is decided by one compare-and-swap of
// its state in the table; the storing thread marks it done as soon as the file is in place and
// its folder flushed, before the records that take locks. Each step of a store is marked in the
// table as soon as it is made, so that a fatal end knows how far a store cut by a signal got.

// The host's paths are shorter than this; a commit whose paths are not is made on its own thread.
constexpr size_t HANDED_PATH = PATH_MAX;
constexpr u32 HANDED_SLOTS = 64;
// SLOT_CUT: the storing thread faulted in the store while another thread's fatal end was under
// way; that end finishes it from the step it reached.
enum : int { SLOT_FREE, SLOT_HANDED, SLOT_STORING, SLOT_CUT, SLOT_FATAL_END, SLOT_DONE };
// What the steps of a store gave: `error` is 0 while they succeed (else the system's errno: the
// temporary file is then removed and the previous file kept), `folder_error` the errno of a
// folder that could not be flushed, `rotated` whether keeping the backup changed the folder,
// `backup_error` the errno of a backup that could not be kept (the store goes on).
struct Steps {
    int error = 0, folder_error = 0, backup_error = 0;
    bool rotated = false;
};
struct HandedSlot {
    std::atomic<int> state{SLOT_FREE};
    std::atomic<u32> seq{0};             // the store's place in the order they were handed
    std::atomic<int> step{STORE_BEGUN};  // the last step made (StoreStep)
    std::atomic<bool> counted{false};    // counted by a fatal end's last line
    int fd = -1;
    bool keep_backup = false;
    Steps steps;
    char temp[HANDED_PATH] = {}, target[HANDED_PATH] = {};
    std::atomic<bool> recorded{false};  // its record is made, named in `record`
    char record[HANDED_PATH + storerecord::NAME_ROOM] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<u32>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);
HandedSlot g_slots[HANDED_SLOTS];
// The first store not yet freed by the storing thread, and the next one to be handed.
std::atomic<u32> g_slots_head{0}, g_slots_tail{0};
// Set by a fatal end: the storing thread begins no store from then on.
std::atomic<bool> g_fatal_end{false};
std::atomic<pid_t> g_storing_tid{0}, g_game_tid{0}, g_passed_on_from{0};
// The signals the storing thread passed on to the game thread that its handler has not taken yet.
std::atomic<int> g_passed_on_pending{0};

pid_t this_tid() { return pid_t(::syscall(SYS_gettid)); }

// A step of a handed store is made: it is marked. The test hooks come between a step and its
// mark, where a cut is the hardest to finish.
void mark_step(HandedSlot& s, int step, bool on_storing_thread) {
    if (on_storing_thread && g_storing_step_hook) g_storing_step_hook(step);
    if (!on_storing_thread && step == STORE_RENAMED && g_fatal_end_hook) g_fatal_end_hook(FATAL_END_RENAMED);
    s.step.store(step);
}

// The first step of a handed store (its temporary file whole, its descriptor open): its record is
// made, by which the next start knows the file for this store's should the run end before its
// rename. Safe in a signal handler.
void record_step(HandedSlot& s, bool on_storing_thread) {
    if (s.step.load() != STORE_BEGUN) return;
    if (!s.recorded.load() && storerecord::make_record(s.fd, s.temp, s.target, s.record, sizeof s.record))
        s.recorded.store(true);
    mark_step(s, STORE_RECORDED, on_storing_thread);
}

// On the storing thread, at work on the store at `seq`: the stores handed after it are recorded
// now, each taken for the moment (a fatal end meanwhile waits for it, then finishes it), so that
// a run ended before the storing thread reaches them (killed while it waits for the disk) leaves
// their files known to the next start. Takes no lock and allocates nothing.
void record_the_stores_after(u32 seq) {
    for (u32 next = seq + 1; next != g_slots_tail.load() && !g_fatal_end.load(); next++) {
        HandedSlot& s = g_slots[next % HANDED_SLOTS];
        int handed = SLOT_HANDED;
        if (s.seq.load() != next || s.recorded.load() ||
            !s.state.compare_exchange_strong(handed, SLOT_STORING))
            continue;
        record_step(s, true);
        s.state.store(SLOT_HANDED);
    }
}

// The steps of a handed store from the one it reached: its temporary file (whole) is recorded,
// flushed and its descriptor closed, the file it replaces becomes the backup when asked, it is
// renamed over its target and the folder is flushed; after a step that failed the temporary file
// is removed and the previous file kept. A store cut at any step (a fatal signal on the thread at
// it) is finished from there by the fatal end (`resumed`): a descriptor is never closed twice (the
// mark comes first), and a rename made just before the cut shows as a temporary file gone and a
// target there. Safe in a signal handler.
void make_steps(HandedSlot& s, bool resumed, bool on_storing_thread) {
    const auto reached = [&](int step) { mark_step(s, step, on_storing_thread); };
    const int from = s.step.load();
    record_step(s, on_storing_thread);
    if (s.step.load() == STORE_RECORDED) {
        if (::fsync(s.fd) != 0) s.steps.error = errno;
        reached(STORE_FLUSHED);
        ::close(s.fd);
        // The stores handed while this one waited for the disk.
        if (on_storing_thread) record_the_stores_after(s.seq.load());
    }
    if (s.step.load() == STORE_FLUSHED) {
        if (s.steps.error == 0) {
            fault_point(SAVE_STEP_SYNCED);
            if (s.keep_backup) {
                const BackupKept kept = keep_as_backup(s.target);
                s.steps.rotated = kept.changed;
                s.steps.backup_error = kept.error;
            }
            fault_point(SAVE_STEP_BACKUP);
        }
        reached(STORE_BACKUP_KEPT);
    }
    if (s.step.load() == STORE_BACKUP_KEPT) {
        if (s.steps.error == 0 && ::rename(s.temp, s.target) != 0) {
            const int e = errno;
            const bool made =
                resumed && from == STORE_BACKUP_KEPT && e == ENOENT && ::access(s.target, F_OK) == 0;
            if (!made) s.steps.error = e;
        }
        reached(STORE_RENAMED);
    }
    if (s.step.load() == STORE_RENAMED) {
        // One flush of the folder makes both its renames durable: the backup's and the file's.
        if (s.steps.error == 0 || s.steps.rotated) s.steps.folder_error = cv_sync_folder_of(s.target);
        if (s.steps.error) ::unlink(s.temp);
        reached(STORE_FOLDER_FLUSHED);
    }
}

// A commit handed to the storing thread: its place in the table, its paths (for the waits) and
// the store's name among those in flight.
struct Handed {
    u32 seq;
    std::string temp, target;
    std::string in_flight;
};

// Never destroyed: the storing thread waits on them until the process ends.
struct StoreQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Handed> handed;  // the front one is being finished while `writing` is set
    bool writing = false;       // the storing thread, or a commit of another thread, is at work
    bool started = false;       // the storing thread
};
StoreQueue& g_queue = *new StoreQueue;
std::mutex& g_store_lock = g_queue.lock;
std::condition_variable& g_store_changed = g_queue.changed;
std::deque<Handed>& g_handed = g_queue.handed;
bool& g_writing = g_queue.writing;
bool& g_storing_thread = g_queue.started;

// A store that failed on the storing thread, named as a failed write of the game's saves is:
// once per file and reason, and counted for the run's end.
void report_failed(const std::string& target, const std::string& reason) {
    // Every failed store has its line; a file's repeated failures say how many there were.
    const int times = runend::store_failed(target, reason);
    const std::string line = "[SAVE] write failed file=" + target + " reason=" + reason +
                             (times > 1 ? " (failure " + std::to_string(times) + " of this file)" : "") +
                             "\n";
    std::fputs(line.c_str(), stderr);
}

// A backup a store could not keep (the store went on, and its backup holds an older save), named
// once per file in the run.
void report_backup_not_kept(const std::string& target, int error) {
    static std::mutex lock;
    static std::set<std::string>& named = *new std::set<std::string>;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!named.insert(target).second) return;
    }
    std::fprintf(stderr, "[SAVE] backup not kept file=%s%s reason=%s (it holds an older save of %s)\n",
                 target.c_str(), BACKUP_SUFFIX, std::strerror(error), target.c_str());
}

// The storing thread stops for good: a fatal end finishes the stores from here on.
[[noreturn]] void stop_for_the_fatal_end() {
    for (;;) ::pause();
}

// The commit's steps after the temporary file is whole, on the storing thread.
void finish(const Handed& h) {
    HandedSlot& slot = g_slots[h.seq % HANDED_SLOTS];
    const auto take = [&slot] {
        int handed = SLOT_HANDED;
        if (g_fatal_end.load() || !slot.state.compare_exchange_strong(handed, SLOT_STORING))
            stop_for_the_fatal_end();
    };
    // The test hook may hold this store until the run's end (a fatal end finishes it meanwhile).
    const bool held = runend::holds_store(h.target);
    take();
    // Nothing from here to the mark takes a lock or allocates: a fatal end on another thread,
    // which may hold any lock, waits for this store.
    if (g_storing_step_hook) g_storing_step_hook(STORE_BEGUN);
    record_step(slot, true);
    record_the_stores_after(h.seq);
    if (held) {
        // The test hook holds this store, recorded, until the run's end: it is handed back
        // meanwhile, and a fatal end finishes it from there.
        slot.state.store(SLOT_HANDED);
        runend::hold_store(h.target);
        take();
    }
    make_steps(slot, false, true);
    slot.state.store(SLOT_DONE);
    if (g_storing_step_hook) g_storing_step_hook(STORE_FINISHED);
    // The temporary file is renamed or removed: its record describes nothing any more.
    if (slot.recorded.load()) ::unlink(slot.record);
    const Steps done = slot.steps;
    if (done.folder_error)
        runend::store_failed(
            h.target, std::string("its folder could not be flushed: ") + std::strerror(done.folder_error));
    if (done.backup_error) report_backup_not_kept(h.target, done.backup_error);
    if (done.error)
        report_failed(h.target, std::strerror(done.error));
    else
        runend::store_succeeded(h.target);
    runend::handed_store_ends(h.in_flight);
    slot.state.store(SLOT_FREE);
    g_slots_head.fetch_add(1);
    if (!done.error) fault_point(SAVE_STEP_RENAMED);
}

thread_local unsigned g_handed_here = 0;

void storing_thread() {
    use_signal_stack();
    g_storing_tid = this_tid();
    pthread_setname_np(pthread_self(), "storing");
    std::unique_lock<std::mutex> hold(g_store_lock);
    for (;;) {
        g_store_changed.wait(hold, [] { return !g_handed.empty() && !g_writing; });
        g_writing = true;
        const Handed h = g_handed.front();
        hold.unlock();
        finish(h);
        hold.lock();
        g_handed.pop_front();
        g_writing = false;
        g_store_changed.notify_all();
    }
}

// Starts the storing thread for the first commit handed over; false when the system cannot give
// a thread (the line says so): the commit is then made on the calling thread, and the next one
// tries again.
bool storing_thread_ready(const std::string& target) {
    std::lock_guard<std::mutex> hold(g_store_lock);
    if (g_storing_thread) return true;
    try {
        if (g_save_faults.no_storing_thread)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread(storing_thread).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr,
                     "[SAVE] the storing thread could not be started (%s): file=%s is stored on the game "
                     "thread\n",
                     e.what(), target.c_str());
        return false;
    }
    g_storing_thread = true;
    // A child forked from here has no storing thread: the parent's finishes what was handed to
    // it, and the child starts its own with its first store (nor does the child's fatal end
    // finish the parent's).
    pthread_atfork(nullptr, nullptr, [] {
        new (&g_queue) StoreQueue;
        for (HandedSlot& s : g_slots) s.state.store(SLOT_FREE);
        g_slots_head.store(0);
        g_slots_tail.store(0);
        g_storing_tid.store(0);
        g_game_tid.store(0);
        runend::forget_handed_stores_after_fork();
    });
    // A fatal end (an exit) still finishes the stores handed over.
    std::atexit([] { wait_for_handed_stores(runend::STORE_WAIT_S); });
    return true;
}

// Hands a commit to the storing thread, which storing_thread_ready started: the temporary file
// (whole, `fd` its descriptor) replaces `target` there. False, with nothing done, when the table
// is full, a path is too long for it or a fatal end has begun: the commit is then made here.
bool hand_over(int fd, const std::string& temp, const std::string& target, bool keep_backup) {
    if (temp.size() >= HANDED_PATH || target.size() >= HANDED_PATH) return false;
    std::lock_guard<std::mutex> hold(g_store_lock);
    const u32 seq = g_slots_tail.load();
    if (g_fatal_end.load() || seq - g_slots_head.load() >= HANDED_SLOTS) return false;
    HandedSlot& slot = g_slots[seq % HANDED_SLOTS];
    slot.fd = fd;
    slot.keep_backup = keep_backup;
    slot.steps = {};
    slot.step.store(STORE_BEGUN);
    slot.counted.store(false);
    slot.recorded.store(false);
    std::memcpy(slot.temp, temp.c_str(), temp.size() + 1);
    std::memcpy(slot.target, target.c_str(), target.size() + 1);
    slot.seq.store(seq);
    slot.state.store(SLOT_HANDED);
    g_slots_tail.store(seq + 1);
    if (runend::on_game_thread()) g_game_tid = this_tid();
    g_handed.push_back({seq, temp, target, runend::store_handed_over()});
    g_store_changed.notify_all();
    return true;
}

// A commit made here, after the stores handed over before it: the storing thread waits meanwhile.
struct Writing {
    Writing() {
        std::unique_lock<std::mutex> hold(g_store_lock);
        g_store_changed.wait(hold, [] { return g_handed.empty() && !g_writing; });
        g_writing = true;
    }
    ~Writing() {
        std::lock_guard<std::mutex> hold(g_store_lock);
        g_writing = false;
        g_store_changed.notify_all();
    }
};

// ---- the fatal end (safe in a signal handler) ----

// A line built without allocating, written with what a fatal end may wait for.
struct SafeLine {
    char buf[3 * HANDED_PATH];
    size_t n = 0;
    SafeLine& put(const char* s) {
        while (*s && n < sizeof buf) buf[n++] = *s++;
        return *this;
    }
    SafeLine& num(long v) {
        char tmp[24];
        int k = 0;
        const bool negative = v < 0;
        unsigned long u = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do tmp[k++] = char('0' + u % 10);
        while ((u /= 10) && k < 23);
        if (negative) tmp[k++] = '-';
        while (k && n < sizeof buf) buf[n++] = tmp[--k];
        return *this;
    }
    void write() {
        write_at_fatal_end(buf, n);
        n = 0;
    }
};

// The system's reason for the errnos a store meets, without the C library's tables (strerror
// is not safe in a signal handler).
const char* reason_of(int e) {
    switch (e) {
        case EIO:
            return "Input/output error";
        case ENOSPC:
            return "No space left on device";
        case EDQUOT:
            return "Disk quota exceeded";
        case EROFS:
            return "Read-only file system";
        case EACCES:
            return "Permission denied";
        case EPERM:
            return "Operation not permitted";
        case ENOENT:
            return "No such file or directory";
        case EISDIR:
            return "Is a directory";
        case ENOTEMPTY:
            return "Directory not empty";
        case EXDEV:
            return "Invalid cross-device link";
        case ENAMETOOLONG:
            return "File name too long";
        case EBADF:
            return "Bad file descriptor";
        default:
            return "a system error";
    }
}

// The fatal end's progress, where the alarm that bounds it and a fault inside it find it: they
// end it at once, counting the stores it has not dealt with yet by the steps they reached.
std::atomic<int> g_end_finished{0}, g_end_failed{0}, g_end_dropped{0};
std::atomic<u32> g_end_at{0};  // the first store not yet dealt with
s64 g_end_deadline_ms = 0;
// Why stores were dropped after the first one that was not finished, for the last line.
std::atomic<const char*> g_stores_why{""};
// What the alarm's last line says held the end.
constexpr char HELD_BY_THE_DISK[] = " (the disk did not answer)";
constexpr char HELD_BY_THE_END[] = " (the fatal end did not end in time)";
std::atomic<const char*> g_held_why{HELD_BY_THE_END};
std::atomic<bool> g_last_line_taken{false}, g_alarm_came{false};

s64 millis_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return s64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int state_of(const HandedSlot& slot, u32 seq) {
    return slot.seq.load() == seq ? slot.state.load() : SLOT_FREE;
}

// Whether a store is past its rename: its new file is in place, or the system refused it (the
// previous file is kept). A rename made just before a cut, not marked yet, shows as a temporary
// file gone and a target there.
bool past_its_rename(const HandedSlot& slot, int state) {
    if (state == SLOT_DONE || state == SLOT_FREE) return true;
    const int step = slot.step.load();
    return step >= STORE_RENAMED ||
           (step == STORE_BACKUP_KEPT && ::access(slot.temp, F_OK) != 0 && ::access(slot.target, F_OK) == 0);
}

// Counts a store the end is done with, once: past its rename it is finished (or failed, with its
// line, unless the storing thread has recorded it already); else it is dropped, with its line,
// and its new file stays under the temporary name for the next start.
void count_store(HandedSlot& slot, int state) {
    if (slot.counted.exchange(true)) return;
    SafeLine l;
    if (!past_its_rename(slot, state)) {
        l.put("[SAVE] store dropped by the fatal end: file=")
            .put(slot.target)
            .put(" (its new file stays as ");
        l.put(slot.temp).put(" for the next start)\n").write();
        g_end_dropped++;
        // One dropped before it was recorded (not begun, or cut at its beginning) is recorded
        // now, so that the next start knows its file; not one the storing thread is at.
        int handed = SLOT_HANDED;
        if (slot.step.load() == STORE_BEGUN &&
            (state == SLOT_FATAL_END || state == SLOT_CUT ||
             (state == SLOT_HANDED && slot.state.compare_exchange_strong(handed, SLOT_FATAL_END)))) {
            g_held_why = HELD_BY_THE_DISK;
            record_step(slot, false);
            g_held_why = HELD_BY_THE_END;
        }
    } else if (slot.steps.error) {
        if (state != SLOT_FREE) {
            l.put("[SAVE] write failed file=")
                .put(slot.target)
                .put(" reason=")
                .put(reason_of(slot.steps.error));
            l.put("\n").write();
        }
        g_end_failed++;
    } else {
        g_end_finished++;
    }
}

// A standard error whose reader is gone answers a write with SIGPIPE, which would end the process
// before the end is done: the thread of the end does not take it (the write fails instead).
void refuse_sigpipe_here() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

void end_without_an_answer(int) {
    // A second alarm: the end the first one began is held as well.
    if (g_alarm_came.exchange(true)) _exit(139);
    alarm(1);
    refuse_sigpipe_here();
    end_fatal_end(g_held_why.load());
}

}  // namespace

namespace {

bool on_the_storing_thread() { return g_storing_tid.load() && this_tid() == g_storing_tid.load(); }

}  // namespace

bool fatal_signal_is_a_fault_here(const siginfo_t* info) {
    return !info || info->si_code > 0 || (info->si_code == SI_TKILL && info->si_pid == getpid());
}

bool pass_fatal_signal_on(int sig, const siginfo_t* info) {
    if (!on_the_storing_thread() || fatal_signal_is_a_fault_here(info)) return false;
    const pid_t game = g_game_tid.load();
    if (!game || game == g_storing_tid.load()) return false;
    g_passed_on_from = info->si_pid;
    g_passed_on_pending++;
    if (::syscall(SYS_tgkill, getpid(), game, sig) == 0) return true;
    g_passed_on_pending--;
    return false;
}

pid_t take_passed_on_signal() {
    for (int n = g_passed_on_pending.load(); n > 0;)
        if (g_passed_on_pending.compare_exchange_weak(n, n - 1)) return g_passed_on_from.load();
    return 0;
}

pid_t fatal_signal_passed_on_from() { return g_passed_on_from.load(); }

void leave_cut_store_to_the_fatal_end() {
    if (!on_the_storing_thread()) return;
    for (u32 seq = g_slots_head.load(); seq != g_slots_tail.load(); seq++) {
        int storing = SLOT_STORING;
        g_slots[seq % HANDED_SLOTS].state.compare_exchange_strong(storing, SLOT_CUT);
    }
}

void begin_fatal_end() {
    // The bound of the whole end comes first: a step the system does not answer (a disk that
    // hangs, a standard error no one reads) cannot hold the end past it.
    struct sigaction alarm_end {};
    alarm_end.sa_handler = end_without_an_answer;
    alarm_end.sa_flags = SA_NODEFER | SA_ONSTACK;
    sigemptyset(&alarm_end.sa_mask);
    sigaction(SIGALRM, &alarm_end, nullptr);
    alarm(unsigned(runend::STORE_WAIT_S + 2));
    refuse_sigpipe_here();
    g_end_deadline_ms = millis_now() + 1000 * runend::STORE_WAIT_S;
    g_end_at = g_slots_head.load();
    g_fatal_end = true;
}

void finish_handed_stores_at_fatal_end() {
    const bool on_storing_thread = on_the_storing_thread();
    // After a store that is not finished the later ones are dropped: the files change in the
    // order the game stored them, or not at all.
    bool stopped = false;
    for (u32 seq = g_end_at.load(); seq != g_slots_tail.load(); seq = g_end_at.fetch_add(1) + 1) {
        HandedSlot& slot = g_slots[seq % HANDED_SLOTS];
        int state = state_of(slot, seq);
        while (!stopped) {
            // A store not begun, or the one a fault of the storing thread cut (here, or while
            // another thread's end was under way), is finished here from the step it reached.
            const bool cut = state == SLOT_CUT || (state == SLOT_STORING && on_storing_thread);
            if ((state == SLOT_HANDED && millis_now() < g_end_deadline_ms) || cut) {
                if (slot.state.compare_exchange_strong(state, SLOT_FATAL_END)) {
                    g_held_why = HELD_BY_THE_DISK;
                    if (g_fatal_end_hook) g_fatal_end_hook(FATAL_END_IN_STORE);
                    make_steps(slot, cut, false);
                    g_held_why = HELD_BY_THE_END;
                    slot.state.store(SLOT_DONE);
                    state = SLOT_DONE;
                }
                continue;
            }
            // The storing thread is at it: it is done in a moment. Once done, that thread frees
            // the store's place when it has recorded it (no store is handed over from now on: the
            // place keeps its fields).
            if (state != SLOT_STORING || millis_now() >= g_end_deadline_ms) break;
            const timespec ms{0, 1000 * 1000};
            nanosleep(&ms, nullptr);
            state = state_of(slot, seq);
        }
        if (!stopped && !past_its_rename(slot, state)) {
            g_stores_why = " (not finished in time)";
            stopped = true;
        }
        count_store(slot, state);
    }
}

void end_fatal_end(const char* why, bool name_stores) {
    for (u32 seq = g_end_at.load(); seq != g_slots_tail.load(); seq++) {
        HandedSlot& slot = g_slots[seq % HANDED_SLOTS];
        if (name_stores)
            count_store(slot, state_of(slot, seq));
        else if (!slot.counted.exchange(true))
            g_end_dropped++;
    }
    // A fault while the last line is written ends the process at once.
    if (g_last_line_taken.exchange(true)) _exit(139);
    SafeLine l;
    l.put("!! the stores handed to the storing thread: ")
        .num(g_end_finished.load())
        .put(" finished, ")
        .num(g_end_dropped.load())
        .put(" dropped");
    if (const int failed = g_end_failed.load()) l.put(", ").num(failed).put(" failed");
    l.put(g_stores_why.load()).put(why).put("\n").write();
    _exit(139);
}

// destructor (stream): a temporary save file replaces its target when every write succeeded.
GUEST_FN(f_003834e0) {
    auto& s = ws(r0);
    s.vtable = gaddr(vt_FileWriteStream);
    const u32 file = s.file;
    s.file = 0;
    if (!file) return ret(r0);
    const std::string target = save_target(file);
    if (target.empty()) {
        close_and_release(file, sp);
        return ret(r0);
    }
    const std::string temp = host_path_of_file(file);
    // Off the game thread the stores handed over before this one are in place first, as for a
    // commit there; the game thread's own waited for those of this file when it was opened.
    std::optional<Writing> writing;
    if (!runend::on_game_thread()) writing.emplace();
    const s32 fd = ref<PlatformFile>(file).fd;
    if (!s.failed && fd != -1) storerecord::make(fd, temp, target);
    bool ok = !s.failed && sync_file(file, sp);
    close_and_release(file, sp);
    if (ok) ok = renamed(temp, target);
    if (ok) sync_folder(target);
    if (!ok) {
        tr("file stream: save abandoned, previous file kept");
        ::unlink(temp.c_str());
    }
    storerecord::remove(temp);
    runend::store_ends();
    return ret(r0);
}

GUEST_FN(f_003835b0) {
    f_003834e0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

void wait_for_store_of(const std::string& path) {
    const std::string target =
        path.size() > sizeof(SAVE_SUFFIX) - 1 &&
                path.compare(path.size() - (sizeof(SAVE_SUFFIX) - 1), std::string::npos, SAVE_SUFFIX) == 0
            ? path.substr(0, path.size() - (sizeof(SAVE_SUFFIX) - 1))
            : path;
    std::unique_lock<std::mutex> hold(g_store_lock);
    g_store_changed.wait(hold, [&] {
        for (const Handed& h : g_handed)
            if (h.target == target) return false;
        return true;
    });
}

void wait_for_stores_in(const std::string& folder) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const auto in_folder = [&](const std::string& target) {
        const size_t slash = target.rfind('/');
        return slash != std::string::npos && target.compare(0, slash, dir) == 0 && slash == dir.size();
    };
    std::unique_lock<std::mutex> hold(g_store_lock);
    g_store_changed.wait(hold, [&] {
        for (const Handed& h : g_handed)
            if (in_folder(h.target)) return false;
        return true;
    });
}

unsigned stores_handed_over_here() { return g_handed_here; }

int put_left_store_in_place(const std::string& temp, const std::string& target, bool keep_backup) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error) return error;
    const BackupKept kept = keep_backup ? keep_as_backup(target.c_str()) : BackupKept{};
    if (kept.error) report_backup_not_kept(target, kept.error);
    if (::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error == 0 || kept.changed) sync_folder(target);
    return error;
}

bool wait_for_handed_stores(int seconds) {
    std::unique_lock<std::mutex> hold(g_store_lock);
    return g_store_changed.wait_for(hold, std::chrono::seconds(seconds), [] { return g_handed.empty(); });
}

int file_stream_commit(u32 stream, bool keep_backup, u32 sp) {
    auto& s = ws(stream);
    if (s.vtable != gaddr(vt_FileWriteStream) || !s.file) return -1;
    const std::string target = save_target(s.file);
    if (target.empty()) return -1;
    const u32 file = s.file;
    s.file = 0;
    const std::string temp = host_path_of_file(file);
    // The game thread's store is finished by the storing thread: its frame does not wait for the
    // disk. The file is whole; what the game goes on changing is no longer in it.
    const s32 fd = ref<PlatformFile>(file).fd;
    int own = !s.failed && fd != -1 && runend::on_game_thread() ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own != -1 && !storing_thread_ready(target)) {
        ::close(own);
        own = -1;
    }
    if (own != -1 && hand_over(own, temp, target, keep_backup)) {
        close_and_release(file, sp);
        ++g_handed_here;
        static const bool verbose = setting_on("CV_VERBOSE");
        if (verbose)
            std::fprintf(stderr, "[SAVE] store handed to the storing thread: file=%s\n", target.c_str());
        return 1;
    }
    // The table of handed stores is full (the storing thread is held up): this store is made
    // here, after those.
    if (own != -1) ::close(own);
    const Writing writing;
    // The record that tells the next start this temporary file is this store's, should the run end
    // before its rename (a handed store's is made on the storing thread).
    if (!s.failed && fd != -1) storerecord::make(fd, temp, target);
    bool ok = !s.failed && sync_file(file, sp);
    close_and_release(file, sp);
    if (ok) {
        fault_point(SAVE_STEP_SYNCED);
        const BackupKept kept = keep_backup ? keep_as_backup(target.c_str()) : BackupKept{};
        if (kept.error) report_backup_not_kept(target, kept.error);
        fault_point(SAVE_STEP_BACKUP);
        ok = renamed(temp, target);
        // One flush of the folder makes both its renames durable: the backup's and the file's.
        if (ok || kept.changed) sync_folder(target);
    }
    if (!ok) {
        tr("file stream: save abandoned, previous file kept");
        ::unlink(temp.c_str());
    }
    storerecord::remove(temp);
    runend::store_ends();
    if (!ok) return 0;
    fault_point(SAVE_STEP_RENAMED);
    return 1;
}
