// Sequence documents for the step sequence tests and fuzz harness: a list of entries
// {name, steps: [{text, duration}]} written with the document writer, and a re-sealer that makes
// the chunk hashes of a damaged file right again so that the damage reaches the reader.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tools/doc_writer.h"

namespace stepdoc {

using W = docwriter::Writer;
using Bytes = std::vector<uint8_t>;

struct Step {
    std::string name;
    docwriter::Value duration;
};
struct Entry {
    std::string name;
    std::vector<Step> steps;
    bool has_steps = true;
};

// The entry nodes of a sequence document, written into `w`.
inline std::vector<docwriter::Value> entry_nodes(W& w, const std::vector<Entry>& entries) {
    const uint16_t step = w.struct_type("Step", {{"text", docwriter::KEY}, {"duration", docwriter::S32}});
    const uint16_t step_f = w.struct_type("StepF", {{"text", docwriter::KEY}, {"duration", docwriter::F32}});
    std::vector<docwriter::Value> nodes;
    for (const Entry& e : entries) {
        std::vector<std::pair<std::string, docwriter::Value>> members = {{"name", w.key_ref(e.name)}};
        if (e.has_steps) {
            const bool floats = !e.steps.empty() && e.steps[0].duration.type == docwriter::F32;
            const uint16_t t = floats ? step_f : step;
            std::vector<docwriter::Value> items;
            for (const Step& s : e.steps)
                items.push_back(w.inline_struct(t, {w.key_ref(s.name), s.duration}));
            const int32_t list = w.array_node(docwriter::STRUCT, t, items);
            members.push_back({"steps", W::array(list, w.descriptor(docwriter::STRUCT, t))});
        }
        nodes.push_back(W::node(w.map_node(members)));
    }
    return nodes;
}

// A sequence document; without the list its root holds another member only.
inline Bytes document(const std::vector<Entry>& entries, bool with_list = true) {
    W w;
    const std::vector<docwriter::Value> nodes = entry_nodes(w, entries);
    const int32_t list = w.array_node(docwriter::NODE, 0, nodes);
    if (with_list)
        w.set_root({{"sequences", W::array(list, w.descriptor(docwriter::NODE, 0))}});
    else
        w.set_root({{"other", W::s32(1)}});
    return w.file();
}

// The file with every chunk's hash recomputed; a file whose chunk list does not parse is kept.
inline Bytes resealed(const Bytes& b) {
    std::vector<docwriter::Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= b.size()) {
        docwriter::Chunk c{};
        std::memcpy(c.tag, &b[at], 4);
        uint32_t n;
        std::memcpy(&n, &b[at + 4], 4);
        if (n > b.size() - at - 12) return b;
        c.payload.assign(b.begin() + long(at + 12), b.begin() + long(at + 12 + n));
        chunks.push_back(c);
        at = (at + 12 + n + 3) & ~size_t(3);
    }
    if (chunks.size() != 7 || b.size() < 8) return b;
    uint32_t version;
    std::memcpy(&version, &b[4], 4);
    return W::assemble(chunks, version);
}

}  // namespace stepdoc
