// The 2D draw log (see draw_log.h).
#include "game/render/draw_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host.h"
#include "run_end.h"
#include "runtime/settings.h"

namespace drawlog {
namespace {

// Turns the quads of the 2D renderer into log lines. quad() reduces each one to its bounding box
// and writes it at once, or, between begin_text() and end_text(), merges it into one shared box
// that end_text() writes with the string. g_file stays null while the log is off, and write()
// relies on its callers having checked on() first.
FILE* g_file = nullptr;
// Set before the open is tried, so a failed open is not repeated for every quad.
bool g_checked = false;
bool g_in_text = false;
bool g_text_drawn = false;
float g_text_box[4];

struct Box {
    float x0, y0, x1, y1;
};
// Corner k starts at p[4 * k]; z and w are skipped. A rotated quad gives the upright box around
// it.
Box box_of(const float* p) {
    Box b{p[0], p[1], p[0], p[1]};
    for (int k = 1; k < 4; k++) {
        b.x0 = std::min(b.x0, p[4 * k]);
        b.y0 = std::min(b.y0, p[4 * k + 1]);
        b.x1 = std::max(b.x1, p[4 * k]);
        b.y1 = std::max(b.y1, p[4 * k + 1]);
    }
    return b;
}

void write(const char* kind, float x0, float y0, float x1, float y1, u32 colour, const std::string& text) {
    std::fprintf(g_file, "%u %s %.1f %.1f %.1f %.1f %08x%s%s\n", unsigned(g_frame_counter), kind, double(x0),
                 double(y0), double(x1), double(y1), unsigned(colour), text.empty() ? "" : " ", text.c_str());
}

// Encodes each 16-bit unit by itself: 0x20AC becomes E2 82 AC. A null begin gives an empty string.
std::string utf8(u32 begin, u32 end) {
    std::string out;
    for (u32 p = begin; p && p + 2 <= end; p += 2) {
        const unsigned c = ref<u16>(p);
        if (c < 0x80) {
            // A newline would split the record over two lines.
            out.push_back(c == '\n' ? ' ' : char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

bool on() {
    if (!g_checked) {
        g_checked = true;
        if (const char* path = setting_path("CV_DRAW_LOG")) {
            g_file = std::fopen(path, "w");
            if (g_file)
                runend::watch_log("the draw log", path, g_file);
            else
                runend::log_failed("the draw log", path, std::strerror(errno));
        }
    }
    return g_file != nullptr;
}

void quad(const float* positions, u32 texture, u32 colour) {
    if (!on()) return;
    const Box b = box_of(positions);
    if (g_in_text) {
        // The first glyph overwrites the box, which still holds the previous text's corners.
        if (!g_text_drawn) {
            g_text_box[0] = b.x0, g_text_box[1] = b.y0, g_text_box[2] = b.x1, g_text_box[3] = b.y1;
        } else {
            g_text_box[0] = std::min(g_text_box[0], b.x0), g_text_box[1] = std::min(g_text_box[1], b.y0);
            g_text_box[2] = std::max(g_text_box[2], b.x1), g_text_box[3] = std::max(g_text_box[3], b.y1);
        }
        g_text_drawn = true;
        return;
    }
    write(texture ? "image" : "fill", b.x0, b.y0, b.x1, b.y1, colour, "");
}

void begin_text() {
    g_in_text = true;
    g_text_drawn = false;
}

void end_text(u32 begin, u32 end, u32 colour) {
    // Cleared before the early return, so that later quads are logged singly again.
    g_in_text = false;
    if (!on() || !g_text_drawn) return;
    std::string text = utf8(begin, end);
    if (text.empty()) text = "?";
    write("text", g_text_box[0], g_text_box[1], g_text_box[2], g_text_box[3], colour, text);
}

void flush() {
    // Tests g_file rather than on(), so a flush never opens the file.
    if (g_file) std::fflush(g_file);
}

}  // namespace drawlog
