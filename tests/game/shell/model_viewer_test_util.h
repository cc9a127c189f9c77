// Helpers of the model viewer tests: a viewer as its constructor leaves it, built in place without
// the touch state (whose code lies in a later subsystem), with its own table, and guest strings.
#pragma once

#include <string>

#include "app_ops_test_util.h"
#include "game/shell/model_viewer.h"

namespace viewertest {

using apptest::sp;

inline std::u16string text_of(const WString& s) {
    std::u16string out;
    for (u32 p = s.begin; p < s.end; p += 2) out.push_back(char16_t(ref<u16>(p)));
    return out;
}

// The counting allocator is the default allocator while this lives.
struct HeapScope {
    ktest::CountingAllocator alloc;
    u32 saved;
    HeapScope() : saved(g_default_allocator) { g_default_allocator = alloc.addr(); }
    ~HeapScope() { g_default_allocator = saved; }
};

// A guest string that frees itself.
struct GString {
    WString s{};
    explicit GString(const char16_t* t) { viewer_make_string(s, t, sp()); }
    ~GString() { viewer_free_string(gaddr(&s), sp()); }
    u32 addr() { return gaddr(&s); }
};

class ViewerTest : public testing::Test {
protected:
    static constexpr u32 TABLE_SIZE = 9;

    void SetUp() override {
        ktest::ensure_loaded();
        for (u32 i = 0; i < TABLE_SIZE; i++) table[i] = vt_ModelViewerState[i];
        auto& v = state();
        v.base.vtable = gaddr(table);
        v.base.width = 480;
        v.base.height = 320;
        v.distance = v.yaw = 4.0f;
        v.activeTouch = -1;
        v.instanceMode = 1;
        v.playing = 1;
        v.currentClip = v.browsePosition = v.selectedSubmesh = -1;
        app_shared_empty(v.instance, sp());
        viewer_make_string(v.modelName, u"(none)", sp());
        viewer_make_string(v.prefabName, u"(none)", sp());
        viewer_make_string(v.materialName, u"(none)", sp());
        viewer_set_alive(addr(), true);
        for (u32 i = 0; i < TOOLBAR_REGIONS; i++) saved[i] = g_viewer_toolbar[i];
        apptest::exit_report() = nullptr;
        ktest::clear_calls();
    }
    void TearDown() override {
        viewer_set_alive(addr(), false);
        for (u32 i = 0; i < TOOLBAR_REGIONS; i++) g_viewer_toolbar[i] = saved[i];
    }
    ModelViewerState& state() { return *reinterpret_cast<ModelViewerState*>(mem); }
    u32 addr() { return gaddr(mem); }

    HeapScope heap;
    alignas(8) u8 mem[sizeof(ModelViewerState)] = {};
    u32 table[TABLE_SIZE] = {};
    CallbackHolder saved[TOOLBAR_REGIONS];
};

}  // namespace viewertest
