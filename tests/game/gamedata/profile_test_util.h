// Helpers of the game-data tests: the guest environment with its heap and default allocator,
// UTF-16 texts as WStrings, a save directory mounted where the game keeps its files, levels in
// the level registry, an announcer without its interface, and a runner for checks whose path
// may reach a part of the game that is not written yet.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../system/platform_test_util.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/level_registry_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/system/text/wstring.h"
#include "test_support.h"

extern u32 vt_UnlockNotifier[8];

namespace pftest {

using ptest::sp;
using Bytes = std::vector<u8>;

inline void ensure_environment() { ptest::ensure_environment(); }

inline std::u16string wide(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}
inline std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A WString built from a host text, freed with the holder.
struct Text {
    WString s{};
    explicit Text(const std::u16string& t = u"") { set(t); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    void set(const std::u16string& t) {
        f_00048dc4(gaddr(&s), 0, 0, 0, sp());
        s = WString{};
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    }
    u32 addr() { return gaddr(&s); }
    std::u16string str() const { return wide(s); }
};

// A string the game constructs into (freed with the holder).
struct OutText {
    WString s{};
    ~OutText() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
    std::u16string str() const { return wide(s); }
};

inline Bytes read_host(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_host(const std::string& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}
inline bool host_exists(const std::string& p) { return std::ifstream(p).good(); }

// Whether file bytes load as a data document.
inline bool loads(const Bytes& file) {
    if (file.empty()) return false;
    alignas(8) DataDocument d{};
    u32 view[4];
    f_003529ac(gaddr(view), gaddr(file.data()), u32(file.size()), 0, sp());
    f_0033b350(gaddr(&d), gaddr(view), 0, 0, sp());
    const bool ok = d.loaded;
    f_0033757c(gaddr(&d), 0, 0, 0, sp());
    return ok;
}

// The number under the root's key "value" of a file's document; -1 when the file is no whole
// document (or not there).
inline s32 value_in(const std::string& file) {
    const Bytes b = read_host(file);
    if (!loads(b)) return -1;
    alignas(8) DataDocument d{};
    u32 view[4];
    f_003529ac(gaddr(view), gaddr(b.data()), u32(b.size()), 0, sp());
    f_0033b350(gaddr(&d), gaddr(view), 0, 0, sp());
    const s32 v = ps::read_int(ps::root_of(gaddr(&d), sp()), u"value", -1, sp());
    f_0033757c(gaddr(&d), 0, 0, 0, sp());
    return v;
}

// The game's file system with the disk backend mounted at a mount point over a host folder.
inline void mount(const std::string& host_dir, const std::u16string& at) {
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp());
    Text root(wide(host_dir + "/")), point(at);
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
    ASSERT_NE(fs, 0u);
    ASSERT_EQ(lo32(f_0035ebdc(fs, gaddr(&backend), root.addr(), point.addr(), sp())), 1u);
}

// A save folder (mounted where the game's save paths point) and a data folder (where the
// unlock definitions are read). A process mounts one pair only: tests that run the game several
// times mount them in each run's process.
struct Folders {
    cvtest::TempDir save, data;
    explicit Folders(bool mount_now = true) {
        if (mount_now) mount_all();
    }
    void mount_all() {
        mount(save.path(), u"root");
        mount(data.path(), u"data");
    }
    std::string saved(const std::string& name) const { return save.file(name); }
};

// Appends levels named as given to the level registry (their position is their index).
inline void add_levels(const std::vector<std::u16string>& names) {
    auto& registry = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp())));
    for (const std::u16string& n : names) {
        const u32 record = ps::global_new(sizeof(LevelRecord), sp());
        std::memset(ptr<void>(record), 0, sizeof(LevelRecord));
        auto& r = ref<LevelRecord>(record);
        for (WString* s : {&r.name, &r.secondText, &r.titleKey, &r.dataDocument, &r.sceneFile, &r.modeKind,
                           &r.followingLevel, &r.musicTrack, &r.pictureName})
            ps::make_text(*s, u"", sp());
        Text name(n);
        ps::assign_text(r.name, name.s, sp());
        SharedSlot entry{{record, ps::new_owning_block(gaddr(ps::vt_EmptyBlock), record, sp())}, 0};
        ObjectVector& v = registry.records;
        const u32 count = (v.end - v.begin) / sizeof(SharedSlot);
        const u32 storage = ps::global_new((count + 1) * sizeof(SharedSlot), sp());
        if (count) std::memcpy(ptr<void>(storage), ptr<void>(v.begin), count * sizeof(SharedSlot));
        ref<SharedSlot>(storage + count * sizeof(SharedSlot)) = entry;
        v.begin = storage;
        v.end = v.cap_end = storage + (count + 1) * sizeof(SharedSlot);
    }
}

// An announcer built without its interface layout (none exists in these tests), placed in the
// accessor's holder: entries unlocked from now on queue on it.
inline u32 install_announcer() {
    const u32 n = ps::alloc_object(sizeof(UnlockNotifier), sp());
    std::memset(ptr<void>(n), 0, sizeof(UnlockNotifier));
    auto& a = ref<UnlockNotifier>(n);
    a.vtable = gaddr(vt_UnlockNotifier);
    for (SharedSlot* m : {&a.asset, &a.root, &a.icon}) m->ptr = {0, ps::new_empty_block(sp())};
    ps::make_text(a.iconName, u"", sp());
    BlockDeque& q = a.queue;
    q.map = ps::global_new(4 * QUEUE_MAP_WORDS, sp());
    std::memset(ptr<void>(q.map), 0, 4 * QUEUE_MAP_WORDS);
    q.map_size = QUEUE_MAP_WORDS;
    const u32 block = ps::global_new(QUEUE_BLOCK_BYTES, sp());
    ref<u32>(q.map + 4 * QUEUE_FIRST_BLOCK) = block;
    q.front = {block, block, block + QUEUE_BLOCK_BYTES, q.map + 4 * QUEUE_FIRST_BLOCK};
    q.back = q.front;
    auto& holder = ref<SharedPtr>(unlock_notifier_holder_addr());
    holder = {n, ps::new_owning_block(gaddr(ps::vt_EmptyBlock), n, sp())};
    return n;
}

// The entries queued on an announcer, front first.
inline std::vector<u32> queued(u32 announcer) {
    const BlockDeque& q = ref<UnlockNotifier>(announcer).queue;
    std::vector<u32> out;
    u32 node = q.front.node, cur = q.front.cur, last = q.front.last;
    while (!(node == q.back.node && cur == q.back.cur)) {
        out.push_back(ref<u32>(cur));
        cur += 4;
        if (cur == last) {
            node += 4;
            cur = ref<u32>(node);
            last = cur + QUEUE_BLOCK_BYTES;
        }
    }
    return out;
}

// Runs `body` with its checks in a child process (fresh process-wide statics: the profile store,
// the file system, the registry): the child must return, and every check of it must pass. The
// registry an earlier test of this process filled is emptied first, as its reload empties it.
inline cvtest::RunResult run_checked(const std::function<void()>& body, int timeout_s = 120) {
    const cvtest::RunResult r = cvtest::run_in_child(
        [&] {
            ensure_environment();
            auto& registry = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp())));
            gd::release_slots(registry.records, sp());
            gd::release_slots(registry.groups, sp());
            body();
            std::fflush(stdout);
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        timeout_s);
    EXPECT_EQ(cvtest::untranslated_stop(r), "");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r;
}

}  // namespace pftest
