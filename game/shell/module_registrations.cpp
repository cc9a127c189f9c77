// Module catalogue registrations of the application shell's framework modules: each enters a
// registration record (type id and creation function) under the module's name, once.
#include "game/core/kernel_types.h"
#include "game/shell/display_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr char kNoText[] = "";
// The display's catalogue name is formatted from its base name (the creation argument is handed
// along and not shown).
constexpr char kDisplayNameFormat[] = "%s";
constexpr u32 DISPLAY_NAME_STORAGE = 128;

// Builds a temporary registration record and registers it under the name when absent.
u64 register_module(const char* name, fn_t creation, u32 type_id, u32 sp) {
    ModuleRegistration record;
    const u32 factory = guest_word_value(GuestWord(creation));
    f_00281fa0(gaddr(&record), factory, type_id, 0, StackArgs(sp, {gaddr(name), gaddr(kNoText), 0, 0}).sp);
    f_00282614(gaddr(name), gaddr(&record), 0, 0, sp);
    f_00288408(gaddr(&record), 0, 0, 0, sp);
    return ret(0);
}

}  // namespace

// Module names as the catalogue knows them.
const char kModuleNameAccelerometer[] = "Accelerometer";
const char kModuleNameDeviceInfo[] = "DeviceInformation";
const char kModuleNameDisplay[] = "Display";
const char kModuleNameKeyboard[] = "PhysicalKeyboard";
const char kModuleNameTouchScreen[] = "TouchScreen";
const char kModuleNameLinkOpener[] = "LinkOpener";

GUEST_FN(f_003bd094) { return register_module(kModuleNameAccelerometer, f_003bd11c, 100, sp); }
GUEST_FN(f_003bf1f8) { return register_module(kModuleNameDeviceInfo, f_003bf280, 300, sp); }
GUEST_FN(f_003c1470) {
    char storage[DISPLAY_NAME_STORAGE];
    TextFormatBuffer name;
    text_format_init(name, storage, sizeof storage);
    f_003c1430(gaddr(&name), gaddr(kDisplayNameFormat), gaddr(kModuleNameDisplay), r0, sp);
    register_module(ptr<char>(name.begin), f_003c0128, 400, sp);
    text_format_free(name, sp);
    return ret(0);
}
GUEST_FN(f_003c1bf4) { return register_module(kModuleNameKeyboard, f_003c1c7c, 600, sp); }
GUEST_FN(f_003c33b4) { return register_module(kModuleNameTouchScreen, f_003c343c, 1000, sp); }
GUEST_FN(f_003c5a34) { return register_module(kModuleNameLinkOpener, f_003c5ac0, 1700, sp); }
