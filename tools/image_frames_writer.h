// Writer of the frame definitions document that an M3G image file carries in its first object's
// user parameter 500: a list of named frames, each a rectangle of one of the file's images, for
// tests and the stand-in asset pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/doc_writer.h"

namespace framesw {

constexpr uint32_t FRAMES_PARAMETER = 500;

struct Frame {
    std::string name;
    int32_t texture;  // index of the file's image
    int32_t width, height;
    bool rects = false;  // also write trim and source rectangles covering the whole frame
};

inline docwriter::Bytes definitions(const std::vector<Frame>& frames) {
    using docwriter::Writer;
    Writer w;
    const bool any_rects = [&] {
        for (const Frame& f : frames)
            if (f.rects) return true;
        return false;
    }();
    const uint16_t rect = any_rects ? w.struct_type("Rect", {{"x", docwriter::S32},
                                                             {"y", docwriter::S32},
                                                             {"width", docwriter::S32},
                                                             {"height", docwriter::S32}})
                                    : 0;
    std::vector<docwriter::Value> list;
    for (const Frame& f : frames) {
        Writer::Entries members = {{"name", w.key_ref(f.name)},
                                   {"texture", Writer::s32(f.texture)},
                                   {"width", Writer::s32(f.width)},
                                   {"height", Writer::s32(f.height)}};
        if (f.rects) {
            const std::vector<docwriter::Value> whole = {Writer::s32(0), Writer::s32(0), Writer::s32(f.width),
                                                         Writer::s32(f.height)};
            members.push_back({"trim", Writer::node(w.struct_node(rect, whole))});
            members.push_back({"source", Writer::node(w.struct_node(rect, whole))});
        }
        list.push_back(Writer::node(w.map_node(members)));
    }
    w.set_root({{"frames", Writer::array(w.array_node(docwriter::NODE, 0, list))}});
    return w.file();
}

}  // namespace framesw
