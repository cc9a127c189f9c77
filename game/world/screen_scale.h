// The two factors that map sizes authored for the reference screen to the display: the size
// scale (shorter display side over the reference height) and the aspect factor.
#pragma once

struct ScreenScale {
    float referenceWidth;   // +0
    float referenceHeight;  // +4
    float scale;            // +8 negative until computed
    float aspect;           // +12
};
static_assert(sizeof(ScreenScale) == 16);

// The game's one record; computed on the first request.
extern ScreenScale g_screen_scale;
