// The 2D draw log, a diagnostic for tests: with CV_DRAW_LOG naming a file, every quad the 2D
// renderer hands to its batch is written there as a box in the renderer's coordinates with its
// colour, one line each; the glyphs of one text call are written as one box with the text. Lines
// begin with the number of the frame being drawn:
//   <frame> fill <x0> <y0> <x1> <y1> <colour>     an untextured quad (a filled rectangle)
//   <frame> image <x0> <y0> <x1> <y1> <colour>    a textured quad outside a text
//   <frame> text <x0> <y0> <x1> <y1> <colour> <the text, UTF-8>
// The colour is the renderer's word (red in the lowest byte, alpha in the highest), in hex.
#pragma once

#include "guest.h"

namespace drawlog {

// True when the log is asked for (the file is opened on the first call).
bool on();
// A quad given to the batch: its four transformed corners (x, y, z, w each), its texture and
// colour word.
void quad(const float* positions, u32 texture, u32 colour);
// The quads between these two calls are the glyphs of one text: written as one box with the
// text's code units (from `begin` to `end`, UTF-16); a text of no glyphs writes nothing.
void begin_text();
void end_text(u32 begin, u32 end, u32 colour);
// Writes out what the log holds so far (a reader in the same process sees every frame drawn).
void flush();

}  // namespace drawlog
