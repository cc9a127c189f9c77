// The player's small display helpers: the look step that turns the look vector into the look
// motion, a number written into a name's placeholder, and the matrix layout conversion of the
// aiming code.
#include <string>
#include <vector>

#include "game/camera/utility_support.h"
#include "game/core/log_types.h"
#include "game/player/player_support.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using pl::P;

namespace {

constexpr float kLookRest = 0.0f;
constexpr float kMatrixW = 0.0f;
constexpr u32 kFlagLooking = EF_PROBE_DUE;

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }

// The number as UTF-16 digits: hexadecimal for the spec "x", else decimal.
std::u16string digits(s32 number, const WString& spec) {
    const bool hex = spec.end > spec.begin && ref<u16>(spec.begin) == u'x';
    char text[16];
    std::snprintf(text, sizeof text, hex ? "%x" : "%d", number);
    return std::u16string(text, text + std::strlen(text));
}

}  // namespace

// Look step (player): the look vector, turned by the node's rotation and scaled by the speed of
// the view, becomes the player's look motion.
GUEST_FN(f_0018f1f0) {
    const u32 self = r0;
    Player& p = P(self);
    if (!yes(f_00186eac(self, 0, 0, 0, sp))) return ret(self);
    if (p.look.x == 0.0f && p.look.z == kLookRest) {
        Vec4 rest{kLookRest, kLookRest, kLookRest, kLookRest};
        vcall(self, PlayerOp::Look, gaddr(&rest), fbits(kLookRest), 0, sp);
        return ret(self);
    }
    const float speed = pl::tuning_float(p.alternateView   ? TUNING_LOOK_SPEED_ALT
                                         : p.look.z < 0.0f ? TUNING_LOOK_SPEED_BACK
                                                           : TUNING_LOOK_SPEED_FORWARD,
                                         sp);
    const btTransform t = transform_in(gaddr(&p.entity.graphicsTransform));
    const btVector3 v = t.getBasis() * btVector3(p.look.x, p.look.y, p.look.z) * speed;
    Vec4 motion{v.x(), v.y(), v.z(), kLookRest};
    vcall(self, PlayerOp::Look, gaddr(&motion), fbits(kLookRest), 0, sp);
    p.entity.flags |= kFlagLooking;
    return ret(self);
}

// The look step entered through the interface base.
GUEST_FN(f_0018f1e8) { return f_0018f1f0(r0 - offsetof(Player, interfaceVtable), r1, r2, r3, sp); }

// Number into name (name WString, number): placeholder 0 replaced; a name without it stays.
GUEST_FN(f_0018f948) {
    WString& name = ref<WString>(r0);
    Placeholder found{};
    f_00348a4c(gaddr(&found), r0, 0, 0, sp);
    if (found.position >= 0) {
        const u32 length = cu::wstr_units(name);
        const u32 from = u32(found.position) < length ? u32(found.position) : length;
        const u32 to = from + u32(found.length) < length ? from + u32(found.length) : length;
        std::u16string text(ptr<char16_t>(name.begin), ptr<char16_t>(name.begin) + from);
        text += digits(s32(r1), found.format);
        text.append(ptr<char16_t>(name.begin) + to, ptr<char16_t>(name.begin) + length);
        cu::LocalText filled(text.c_str(), sp);
        cu::wstr_assign(name, filled.addr(), sp);
    }
    cu::wstr_free(found.format, sp);
    return ret(r0);
}

// Matrix layout conversion (destination, source): the rotation transposed, the translation kept,
// the fourth row and column's spare entries set.
GUEST_FN(f_00189f7c) {
    float* d = ptr<float>(r0);
    const float* s = ptr<float>(r1);
    float out[16];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out[4 * i + j] = s[4 * j + i];
    out[12] = s[12], out[13] = s[13], out[14] = s[14];
    out[3] = out[7] = out[11] = kMatrixW;
    out[15] = kMatrixW;
    std::memcpy(d, out, sizeof out);
    return ret(r0);
}
