// The game application's start-up operation: it brings up the text provider, the framework, the
// online client, the screen regions, the file-system roots, the level registry, the profile, the
// language and text table, the sound manager, the UI bindings and the first state, then arms the
// first frame and listens for keys. Also the language and text-table set-up, the Java-supplied
// text, the cached storage-directory text and the two record-vector inserts it grows with.
#include "game/shell/startup_sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "folder_checks.h"
#include "game/audio/sound/sound_manager.h"
#include "game/core/kernel_types.h"
#include "game/gamedata/level_registry_layout.h"
#include "game/net/request_manager_layout.h"
#include "game/shell/app_frame.h"
#include "game/shell/asset_names.h"
#include "game/shell/pack_paths.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 PROVIDER_ALIGN = 4;
constexpr u32 FIRST_STATE_SIZE = 44;
constexpr u32 TUNING_LANGUAGE_CLASS = 3904;
constexpr u32 LANGUAGE_CLASS_ONE = 1, LANGUAGE_CLASS_TWO = 2;
constexpr u32 TEXT_TABLE_CREATE = 1;
constexpr u32 NAMED_DEVICE_TEXTURE_SIZE = 512;
constexpr u32 DEVICE_TEXT = 2;
constexpr u32 DEVICE_PLATFORM_VERSION = 12;
constexpr u32 KEY_LISTENER_FLAGS = 0;

// Data of the start-up.
const ProviderEntry kProviderEntries[2] = {{1, 0}, {2, 0}};
constexpr char kOnlineConfiguration[] = "timeout=30;retries=2";
using assetnames::kLevelRegistryDocument;
constexpr char kTimeClass[] = "java/lang/System";
constexpr char kTimeMethod[] = "currentTimeMillis";
constexpr char kTimeSignature[] = "()J";
// The sound manager's volume categories, by their 8-bit names.
const char* const kVolumeCategories[3] = {sound::kMusicCategory, sound::kAmbientCategory,
                                          sound::kEffectsCategory};
constexpr char kFirstStateName[] = "splash";
using assetnames::kTextDocument;
constexpr char kStorageAllocationName[] = "StorageDirectory";

u32 g_storage_directory;  // UTF-16 text, built once, never freed

GameApplication& game_at(u32 a) { return ref<GameApplication>(a); }

[[noreturn]] void stop(const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "!! start-up: %s\n", what);
    std::fflush(stderr);
    std::exit(3);
}

// A service made on first use that the start-up cannot go on without.
u32 need(u32 service, const char* what) {
    if (!service) stop(what);
    return service;
}

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }

// Aligned allocation from the default Allocator (no name, flags 0, alignment 4).
u32 allocate_aligned(u32 size, u32 sp) {
    return lo32(
        vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {PROVIDER_ALIGN, 0}).sp));
}

u32 units(const char16_t* text) {
    u32 n = 0;
    while (text[n]) n++;
    return n;
}
u32 units_at(u32 text) {
    u32 n = 0;
    while (ref<u16>(text + 2 * n)) n++;
    return n;
}

// A new WString with the default ContainerAllocator holding the UTF-16 text at `text`.
void make_string(WString& s, u32 text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), text, text + 2 * units_at(text), 0, sp);
}
void make_string(WString& s, const char16_t* text, u32 sp) { make_string(s, gaddr(text), sp); }
void append(WString& s, const char16_t* text, u32 sp) {
    f_00046f84(gaddr(&s), gaddr(text), gaddr(text + units(text)), 0, sp);
}
void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

// The base path: the installed text provider's answer for the platform object.
void base_path(WString& out, u32 sp) {
    const u32 platform = lo32(f_00373780(0, 0, 0, 0, sp));
    f_003732f8(gaddr(&out), platform, 0, 0, sp);
}

// Mounts a new reference to the file backend under `name` at `path`; the mount keeps its own.
void mount_backend(WString& path, const char16_t* name, u32 sp) {
    const u32 fs = need(lo32(f_0035df54(0, 0, 0, 0, sp)), "no file system");
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp);
    WString root_name{};
    make_string(root_name, name, sp);
    f_0035ebdc(fs, gaddr(&backend), gaddr(&path), gaddr(&root_name), sp);
    free_string(root_name, sp);
    app_shared_release(backend, sp);
}

// Inserts `size` bytes at `pos` of a vector of such records; full storage doubles (first one
// record) through global new, the old storage goes back through global delete.
void insert_record(u32 vec, u32 pos, u32 record, u32 size, u32 sp) {
    auto& v = ref<RecordVector>(vec);
    u8 copy[16];
    std::memcpy(copy, ptr<void>(record), size);  // the record may live inside the vector
    if (v.end != v.cap) {
        std::memmove(ptr<void>(pos + size), ptr<void>(pos), v.end - pos);
        std::memcpy(ptr<void>(pos), copy, size);
        v.end += size;
        return;
    }
    const u32 count = (v.end - v.begin) / size;
    const u32 grown = count ? 2 * count : 1;
    if (grown > 0x7FFFFFFFu / size) stop("record vector too large");
    const u32 storage = lo32(f_0027e8e8(grown * size, 0, 0, 0, sp));
    if (!storage) stop("out of memory growing a record vector");
    const u32 head = pos - v.begin, tail = v.end - pos;
    // An empty vector has no storage: nothing around the new record to copy.
    if (head) std::memcpy(ptr<void>(storage), ptr<void>(v.begin), head);
    std::memcpy(ptr<void>(storage + head), copy, size);
    if (tail) std::memcpy(ptr<void>(storage + head + size), ptr<void>(pos), tail);
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    auto& w = ref<RecordVector>(vec);
    w.begin = storage;
    w.end = storage + head + size + tail;
    w.cap = storage + grown * size;
}

void push_rect(u32 vec, ScreenRect r, u32 sp) {
    f_00207498(vec, ref<RecordVector>(vec).end, gaddr(&r), 0, sp);
}

// A plain vector of WStrings: the string's words move into the grown storage.
void push_name(WStringVector& v, const char16_t* text, u32 sp) {
    if (v.end == v.cap) {
        const u32 count = (v.end - v.begin) / sizeof(WString);
        const u32 grown = count ? 2 * count : 1;
        const u32 storage = lo32(f_0027e8e8(grown * sizeof(WString), 0, 0, 0, sp));
        if (!storage) stop("out of memory growing the name list");
        if (v.end != v.begin) std::memcpy(ptr<void>(storage), ptr<void>(v.begin), v.end - v.begin);
        if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
        v.end = storage + (v.end - v.begin);
        v.begin = storage;
        v.cap = storage + grown * sizeof(WString);
    }
    make_string(ref<WString>(v.end), text, sp);
    v.end += sizeof(WString);
}

void start_online(u32 app, u32 sp) {
    f_003aa1f0(gaddr(kOnlineConfiguration), 0, 0, 0, sp);
    const u32 memory = allocate_aligned(REQUEST_MANAGER_SIZE, sp);
    if (!memory) stop("cannot allocate the request manager");
    f_001a7ad0(memory, 0, 0, 0, sp);
    f_00206eec(app + offsetof(GameApplication, requestManager), memory, 0, 0, sp);
}

void mount_roots(u32 sp) {
    WString base{};
    base_path(base, sp);
    mount_backend(base, kStartupRootNames[0], sp);
    WString data{};
    make_string(data, base.begin, sp);
    append(data, kStartupDataSuffix, sp);
    for (u32 i = 1; i < 8; i++) mount_backend(data, kStartupRootNames[i], sp);
    free_string(data, sp);
    free_string(base, sp);
}

// A registry that holds no level once loaded (a damaged document, one without a level list or
// with an empty one) leaves the game nothing to start: the start-up ends here with the pack's line
// (the reader has named a damaged document), rather than every start of a level failing later.
void load_level_registry(u32 sp) {
    const u32 registry = lo32(f_00107bd8(0, 0, 0, 0, sp));
    WString document{};
    make_string(document, kLevelRegistryDocument, sp);
    f_0010c008(registry, gaddr(&document), 0, 0, sp);
    free_string(document, sp);
    const ObjectVector& levels = ref<NamedRegistry>(registry).records;
    if (levels.begin == levels.end)
        refuse_asset_folder("its level registry " + assetnames::stored_at(kLevelRegistryDocument) +
                            " holds no level to start");
}

void load_profile(u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    f_001be5f0(store, 0, 0, 0, sp);
}

// The three calls ahead of the sound manager whose answers are not used.
void query_platform(u32 sp) {
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 cls = env ? jni::call32(env, jni::FindClass, gaddr(kTimeClass), 0, 0, sp) : 0;
    const u32 method =
        cls ? jni::call32(env, jni::GetStaticMethodID, cls, gaddr(kTimeMethod), gaddr(kTimeSignature), sp)
            : 0;
    if (method) f_002068dc(env, cls, method, 0, sp);
    const u32 device = lo32(f_00370c9c(0, 0, 0, 0, sp));
    const u32 version = device ? lo32(vcall(device, DEVICE_PLATFORM_VERSION, 0, 0, 0, sp)) : 0;
    if (version) {
        WString text{};
        f_0034da5c(gaddr(&text), version, 0, 0, sp);
        free_string(text, sp);
    }
}

void start_sound(u32 sp) {
    query_platform(sp);
    const u32 sound = lo32(f_001c97e8(0, 0, 0, 0, sp));
    f_001c8bb8(sound, 0, 0, 0, sp);
    fn_t readers[3] = {f_001b76b8, f_001b76b8, f_001b6f64};
    for (u32 i = 0; i < 3; i++) {
        const u32 volume = lo32(readers[i](lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp));
        f_001c8970(sound, gaddr(kVolumeCategories[i]), volume, 0, sp);
    }
}

// The first state becomes baseState and goes below the stack's root.
void push_first_state(u32 app, u32 sp) {
    const u32 memory = allocate_aligned(FIRST_STATE_SIZE, sp);
    if (!memory) stop("cannot allocate the first state");
    const u32 state = lo32(f_000adfc4(memory, gaddr(kFirstStateName), 0, 0, sp));
    if (state != game_at(app).baseState.ptr.obj) {
        SharedPtr fresh{0, 0};
        app_shared_own(fresh, state, gaddr(vt_AppStateHolderControl), sp);
        std::swap(fresh, game_at(app).baseState.ptr);
        app_shared_release(fresh, sp);
    }
    f_0034f5a0(game_at(app).base.stack, app + offsetof(GameApplication, baseState), 0, 0, sp);
}

}  // namespace

// The provider: the buffer-holder destructors; the font texts (2: the default font text, 3: the
// font folder) and the glyph metric scale 1.0 (4) that the font handles read; a trivial entry;
// the orientation the game asks for (6, 1: the display's natural one); the storage directory as
// its texts (7 and 8); whether framebuffer objects are used (9: yes; start-up also calls it as
// its ready notice and keeps no answer); and no double-size glyph mode (10).
GUEST_TABLE(vt_TextProvider, f_00206664, f_00206fc4, f_002053d0, f_002053e0, f_002053f8, f_002053c0,
            f_00205408, f_0020cd00, f_0020cd00, f_00205408, f_00205410);

// ---- steps without the later subsystems ----

void startup_install_text_provider(u32 sp) {
    const u32 memory = allocate_aligned(sizeof(TextProvider), sp);
    if (!memory) stop("cannot allocate the text provider");
    ref<TextProvider>(memory) = {gaddr(vt_TextProvider), 0, 0, 0, 0};
    const u32 entries = memory + offsetof(TextProvider, begin);
    for (const ProviderEntry& e : kProviderEntries)
        f_00207630(entries, ref<TextProvider>(memory).end, gaddr(&e), 0, sp);
    f_003481ec(memory, 0, 0, 0, sp);
    const u32 orientation = lo32(vcall(memory, PROVIDER_ORIENTATION, 0, 0, 0, sp));
    f_00370ec4(orientation, 0, 0, 0, sp);
    vcall(lo32(f_00348200(0, 0, 0, 0, sp)), PROVIDER_READY, 0, 0, 0, sp);
}

// Two squares of side m at the right-hand corners, each listed twice.
void startup_screen_regions(u32 app, u32 sp) {
    const s32 w = s32(lo32(f_00370f5c(0, 0, 0, 0, sp)));
    const s32 h = s32(lo32(f_00370f0c(0, 0, 0, 0, sp)));
    const s32 m = (w > h ? w : h) / SCREEN_REGION_DIVISOR;
    const u32 layer = game_at(app).base.screen_layer.ptr.obj;
    if (!layer) stop("no screen-layer state");
    const u32 rects = layer + SCREEN_LAYER_RECTS;
    ref<RecordVector>(rects).end = ref<RecordVector>(rects).begin;
    push_rect(rects, {w - m, 0, m, m}, sp);
    push_rect(rects, {w - m, h - m, m, m}, sp);
    push_rect(rects, {w - m, 0, m, m}, sp);
    push_rect(rects, {w - m, h - m, m, m}, sp);
}

// Named devices get a 512 x 512 texture size; no device module means no device text.
void startup_texture_size(u32 sp) {
    const u32 device = lo32(f_00370c9c(0, 0, 0, 0, sp));
    const u32 text = device ? lo32(vcall(device, DEVICE_TEXT, 0, 0, 0, sp)) : 0;
    if (!text) return;
    const char* name = ptr<const char>(text);
    if (std::strcmp(name, kStartupDeviceNames[0]) != 0 && std::strcmp(name, kStartupDeviceNames[1]) != 0)
        return;
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    const u32 textures = lo32(f_00353c34(renderer, 0, 0, 0, sp));
    f_00349370(textures, NAMED_DEVICE_TEXTURE_SIZE, NAMED_DEVICE_TEXTURE_SIZE, 0, sp);
}

void startup_add_names(u32 app, u32 sp) {
    for (const auto& name : kStartupNames) push_name(game_at(app).names, name, sp);
}

void startup_register_keys(u32 app, u32 sp) {
    const u32 keyboard = lo32(f_00370b4c(0, 0, 0, 0, sp));
    f_003720e4(app + offsetof(GameApplication, key_vtable), keyboard, KEY_LISTENER_FLAGS, 0, sp);
}

// ---- the start-up operation (application) ----

GUEST_FN(f_0020a3dc) {
    const u32 app = r0;
    startup_install_text_provider(sp);
    f_003514d8(app, 0, 0, 0, sp);
    start_online(app, sp);
    startup_screen_regions(app, sp);
    startup_texture_size(sp);
    mount_roots(sp);
    f_00208d8c(app, 0, 0, 0, sp);
    load_level_registry(sp);
    load_profile(sp);
    f_00209eb4(app, 0, 0, 0, sp);
    start_sound(sp);
    startup_add_names(app, sp);
    f_0021b0ec(app, 0, 0, 0, sp);
    push_first_state(app, sp);
    g_app_start_pending = 1;
    startup_register_keys(app, sp);
    return ret(app);
}

// Language and text-table set-up (application): the language class, the language root, the
// text table, then the texture marks and the UI manager.
GUEST_FN(f_00209eb4) {
    const u32 app = r0;
    WString language{};
    f_001b6504(gaddr(&language), lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, sp);
    u32 language_class = LANGUAGE_CLASS_TWO;
    for (const auto& literal : kLanguagesClassOne)
        if (lo32(f_000474b4(gaddr(&language), gaddr(literal), 0, 0, sp))) {
            language_class = LANGUAGE_CLASS_ONE;
            break;
        }
    ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + TUNING_LANGUAGE_CLASS) = language_class;

    WString base{};
    base_path(base, sp);
    if (game_at(app).textsMounted == 1) game_at(app).textsMounted = 0;
    WString folder{};
    make_string(folder, kLanguagePrefix, sp);
    f_00046f84(gaddr(&folder), language.begin, language.end, 0, sp);
    WString path{};
    f_00353500(gaddr(&path), gaddr(&base), gaddr(&folder), 0, sp);
    mount_backend(path, kLanguageRootName, sp);
    game_at(app).textsMounted = 1;
    free_string(path, sp);
    free_string(folder, sp);
    free_string(base, sp);
    free_string(language, sp);

    const u32 texts = need(lo32(f_0035a2ec(TEXT_TABLE_CREATE, 0, 0, 0, sp)), "no text table registry");
    WString document{};
    make_string(document, kTextDocument, sp);
    f_00359d68(texts, gaddr(&document), 0, 0, sp);
    free_string(document, sp);

    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    f_00349c08(lo32(f_00353c34(renderer, 0, 0, 0, sp)), 0, 0, 0, sp);
    f_0031d6f8(need(lo32(f_00321dd8(0, 0, 0, 0, sp)), "no UI manager"), 0, 0, 0, sp);
    return ret(app);
}

// Java-supplied text (application): appended to javaText. A Java environment, class, method or
// answer that is not there leaves the text as it is.
GUEST_FN(f_00208d8c) {
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 cls = env ? jni::call32(env, jni::FindClass, gaddr(kJavaTextClass), 0, 0, sp) : 0;
    const u32 method = cls ? jni::call32(env, jni::GetStaticMethodID, cls, gaddr(kJavaTextMethod),
                                         gaddr(kJavaTextSignature), sp)
                           : 0;
    const u32 answer = method ? lo32(f_002068a8(env, cls, method, 0, sp)) : 0;
    const u32 chars = answer ? jni::call32(env, jni::GetStringUTFChars, answer, 0, 0, sp) : 0;
    if (!chars) return ret(r0);
    WString text{};
    f_0034da5c(gaddr(&text), chars, 0, 0, sp);
    f_00208e5c(r0 + offsetof(GameApplication, javaText), text.begin, 0, 0, sp);
    free_string(text, sp);
    return ret(r0);
}

// Appends a NUL-terminated UTF-16 text (string, text).
GUEST_FN(f_00208e5c) {
    f_00046f84(r0, r1, r1 + 2 * units_at(r1), 0, sp);
    return ret(r0);
}

// The storage-directory text: the first directory when it has no marker file and has a save
// directory, else the second directory with its suffix. Built once; the copy is never freed.
GUEST_FN(f_0020cd00) {
    if (g_storage_directory) return ret(g_storage_directory);
    const u32 first = lo32(f_003719ac(0, 0, 0, 0, sp));
    WString marker{}, save{};
    make_string(marker, first, sp);
    append(marker, kStorageMarker, sp);
    make_string(save, first, sp);
    append(save, kStorageSaveDir, sp);
    WString result{};
    if (!lo32(f_00272ae4(marker.begin, 0, 0, 0, sp)) && lo32(f_0027cb90(save.begin, 0, 0, 0, sp))) {
        make_string(result, first, sp);
    } else {
        make_string(result, lo32(f_00372268(0, 0, 0, 0, sp)), sp);
        append(result, kStorageSecondSuffix, sp);
    }
    const u32 bytes = result.end - result.begin + 2;
    const u32 copy =
        lo32(vcall(default_allocator(sp), ALLOC_SLOT_ALLOCATE, bytes, gaddr(kStorageAllocationName), 0, sp));
    if (!copy) stop("cannot allocate the storage directory text");
    std::memcpy(ptr<void>(copy), ptr<void>(result.begin), bytes);
    g_storage_directory = copy;
    free_string(result, sp);
    free_string(save, sp);
    free_string(marker, sp);
    return ret(copy);
}

// Inserts a record at a position (vector, position, record): 16-byte and 8-byte records.
GUEST_FN(f_00207498) {
    insert_record(r0, r1, r2, sizeof(ScreenRect), sp);
    return ret(r0);
}
GUEST_FN(f_00207630) {
    insert_record(r0, r1, r2, sizeof(ProviderEntry), sp);
    return ret(r0);
}
