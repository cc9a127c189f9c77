// Save files that survive damage: loading falls back to the backup and keeps a damaged file
// aside; writing reports a failure with its path (see save_files.h).
#include "game/gamedata/save_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/sync_types.h"
#include "game/docs/types.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/render/file_streams.h"
#include "game/system/containers/byte_vector.h"
#include "protos.h"

namespace savefiles {

namespace {

// File-system slots: 2 open for reading, 3 open for writing, 6 describe. Stream slot 2 writes.
constexpr u32 FS_OPEN_READ = 2, FS_OPEN_WRITE = 3, FS_DESCRIBE = 6;
constexpr u32 WRITER_WRITE = 2;
constexpr u32 MAX_DAMAGED_COPIES = 100;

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

SharedPtr open(u32 slot, u32 path, u32 sp) {
    SharedPtr s{0, 0};
    const u32 fs = file_system(sp);
    if (fs) call_ind(ref<u32>(ref<u32>(fs) + 4 * slot), gaddr(&s), fs, path, 0, sp);
    return s;
}

bool read_bytes(u32 path, std::vector<u8>& out, u32 sp) {
    SharedPtr s = open(FS_OPEN_READ, path, sp);
    bool ok = false;
    if (s.obj) {
        ByteVector image{};
        ok = lo32(f_0034d644(s.obj, gaddr(&image), 0, 0, sp)) != 0xFFFFFFFFu;
        if (ok) out.assign(ptr<u8>(image.begin), ptr<u8>(image.begin) + (image.end - image.begin));
        if (image.begin) ps::global_delete(image.begin, sp);
    }
    shared_release(s, sp);
    return ok;
}

bool write_bytes(u32 path, const std::vector<u8>& bytes, u32 sp) {
    SharedPtr s = open(FS_OPEN_WRITE, path, sp);
    bool ok = false;
    if (s.obj) {
        const u32 n = u32(bytes.size());
        ok = n == 0 || lo32(vcall(s.obj, WRITER_WRITE, gaddr(bytes.data()), n, 0, sp)) == n;
    }
    shared_release(s, sp);  // the file replaces its target now, or is dropped after a failed write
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

// Copies a damaged file to the first free name of the damaged-copy series, unless a copy with
// the same bytes is already there. Answers the copy's name, or an empty text when none could
// be made.
std::u16string keep_aside(u32 path, const std::vector<u8>& bytes, u32 sp) {
    const std::u16string base = text_of(path) + profilekeys::kDamagedSuffix;
    for (u32 i = 0; i < MAX_DAMAGED_COPIES; i++) {
        const std::u16string name = numbered(base, i);
        Path aside(name, sp);
        if (exists(aside.addr(), sp)) {
            std::vector<u8> there;
            if (read_bytes(aside.addr(), there, sp) && there == bytes) return name;
            continue;
        }
        return write_bytes(aside.addr(), bytes, sp) ? name : u"";
    }
    return u"";
}

// Whether file bytes hold the whole of a document as the writer makes it: the magic and version,
// then chunks that end within the file, all seven of them. The document loader accepts a file cut
// after any chunk from the node table on, which a save file never is.
bool whole_document_file(const std::vector<u8>& b) {
    if (b.size() < 8 || std::memcmp(b.data(), DOC_MAGIC, 4) != 0) return false;
    const u8* const tags[] = {DOC_TAG_TYPES, DOC_TAG_MEMBERS, DOC_TAG_ARRAYS, DOC_TAG_NODES,
                              DOC_TAG_HEAP,  DOC_TAG_KEYS,    DOC_TAG_NAMES};
    bool seen[7] = {};
    for (size_t at = 8; at < b.size();) {
        if (b.size() - at < 12) return false;
        u32 length = 0;
        std::memcpy(&length, &b[at + 4], 4);
        if (length > b.size() - at - 12) return false;
        for (u32 i = 0; i < 7; i++)
            if (std::memcmp(&b[at], tags[i], 4) == 0) seen[i] = true;
        at += 12 + size_t(length) + (4 - length % 4) % 4;
    }
    for (bool s : seen)
        if (!s) return false;
    return true;
}

u32 document_from_bytes(const std::vector<u8>& bytes, u32 sp) {
    const u32 d = ps::alloc_object(sizeof(DataDocument), sp);
    if (!d) return 0;
    u32 view[4];
    f_003529ac(gaddr(view), gaddr(bytes.data()), u32(bytes.size()), 0, sp);
    f_0033b350(d, gaddr(view), 0, 0, sp);
    return d;
}

// A document read from the path; a file that is there but is not a whole document is reported
// and kept aside, and answers an unloaded document.
u32 read_document(u32 path, u32 sp) {
    std::vector<u8> bytes;
    if (!exists(path, sp) || !read_bytes(path, bytes, sp)) return ps::new_document_from(path, sp);
    if (whole_document_file(bytes)) {
        const u32 d = document_from_bytes(bytes, sp);
        if (!d || ref<u8>(d)) return d;
        ps::delete_document(d, sp);
    }
    const std::u16string kept = keep_aside(path, bytes, sp);
    std::fprintf(stderr, "[SAVE] damaged file=%s kept=%s\n", utf8(text_of(path)).c_str(),
                 kept.empty() ? "(could not copy)" : utf8(kept).c_str());
    const std::vector<u8> none;
    return document_from_bytes(none, sp);
}

}  // namespace

u32 load(u32 path, u32 sp) {
    const u32 d = read_document(path, sp);
    if (!d || ref<u8>(d)) return d;
    Path backup(text_of(path) + wide(BACKUP_SUFFIX), sp);
    if (!exists(backup.addr(), sp)) return d;
    const u32 b = read_document(backup.addr(), sp);
    if (b && ref<u8>(b)) {
        std::fprintf(stderr, "[SAVE] using backup=%s\n", utf8(text_of(backup.addr())).c_str());
        ps::delete_document(d, sp);
        return b;
    }
    ps::delete_document(b, sp);
    return d;
}

bool write(u32 document, u32 path, u32 sp) {
    const bool ok = (lo32(f_0033ac90(document, path, 0, 0, sp)) & 0xFF) != 0;
    if (!ok) std::fprintf(stderr, "[SAVE] write failed file=%s\n", utf8(text_of(path)).c_str());
    return ok;
}

}  // namespace savefiles
