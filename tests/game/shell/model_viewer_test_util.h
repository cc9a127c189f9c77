// Helpers of the model viewer tests: a viewer as its constructor leaves it, built in place without
// the touch state (whose code lies in a later subsystem), with its own table, and guest strings.
#pragma once

#include <atomic>
#include <cstring>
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

// An allocator over the game's global heap that counts live blocks. The viewer's objects are
// made through the default allocator and some leave through the global delete, as the game's
// own default allocator allows: so the blocks must be global-heap blocks.
struct GlobalHeapCounter {
    u32 vtable = 0;
    std::atomic<int> live{0};

    static uint64_t allocate(u32 self, u32 size, u32, u32, u32 sp) {
        const u32 b = lo32(f_0027e8e8(size ? size : 1, 0, 0, 0, sp));
        if (b) {
            ptr<GlobalHeapCounter>(self)->live++;
            std::memset(ptr<void>(b), 0, size);
        }
        return ret(b);
    }
    static uint64_t aligned(u32 self, u32 size, u32, u32, u32 sp) {
        const u32 align = stack_arg(sp, 0) < 8 ? 8 : stack_arg(sp, 0);
        const u32 b = lo32(f_0027e768(size ? size : 1, align, 0, 0, StackArgs(sp, {0}).sp));
        if (b) {
            ptr<GlobalHeapCounter>(self)->live++;
            std::memset(ptr<void>(b), 0, size);
        }
        return ret(b);
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32 sp) {
        if (!block) return ret(0);
        ptr<GlobalHeapCounter>(self)->live--;
        f_0027e660(block, 0, 0, 0, sp);
        return ret(0);
    }
    static uint64_t nothing(u32 self, u32, u32, u32, u32) { return ret(self); }

    GlobalHeapCounter() {
        ktest::ensure_loaded();
        f_0027e67c(0, 0, 0, 0, sp());  // the global heap, made once
        static u32 table[5];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            table[0] = ktest::stub_of("viewer_alloc_nothing", nothing);
            table[1] = table[0];
            table[2] = ktest::stub_of("viewer_alloc_allocate", allocate);
            table[3] = ktest::stub_of("viewer_alloc_aligned", aligned);
            table[4] = ktest::stub_of("viewer_alloc_release", release);
            built_for = ktest::load_generation();
        }
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

// The counting allocator is the default allocator while this lives.
struct HeapScope {
    GlobalHeapCounter alloc;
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
        app_shared_empty(v.instance.ptr, sp());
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
