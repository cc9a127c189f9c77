// The game application's start-up: the texts and constants it is built from, the text provider's
// layout and the steps that run without the later subsystems, for the start-up and its tests.
#pragma once

#include <cstddef>

#include "game/gamedata/tuning_constants.h"
#include "game/shell/app_types.h"
#include "game/shell/asset_names.h"
#include "guest.h"
#include "runtime/device_names.h"

// The process-wide text provider that the start-up installs: a table and a vector of two-word
// entries (storage from global new; the destructor frees it).
struct ProviderEntry {
    u32 first;
    u32 second;
};
struct TextProvider {
    u32 vtable;
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc;
};
static_assert(sizeof(TextProvider) == 20);
extern u32 vt_TextProvider[];
constexpr u32 PROVIDER_ORIENTATION = 6;  // answers the display orientation the game asks for
constexpr u32 PROVIDER_READY = 9;
constexpr u32 PROVIDER_BASE_PATH = 8;  // answers the base path of the file-system roots

// A vector of 16-byte rectangles {x, y, width, height} and of 8-byte entries: begin, end, capacity
// end (growth through global new and delete).
struct RecordVector {
    u32 begin;
    u32 end;
    u32 cap;
};
struct ScreenRect {
    s32 x, y, w, h;
};
static_assert(sizeof(ScreenRect) == 16);

// The screen-layer state's rectangle list.
constexpr u32 SCREEN_LAYER_RECTS = 68;
// The corner squares' side is the larger display dimension divided by this.
constexpr s32 SCREEN_REGION_DIVISOR = 8;

// The start-pending flag: 1 from the start-up until the first frame has run its block.
extern u8 g_app_start_pending;

// Texts of the start-up.
using assetnames::kStartupDataSuffix;
using assetnames::kStartupRootNames;
inline constexpr char16_t kStartupNames[2][12] = {u"default", u"player"};
inline constexpr const auto& kStartupDeviceNames = kTabletDevices;
// The language set-up: the class-1 languages (the tuning record's), the language root's prefix
// and name.
using tuning::kLanguagesClassOne;
inline constexpr char16_t kLanguagePrefix[] = u"text_";
inline constexpr char16_t kLanguageRootName[] = u"text";
// The Java-supplied text.
inline constexpr char kJavaTextClass[] = "com/qx/nimbus/SystemAndroidDelegate";
inline constexpr char kJavaTextMethod[] = "GetPlatformVersion";
inline constexpr char kJavaTextSignature[] = "()Ljava/lang/String;";
// The storage directory: marker file and save directory under the first directory, else the
// second directory with its own suffix.
inline constexpr char16_t kStorageMarker[] = u".readonly";
inline constexpr char16_t kStorageSaveDir[] = u"save";
inline constexpr char16_t kStorageSecondSuffix[] = u"files/";

// Steps of the start-up (application, guest stack pointer).
void startup_install_text_provider(u32 sp);
void startup_screen_regions(u32 app, u32 sp);
void startup_texture_size(u32 sp);
void startup_add_names(u32 app, u32 sp);
void startup_register_keys(u32 app, u32 sp);
