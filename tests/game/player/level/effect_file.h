// Effect definition files for the effect cache and effect entity tests: a record package whose
// root lists its effects under the cache's key, the first being an effect of one camera-facing
// emitter, written to a host folder mounted in the file-system service; and the guest path of
// such a file.
#pragma once

#include <string>

#include "../../render/memory_file_provider.h"
#include "../../scene/particle_test_doc.h"
#include "../../scene/scene_test_util.h"
#include "game/player/level/effect_cache.h"
#include "test_support.h"

namespace fxtest {

using scenetest::sp;

// A provider object of the memory files (its table word), for a mount of our own.
inline u32& memfiles_provider_word() {
    static u32 word = memfiles::provider_table();
    return word;
}

// The file's root class and what its list of effects points at.
enum class First { Effect, Emitter, Nothing };

inline recpack::Bytes effect_file(First first = First::Effect, uint32_t particles = 8) {
    particletest::EffectDoc doc;
    const uint32_t colour = doc.track(particletest::C_COLOUR, {doc.key(0, {1, 1, 1, 1})});
    const uint32_t emitter = doc.emitter(0, particles, {doc.shape()}, {doc.style({colour})});
    const uint32_t effect = doc.effect({emitter});
    std::string key;
    for (const char16_t* c = fxcache::EFFECT_LIST_KEY; *c; c++) key.push_back(char(*c));
    doc.p.classes.push_back({0, 0, "EffectFile", 8, {{key, recpack::KIND_REFS, 0, 0}}});
    const uint32_t file_class = uint32_t(doc.p.classes.size());
    recpack::Data d;
    if (first != First::Nothing)
        particletest::EffectDoc::refs(d, 0, 8, 0, {first == First::Effect ? effect : emitter});
    particletest::pad(d, 8);
    const uint32_t root = doc.add(file_class, d);
    doc.p.roots = {{"file", root}};
    return recpack::write(doc.p);
}

// A folder of effect files mounted in the file-system service.
struct EffectFolder {
    cvtest::TempDir dir;
    std::string mounted;
    EffectFolder() : mounted(memfiles::mount(dir.path(), sp())) {}
    // Writes `bytes` as `name` and answers the guest path of it.
    std::u16string put(const std::string& name, const recpack::Bytes& bytes) {
        cvtest::write_bytes(dir.file(name), bytes);
        return path(name);
    }
    std::u16string path(const std::string& name) const {
        const std::string p = mounted + "/" + name;
        return std::u16string(p.begin(), p.end());
    }
};

// The folder of the files of the names the effect entities borrow: one host folder for the
// process, mounted as the effect folder in the file-system service.
EffectFolder& named_effects();

}  // namespace fxtest
