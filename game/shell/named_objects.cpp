// The start-up loader's body: it hands sound names to the sound manager, loads the screen
// layer's step definitions, registers the pooled resources and prepares further named resources
// and entity definitions, then sets the loader's final progress. Also the unit's log channel,
// created on first use.
#include "game/shell/named_objects.h"

#include "game/core/kernel_types.h"
#include "game/player/level/effect_cache.h"
#include "game/shell/asset_names.h"
#include "game/shell/background_loaders.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

constexpr u32 CHANNEL_SIZE = 204;
constexpr u32 CHANNEL_ALIGN = 4;
constexpr u32 CHANNEL_ENABLED = 1;

// Texts and values of the registration.
using assetnames::kSoundNames;
using assetnames::kStepDefinitions;
struct EntityDefinition {
    const char16_t* name;
    float value;
    u32 kind;
};
constexpr EntityDefinition kEntityDefinitions[4] = {{fxcache::EFFECT_EXPLOSION, 2.0f, 6},
                                                    {fxcache::EFFECT_IMPACT, 0.25f, 6},
                                                    {fxcache::EFFECT_MUZZLE, 0.5f, 1},
                                                    {fxcache::EFFECT_BLOOD, 0.5f, 2}};
constexpr char16_t kNoteRegistry[] = u"startup: resource registry";
constexpr char16_t kNoteSound[] = u"startup: sound manager";
constexpr char16_t kNotePools[] = u"startup: resource pools";
constexpr char16_t kNotePrepared[] = u"startup: named resources";
constexpr char16_t kNoteEntities[] = u"startup: entity definitions";

u32 g_channel;  // created on first use, never released

u32 units(const char16_t* text) {
    u32 n = 0;
    while (text[n]) n++;
    return n;
}

// A temporary WString holding a literal, with a ContainerAllocator on the default allocator.
struct TempText {
    WString s{};
    u32 sp;
    TempText(const char16_t* text, u32 sp_) : sp(sp_) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
        f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + units(text)), 0, sp);
    }
    ~TempText() { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }
    TempText(const TempText&) = delete;
    u32 addr() { return gaddr(&s); }
};

// A progress note: the message is built and the channel fetched; no line is written.
void progress_note(const char16_t* message, u32 sp) {
    TempText text(message, sp);
    f_000c45c0(0, 0, 0, 0, sp);
}

}  // namespace

// The unit's log channel (no arguments); a failed allocation leaves it to the next call.
GUEST_FN(f_000c45c0) {
    if (g_channel) return ret(g_channel);
    TempText name(kStartupChannelName, sp);
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    const u32 memory =
        lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, CHANNEL_SIZE, 0, 0, StackArgs(sp, {CHANNEL_ALIGN, 0}).sp));
    if (memory) {
        const u32 sink = lo32(f_003237a8(0, 0, 0, 0, sp));
        f_00324424(memory, name.addr(), sink, CHANNEL_ENABLED, StackArgs(sp, {0}).sp);
    }
    g_channel = memory;
    return ret(g_channel);
}

// The registration body (start-up loader), on the loader's thread.
GUEST_FN(f_000c4798) {
    const u32 loader = r0;
    progress_note(kNoteRegistry, sp);
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    progress_note(kNoteSound, sp);
    const u32 sound = lo32(f_001c97e8(0, 0, 0, 0, sp));
    for (const auto& name : kSoundNames) {
        TempText text(name, sp);
        f_001c8688(sound, text.addr(), 0, 0, sp);
    }
    {
        TempText document(kStepDefinitions, sp);
        f_001d604c(lo32(f_001d575c(0, 0, 0, 0, sp)), document.addr(), 0, 0, sp);
    }
    progress_note(kNotePools, sp);
    for (const NamedPool& pool : kStartupPools) {
        TempText text(pool.name, sp);
        f_00062c38(registry, text.addr(), pool.count, pool.flags, sp);
    }
    progress_note(kNotePrepared, sp);
    for (const auto& name : kPreparedImages) {
        TempText text(name, sp);
        f_00061e18(registry, text.addr(), 0, 0, sp);
    }
    progress_note(kNoteEntities, sp);
    for (const EntityDefinition& d : kEntityDefinitions) {
        TempText text(d.name, sp);
        f_0018638c(text.addr(), fbits(d.value), d.kind, 0, sp);
    }
    f_00358400(loader, fbits(LOADER_FINAL_PROGRESS), 0, 0, sp);
    f_000c45c0(0, 0, 0, 0, sp);
    return ret(loader);
}
