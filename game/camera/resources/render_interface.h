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

// The process-wide service object (the text provider): true when new textures are drawn once
// through the screen camera, false when a capture refreshes its texture instead.
constexpr u32 SERVICE_DRAW_TEXTURES_ONCE = 2;

}  // namespace render3d
