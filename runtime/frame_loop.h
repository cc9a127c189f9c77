// The frame loop: scripted input, SDL event dispatch, device input, pause, the draw-frame
// native, screenshots and presenting, once per frame on the game thread.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

// Android key code and extra value of a scancode in the key table; false for other keys.
bool key_table_lookup(int scancode, int* key_code, int* extra);

// What the events of one frame leave for the rest of the frame.
struct FrameInput {
    float look_dx = 0, look_dy = 0;  // captured mouse motion, window pixels
    bool exposed = false;            // the window's contents were lost and want drawing again
};

// Dispatches one SDL event; false when it ends the loop (SDL_QUIT). The free mouse's release of a
// click pressed in the same frame waits for the next frame (after a frame has been drawn), so
// that the game sees its finger down for a frame.
bool frame_dispatch(const SDL_Event& e, FrameInput& in);
// Forgets a waiting release and the last press of the mouse's finger.
void frame_dispatch_reset_for_tests();

// The device input of a frame after its events: a release of the mouse's finger held back from
// the frame before, then the controller, the movement keys and the mouse look become the
// movement and look fingers, then a due accelerometer sample.
void frame_device_input(const FrameInput& in);

// The file of frame `frame`'s periodic screenshot, f<frame, at least 5 digits>.ppm in CV_SHOT_DIR
// (/tmp when unset or empty); empty, and no screenshot taken, when CV_SHOT_DIR is 0 (the periodic
// screenshots are off) or when the path would not fit.
std::string periodic_shot_file(int frame);
// Whether frame n takes a periodic screenshot: every `period` frames (CV_SHOT_EVERY, 0: none) from
// frame `from` on (CV_SHOT_FROM), the first at `from` itself; from frame `period` on when `from`
// is 0.
bool periodic_shot_due(int n, int period, int from);
// CV_SHOT_EVERY as a period; 0 (off) for an unset, non-positive or non-numeric value.
int shot_period(const char* setting);

// Runs the loop (window: the SDL window is open; renderer: the renderer object's handle);
// returns 0 at its end.
int frame_loop(int window, uint32_t renderer);
// The frames the last loop ran (CV_FRAMES counts them), and how many of them were paused (the
// window without its focus) and drew nothing.
int frame_loop_frames();
int frame_loop_paused_frames();
