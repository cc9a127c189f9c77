// The slots of the 3D render interface and of its render-target objects that the camera,
// render-to-texture and model-viewer utilities call, and of the process-wide service object's
// draw-once query. The interface is the drawing object a render-object reference points to; it
// is counted like an engine object (slots 0 to 3) and its frame operations follow. The
// application hands its states the GL ES renderer as that object: the camera setter and query
// and the texture hand-over are the renderer's own setCamera, getCamera and prepareTexture.
#pragma once

#include "guest.h"

namespace render3d {

constexpr u32 SET_VIEWPORT = 12;          // (shared pointer to a viewport)
constexpr u32 GET_VIEWPORT = 13;          // () -> address of the current viewport's shared pointer
constexpr u32 CLEAR = 14;                 // (Background or null)
constexpr u32 SET_RENDER_TARGET = 15;     // (shared pointer to a target)
constexpr u32 FINISH_TARGET = 16;         // ()
constexpr u32 GET_RENDER_TARGET = 17;     // (out shared pointer)
constexpr u32 SET_CAMERA = 18;            // (Camera or null, Transform or null)
constexpr u32 GET_CAMERA = 7;             // (Transform or null) -> camera, no reference added
constexpr u32 CREATE_RENDER_TARGET = 20;  // (out shared pointer)
constexpr u32 CREATE_DEPTH_BUFFER = 21;   // (out shared pointer, width, height; stack: 16, 1)
constexpr u32 TAKE_TEXTURE = 27;          // (address of a Texture2D reference, value)
constexpr u32 REFRESH_TEXTURE = 23;       // (an image's renderer binding record)
constexpr u32 RENDER_WORLD = 25;          // (World, value) -> result

// Render targets.
constexpr u32 TARGET_ATTACH_COLOUR = 5;   // (address of a Texture2D reference)
constexpr u32 TARGET_ATTACH_DEPTH = 6;    // (shared pointer to a depth buffer)
constexpr u32 TARGET_COLOUR_TEXTURE = 7;  // () -> record whose first word is the texture
constexpr u32 TARGET_DEPTH_BUFFER = 8;    // () -> address of the depth buffer's shared pointer
constexpr u32 TARGET_IS_VALID = 9;        // () -> bool

// The process-wide service object (the text provider): whether framebuffer objects are used.
// When they are, a new texture is drawn once (so that it has its GL texture for the target to
// draw into); when they are not, a capture refreshes its texture from the pixels read back.
constexpr u32 SERVICE_DRAW_TEXTURES_ONCE = 9;

// The render interface over the render object a reference points to. The GL ES renderer keeps
// other operations at the interface's render-target slots and takes its viewport as four
// integers, so for it these calls go to its own operations: the target is bound by its frame
// begin and finished by its frame end, the viewport travels as the integers of a screen
// transform, its factories make the targets and depth buffers, and a refresh releases the
// image's GL texture so that the next draw uploads the pixels again. Its render targets attach
// textures and depth buffers through their own operations. Any other render object is called
// at the interface's slots above.
bool is_gles_renderer(u32 renderer);
void set_viewport(u32 renderer, u32 viewport, u32 sp);     // viewport: address of a SharedPtr
u32 get_viewport(u32 renderer, u32 sp);                    // -> address of the viewport's SharedPtr
void set_render_target(u32 renderer, u32 target, u32 sp);  // target: address of a SharedPtr
void finish_target(u32 renderer, u32 sp);
void get_render_target(u32 renderer, u32 out, u32 sp);     // out: address of a SharedPtr
void create_render_target(u32 renderer, u32 out, u32 sp);
void create_depth_buffer(u32 renderer, u32 out, s32 width, s32 height, u32 sp);
void refresh_texture(u32 renderer, u32 binding, u32 sp);   // binding: an image's GL record

void target_attach_colour(u32 target, u32 texture, u32 sp);  // texture: address of a Texture2D pointer
void target_attach_depth(u32 target, u32 depth, u32 sp);     // depth: address of a SharedPtr
u32 target_colour_texture(u32 target, u32 sp);               // -> the texture, or 0
u32 target_depth_buffer(u32 target, u32 sp);                 // -> address of the depth buffer's SharedPtr, or 0
bool target_is_valid(u32 target, u32 sp);

}  // namespace render3d
