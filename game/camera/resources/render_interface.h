// The 3D render interface that the camera, render-to-texture and model-viewer utilities call, its
// render targets, and the process-wide service object's draw-once query.
//
// The interface is the drawing object a render-object reference points to, and there is one set
// of its slots: the GL ES renderer's own table. It is counted like an engine object (slots 0 to
// 3) and the operations these utilities use sit where the renderer keeps them, with the
// renderer's arguments, for every render object:
//   slot  7  getCamera(transform or null) -> camera, no reference added
//   slot 13  clearBackground(Background or null)
//   slot 18  setCamera(camera or null, transform or null)
//   slot 20  beginFrame(shared pointer to a target): binds the target (the screen when it is empty)
//   slot 21  endFrame(): finishes the target and drops it
//   slot 22  setViewport(x, y, width, height)
//   slot 23  getViewport(&x, &y, &width, &height)
//   slot 24  getRenderTarget(): a copy of the bound target's shared pointer, written through a
//            result pointer (called with the result's address first, the renderer second)
//   slot 25  renderWorld(World, value) -> result
//   slot 27  prepareTexture(address of a Texture2D reference, value): takes the texture up
//   slot 32  createDepthRenderbuffer(result, renderer, width, height, 16, samples 1)
//   slot 33  createRenderTarget(result, renderer)
//   slot 36  releaseTexture(an image's GL record): the next draw uploads the pixels again
// The utilities think in viewport objects, a bound target that is set and finished, and a
// texture refresh; the functions below carry those over to the renderer's operations. The render
// targets are the renderer's RenderTarget objects, whose operations are plain functions and
// fields, not slots of their table.
#pragma once

#include "guest.h"

namespace render3d {

constexpr u32 GET_CAMERA = 7;
constexpr u32 CLEAR = 13;
constexpr u32 SET_CAMERA = 18;
constexpr u32 BEGIN_FRAME = 20;
constexpr u32 END_FRAME = 21;
constexpr u32 SET_VIEWPORT = 22;
constexpr u32 GET_VIEWPORT = 23;
constexpr u32 GET_RENDER_TARGET = 24;
constexpr u32 RENDER_WORLD = 25;
constexpr u32 TAKE_TEXTURE = 27;
constexpr u32 CREATE_DEPTH_BUFFER = 32;
constexpr u32 CREATE_RENDER_TARGET = 33;
constexpr u32 RELEASE_TEXTURE = 36;

// The process-wide service object (the text provider): whether framebuffer objects are used.
// When they are, a new texture is drawn once (so that it has its GL texture for the target to
// draw into); when they are not, a capture refreshes its texture from the pixels read back.
constexpr u32 SERVICE_DRAW_TEXTURES_ONCE = 9;

// The viewport travels as the integers of a screen transform; the target is bound by the frame
// begin and finished by the frame end; a refresh releases the image's GL texture.
void set_viewport(u32 renderer, u32 viewport, u32 sp);     // viewport: address of a SharedPtr
u32 get_viewport(u32 renderer, u32 sp);                    // -> address of the viewport's SharedPtr
void set_render_target(u32 renderer, u32 target, u32 sp);  // target: address of a SharedPtr
void finish_target(u32 renderer, u32 sp);
void get_render_target(u32 renderer, u32 out, u32 sp);  // out: address of a SharedPtr
void create_render_target(u32 renderer, u32 out, u32 sp);
void create_depth_buffer(u32 renderer, u32 out, s32 width, s32 height, u32 sp);
void refresh_texture(u32 renderer, u32 binding, u32 sp);  // binding: an image's GL record

// A render target (a RenderTarget; null answers nothing).
void target_attach_colour(u32 target, u32 texture, u32 sp);  // texture: address of a Texture2D pointer
void target_attach_depth(u32 target, u32 depth, u32 sp);     // depth: address of a SharedPtr
u32 target_colour_texture(u32 target, u32 sp);               // -> the texture, or 0
u32 target_depth_buffer(u32 target, u32 sp);  // -> address of the depth buffer's SharedPtr, or 0
bool target_is_valid(u32 target, u32 sp);

}  // namespace render3d
