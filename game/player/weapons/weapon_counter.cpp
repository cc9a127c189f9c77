// The ammunition counter on a weapon's model: three digit meshes whose textures are translated
// to show cells of a digit sheet, tinted by how much ammunition is left; the binding of the
// model's emitter and digit nodes by name; and the stat texts of the upgrade screens.
#include <vector>

#include "game/camera/utility_support.h"
#include "game/core/log_types.h"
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

// ---- model nodes ----

namespace {

// Library data: the name prefixes of the emitter nodes and of the digit meshes.
constexpr char16_t kEmitterPrefix[] = u"emitter";
constexpr char16_t kDigitPrefix[] = u"digit";

// A node name of a prefix and the digit '1' + i.
struct NumberedName {
    char16_t units[16] = {};
    NumberedName(const char16_t* prefix, u32 i) {
        u32 n = 0;
        while (prefix[n] && n < 14) units[n] = prefix[n], n++;
        units[n] = char16_t(u'1' + i);
    }
};

void bind_digit(Weapon& x, u32 i, u32 mesh, u32 sp) {
    u32 appearance = mesh ? lo32(f_00365b30(mesh, 0, 0, 0, sp)) : 0;
    u32 texture = appearance ? lo32(f_00360810(appearance, 0, 0, 0, sp)) : 0;
    if (mesh && i > 0 && appearance) {
        // Each further digit shows its own cell: it gets copies of the appearance and texture.
        const u32 own_appearance = lo32(f_00368efc(appearance, 0, 0, 0, sp));
        const u32 own_texture = texture ? lo32(f_00368efc(texture, 0, 0, 0, sp)) : 0;
        const auto& submeshes = ref<Mesh>(mesh).submeshes;
        if (own_appearance && submeshes.begin != submeshes.end)
            if (const u32 first = load32(submeshes.begin)) f_0036aebc(first, own_appearance, 0, 0, sp);
        if (own_appearance && own_texture) f_00360c90(own_appearance, 0, own_texture, 0, sp);
        appearance = own_appearance;
        texture = own_texture;
    }
    scene::counted_store(x.digitMeshes[i], mesh, sp);
    scene::counted_store(x.digitAppearances[i], mesh ? appearance : 0, sp);
    scene::counted_store(x.digitTextures[i], mesh ? texture : 0, sp);
}

}  // namespace

// Bind the model's nodes (weapon): the five emitters (each beam on) and the three digit meshes,
// then the counter shows the ammunition.
GUEST_FN(f_001f07f8) {
    const u32 self = r0;
    Weapon& x = W(self);
    const u32 holder = x.base.model.ptr.obj;
    for (u32 i = 0; i < WEAPON_EMITTERS; i++) {
        NumberedName name(kEmitterPrefix, i);
        cu::LocalText text(name.units, sp);
        const u32 node = holder ? lo32(f_0005984c(holder, text.addr(), 1, 0, sp)) : 0;
        scene::counted_store(x.emitterNodes[i], node, sp);
        x.emitterFlags[i] = 1;
    }
    for (u32 i = 0; i < WEAPON_DIGITS; i++) {
        NumberedName name(kDigitPrefix, i);
        cu::LocalText text(name.units, sp);
        bind_digit(x, i, holder ? lo32(f_0005a534(holder, text.addr(), 1, 0, sp)) : 0, sp);
    }
    f_001f026c(self, 0, 0, 0, sp);
    return ret(0);
}

// ---- stat texts ----

// The number format of stat texts (library data).
static const NumberFormat kStatNumbers = {u'.', u',', 3, u':', u':'};

void wpn::fill_placeholder(u32 string, u32 value, bool integer, u32 sp, u32 index) {
    WString& text = ref<WString>(string);
    Placeholder p{};
    f_00348a4c(gaddr(&p), string, index, 0, sp);
    if (p.position >= 0) {
        WString number{};
        if (integer)
            f_00349180(gaddr(&number), gaddr(&kStatNumbers), gaddr(&value), gaddr(&p.format), sp);
        else
            f_00348f9c(gaddr(&number), gaddr(&kStatNumbers), gaddr(&value), gaddr(&p.format), sp);
        const u32 len = wstring_length(text);
        const u32 from = u32(p.position) < len ? u32(p.position) : len;
        const u32 to = from + u32(p.length) < len ? from + u32(p.length) : len;
        std::vector<u16> units(ptr<u16>(text.begin), ptr<u16>(text.begin) + from);
        units.insert(units.end(), ptr<u16>(number.begin), ptr<u16>(number.end));
        units.insert(units.end(), ptr<u16>(text.begin) + to, ptr<u16>(text.end));
        units.push_back(0);
        cu::LocalText spliced(reinterpret_cast<const char16_t*>(units.data()), sp);
        cu::wstr_assign(text, spliced.addr(), sp);
        cu::wstr_free(number, sp);
    }
    cu::wstr_free(p.format, sp);
}

namespace {

// Library data: the templates of kinds 1 to 4 and the text of any other kind.
constexpr char16_t kDamageTemplate[] = u"{0}";
constexpr char16_t kCapacityTemplate[] = u"{0}";
constexpr char16_t kStatBTemplate[] = u"{0:f1}";
constexpr char16_t kStatATemplate[] = u"{0:f2}";
constexpr char16_t kOtherStat[] = u"-";

// out := the template with placeholder 0 replaced by the formatted value (kept when absent).
uint64_t fill_template(u32 out, u32 templ, u32 value, bool integer, u32 sp) {
    cu::wstr_copy(ref<WString>(out), templ, sp);
    wpn::fill_placeholder(out, value, integer, sp);
    return ret(out);
}

}  // namespace

// Integer and number into a template (out string, template, value).
GUEST_FN(f_001f0c54) { return fill_template(r0, r1, r2, true, sp); }
GUEST_FN(f_001f0d68) { return fill_template(r0, r1, r2, false, sp); }

// Stat text (out string, weapon, kind).
GUEST_FN(f_001f0e7c) {
    const u32 out = r0, self = r1, kind = r2;
    if (kind == 1) {
        alignas(8) u8 hit[HIT_RECORD_SIZE] = {};
        f_0011de28(gaddr(hit), 0, 0, 0, sp);
        cu::LocalText t(kDamageTemplate, sp);
        return f_001f0c54(out, t.addr(), lo32(vcall(self, WeaponSlot::GetIntStat, gaddr(hit), 0, 0, sp)), 0,
                          sp);
    }
    if (kind == 2) {
        cu::LocalText t(kCapacityTemplate, sp);
        return f_001f0c54(out, t.addr(), lo32(vcall(self, WeaponSlot::GetAmmoCapacity, 0, 0, 0, sp)), 0, sp);
    }
    if (kind == 3 || kind == 4) {
        cu::LocalText t(kind == 3 ? kStatBTemplate : kStatATemplate, sp);
        const u32 slot = kind == 3 ? WeaponSlot::GetFloatStatB : WeaponSlot::GetFloatStatA;
        return f_001f0d68(out, t.addr(), lo32(vcall(self, slot, 0, 0, 0, sp)), 0, sp);
    }
    cu::wstr_literal(ref<WString>(out), kOtherStat, sp);
    return ret(out);
}
