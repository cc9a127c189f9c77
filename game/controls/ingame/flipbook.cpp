// The flip-book texture animator: a mesh gets its own copy of its first appearance, whose texture
// offset moves to the grid cell of the current frame as time passes.
#include "game/controls/ingame/ingame_layout.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

// The texture span the grid covers: the whole texture.
constexpr float kFlipbookSpan = 1.0f;

namespace {

constexpr s32 APPEARANCE_CLASS = 3;

FlipbookAnimator& F(u32 a) { return ref<FlipbookAnimator>(a); }

// Binds the mesh's private appearance and the grid; a grid or frame time that is not positive
// (bad level data) leaves the animator unbound, so that its steps do nothing.
void init(u32 a, u32 mesh, s32 count, s32 loop, s32 time, s32 columns, s32 rows, u32 sp) {
    FlipbookAnimator& f = F(a);
    f = {};
    if (!mesh || time <= 0 || columns <= 0 || rows <= 0) return;
    u32 copy = 0;
    if (const u32 original = lo32(f_00365b30(mesh, 0, 0, 0, sp))) {
        copy = lo32(f_00368efc(original, 0, 0, 0, sp));
        if (copy && scene::class_id(copy, sp) != APPEARANCE_CLASS) copy = 0;
    }
    f_00365f20(mesh, 0, copy, 0, sp);
    f.cellU = kFlipbookSpan / float(columns);
    f.cellV = kFlipbookSpan / float(rows);
    f.frame = 0;
    f.mesh = mesh;
    f.appearance = copy;
    f.frameCount = count;
    f.loopFrame = loop;
    f.frameTime = time;
    f.columns = columns;
    f.rows = rows;
    f.playing = 0;
    f.accumulator = 0;
}

}  // namespace

// Set-up (animator, mesh, frame count, loop frame; stack: frame time, columns, rows).
GUEST_FN(f_0006541c) {
    init(r0, r1, s32(r2), s32(r3), s32(stack_arg(sp, 0)), s32(stack_arg(sp, 1)), s32(stack_arg(sp, 2)), sp);
    return ret(r0);
}

// Set-up (animator, mesh, frame count, frame time; stack: columns, rows), looping from frame 0.
GUEST_FN(f_000654e0) {
    init(r0, r1, s32(r2), 0, s32(r3), s32(stack_arg(sp, 0)), s32(stack_arg(sp, 1)), sp);
    return ret(r0);
}

// Step (animator, dt ms).
GUEST_FN(f_000652f8) {
    FlipbookAnimator& f = F(r0);
    if (!f.playing) {
        if (f.mesh) f_003674c0(f.mesh, 0, 0, 0, sp);
        return ret(r0);
    }
    if (!f.mesh) return ret(r0);
    f_003674c0(f.mesh, 1, 0, 0, sp);
    if (f.accumulator == -1 || f.frameTime <= 0 || f.columns <= 0) return ret(r0);
    f.accumulator += s32(r1);
    if (f.accumulator >= f.frameTime) {
        const s32 n = f.accumulator / f.frameTime;
        f.accumulator -= n * f.frameTime;
        f.frame += n;
        if (f.frame >= f.frameCount) {
            f.frame = f.loopFrame;
            if (f.frameCount == f.loopFrame) {
                f.playing = 0;
                f_003674c0(f.mesh, 0, 0, 0, sp);
            }
        }
    }
    const s32 column = f.frame % f.columns, row = f.frame / f.columns;
    if (f.appearance)
        f_003608d4(f.appearance, fbits(float(column) * f.cellU), fbits(-(float(row) * f.cellV)), 0, sp);
    return ret(r0);
}
