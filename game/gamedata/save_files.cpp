// Save files that survive damage: loading falls back to the backup and keeps a damaged file
// aside; writing reports a failure with its path (see save_files.h).
#include "game/gamedata/save_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/core/sync_types.h"
#include "game/docs/doc_files.h"
#include "game/docs/types.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/render/file_streams.h"
#include "game/render/store_records.h"
#include "game/system/containers/byte_vector.h"
#include "game/system/files/file_system.h"
#include "game/system/files/whole_files.h"
#include "guest_paths.h"
#include "outside_files.h"
#include "protos.h"
#include "run_end.h"

namespace savefiles {

namespace {

// File-system slots: 2 open for reading, 3 open for writing, 6 describe. Stream slot 2 writes.
constexpr u32 FS_OPEN_READ = 2, FS_OPEN_WRITE = 3, FS_DESCRIBE = 6;
constexpr u32 WRITER_WRITE = 2;
constexpr u32 MAX_DAMAGED_COPIES = 100;
constexpr s32 ERRNO_NOENT = 2, ERRNO_NXIO = 6, ERRNO_ACCES = 13, ERRNO_NOTDIR = 20, ERRNO_ISDIR = 21,
              ERRNO_LOOP = 40;

struct FsInfo {
    u32 size;
    u8 is_directory;
};

u32 file_system(u32 sp) { return lo32(f_0035df54(0, 0, 0, 0, sp)); }

std::u16string text_of(u32 path) {
    const WString& s = ref<WString>(path);
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}

// A WString for a host text, freed with the holder.
struct Path {
    WString s{};
    u32 sp;
    Path(const std::u16string& t, u32 sp_) : sp(sp_) { ps::make_text(s, t.c_str(), sp); }
    ~Path() { ps::free_text(s, sp); }
    u32 addr() { return gaddr(&s); }
};

bool exists(u32 path, u32 sp) {
    const u32 fs = file_system(sp);
    FsInfo info{};
    return fs && (lo32(vcall(fs, FS_DESCRIBE, path, gaddr(&info), 0, sp)) & 0xFF) && !info.is_directory;
}

// Whether anything (a file, a folder) is at the path.
bool taken(u32 path, u32 sp) {
    const u32 fs = file_system(sp);
    FsInfo info{};
    return fs && (lo32(vcall(fs, FS_DESCRIBE, path, gaddr(&info), 0, sp)) & 0xFF);
}

s32& guest_errno(u32 sp) { return ref<s32>(lo32(imp___errno(0, 0, 0, 0, sp))); }

SharedPtr open(u32 slot, u32 path, u32 sp) {
    SharedPtr s{0, 0};
    const u32 fs = file_system(sp);
    if (fs) call_ind(ref<u32>(ref<u32>(fs) + 4 * slot), gaddr(&s), fs, path, 0, sp);
    return s;
}

// What reading a save file whole gave.
enum class Got { Bytes, Unreadable, TooLarge };

// Reads a save file whole; one larger than any save file is not read. `host` (when given) takes
// the path of the file on the host.
Got read_bytes(u32 path, std::vector<u8>& out, std::string* host, u32 sp) {
    SharedPtr s = open(FS_OPEN_READ, path, sp);
    Got got = Got::Unreadable;
    if (s.obj) {
        if (host) *host = read_stream_path(s.obj, path);
        if (read_stream_length(s.obj, sp) > wholefile::SAVE_LIMIT) {
            got = Got::TooLarge;
        } else {
            ByteVector image{};
            if (lo32(f_0034d644(s.obj, gaddr(&image), 0, 0, sp)) != 0xFFFFFFFFu) {
                out.assign(ptr<u8>(image.begin), ptr<u8>(image.begin) + (image.end - image.begin));
                got = Got::Bytes;
            }
            if (image.begin) ps::global_delete(image.begin, sp);
        }
    }
    shared_release(s, sp);
    return got;
}

// Writes a file whole; false when it is not in place afterwards, and `why` then says why.
bool write_bytes(u32 path, const std::vector<u8>& bytes, std::string& why, u32 sp) {
    guest_errno(sp) = 0;
    const unsigned handed = stores_handed_over_here();
    SharedPtr s = open(FS_OPEN_WRITE, path, sp);
    bool ok = false;
    if (s.obj) {
        const u32 n = u32(bytes.size());
        ok = n == 0 || lo32(vcall(s.obj, WRITER_WRITE, gaddr(bytes.data()), n, 0, sp)) == n;
        // The file replaces its target now, or is dropped after a failed write.
        if (file_stream_commit(s.obj, false, sp) == 0) ok = false;
    }
    shared_release(s, sp);
    // A copy handed to the storing thread is made only once it is in place there: the file it
    // keeps may be replaced next. The read waits for that store.
    if (ok && stores_handed_over_here() != handed) {
        std::vector<u8> there;
        guest_errno(sp) = 0;
        ok = read_bytes(path, there, nullptr, sp) == Got::Bytes && there == bytes;
    }
    if (!ok) {
        const s32 e = guest_errno(sp);
        why = e ? std::string("could not be written: ") + std::strerror(e) : "could not be written";
    }
    return ok;
}

std::string utf8(const std::u16string& t) {
    WString s{};
    s.begin = gaddr(t.data());
    s.end = s.begin + 2 * u32(t.size());
    return ps::narrow(s);
}

std::u16string wide(const char* ascii) {
    std::u16string out;
    while (*ascii) out += char16_t(*ascii++);
    return out;
}

std::u16string numbered(const std::u16string& base, u32 i) {
    if (i == 0) return base;
    std::u16string n = base + u".";
    for (char c : std::to_string(i)) n += char16_t(c);
    return n;
}

// The name a line gives the save file at a path that may not be there yet (a copy about to be
// made): its path on the host, as host_name gives it.
std::string host_text(const std::u16string& path, u32 sp) {
    Path p(path, sp);
    return host_name(p.addr(), sp);
}

// Why no name of a series of copies is free.
std::string series_taken(const std::u16string& base, u32 sp) {
    return "every name from " + host_text(base, sp) + " to " +
           host_text(numbered(base, MAX_DAMAGED_COPIES - 1), sp) + " is taken";
}

// Copies a file's bytes to the first free name of the series of copies with `suffix`, unless a
// copy with the same bytes is already there; a name taken by anything else (another copy, a
// folder) is passed over. Answers the copy's name (its path on the host), or no name and why
// none could be made.
Kept keep_aside(u32 path, const std::vector<u8>& bytes, u32 sp,
                const char16_t* suffix = profilekeys::kDamagedSuffix) {
    const std::u16string base = text_of(path) + suffix;
    for (u32 i = 0; i < MAX_DAMAGED_COPIES; i++) {
        const std::u16string name = numbered(base, i);
        Path aside(name, sp);
        if (taken(aside.addr(), sp)) {
            std::vector<u8> there;
            if (exists(aside.addr(), sp) && read_bytes(aside.addr(), there, nullptr, sp) == Got::Bytes &&
                there == bytes)
                return {host_name(aside.addr(), sp), ""};
            continue;
        }
        std::string why;
        if (write_bytes(aside.addr(), bytes, why, sp)) return {host_name(aside.addr(), sp), ""};
        return {"", "its copy " + host_name(aside.addr(), sp) + " " + why};
    }
    return {"", series_taken(base, sp)};
}

// Renames a file too large to copy (`host`: its path on the host) to the first free name of the
// damaged-copy series. Answers that name (as host_name gives it), or no name and why it could
// not be renamed.
Kept move_aside(u32 path, const std::string& host, u32 sp) {
    const std::u16string own = text_of(path), base = own + profilekeys::kDamagedSuffix;
    for (u32 i = 0; i < MAX_DAMAGED_COPIES; i++) {
        const std::u16string name = numbered(base, i);
        Path aside(name, sp);
        if (taken(aside.addr(), sp)) continue;
        const std::string to = host + utf8(name.substr(own.size()));
        if (::rename(host.c_str(), to.c_str()) == 0) {
            cv_sync_folder_of(to.c_str());
            return {host_name(aside.addr(), sp), ""};
        }
        const int e = errno;
        return {"", "it could not be renamed to " + host_name(aside.addr(), sp) +
                        (e ? std::string(": ") + std::strerror(e) : "")};
    }
    return {"", series_taken(base, sp)};
}

// A file that is there but is no whole save file goes aside (a copy, or the file itself renamed
// when it is too large to read), with one line naming both, or saying why it could not go aside;
// the line is not repeated when the same file is met again in the run (its reader, then the save
// that replaces it). Answers whether the file went aside; when it did not and a save was about
// to replace it (`replacing`), the line says that it is not replaced.
bool set_aside(u32 path, Got got, const std::vector<u8>& bytes, const std::string& host, bool replacing,
               u32 sp) {
    static std::mutex lock;
    static std::set<std::string> reported;
    if (got == Got::TooLarge) cv_report_damaged_file(host.c_str(), wholefile::TOO_LARGE);
    const Kept kept = got == Got::TooLarge ? move_aside(path, host, sp) : keep_aside(path, bytes, sp);
    const std::string line = "[SAVE] damaged file=" + host_name(path, sp) +
                             " kept=" + (kept.name.empty() ? "(none: " + kept.why + ")" : kept.name) +
                             (kept.name.empty() && replacing ? ", not replaced\n" : "\n");
    std::lock_guard<std::mutex> hold(lock);
    if (reported.insert(line).second) std::fputs(line.c_str(), stderr);
    return !kept.name.empty();
}

u32 document_from_bytes(const std::vector<u8>& bytes, u32 sp) {
    const u32 d = ps::alloc_object(sizeof(DataDocument), sp);
    if (!d) return 0;
    u32 view[4];
    f_003529ac(gaddr(view), gaddr(bytes.data()), u32(bytes.size()), 0, sp);
    f_0033b350(d, gaddr(view), 0, 0, sp);
    return d;
}

// Why a save file that is there cannot be read (its open is refused without waiting when it is
// no regular file); empty when nothing is there. `errno_after` is the errno the failed open left.
std::string unreadable_reason(u32 path, s32 errno_after, u32 sp) {
    const u32 fs = file_system(sp);
    FsInfo info{};
    if (fs && (lo32(vcall(fs, FS_DESCRIBE, path, gaddr(&info), 0, sp)) & 0xFF) && info.is_directory)
        return "a directory, not a regular file";
    switch (errno_after) {
        case 0:
        case ERRNO_NOENT:
        case ERRNO_NOTDIR:
            return "";
        case ERRNO_NXIO:
            return "not a regular file";
        case ERRNO_ISDIR:
            return "a directory, not a regular file";
        case ERRNO_LOOP:
            return "a loop of symbolic links";
        case ERRNO_ACCES:
            return "no permission to read it";
        default:
            return "cannot be opened (errno " + std::to_string(errno_after) + ")";
    }
}

// A document read from the path; a file that is there but is not a whole save file is reported
// and kept aside, and one that cannot be read is reported; both answer an unloaded document.
u32 read_document(u32 path, u32 sp) {
    std::vector<u8> bytes;
    std::string host;
    guest_errno(sp) = 0;
    const Got got = read_bytes(path, bytes, &host, sp);
    if (got == Got::Unreadable) {
        std::string reason = unreadable_reason(path, guest_errno(sp), sp);
        if (reason.empty() && exists(path, sp)) reason = "cannot be read";
        if (!reason.empty())
            std::fprintf(stderr, "[SAVE] unreadable file=%s reason=%s\n", host_name(path, sp).c_str(),
                         reason.c_str());
        return document_from_bytes({}, sp);
    }
    if (got == Got::Bytes && doc_is_whole_file(bytes, sp)) {
        const u32 d = document_from_bytes(bytes, sp);
        if (!d || ref<u8>(d)) return d;
        ps::delete_document(d, sp);
    }
    set_aside(path, got, bytes, host, false, sp);
    return document_from_bytes({}, sp);
}

// The file a save is about to replace, when it is there but is no whole save file, is set
// aside first as the reader sets one aside (the writer would replace it, and keeps only a whole
// file as the backup). Nothing is done for a file that cannot be read: the reader names those.
// False when such a file could not go aside: the save must not replace it.
bool set_aside_replaced(u32 path, u32 sp) {
    std::vector<u8> bytes;
    std::string host;
    const Got got = read_bytes(path, bytes, &host, sp);
    if (got == Got::Unreadable || (got == Got::Bytes && doc_is_whole_file(bytes, sp))) return true;
    return set_aside(path, got, bytes, host, true, sp);
}

// The save files a run keeps as they are, by path: no copy of them could be made before a save
// would replace them.
std::mutex g_held_lock;
std::set<std::u16string> g_held;

bool held(u32 path) {
    std::lock_guard<std::mutex> hold(g_held_lock);
    return g_held.count(text_of(path)) != 0;
}

// True when nothing is at the path: a read finds no file, and the reader has nothing to say why.
bool nothing_at(u32 path, u32 sp) {
    std::vector<u8> bytes;
    guest_errno(sp) = 0;
    if (read_bytes(path, bytes, nullptr, sp) != Got::Unreadable) return false;
    return unreadable_reason(path, guest_errno(sp), sp).empty() && !exists(path, sp);
}

// ---- what runs before left under a save file's temporary and backup names ----

struct HostFile {
    bool there = false;
    struct stat st {};
};
HostFile host_file(const std::string& path) {
    HostFile f;
    f.there = ::lstat(path.c_str(), &f.st) == 0 && S_ISREG(f.st.st_mode);
    return f;
}

// The bytes of a host file no larger than any save file; false when it is larger or cannot be
// read.
bool host_bytes(const std::string& path, std::vector<u8>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= wholefile::SAVE_LIMIT;
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t at = 0;
        while (ok && at < out.size()) {
            const ssize_t n = ::read(fd, out.data() + at, out.size() - at);
            ok = n > 0;
            if (ok) at += size_t(n);
        }
    }
    ::close(fd);
    return ok;
}

std::string file_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a whole save file holds, told by its document: a slot's files hold the slot's root
// members, and a slot's game its state (a start file the game just started, the progress a game
// in play; both an empty game, as erasing the slot leaves them); the progress holds its tables;
// a profile neither.
enum class Holds { Profile, Progress, SlotEmpty, SlotStarted, SlotInPlay };
// What a save file keeps, by its name for the game's own save files.
enum class Keeps { Profile, Progress, SlotStart, SlotProgress, SlotFile };

const char* holds_name(Holds h) {
    switch (h) {
        case Holds::Profile:
            return "a profile";
        case Holds::Progress:
            return "the progress";
        case Holds::SlotEmpty:
            return "a slot's empty game";
        case Holds::SlotStarted:
            return "a slot's start file";
        case Holds::SlotInPlay:
            return "a slot's progress";
    }
    return "";
}

const char* keeps_name(Keeps k) {
    switch (k) {
        case Keeps::Profile:
            return "a profile";
        case Keeps::Progress:
            return "the progress";
        case Keeps::SlotStart:
            return "a slot's start file";
        case Keeps::SlotProgress:
            return "a slot's progress";
        case Keeps::SlotFile:
            return "a slot's file";
    }
    return "";
}

// Whether what a file holds may be kept by a save file that keeps `k`.
bool fits(Holds h, Keeps k) {
    const bool slot = h == Holds::SlotEmpty || h == Holds::SlotStarted || h == Holds::SlotInPlay;
    switch (k) {
        case Keeps::Profile:
            return h == Holds::Profile;
        case Keeps::Progress:
            return h == Holds::Progress;
        case Keeps::SlotStart:
            return h == Holds::SlotEmpty || h == Holds::SlotStarted;
        case Keeps::SlotProgress:
            return h == Holds::SlotEmpty || h == Holds::SlotInPlay;
        case Keeps::SlotFile:
            return slot;
    }
    return false;
}

// What a whole save file's bytes hold.
Holds holds_of(const std::vector<u8>& bytes, u32 sp) {
    using namespace profilekeys;
    const u32 d = document_from_bytes(bytes, sp);
    Holds h = Holds::Profile;
    if (d && ref<u8>(d)) {
        const DocCursor root = ps::root_of(d, sp);
        const auto has = [&](const char16_t* key) { return ps::has_member(root, key, sp); };
        if (has(kSlotSaveGame) || has(kSlotPlayer) || has(kSlotValues)) {
            h = Holds::SlotEmpty;
            const DocCursor game = ps::child(root, kSlotSaveGame, sp);
            if (ps::valid(game) && ps::has_member(game, kGameState, sp)) {
                WString state{};
                ps::read_text(state, game, kGameState, sp);
                if (ps::is_text(state, kGameStateTexts[SAVE_STARTED]))
                    h = Holds::SlotStarted;
                else if (ps::is_text(state, kGameStateTexts[SAVE_PROGRESS]))
                    h = Holds::SlotInPlay;
                ps::free_text(state, sp);
            }
        } else if (has(kProgressLevelFlags) || has(kProgressEntries)) {
            h = Holds::Progress;
        }
    }
    if (d) ps::delete_document(d, sp);
    return h;
}

// What the save file at the host path keeps: by its name for the game's own save files, else by
// what the whole file there or its backup holds; none when neither is whole.
std::optional<Keeps> kept_by(const std::string& target, u32 sp) {
    using namespace profilekeys;
    const std::string name = file_name(target);
    const auto last_part = [](const char16_t* path) { return file_name(utf8(path)); };
    if (name == last_part(kProfilePath)) return Keeps::Profile;
    if (name == last_part(kProgressPath)) return Keeps::Progress;
    const std::string format = utf8(kSlotNameFormat), prefix = format.substr(0, format.find('%'));
    if (name.compare(0, prefix.size(), prefix) == 0) {
        size_t at = prefix.size();
        while (at < name.size() && name[at] >= '0' && name[at] <= '9') at++;
        if (at > prefix.size()) {
            const std::string kind = name.substr(at);
            if (kind == utf8(kSlotStartSuffix)) return Keeps::SlotStart;
            if (kind == utf8(kSlotProgressSuffix)) return Keeps::SlotProgress;
            if (kind == utf8(kSlotSpareSuffix)) return Keeps::SlotFile;
        }
    }
    for (const std::string& file : {target, target + BACKUP_SUFFIX}) {
        std::vector<u8> bytes;
        if (!host_bytes(file, bytes) || !doc_is_whole_file(bytes, sp)) continue;
        const Holds h = holds_of(bytes, sp);
        return h == Holds::Profile    ? Keeps::Profile
               : h == Holds::Progress ? Keeps::Progress
                                      : Keeps::SlotFile;
    }
    return std::nullopt;
}

// Why no name of the series of host files from `base` is free.
std::string series_taken_text(const std::string& base) {
    return "every name from " + base + " to " + base + "." + std::to_string(MAX_DAMAGED_COPIES - 1) +
           " is taken";
}

// Renames a file aside to the first free name of its series with `suffix` (the name itself, then
// .1, .2, ...), without following a link; answers that name, or no name and why.
Kept rename_aside(const std::string& file, const std::string& suffix) {
    const std::string base = file + suffix;
    for (u32 i = 0; i < MAX_DAMAGED_COPIES; i++) {
        const std::string name = i ? base + "." + std::to_string(i) : base;
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (::rename(file.c_str(), name.c_str()) != 0) return {"", std::strerror(errno)};
        cv_sync_folder_of(name.c_str());
        return {name, ""};
    }
    return {"", series_taken_text(base)};
}

// A text found on the disk as a line shows it: printable ASCII, at most 200 characters.
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : text.substr(0, 200)) out += c >= 0x20 && c < 0x7F ? c : '?';
    return text.size() > 200 ? out + "..." : out;
}

// Anything but a regular file under a name a store of a save file uses (`role` says which) is
// no file of a store: it is renamed aside without being followed or opened, with one line.
void set_aside_in_the_way(const std::string& path, const struct stat& st, const std::string& role) {
    std::string is = "neither a file nor a folder", suffix = ".other";
    if (S_ISLNK(st.st_mode)) {
        char to[4096];
        const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
        is = "a symbolic link" + (n > 0 ? " to " + shown(std::string(to, size_t(n))) : std::string()) +
             " (not followed)";
        suffix = ".link";
    } else if (S_ISDIR(st.st_mode)) {
        is = "a folder";
        suffix = ".folder";
    }
    const Kept kept = rename_aside(path, suffix);
    const std::string what = kept.name.empty() ? "left as it is (it could not be set aside: " + kept.why + ")"
                                               : "kept=" + kept.name;
    std::fprintf(stderr, "[SAVE] in the way: file=%s is %s, where %s goes; %s\n", path.c_str(), is.c_str(),
                 role.c_str(), what.c_str());
}

void left_store_line(const std::string& leftover, const std::string& what) {
    std::fprintf(stderr, "[SAVE] unfinished store found: file=%s; %s\n", leftover.c_str(), what.c_str());
}

// Removes a leftover that holds nothing the folder lacks (with its records), said in its line.
void remove_left(const std::string& leftover, const std::string& why) {
    if (::unlink(leftover.c_str()) == 0) {
        cv_sync_folder_of(leftover.c_str());
        storerecord::remove_all(leftover);
        left_store_line(leftover, "removed (" + why + ")");
    } else {
        left_store_line(leftover,
                        std::string("left as it is (it could not be removed: ") + std::strerror(errno) + ")");
    }
}

// Why a whole leftover is not the store of `target` that this program began and could not
// finish; empty when it is. A record the store made of its temporary file once it was whole must
// name the leftover's bytes, the leftover must be the kind of save the target keeps, and a whole
// target must be the file the store found there (else the
// target was stored again after the store began). File times decide nothing: a copy may have lost
// them, a clock may have been set back.
std::string not_its_store(const std::string& leftover, const std::vector<u8>& bytes,
                          const std::string& target, bool target_whole, u32 sp) {
    const std::vector<storerecord::Record> records = storerecord::find_all(leftover);
    if (records.empty()) return "no record of its store";
    // The record that names these bytes (records of other stores may be left beside it), the one
    // that names the file there too first.
    const std::string there = target_whole ? storerecord::state_of(target) : "";
    const uint64_t check = storerecord::check_of(bytes);
    const storerecord::Record* record = nullptr;
    for (const storerecord::Record& r : records)
        if (r.size == bytes.size() && r.check == check && (!record || r.replaced == there)) record = &r;
    if (!record) return "it does not hold what its record says";
    const Holds holds = holds_of(bytes, sp);
    const std::optional<Keeps> kept = kept_by(target, sp);
    if (kept && !fits(holds, *kept))
        return std::string("it holds ") + holds_name(holds) + ", where " + target + " keeps " +
               keeps_name(*kept);
    if (target_whole && record->replaced != there) return target + " was stored again after this store began";
    return "";
}

// The temporary file of a store of `target` left by a run before: this program's own store of
// the target that the run could not finish replaces it, as its store would have (the target kept
// as its backup when `backup` is set and the target is whole; a damaged target set aside); one
// with the target's bytes is removed; anything else goes aside and the target stays as it is.
// `same_as` names a file whose second name the leftover may be (the file a backup was being made
// of).
void settle_left_store(const std::string& target, bool backup, const std::string& same_as, u32 sp) {
    const std::string leftover = target + SAVE_SUFFIX;
    struct stat st {};
    if (::lstat(leftover.c_str(), &st) != 0) {
        storerecord::remove_all(leftover);  // the records of stores finished since
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        set_aside_in_the_way(
            leftover, st,
            backup ? "the temporary file of " + target : "the second name of the backup of " + same_as);
        storerecord::remove_all(leftover);
        return;
    }
    if (!same_as.empty()) {
        const HostFile of = host_file(same_as);
        if (of.there && of.st.st_ino == st.st_ino && of.st.st_dev == st.st_dev) {
            remove_left(leftover, "a second name of " + same_as + ", made for its backup");
            return;
        }
        // Where the file system gives no second names, the backup is a copy, flushed before its
        // rename: what a run left of it is a copy of the file, perhaps cut short.
        std::vector<u8> copy, of_bytes;
        if (of.there && host_bytes(leftover, copy) && host_bytes(same_as, of_bytes) &&
            copy.size() <= of_bytes.size() && std::equal(copy.begin(), copy.end(), of_bytes.begin())) {
            remove_left(leftover, "a copy of " + same_as +
                                      (copy.size() < of_bytes.size() ? " cut short" : "") +
                                      ", made for its backup");
            return;
        }
    }
    std::vector<u8> bytes, there;
    const bool whole = host_bytes(leftover, bytes) && doc_is_whole_file(bytes, sp);
    const HostFile now = host_file(target);
    const bool target_whole = now.there && host_bytes(target, there) && doc_is_whole_file(there, sp);
    if (whole && now.there && there == bytes) {
        remove_left(leftover, "it holds what " + target + " holds");
        return;
    }
    const std::string why = whole ? not_its_store(leftover, bytes, target, target_whole, sp) : "";
    if (whole && why.empty()) {
        // A damaged target is kept aside; its backup stays the previous whole file.
        Kept damaged{};
        if (now.there && !target_whole) {
            damaged = rename_aside(target, utf8(profilekeys::kDamagedSuffix));
            if (damaged.name.empty()) {
                left_store_line(leftover, "left as it is (" + target +
                                              " is damaged and could not be set aside: " + damaged.why + ")");
                return;
            }
        }
        const bool keep = backup && target_whole;
        const int e = put_left_store_in_place(leftover, target, keep);
        if (e == 0) {
            storerecord::remove_all(leftover);
            left_store_line(
                leftover,
                "put in place of " + target + " (the run before ended before its store was finished" +
                    (keep ? "; the file it replaces is the backup " + target + BACKUP_SUFFIX
                          : std::string()) +
                    (damaged.name.empty() ? std::string()
                                          : "; the damaged file it replaces is kept as " + damaged.name) +
                    ")");
        } else {
            left_store_line(leftover, "left as it is (it could not be put in place of " + target + ": " +
                                          std::strerror(e) + ")");
        }
        return;
    }
    const Kept kept = rename_aside(leftover, whole ? ".not-its-store" : utf8(profilekeys::kDamagedSuffix));
    const std::string reason = whole ? why : "not a whole save file";
    if (!kept.name.empty()) storerecord::remove_all(leftover);
    left_store_line(leftover, (kept.name.empty() ? "left as it is (" + reason +
                                                       "; it could not be set aside: " + kept.why + ")"
                                                 : "kept=" + kept.name + " (" + reason + ")") +
                                  "; " + target + " stays as it is");
}

// The names of the temporary files of the copies of `target` a start keeps aside (its damaged
// copies and those kept before a new game replaces it: TARGET.replaced, TARGET.replaced.1, ...,
// each with .saving added) found in its folder.
std::vector<std::string> left_copies_of(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string own = file_name(target);
    std::vector<std::string> found;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= own.size() + sizeof(SAVE_SUFFIX) - 1 || name.compare(0, own.size(), own) != 0 ||
            name.compare(name.size() - (sizeof(SAVE_SUFFIX) - 1), std::string::npos, SAVE_SUFFIX) != 0)
            continue;
        const std::string copy =
            name.substr(own.size(), name.size() - own.size() - (sizeof(SAVE_SUFFIX) - 1));
        for (const char16_t* suffix : {profilekeys::kReplacedSuffix, profilekeys::kDamagedSuffix}) {
            const std::string base = utf8(suffix);
            if (copy.compare(0, base.size(), base) != 0) continue;
            const std::string number = copy.substr(base.size());
            if (number.empty() ||
                (number.size() > 1 && number[0] == '.' && number[1] != '0' &&
                 number.find_first_not_of("0123456789", 1) == std::string::npos && number.size() <= 3))
                found.push_back((slash == std::string::npos ? "" : folder) + name);
        }
    }
    ::closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

// The temporary file of a copy of `target` a start was keeping aside when its run ended: a whole
// copy of anything but what the target holds is finished under its series' first free name; one
// that holds what the target holds, or a part of what the target or its backup holds (the file it
// was copying, still there), is removed; anything else goes aside as damaged. One line each.
void settle_left_copy(const std::string& leftover, const std::string& target, u32 sp) {
    struct stat st {};
    if (::lstat(leftover.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) {
        set_aside_in_the_way(leftover, st, "the temporary file of a copy of " + target);
        storerecord::remove_all(leftover);
        return;
    }
    const std::string copy = leftover.substr(0, leftover.size() - (sizeof(SAVE_SUFFIX) - 1));
    std::vector<u8> bytes, there, backup;
    host_bytes(leftover, bytes);
    const bool whole = doc_is_whole_file(bytes, sp);
    const bool target_there = host_bytes(target, there);
    const auto part_of = [&](const std::vector<u8>& of) {
        return bytes.size() <= of.size() && std::equal(bytes.begin(), bytes.end(), of.begin());
    };
    if (target_there && bytes == there) {
        remove_left(leftover, "a copy of " + target + " being kept aside; " + target + " holds the same");
        return;
    }
    if (!whole) {
        const std::string backup_file = target + BACKUP_SUFFIX;
        const bool of_target = target_there && part_of(there);
        if (of_target || (host_bytes(backup_file, backup) && part_of(backup))) {
            const std::string of = of_target ? target : backup_file;
            remove_left(leftover,
                        "a copy of " + of + " being kept aside, cut short; " + of + " is as it was");
            return;
        }
        const Kept kept = rename_aside(leftover, utf8(profilekeys::kDamagedSuffix));
        if (!kept.name.empty()) storerecord::remove_all(leftover);
        left_store_line(leftover, kept.name.empty()
                                      ? "left as it is (not a whole save file; it could not be set aside: " +
                                            kept.why + ")"
                                      : "kept=" + kept.name + " (not a whole save file)");
        return;
    }
    // The first free name of the copy's series, or a copy that holds the same already.
    const size_t dot = copy.rfind('.');
    const bool numbered_copy =
        dot != std::string::npos && copy.find_first_not_of("0123456789", dot + 1) == std::string::npos;
    const std::string base = numbered_copy ? copy.substr(0, dot) : copy;
    for (u32 i = 0; i < MAX_DAMAGED_COPIES; i++) {
        const std::string name = i ? base + "." + std::to_string(i) : base;
        std::vector<u8> held;
        if (host_file(name).there && host_bytes(name, held) && held == bytes) {
            remove_left(leftover, "it holds what " + name + " holds");
            return;
        }
        struct stat taken {};
        if (::lstat(name.c_str(), &taken) == 0) continue;
        const std::string what = "a copy of " + target + " being kept aside";
        if (::rename(leftover.c_str(), name.c_str()) != 0) {
            left_store_line(leftover, "left as it is (" + what + "; it could not be renamed to " + name +
                                          ": " + std::strerror(errno) + ")");
            return;
        }
        cv_sync_folder_of(name.c_str());
        storerecord::remove_all(leftover);
        left_store_line(leftover, "kept=" + name + " (" + what + ", finished)");
        return;
    }
    left_store_line(leftover, "left as it is (a copy of " + target + " being kept aside; " +
                                  series_taken_text(base) + ")");
}

// What runs before left of the stores of the save file at `path` is dealt with once in the run,
// before its first read or store (a store of this run makes its temporary file only after this).
void settle_left_stores(u32 path, u32 sp) {
    // A path the file system does not serve is one the game reads and writes nothing at.
    WString real{};
    const bool served = fs_provider_path(path, real, sp);
    const std::string target = served ? host_path_of(ps::narrow(real)) : "";
    ps::free_text(real, sp);
    if (target.empty()) return;
    static std::mutex lock;
    static std::set<std::string> settled;
    std::lock_guard<std::mutex> hold(lock);
    if (!settled.insert(target).second) return;
    // The copies a start was keeping aside were made of the file as it is now.
    for (const std::string& left : left_copies_of(target)) settle_left_copy(left, target, sp);
    // The backup's second name comes first: a store makes it before its rename.
    const std::string backup = target + BACKUP_SUFFIX;
    settle_left_store(backup, false, target, sp);
    struct stat st {};
    if (::lstat(backup.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        set_aside_in_the_way(backup, st, "the backup of " + target);
    settle_left_store(target, true, "", sp);
}

}  // namespace

void report_missing(u32 path, const std::string& what, u32 sp) {
    settle_left_stores(path, sp);
    static std::mutex lock;
    static std::set<std::string> reported;
    Path backup(text_of(path) + wide(BACKUP_SUFFIX), sp);
    if (!nothing_at(path, sp) || !nothing_at(backup.addr(), sp)) return;
    const std::string line = "[SAVE] missing file=" + host_name(path, sp) +
                             " backup=" + host_name(backup.addr(), sp) + ": " + what + "\n";
    std::lock_guard<std::mutex> hold(lock);
    if (reported.insert(line).second) std::fputs(line.c_str(), stderr);
}

u32 load(u32 path, u32 sp, Source* from) {
    settle_left_stores(path, sp);
    if (from) *from = Source::File;
    const u32 d = read_document(path, sp);
    if (!d || ref<u8>(d)) return d;
    Path backup(text_of(path) + wide(BACKUP_SUFFIX), sp);
    const u32 b = read_document(backup.addr(), sp);
    if (b && ref<u8>(b)) {
        // The same file is read again in a run (a slot's files by every question about it).
        static std::mutex lock;
        static std::set<std::u16string> named;
        bool first;
        {
            std::lock_guard<std::mutex> hold(lock);
            first = named.insert(text_of(backup.addr())).second;
        }
        if (first) std::fprintf(stderr, "[SAVE] using backup=%s\n", host_name(backup.addr(), sp).c_str());
        ps::delete_document(d, sp);
        if (from) *from = Source::Backup;
        return b;
    }
    ps::delete_document(b, sp);
    if (from) *from = Source::None;
    return d;
}

Kept keep_replaced(u32 path, u32 sp) {
    settle_left_stores(path, sp);
    std::vector<u8> bytes;
    if (read_bytes(path, bytes, nullptr, sp) == Got::Bytes && doc_is_whole_file(bytes, sp))
        return keep_aside(path, bytes, sp, profilekeys::kReplacedSuffix);
    // A damaged file's game is its backup's.
    Path backup(text_of(path) + wide(BACKUP_SUFFIX), sp);
    bytes.clear();
    if (read_bytes(backup.addr(), bytes, nullptr, sp) == Got::Bytes && doc_is_whole_file(bytes, sp))
        return keep_aside(path, bytes, sp, profilekeys::kReplacedSuffix);
    return {};
}

void hold(u32 path) {
    std::lock_guard<std::mutex> hold(g_held_lock);
    g_held.insert(text_of(path));
}

void release(u32 path) {
    std::lock_guard<std::mutex> hold(g_held_lock);
    g_held.erase(text_of(path));
}

std::string host_name(u32 path, u32 sp) {
    WString real{};
    const bool served = fs_provider_path(path, real, sp);
    const std::string name = served ? host_path_of(ps::narrow(real)) : utf8(text_of(path));
    ps::free_text(real, sp);
    return name;
}

bool write(u32 document, u32 path, u32 sp) {
    settle_left_stores(path, sp);
    // A save the run refuses (its line said why when the file was held or could not be set
    // aside) is not stored either: the run's end names it with the saves that failed.
    if (held(path)) {
        runend::store_failed(host_name(path, sp), "kept as it is: no copy of it could be made");
        return false;
    }
    if (!set_aside_replaced(path, sp)) {
        runend::store_failed(host_name(path, sp), "a damaged file in its place could not be set aside");
        return false;
    }
    guest_errno(sp) = 0;
    const unsigned handed = stores_handed_over_here();
    const bool ok = (lo32(f_0033ac90(document, path, 0, 0, sp)) & 0xFF) != 0;
    if (!ok) {
        const s32 e = guest_errno(sp);
        // A directory in its place is refused before any system call.
        std::string reason = e ? std::strerror(e) : unreadable_reason(path, 0, sp);
        if (reason.empty()) reason = "the file system refused it";
        const std::string file = host_name(path, sp);
        // Every failed store has its line; a file's repeated failures say how many there were.
        const int times = runend::store_failed(file, reason);
        const std::string line = "[SAVE] write failed file=" + file + " reason=" + reason +
                                 (times > 1 ? " (failure " + std::to_string(times) + " of this file)" : "") +
                                 "\n";
        std::fputs(line.c_str(), stderr);
    } else if (stores_handed_over_here() == handed) {
        // A store handed to the storing thread is told stored (or failed) there, once it is.
        runend::store_succeeded(host_name(path, sp));
    }
    return ok;
}

}  // namespace savefiles
