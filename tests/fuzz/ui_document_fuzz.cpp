// Fuzz target of the UI resource document load: the input, its chunk hashes made right, is written
// as the UI document and loaded into the UI manager (fonts, styles, colours, layouts and their
// items); every stored layout is then walked element by element, and the tables are emptied for
// the next input. Fonts resolve under a folder without font files, so every font handle is made
// (and linked) without a face: the font files' own readers have harnesses of their own. Seeds:
// the stand-in pack's document and one with every member left out.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../game/gamedata/gamedata_test_util.h"
#include "fuzz_target.h"
#include "game/core/kernel_types.h"
#include "game/text/types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "host.h"
#include "tools/standin_ui_document.h"

using namespace gdtest;

namespace {

Files& files() {
    static Files f;
    return f;
}

// The settings provider the font handles read: a base path and font folder where no file is, and
// the neutral scale.
const char16_t k_font_dir[] = u"fonts/";
const char16_t k_font_spec[] = u"absent.ttf";
std::u16string& base_path() {
    static std::u16string b;
    return b;
}
u64 provider_text(u32, u32, u32, u32, u32) { return ret(gaddr(k_font_spec)); }
u64 provider_dir(u32, u32, u32, u32, u32) { return ret(gaddr(k_font_dir)); }
u64 provider_scale(u32, u32, u32, u32, u32) { return ret(fbits(1.0f)); }
u64 provider_base(u32, u32, u32, u32, u32) { return ret(gaddr(base_path().c_str())); }
u64 provider_zero(u32, u32, u32, u32, u32) { return ret(0); }

struct Provider {
    u32 vtable = 0;
    u32 table[16] = {};
};
Provider g_provider;
alignas(8) u8 g_engine[sizeof(textengine::TextEngine)];

void text_environment() {
    static bool done = false;
    if (done) return;
    done = true;
    base_path() = utf16(files().root + "/");
    for (u32 i = 0; i < 16; i++) g_provider.table[i] = make_stub("fuzz_provider", provider_zero);
    g_provider.table[2] = make_stub("fuzz_provider_spec", provider_text);
    g_provider.table[3] = make_stub("fuzz_provider_dir", provider_dir);
    g_provider.table[4] = g_provider.table[5] = make_stub("fuzz_provider_scale", provider_scale);
    g_provider.table[8] = make_stub("fuzz_provider_base", provider_base);
    g_provider.vtable = gaddr(g_provider.table);
    f_003481ec(gaddr(&g_provider), 0, 0, 0, sp());
    auto& t = ref<textengine::TextEngine>(gaddr(g_engine));
    t.allocator = g_default_allocator;
    f_00398b78(gaddr(&t.registry), g_default_allocator, 0, 0, sp());
    f_0038e690(gaddr(&t.registry), 0, 0, 0, sp());
    g_kernel.text_engine = gaddr(g_engine);
}

// A path into a function not translated yet ends at its entry with this status: not a finding.
constexpr int EXIT_UNTRANSLATED = 3;

u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, sp())); }

// Every element of every stored layout: a layout's elements are counted shared pointers.
void walk_layouts() {
    const auto& map = ref<UiManager>(manager()).layouts;
    u32 seen = 0;
    for (u32 b = 0; b < map.bucketCount; b++)
        for (u32 n = ref<u32>(map.buckets + 4 * b); n; n = ref<UiLayoutNode>(n).next) {
            seen++;
            const u32 layout = ref<UiLayoutNode>(n).layout.ptr.obj;
            if (!layout) continue;
            const auto& v = ref<UiLayout>(layout);
            if ((v.end - v.begin) % sizeof(SharedSlot)) std::abort();
            for (u32 e = v.begin; e < v.end; e += sizeof(SharedSlot))
                if (ref<SharedSlot>(e).ptr.obj && !ref<SharedSlot>(e).ptr.ctrl) std::abort();
        }
    if (seen != map.size) std::abort();
}

void empty_tables() {
    f_0031cbe0(manager() + offsetof(UiManager, layouts), 0, 0, 0, sp());
    f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, sp());
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    environment();
    uidocw::Document bare;
    bare.fonts = {{}};
    bare.styles = {{}};
    bare.colours = {{"", 0}};
    bare.layouts = {{"", {uidocw::Item{}}}};
    return {uidocw::write(standin_ui::document()), uidocw::write(bare)};
}

void fuzz_one(const uint8_t* data, size_t size) {
    environment();
    text_environment();
    static std::string path;
    path = files().put("elements", rehashed(Bytes(data, data + size)));
    const int status = fuzz_catch_exit(
        [](void*) {
            Text p(path);
            Text fonts(files().root + "/fonts");
            f_0031dfc8(manager(), p.addr(), fonts.addr(), 0, sp());
            walk_layouts();
        },
        nullptr);
    if (status != -1 && status != EXIT_UNTRANSLATED) {
        std::fprintf(stderr, "fuzz_ui_document: the load ended with status %d\n", status);
        std::abort();
    }
    empty_tables();
}
