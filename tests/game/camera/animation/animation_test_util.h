// Helpers of the animation tests: definition files and animated models written by the writers of
// the stand-in files into a mounted directory, definitions and models loaded from there, players
// built in test memory, and listeners that record what the player tells them.
#pragma once

#include <string>
#include <vector>

#include "../../render/memory_file_provider.h"
#include "../camera_test_util.h"
#include "game/camera/animation/animation_types.h"
#include "test_support.h"
#include "tools/animated_model_writer.h"
#include "tools/animation_definition_writer.h"

namespace animtest {

using namespace camtest;

// A directory of test files reachable through the file-system service.
struct Files {
    cvtest::TempDir dir;
    std::string root;
    Files() {
        ensure_environment();
        root = memfiles::mount(dir.path(), sp());
    }
    std::string path(const std::string& name) const { return root + "/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        cvtest::write_bytes(dir.file(name), bytes);
    }
};

inline std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The shared definition of a file (a handle the test releases).
struct Definition {
    SharedPtr h{0, 0};
    explicit Definition(const std::string& path) {
        Text p(wide(path));
        f_00051310(gaddr(&h), p.addr(), 0, 0, sp());
    }
    ~Definition() { shared_release(h, sp()); }
    AnimationDefinition& def() { return ref<AnimationDefinition>(h.obj); }
    u32 addr() { return gaddr(&h); }
    // The clip of a name in the definition's map, or 0.
    const ClipDefinition* clip(const std::u16string& name) {
        Text n(name);
        if (!lo32(f_0004c5fc(h.obj, n.addr(), 0, 0, sp()))) return nullptr;
        return ptr<ClipDefinition>(lo32(f_0004c630(h.obj, n.addr(), 0, 0, sp())));
    }
    std::vector<std::u16string> clip_names() {
        std::vector<std::u16string> out;
        for (u32 i = 0; i < def().clips.size; i++) {
            WString w{};
            f_0004d65c(gaddr(&w), h.obj, i, 0, sp());
            out.push_back(units(w));
            f_00048dc4(gaddr(&w), 0, 0, 0, sp());
        }
        return out;
    }
};

// The first root of a model file, held.
inline u32 load_model(const std::string& path) {
    Text p(wide(path));
    WordVector roots{};
    f_00365a2c(gaddr(&roots), p.addr(), 0, 0, sp());
    u32 first = 0;
    for (u32 at = roots.begin; at != roots.end; at += 4) {
        if (!first)
            first = ref<u32>(at);
        else
            drop(ref<u32>(at));
    }
    if (roots.begin) f_0027e660(roots.begin, 0, 0, 0, sp());
    return first;
}

// A player in test memory, destroyed with the holder.
struct Player {
    alignas(8) AnimationPlayer p{};
    Player() { f_0005236c(addr(), 0, 0, 0, sp()); }
    ~Player() { f_00052790(addr(), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&p); }
    void bind(u32 root, u32 definition_handle, bool skip_parts = false) {
        u32 r = root;
        f_00053284(addr(), gaddr(&r), definition_handle, skip_parts ? 1 : 0, sp());
    }
    u32 play(const std::u16string& name, u32 options = 0) {
        Text n(name);
        return lo32(f_00054594(addr(), n.addr(), options, 0, sp()));
    }
    void step(s32 dt) { f_00053d3c(addr(), u32(dt), 0, 0, sp()); }
    void seek(s32 frames) { f_0005406c(addr(), u32(frames), 0, 0, sp()); }
    std::u16string current() { return units(p.currentClip); }
};

// One call a listener received.
struct Heard {
    std::string what;
    std::u16string name;  // the event's or range's name
    u32 a = 0, b = 0;     // clip end: looping, reverse
    float progress = 0;
};

// Listeners of all three kinds in one object per kind; every call is recorded in `heard`, and
// `on_event` may act on the player during the notification.
struct Listeners {
    struct Obj {
        u32 vtable;
        Listeners* owner;
    } end{}, event{}, range{};
    std::vector<Heard> heard;
    std::function<void(const Heard&)> on_event;
    u32 end_table[1], event_table[1], range_table[3];

    static Listeners& of(u32 obj) { return *ref<Obj>(obj).owner; }
    static std::u16string name_at(u32 record) { return units(ref<WString>(record)); }
    static u64 clip_end(u32 self, u32, u32 looping, u32 reverse, u32) {
        of(self).heard.push_back({"end", u"", looping, reverse, 0});
        return 0;
    }
    static u64 on_event_call(u32 self, u32 e, u32, u32, u32) {
        Heard h{"event", name_at(e), 0, 0, 0};
        of(self).heard.push_back(h);
        if (of(self).on_event) of(self).on_event(h);
        return 0;
    }
    static u64 enter(u32 self, u32 r, u32, u32, u32) {
        of(self).heard.push_back({"enter", name_at(r), 0, 0, 0});
        return 0;
    }
    static u64 progress(u32 self, u32 r, u32, u32 value, u32) {
        of(self).heard.push_back({"progress", name_at(r), 0, 0, asf(value)});
        return 0;
    }
    static u64 leave(u32 self, u32 r, u32, u32, u32) {
        of(self).heard.push_back({"leave", name_at(r), 0, 0, 0});
        return 0;
    }
    Listeners() {
        end_table[0] = ktest::stub_of("anim_end", clip_end);
        event_table[0] = ktest::stub_of("anim_event", on_event_call);
        range_table[0] = ktest::stub_of("anim_enter", enter);
        range_table[1] = ktest::stub_of("anim_progress", progress);
        range_table[2] = ktest::stub_of("anim_leave", leave);
        end = {gaddr(end_table), this};
        event = {gaddr(event_table), this};
        range = {gaddr(range_table), this};
    }
    void attach(Player& pl) {
        pl.p.endListener = gaddr(&end);
        pl.p.eventListener = gaddr(&event);
        pl.p.rangeListener = gaddr(&range);
    }
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const Heard& h : heard) out.push_back(h.what + (h.name.empty() ? "" : ":" + narrow(h.name)));
        return out;
    }
};

}  // namespace animtest
