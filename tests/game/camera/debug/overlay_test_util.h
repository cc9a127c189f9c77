// Helpers of the text overlay tests: a line queued the way writers queue one, straight into the
// overlay's entry vector.
#pragma once

#include <string>

#include "../../scene/scene_test_util.h"
#include "game/camera/debug/text_overlay_state.h"

namespace overlaytest {

inline void queue(u32 overlay, const std::u16string& text, float x, float y, u32 colour) {
    const u32 sp = scenetest::sp();
    auto& v = ref<TextOverlayState>(overlay).entries;
    auto& e = ref<TextOverlayEntry>(v.end);
    e.text = {};
    f_00348210(gaddr(&e.text.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&e.text), gaddr(text.data()), gaddr(text.data()) + 2 * u32(text.size()), 0, sp);
    e.x = x;
    e.y = y;
    e.horizontal = 0;
    e.vertical = 0;
    e.colour = colour;
    v.end += sizeof(TextOverlayEntry);
}

}  // namespace overlaytest
