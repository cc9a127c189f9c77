// The game's picture in a window of another size. The game keeps the surface it was given when
// the window opened (g_w x g_h): it lays its screens out for that size once. When the window is
// resized, the game draws into an off-screen framebuffer of the surface's size, which is scaled
// into the window at every frame, centred between black bars, and window positions (mouse and
// fingers) are mapped back to points of the surface.
#pragma once

#include <cstdint>

// Where the picture lies in the window's drawable, in drawable pixels (origin bottom left).
struct ViewRect {
    int x, y, w, h;
};

// The largest rectangle of the surface's shape that the drawable holds, centred.
ViewRect view_fit(int surface_w, int surface_h, int drawable_w, int drawable_h);

// The window's new size, in drawable pixels and in window coordinates.
void view_window_resized(int dw, int dh, int ww, int wh);

// True while the picture is scaled into a window of another size.
bool view_scaled();

// Where the picture lies in the window now.
ViewRect view_rect();

// A window position (window coordinates) as a point of the surface, within its bounds.
void view_point(float x, float y, float* sx, float* sy);

// A window position given as fractions of the window's width and height, as a point of the surface.
void view_point_normalised(float nx, float ny, float* sx, float* sy);

// The framebuffer GL binds when the game binds `name`: the off-screen picture in place of the
// window's (0) while the picture is scaled. Records the game's binding.
uint32_t view_framebuffer(uint32_t name);

// Before the window's buffers are swapped: the picture scaled into the window, beside black bars.
void view_present();

// The pause began: keeps a copy of the picture last shown, to show again while the game draws
// nothing; false when the driver cannot keep one. Does nothing while a copy is kept.
bool view_hold_picture();

// True while a copy is kept.
bool view_holds_picture();

// Test hook: the copy of the window's front buffer made at a pause counts as the picture even when
// it reads black, as on a driver whose front buffer reads back (Mesa's software one under Xvfb
// answers black, which sends the copy to the back buffer instead).
void view_count_front_copy_as_picture(bool on);

// The kept picture into the window's back buffer, scaled to fit its present size (the caller
// swaps); nothing without one.
void view_show_held_picture();

// The game draws again (or the window closes): the kept picture is dropped.
void view_release_picture();

// Drops the off-screen picture; the window's own framebuffer is the game's again.
void view_close();
