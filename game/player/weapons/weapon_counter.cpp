// The ammunition counter on a weapon's model: three digit meshes whose textures are translated
// to show cells of a digit sheet, tinted by how much ammunition is left.
#include "game/player/weapons/weapon_support.h"
#include "game/scene/scene_types.h"
#include "protos.h"

using wpn::W;

namespace {

// The digit sheet: digits 1 to 9 in rows of four cells, the zero in a cell of its own.
constexpr s32 kSheetColumns = 4;
constexpr s32 kZeroColumn = 1, kZeroRow = 2;
constexpr float kCellX = 0.25f, kCellY = 0.25f, kCellBase = 0.0f;
// Tuning: the counter colours when empty, when low and otherwise.
constexpr u32 kTuningEmptyColour = 635;
constexpr u32 kTuningLowColour = 636;
constexpr u32 kTuningColour = 638;

void show_digit(u32 texture, s32 digit, u32 sp) {
    s32 column = kZeroColumn, row = kZeroRow;
    if (digit != 0) column = (digit - 1) % kSheetColumns, row = (digit - 1) / kSheetColumns;
    f_0036bc00(texture, fbits(float(column) * kCellX), fbits(float(row) * kCellY + kCellBase), fbits(0.0f),
               sp);
}

}  // namespace

// Counter refresh (weapon): the digits from the last present texture upwards, then the colour.
GUEST_FN(f_001f026c) {
    const u32 self = r0;
    Weapon& x = W(self);
    const s32 n = s32(lo32(vcall(self, WeaponSlot::GetAmmo, 0, 0, 0, sp)));
    s32 place = 1;
    for (u32 i = WEAPON_DIGITS; i-- > 0;) {
        if (!x.digitTextures[i]) continue;
        // Signed, truncating; the place never reaches a divisor of 0 (at most 100).
        show_digit(x.digitTextures[i], (n % (place * 10)) / place, sp);
        place *= 10;
    }
    u32 colour = wpn::tuning_word(kTuningColour, sp);
    if (n == 0)
        colour = wpn::tuning_word(kTuningEmptyColour, sp);
    else if (wpn::ask(self, WeaponSlot::IsAmmoLow, 0, 0, sp))
        colour = wpn::tuning_word(kTuningLowColour, sp);
    for (u32 mesh : x.digitMeshes)
        if (mesh)
            if (const u32 buffer = lo32(f_00365b64(mesh, 0, 0, 0, sp))) f_0036e290(buffer, colour, 0, 0, sp);
    return ret(0);
}
