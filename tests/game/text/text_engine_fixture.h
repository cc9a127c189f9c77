// The text engine as font handles see it, for tests of the engine and of its users: a settings
// provider double (base path, font directory, default font text, scale and mode) over the
// stand-in fonts, and the engine's registry made current.
#pragma once

#include "../scene/scene_test_util.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "text_test_util.h"

namespace ttest {

// The settings provider: base path, font directory, default font text, scale and mode.
struct Provider {
    ktest::FakeObject obj{"settings"};
    std::u16string base, dir, spec;
    float scale = 1.0f;
    bool double_size = false;
    Provider() {
        const std::string root = std::string(CV_STANDIN_FONTS);
        const std::string parent = root.substr(0, root.rfind('/') + 1);
        base = std::u16string(parent.begin(), parent.end());
        dir = u"fonts/";
        spec = u"standin_sans.ttf;standin_sans.ttc";
        obj.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            switch (slot) {
                case 2:
                    return ret(gaddr(spec.c_str()));
                case 3:
                    return ret(gaddr(dir.c_str()));
                case 4:
                    return ret(fbits(scale));
                case 8:
                    return ret(gaddr(base.c_str()));
                case 10:
                    return ret(double_size ? 1 : 0);
                default:
                    return ret(0);
            }
        };
        f_003481ec(obj.addr(), 0, 0, 0, sp());
    }
    ~Provider() { f_003481ec(0, 0, 0, 0, sp()); }
};

// The engine as handles see it: its registry current, without the glyph atlas (built elsewhere).
struct Engine {
    alignas(8) u8 block[sizeof(TextEngine)] = {};
    Provider provider;
    u32 saved = 0;
    Engine() {
        scenetest::ensure_environment();
        ftest::ensure_environment();
        TextEngine& t = ref<TextEngine>(gaddr(block));
        t.allocator = g_default_allocator;
        f_00398b78(gaddr(&t.registry), g_default_allocator, 0, 0, sp());
        f_0038e690(gaddr(&t.registry), 0, 0, 0, sp());
        saved = g_kernel.text_engine;
        g_kernel.text_engine = gaddr(block);
    }
    ~Engine() {
        f_003885e4(0, 0, 0, 0, sp());  // the alias list as at process exit: the next test starts empty
        f_0038e690(0, 0, 0, 0, sp());
        f_0039dda4(gaddr(&ref<TextEngine>(gaddr(block)).registry), 0, 0, 0, sp());
        g_kernel.text_engine = saved;
    }
    FontRegistry& registry() { return ref<TextEngine>(gaddr(block)).registry; }
};

}  // namespace ttest
