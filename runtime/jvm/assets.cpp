// The asset manager (open, openFd, list), asset file descriptors and input streams over files
// of the asset root, with their trace lines.
#include "assets.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../host.h"
#include "../outside_files.h"
#include "../settings.h"

// Joined to the name on each asset_path call, so a change takes effect from the next open, while
// streams already open keep their file. Only the pointer is kept: the text must outlive its use
// here.
const char* g_assets_root = "assets";

namespace {

constexpr uint32_t PATH_CAP = 1024;
constexpr uint32_t MAX_LIST = 1024;

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
bool starts(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The asset name of the first argument: an invalid handle or a string without text is "".
const char* asset_name(const JCall& c) {
    const char* s = c.nargs >= 1 ? string_text(c.args[0].i) : nullptr;
    return s ? s : "";
}

// Compares whole components between slashes: "a/../b" and ".." match, while "a..b" and "..." are
// ordinary names.
bool has_parent_component(const char* name) {
    for (const char* p = name; *p;) {
        const char* end = std::strchr(p, '/');
        size_t len = end ? size_t(end - p) : std::strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.') return true;
        p += len;
        if (*p == '/') p++;
    }
    return false;
}

void refuse(const char* name, const char* reason) {
    std::fprintf(stderr, "[JAVA_ASSET_REFUSED] name=%s reason=%s\n", name, reason);
}

// An asset file opened for reading; a named pipe, a device or a folder in its place is refused
// (never waited on).
FILE* open_asset(const char* name, char* path) {
    return asset_path(name, path, PATH_CAP) ? cv_fopen_regular("asset", path, "rb") : nullptr;
}

// Hands `words` on to the new object. The extra element keeps the allocation from having size 0,
// for which calloc may return null and an empty list would look like a failure.
uint32_t new_string_array(const uint32_t* handles, uint32_t count) {
    auto* words = static_cast<uint32_t*>(std::calloc(count + 1, 4));
    if (!words) {
        g_exception = 1;
        return 0;
    }
    if (count) std::memcpy(words, handles, size_t(count) * 4);
    return new_obj(K_OBJARR, "[Ljava/lang/String;", words, count);
}

uint64_t am_open(const char* name) {
    if (cv_asset_save_path(name)) {
        g_exception = 1;
        return 0;
    }
    char path[PATH_CAP];
    FILE* f = open_asset(name, path);
    if (!f) {
        g_exception = 1;
        if (g_log_java) std::printf("   [java] AssetManager.open(%s) -> FileNotFoundException\n", name);
        return 0;
    }
    return new_obj(K_STREAM, path, f, 0);
}

// Opens the file only to learn that it exists and how long it is. The object keeps the path
// instead of the handle, and createInputStream opens it anew, which gives each stream its own
// position.
uint64_t am_open_fd(const char* name) {
    if (cv_asset_save_path(name)) {
        g_exception = 1;
        return 0;
    }
    char path[PATH_CAP];
    FILE* f = open_asset(name, path);
    if (g_log_java) std::printf("   [java] AssetManager.openFd(%s) -> %s\n", name, f ? "ok" : "FileNotFound");
    if (!f) {
        g_exception = 1;
        return 0;
    }
    // The length of an asset past what 32 bits hold is kept as the largest known length (all
    // ones means unknown to the game), so that a reader can tell it is too large.
    constexpr off64_t LONGEST = 0xFFFFFFFE;
    // A failed seek or tell counts as length 0, like an empty file; a file of 5 GiB is kept as
    // 0xFFFFFFFE.
    off64_t len = ::fseeko64(f, 0, SEEK_END) == 0 ? ::ftello64(f) : -1;
    std::fclose(f);
    return new_obj(K_AFD, "android/content/res/AssetFileDescriptor", strdup(path),
                   len > 0 ? uint32_t(std::min(len, LONGEST)) : 0);
}

// The names of a folder of the asset root, sorted; null for a missing folder.
uint64_t am_list(const char* name) {
    if (cv_asset_save_path(name)) return new_string_array(nullptr, 0);
    char path[PATH_CAP];
    if (!asset_path(name, path, PATH_CAP)) return 0;
    if (g_log_java) std::printf("   [java] AssetManager.list(%s)\n", name);
    DIR* d = opendir(path);
    if (!d) return 0;
    // The save folder shows in the root and in "published" but belongs to the save data.
    bool hide_var = !*name || is(name, "published");
    std::vector<uint32_t> names;
    while (names.size() < MAX_LIST) {
        dirent* e = readdir(d);
        if (!e) break;
        if (is(e->d_name, ".") || is(e->d_name, "..") || (hide_var && is(e->d_name, "var"))) continue;
        names.push_back(new_string(e->d_name));
    }
    closedir(d);
    // readdir promises no order. The handles are sorted by the text they stand for, not by their
    // numbers.
    std::sort(names.begin(), names.end(),
              [](uint32_t a, uint32_t b) { return cv_asset_name_compare(a, b) < 0; });
    if (setting_on("CV_ASSET_TRACE")) {
        std::fprintf(stderr, "[JAVA_ASSET_LIST] path=%s files=%u\n", path, uint32_t(names.size()));
        for (size_t i = 0; i < names.size() && i < 32; i++)
            std::fprintf(stderr, "[JAVA_ASSET_ENTRY] %s\n", string_text(names[i]));
    }
    return new_string_array(names.data(), uint32_t(names.size()));
}

// The path is copied under the lock because a close on another thread may free it; the file is
// then opened without holding the lock. A closed descriptor, a file that is gone and a failed new
// object all end in 0 with the exception set.
uint64_t afd_create_stream(JObj* afd) {
    pthread_mutex_lock(&g_objlock);
    char* path = afd->p ? strdup(static_cast<const char*>(afd->p)) : nullptr;
    pthread_mutex_unlock(&g_objlock);
    FILE* f = path ? cv_fopen_regular("asset", path, "rb") : nullptr;
    uint32_t h = f ? new_obj(K_STREAM, path, f, 0) : 0;
    if (!h) g_exception = 1;
    std::free(path);
    return h;
}

// The stream's byte array, offset and length are usable for a read.
bool stream_byte_array_ok(JObj* a, int32_t offset, int32_t length) {
    // The offset is tested first, so that the subtraction cannot wrap, and no sum of offset and
    // length is formed that could overflow. With 8 elements and offset 6 a length of 2 passes and
    // 3 does not.
    return a && a->kind == K_ARRAY && a->esz == 1 && a->p && offset >= 0 && length >= 0 &&
           uint32_t(offset) <= a->n && a->n - uint32_t(offset) >= uint32_t(length);
}

// A bad array or range raises the exception, while the end of the asset is a plain -1 without one.
int32_t read_into(uint32_t array, int32_t offset, int32_t length, JObj* stream) {
    JObj* a = obj_at(array);
    if (!stream_byte_array_ok(a, offset, length)) {
        g_exception = 1;
        return -1;
    }
    return stream_read(stream, static_cast<uint8_t*>(a->p) + offset, length);
}

// Remaining bytes of an open host stream (0 at or past the end, or when it cannot seek).
long remaining(FILE* f, long* pos_out, long* size_out) {
    // Goes to the end for the size and then back, so the caller's position is unchanged: at 3 of 8
    // bytes the result is 5. Because the position moves meanwhile, both callers hold g_objlock.
    long pos = std::ftell(f);
    long size = -1;
    if (pos >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
        size = std::ftell(f);
        std::fseek(f, pos, SEEK_SET);
    }
    if (pos_out) *pos_out = pos;
    if (size_out) *size_out = size;
    return (pos >= 0 && size > pos) ? size - pos : 0;
}

uint64_t stream_available(JObj* s) {
    pthread_mutex_lock(&g_objlock);
    long rem = 0;
    if (s->p)
        rem = remaining(static_cast<FILE*>(s->p), nullptr, nullptr);
    else
        g_exception = 1;
    pthread_mutex_unlock(&g_objlock);
    return uint32_t(rem);
}

// Unlike a bare fseek, stops at the end of the file: at 6 of 8 bytes a skip of 99 moves and
// returns 2. Zero or a negative count returns 0 at once, even on a closed stream, where a positive
// one raises the exception.
uint64_t stream_skip(JObj* s, int64_t n) {
    if (n <= 0) return 0;
    pthread_mutex_lock(&g_objlock);
    uint64_t skipped = 0;
    FILE* f = static_cast<FILE*>(s->p);
    long pos = 0, size = 0;
    long rem = f ? remaining(f, &pos, &size) : 0;
    int64_t amount = std::min<int64_t>(n, rem);
    if (!f || pos < 0 || std::fseek(f, long(amount), SEEK_CUR) != 0) {
        g_exception = 1;
    } else {
        skipped = uint64_t(amount);
        if (n > rem && setting_on("CV_ASSET_TRACE"))
            std::fprintf(stderr, "[JAVA_STREAM_SKIP_CLAMP] requested=%llu actual=%llu at=%ld file_size=%ld\n",
                         (unsigned long long)n, (unsigned long long)amount, pos, size);
    }
    pthread_mutex_unlock(&g_objlock);
    return skipped;
}

// The null left in `p` marks the stream closed, so a second close does nothing and later reads
// return -1. The lock keeps the file from being closed under a read.
uint64_t stream_close(JObj* s) {
    pthread_mutex_lock(&g_objlock);
    if (s->p) std::fclose(static_cast<FILE*>(s->p));
    s->p = nullptr;
    pthread_mutex_unlock(&g_objlock);
    return 0;
}

void hex_bytes(char* out, const uint8_t* p, size_t n) {
    out[0] = 0;
    for (size_t i = 0; i < n; i++) std::sprintf(out + 3 * i, "%02x ", p[i]);
}

bool ends_with(const char* s, const char* suffix) {
    size_t a = std::strlen(s), b = std::strlen(suffix);
    return a >= b && std::strcmp(s + a - b, suffix) == 0;
}

// Runs inside stream_read's lock and before `extra` counts the read, so the end position printed
// is that of this read. The .m3g position line appears only while `extra` is below 256.
void trace_read(JObj* s, FILE* f, const uint8_t* dst, int32_t len, size_t got, long begin) {
    const char* path = s->s ? s->s : "(unknown)";
    bool asset_trace = setting_on("CV_ASSET_TRACE");
    if (asset_trace && s->s && ends_with(s->s, ".m3g")) {
        char bytes[12 * 3 + 1];
        hex_bytes(bytes, dst, std::min<size_t>(got, 12));
        if (s->extra < 256)
            std::fprintf(
                stderr,
                "[JAVA_M3G_STREAM_POSITION] tid=%lu stream=%p path=%s begin=%ld wanted=%d got=%zu end=%ld "
                "bytes=%s\n",
                host_tid(), static_cast<void*>(f), path, begin, len, got, std::ftell(f), bytes);
        if (begin == 0 && got > 11)
            std::fprintf(stderr, "[JAVA_REAL_M3G_READ] path=%s len=%zu header=%s\n", path, got, bytes);
    }
    if (asset_trace && got < size_t(len))
        std::fprintf(stderr,
                     "[JAVA_STREAM_PARTIAL] resource=%s request=%d got=%zu position=%ld eof=%d error=%d\n",
                     path, len, got, std::ftell(f), std::feof(f) ? 1 : 0, std::ferror(f) ? 1 : 0);
    if (len >= 512 && setting_on("CV_IO_AUDIT"))
        std::fprintf(stderr, "[JNI_IO_READ] tid=%lu resource=%s dest=%p length=%zu hash=%08x end=%ld\n",
                     host_tid(), path, static_cast<const void*>(dst), got, fnv1a(dst, uint32_t(got)),
                     std::ftell(f));
}

}  // namespace

// Leading slashes are dropped before the compare, so "/var/x" counts as save data too; "variant"
// does not, as "var" must be the whole name or be followed by a slash.
bool cv_asset_save_path(const char* name) {
    if (!name) return false;
    while (*name == '/') name++;
    return is(name, "var") || is(name, "published/var") || starts(name, "var/") ||
           starts(name, "published/var/");
}

bool asset_path(const char* name, char* out, uint32_t cap) {
    if (name[0] == '/') {
        refuse(name, "absolute");
        return false;
    }
    if (has_parent_component(name)) {
        refuse(name, "parent");
        return false;
    }
    // snprintf returns the length it wanted, so n >= cap means the path was cut; with 1024 bytes
    // the longest path is 1023 characters.
    int n = std::snprintf(out, cap, "%s/%s", g_assets_root, name);
    if (n < 0 || uint32_t(n) >= cap) {
        refuse(name, "too-long");
        return false;
    }
    return true;
}

int cv_asset_name_compare(uint32_t a, uint32_t b) {
    const char* x = string_text(a);
    const char* y = string_text(b);
    return std::strcmp(x ? x : "", y ? y : "");
}

// Length 0 is answered before anything else, even for a closed stream. The lock covers position,
// read and trace together, so two threads on one stream cannot take the same bytes.
int32_t stream_read(JObj* s, uint8_t* dst, int32_t len) {
    if (len == 0) return 0;
    if (!s || !dst || len < 0) return -1;
    pthread_mutex_lock(&g_objlock);
    FILE* f = static_cast<FILE*>(s->p);
    if (!f) {
        pthread_mutex_unlock(&g_objlock);
        return -1;
    }
    long begin = std::ftell(f);
    size_t got = std::fread(dst, 1, size_t(len), f);
    trace_read(s, f, dst, len, got, begin);
    s->extra++;
    pthread_mutex_unlock(&g_objlock);
    // A short read returns what it got, and the next one at the end -1. A read error without data
    // looks like the end too.
    return got ? int32_t(got) : -1;
}

bool asset_manager_call(const JCall& c, uint64_t* r) {
    const char* m = c.m->name;
    if (is(m, "open"))
        *r = am_open(asset_name(c));
    else if (is(m, "openFd"))
        *r = am_open_fd(asset_name(c));
    else if (is(m, "list"))
        *r = am_list(asset_name(c));
    else
        return false;
    return true;
}

// The length stays readable after close, which frees only the path; streams made earlier have
// their own file and go on.
bool afd_call(const JCall& c, uint64_t* r) {
    const char* m = c.m->name;
    JObj* afd = c.rec;
    if (is(m, "getStartOffset")) {
        *r = 0;
    } else if (is(m, "getLength") || is(m, "getDeclaredLength")) {
        *r = afd->n;
    } else if (is(m, "createInputStream")) {
        *r = afd_create_stream(afd);
    } else if (is(m, "close")) {
        pthread_mutex_lock(&g_objlock);
        std::free(afd->p);
        afd->p = nullptr;
        pthread_mutex_unlock(&g_objlock);
        *r = 0;
    } else {
        return false;
    }
    return true;
}

// The overloads of read share a name, so the signature tells them apart. When nothing matches, `r`
// is left as it was.
bool input_stream_call(const JCall& c, uint64_t* r) {
    const char* m = c.m->name;
    const char* sig = c.m->sig;
    JObj* s = c.rec;
    if (is(m, "read") && is(sig, "([BII)I") && c.nargs == 3) {
        *r = uint32_t(read_into(c.args[0].i, int32_t(c.args[1].i), int32_t(c.args[2].i), s));
    } else if (is(m, "read") && is(sig, "([B)I") && c.nargs == 1) {
        JObj* a = obj_at(c.args[0].i);
        *r = uint32_t(read_into(c.args[0].i, 0, a ? int32_t(a->n) : 0, s));
    } else if (is(m, "read") && is(sig, "()I")) {
        // A byte comes back as 0 to 255, so that 0xFF (255) differs from the end, which is -1 with
        // all 32 bits set.
        uint8_t b = 0;
        *r = stream_read(s, &b, 1) == 1 ? b : uint32_t(-1);
    } else if (is(m, "close")) {
        *r = stream_close(s);
    } else if (is(m, "available")) {
        *r = stream_available(s);
    } else if (is(m, "skip") && c.nargs >= 1) {
        *r = stream_skip(s, int64_t(c.args[0].j));
    } else {
        return false;
    }
    return true;
}
