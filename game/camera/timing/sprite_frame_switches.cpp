// Switches of the HUD's sprite-frame animation records: unbind, restart, resume and stop. The
// record's update turns the mesh's rendering on and off by the running byte.
#include <cstddef>

#include "guest.h"

namespace {

struct SpriteFrameAnimation {
    u32 appearance;
    u32 mesh;
    u32 frame_layout[7];  // first frame, frame duration, frame count, columns, rows, cell size
    u8 running;
    u8 pad[3];
    s32 time;  // -1: no timing
    s32 frame;
};
static_assert(offsetof(SpriteFrameAnimation, running) == 36 && offsetof(SpriteFrameAnimation, frame) == 44);

SpriteFrameAnimation& anim(u32 a) { return ref<SpriteFrameAnimation>(a); }

}  // namespace

// unbind (record): no appearance and no mesh; nothing is released
GUEST_FN(f_000652b8) {
    anim(r0).appearance = 0;
    anim(r0).mesh = 0;
    return ret(r0);
}
// restart (record): from frame 0 with no time counted
GUEST_FN(f_000652c8) {
    anim(r0).frame = 0;
    anim(r0).time = 0;
    anim(r0).running = 1;
    return ret(r0);
}
// resume (record)
GUEST_FN(f_000652e0) {
    anim(r0).running = 1;
    return ret(r0);
}
// stop (record)
GUEST_FN(f_000652ec) {
    anim(r0).running = 0;
    return ret(r0);
}
