// The release rule shared by every release routine of the widget library, and the makers of
// empty and owning shared pointers.
#include "game/ui_widgets/widget_shared.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "protos.h"
#include "runtime/run_end.h"
#include "runtime/settings.h"

namespace widgetshared {

[[noreturn]] void out_of_memory(const char* what) {
    char line[160];
    std::snprintf(line, sizeof line, "out of memory: %s", what);
    runend::out_of_memory(line);
}

void set_shown(u32 widget, u32 offset, u8 shown) {
    constexpr u32 VISIBLE = 84;
    if (const u32 e = ref<u32>(widget + offset)) {
        ref<u8>(e + VISIBLE) = shown;
        return;
    }
    // Keyed by offset alone, so a miss at an offset already logged for one widget stays silent for
    // every other. The insert runs only with the setting on, so misses before that do not use up
    // the report.
    static std::set<u32> reported;
    if (setting_on("CV_VERBOSE") && reported.insert(offset).second)
        std::fprintf(stderr, "[UI] widget element at +%u missing: not shown or hidden\n", offset);
}

// Each holder counts once in both words: with two holders the first release takes 2/2 to 1/1, the
// second ends the use count, destroys, then ends the weak count. The holder's own words are not
// cleared here, so it must not be released again.
void release_with(u32 p, const std::function<void(u32 obj)>& destroy, u32 sp) {
    auto& ptr = ref<SharedPtr>(p);
    if (!ptr.ctrl) return;
    if (--ref<s32>(ptr.ctrl + 4) > 0) {
        ref<s32>(ptr.ctrl + 8)--;
        return;
    }
    // Tested before the object pointer, so an owning block's dispose also runs when it holds null
    // and must accept that.
    if (owning(ptr.ctrl))
        vcall(ptr.ctrl, BLOCK_DISPOSE_SLOT, 0, 0, 0, sp);
    else if (ptr.obj)
        destroy(ptr.obj);
    // The object's destruction may have changed the holder: read its block word again.
    if (--ref<s32>(ptr.ctrl + 8) != 0) return;
    if (owning(ptr.ctrl)) vcall(ptr.ctrl, BLOCK_DESTROY_SLOT, 0, 0, 0, sp);
    f_0027e644(ptr.ctrl, 0, 0, 0, sp);
}

void release(u32 p, u32 delete_slot, u32 sp) {
    release_with(
        p,
        [&](u32 obj) {
            // Nothing frees the object afterwards, so the chosen slot must also free its memory.
            if (delete_slot == DELETE_WITH_OPERATOR)
                f_0027e660(obj, 0, 0, 0, sp);
            else
                vcall(obj, delete_slot, 0, 0, 0, sp);
        },
        sp);
}

SharedPtr make_empty(u32 block_vtable, u32 sp) {
    const u32 block = lo32(f_0027e7c4(PLAIN_BLOCK_BYTES, 0, 0, 0, sp));
    if (!block) out_of_memory("shared pointer control block");
    ref<SharedControlBlock>(block) = {block_vtable, 1, 1, 0, 0, 0};
    store16(block + 12, PLAIN_BLOCK_WORD);
    return {0, block};
}

SharedPtr make_owning(u32 object, u32 block_vtable, u32 sp) {
    const u32 block = lo32(f_0027e7c4(OWNING_BLOCK_BYTES, 0, 0, 0, sp));
    if (!block) out_of_memory("shared pointer control block");
    ref<SharedControlBlock>(block) = {block_vtable, 1, 1, 0, 0, 0};
    // Must follow the record assignment, which zeroes this word; the 0x80 of 0x8014 lands in byte
    // 13, where owning() looks for it.
    store16(block + 12, OWNING_BLOCK_WORD);
    ref<u32>(block + OWNED_OBJECT) = object;
    return {object, block};
}

}  // namespace widgetshared
