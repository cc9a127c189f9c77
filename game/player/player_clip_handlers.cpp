// The player's reactions to its animation: the next state when the current clip ends, the named
// events of a playing clip (footsteps, sounds, the stomp, scene cues), and the stomp's hit test.
#include <cstring>
#include <string>

#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/player/player_asset_names.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

constexpr float kPointW = 1.0f;
constexpr float kStompAxisSide = 0.0f;
constexpr u32 kViewFree = 2;
// Event names starting with kPrefixA go to the world's first entity of kTypeSceneA, those starting
// with kPrefixB to the first of kTypeSceneB. The kTypeSceneB entity also supplies the matrix that
// places the player at the end of the kSequencePlace sequence. kTypeImpact is what the stomp
// spawns at a target that takes no damage.
constexpr s32 kTypeSceneA = 105, kTypeSceneB = 104, kTypeImpact = 76;
// The health the player ends with, as every end leaves it.
constexpr float kEndHealth = 0.0f;
// kSinkRecord is a virtual slot index, called on the sink that f_000a0d5c returns; the code and
// the kind are the first two arguments of that call.
constexpr u32 kNoticeCode = 1202, kNoticeKind = 15, kSinkRecord = 11;

// Event names.
constexpr char16_t kStepLeft[] = u"step_l";
constexpr char16_t kStepRight[] = u"step_r";
constexpr char16_t kEventBreath[] = u"breath";
constexpr char16_t kEventCloth[] = u"cloth";
constexpr char16_t kEventGrunt[] = u"grunt";
constexpr char16_t kEventHandLeft[] = u"hand_l";
constexpr char16_t kEventHandRight[] = u"hand_r";
constexpr char16_t kEventStomp[] = u"stomp";
constexpr char16_t kEventImpact[] = u"impact";
constexpr char16_t kEventSequenceModel[] = u"sequence_model";
constexpr char16_t kEventFirstSlot[] = u"draw_weapon";
constexpr char16_t kEventVoice[] = u"voice";
// A reference to the shared name, not a second copy, so the handler and the asset tables can't
// drift apart.
constexpr const auto& kEventScreen = playerassets::kScreenActionEvent;
constexpr char16_t kEventEnd[] = u"sequence_end";
// The two prefixes count only at position 0 of an event name; whatever follows is free, and the
// whole name is handed on to the scene entity.
constexpr char16_t kPrefixA[] = u"cue_a_";
constexpr char16_t kPrefixB[] = u"cue_b_";
// Sounds: footsteps by surface (first, third, fourth, surface mode), then the single events'.
constexpr const char16_t* kStepSounds[2][4] = {
    {u"step_plain_l", u"step_metal_l", u"step_water_l", u"step_surface_l"},
    {u"step_plain_r", u"step_metal_r", u"step_water_r", u"step_surface_r"},
};
constexpr char16_t kBreathSound[] = u"player_breath";
constexpr char16_t kClothSound[] = u"player_cloth";
constexpr char16_t kGruntSound[] = u"player_grunt";
constexpr char16_t kHandLeftSound[] = u"player_hand_l";
constexpr char16_t kHandRightSound[] = u"player_hand_r";
constexpr char16_t kImpactSound[] = u"player_impact";
constexpr char16_t kVoiceSound[] = u"player_voice";
constexpr char16_t kHandLeftNode[] = u"hand_l";
constexpr char16_t kHandRightNode[] = u"hand_r";
constexpr char16_t kStompNode[] = u"foot_r";
constexpr char16_t kStompText[] = u"stomp";
constexpr char16_t kStompImpactSound[] = u"stomp_impact";
// The end sequence that closes the game, and its notice.
constexpr char16_t kEndSequence[] = u"ending";
constexpr char16_t kEndNotice[] = u"game_completed";
// Scene sequences of states 29 and 30: the first leads to the second; the third places the player.
constexpr char16_t kSequenceFirst[] = u"intro_a";
constexpr char16_t kSequenceSecond[] = u"intro_b";
constexpr char16_t kSequencePlace[] = u"arrival";
// Notices to the approach entity and object when state 21 ends.
constexpr char16_t kApproachEntityNotice[] = u"approach_done";
constexpr char16_t kApproachObjectNotice[] = u"approach_object_done";

// Guest calls answer yes or no in the low byte of the result, so the upper bits must be masked
// off: 0x100 means no, 0x101 means yes.
bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
// A yes-or-no operation in a slot the entity's class may leave empty: an empty slot answers no.
bool asks(u32 e, u32 slot, u32 sp) {
    // The entity's first word is its method table, and slots are four bytes apart, so slot 11 is
    // read at offset 44. The table is read before anything else, so e must not be 0; the stomp
    // loop tests that first.
    return ref<u32>(ref<u32>(e) + 4 * slot) != 0 && yes(vcall(e, slot, 0, 0, 0, sp));
}
void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }
void aim(u32 self, u32 on, u32 sp) { f_00187e54(self, on, 0, 0, sp); }
// Returns a copy of the position, while the stomp test keeps the address GetPosition returns and
// lets later calls read through it.
Vec4 position(u32 e, u32 sp) { return ref<Vec4>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp))); }
u32 camera(const Player& p) { return ref<GameWorld>(p.entity.world).gameCamera.ptr.obj; }

std::u16string text(const WString& s) {
    // The length comes from the string's own unit count, not from a terminator. An empty string
    // returns early, so its begin pointer is not read.
    const u32 n = cu::wstr_units(s);
    return n ? std::u16string(ptr<char16_t>(s.begin), ptr<char16_t>(s.begin) + n) : std::u16string();
}
bool named(const WString& s, const char16_t* name) { return text(s) == name; }

// Gives 0 when the player has no model, which the clip event handler takes as having nothing to
// compare with.
u32 model_player(const Player& p) {
    const u32 h = p.entity.model.ptr.obj;
    return h ? ref<ModelHolder>(h).player.ptr.obj : 0;
}

// The sound is tied to the player through self, whereas sound_at takes a bare position. The value
// in first is passed straight on; the voice event gives 1 and the other callers 0.
void sound_at_player(u32 self, const char16_t* name, u32 first, u32 sp) {
    cu::LocalText n(name, sp);
    f_0017e1e8(self, n.addr(), first, 1, sp);
}
void sound_at(const char16_t* name, const Vec4& at, u32 sp) {
    cu::LocalText n(name, sp);
    f_001c9ac0(n.addr(), gaddr(&at), 0, 0, sp);
}

// The world's first entity of a type, or 0 (the reference is dropped: the world keeps it).
u32 first_of_type(const Player& p, s32 type, u32 sp) {
    SharedSlot r{};
    f_0021dafc(gaddr(&r), p.entity.world, u32(type), 1, sp);
    // The address is taken out before the reset gives the handle up. The caller gets no reference
    // of its own, so the result is for immediate use and not for storing.
    const u32 e = r.ptr.obj;
    cu::shared_reset(r.ptr, sp);
    return e;
}

void hand_event(u32 self, const Player& p, const char16_t* node_name, const char16_t* sound, u32 sp) {
    const u32 holder = p.entity.model.ptr.obj;
    if (!holder) return;
    cu::LocalText n(node_name, sp);
    const u32 node = lo32(f_0005984c(holder, n.addr(), 1, 0, sp));
    if (!node) return;
    // The fourth component of 1 makes this a point, so a translation applies to it. f_0005af7c
    // gets its address together with the node, and the sound is then played at the result. Without
    // a model or the named node the event stays silent.
    Vec4 at{0.0f, 0.0f, 0.0f, kPointW};
    f_0005af7c(gaddr(&at), holder, node, 0, sp);
    sound_at(sound, at, sp);
    (void)self;
}

void footstep(u32 self, const Player& p, int side, u32 sp) {
    // No step sounds while the player is off the ground, even if the clip goes on reporting steps.
    if (!(p.entity.flags & EF_GROUNDED)) return;
    const char16_t* sound = nullptr;
    // A yes here overrides the ground value and picks the last column. Otherwise the ground value
    // picks the column: side 1 on ground 3 gives kStepSounds[1][1], "step_metal_r". A ground value
    // outside 1 to 4 leaves sound null and nothing is played.
    if (yes(f_00178d68(self, 0, 0, 0, sp))) {
        sound = kStepSounds[side][3];
    } else {
        switch (p.entity.groundValue) {
            case 1:
            case 2:
                sound = kStepSounds[side][0];
                break;
            case 3:
                sound = kStepSounds[side][1];
                break;
            case 4:
                sound = kStepSounds[side][2];
                break;
            default:
                break;
        }
    }
    if (sound) sound_at_player(self, sound, 0, sp);
}

void end_event(u32 self, Player& p, u32 sp) {
    // Only the closing sequence sends the notice and sets the health; the health is set even when
    // there is no sink. The world call at the end runs for every sequence.
    if (named(p.sequenceName, kEndSequence)) {
        if (const u32 sink = lo32(f_000a0d5c(0, 0, 0, 0, sp))) {
            cu::LocalText name(kEndNotice, sp);
            vcall(sink, kSinkRecord, kNoticeCode, kNoticeKind, name.addr(), StackArgs(sp, {0}).sp);
        }
        p.health = kEndHealth;
    }
    f_0021b3ac(p.entity.world, 0, 0, 0, sp);
}

// Offer the event to an entity's point-event operation.
void offer_event(u32 e, u32 event, u32 clip, u32 sp) {
    // The receiver is the address of the point-event interface inside the entity, not the entity
    // itself. f_00199e44 does the reverse for the player by subtracting the same offset.
    if (e) vcall(e + offsetof(Entity, pointEventVtable), EVENT_LISTENER_EVENT, event, clip, 0, sp);
}

// The raw position is returned so that callers can test for 0: "cue_a_x" gives 0 for kPrefixA,
// "my_cue_a_x" gives 3 and is not a match, and a name without the prefix gives -1.
s32 prefix_at(u32 name, const char16_t* prefix, u32 sp) {
    cu::LocalText p(prefix, sp);
    return s32(lo32(f_00189ff8(name, p.addr(), 0, 0, sp)));
}

// The entity is taken by reference because the player's own field is cleared after the notice, so
// a later end of state 21 does not notify the same entity again. The handle the call may fill is
// released here.
void notify(u32& entity, const char16_t* notice, u32 sp) {
    if (!entity) return;
    cu::LocalText n(notice, sp);
    SharedSlot handle{};
    f_0017d5f0(entity, n.addr(), gaddr(&handle), 0, sp);
    cu::shared_reset(handle.ptr, sp);
    entity = 0;
}

void end_of_sequence(u32 self, Player& p, u32 sp) {
    if (named(p.sequenceName, kSequenceFirst)) {
        cu::LocalText next(kSequenceSecond, sp);
        f_0019860c(self, next.addr(), 0, 0, sp);
        // Returns before the change to state 0 below, which would otherwise cut off the sequence
        // just started.
        return;
    }
    if (named(p.sequenceName, kSequencePlace)) {
        // With no such entity the placement is skipped, but the camera and the state are still
        // reset below.
        if (const u32 e = first_of_type(p, kTypeSceneB, sp)) {
            alignas(16) float m[16] = {};
            f_001107e0(gaddr(m), e, 0, 0, sp);
            f_0017edf8(self, gaddr(m), 0, 0, sp);
            f_0017802c(self, 0, 0, 0, sp);
            f_0017b4c0(self, 0, 0, 0, sp);
        }
        if (const u32 c = camera(p)) {
            f_0003ddb4(c, kViewFree, 0, 0, sp);
            if (const u32 mode = ref<GameWorld>(p.entity.world).levelMode.ptr.obj)
                f_0003dd48(c, lo32(vcall(mode, LEVEL_MODE_DEFAULT_FOV, 0, 0, 0, sp)), 0, 0, sp);
        }
    }
    set_state(self, 0, sp);
}

}  // namespace

// Prefix position (name WString, prefix WString) -> where the prefix first occurs in the name,
// -1 when it does not.
GUEST_FN(f_00189ff8) {
    // The search runs over the whole name, so a result above 0 means the text occurs later on. An
    // empty prefix is found at 0.
    const std::u16string name = text(ref<WString>(r0)), prefix = text(ref<WString>(r1));
    const size_t at = name.find(prefix);
    return ret(at == std::u16string::npos ? u32(-1) : u32(at));
}

// Clip end (player): the state the end of its clip leads to.
GUEST_FN(f_0019875c) {
    const u32 self = r0;
    Player& p = P(self);
    // A state without a case keeps running when its clip ends. State 15, for instance, leads to
    // 16, which has no case and so is not left from here.
    switch (p.state) {
        case 2:
        case 3:
        case 5:
        case 12:
        case 17:
        case 27:
            set_state(self, 0, sp);
            break;
        // The end of a clip moves phase 0 to 1 and phase 2 back to state 0. In any other phase, 1
        // included, the state and the phase stay as they are.
        case 4:
            if (p.aimPhase == 0)
                p.aimPhase = 1;
            else if (p.aimPhase == 2)
                set_state(self, 0, sp);
            break;
        case 6:
        case 14:
            // The saved aim mode is put back before the state changes; states 13 and 7 keep the
            // same order.
            aim(self, p.savedAimMode, sp);
            set_state(self, 0, sp);
            break;
        case 13:
            aim(self, p.savedAimMode, sp);
            set_state(self, 0, sp);
            f_001963fc(self, 0, 0, 0, sp);
            break;
        case 7:
            // Mover modes 2 and 3 go straight back to state 0 with the aim restored. Any other
            // mode passes through state 18 without touching the aim, and the end of that clip
            // looks at the mover mode again. f_001963fc runs on both paths, after the state
            // change.
            if (p.moverMode == 2 || p.moverMode == 3) {
                aim(self, p.savedAimMode, sp);
                set_state(self, 0, sp);
            } else {
                set_state(self, 18, sp);
            }
            f_001963fc(self, 0, 0, 0, sp);
            break;
        case 8:
            // The knock-back runs in stages: variants 0 to 2 ask for 3 if the player is alive and
            // go to state 26 if not, 3 asks for 4, and 4 passes -1. Other values do nothing here.
            if (p.knockBackVariant == 3)
                f_00196758(self, 4, 0, 0, sp);
            else if (p.knockBackVariant == 4)
                f_00196758(self, u32(-1), 0, 0, sp);
            else if (p.knockBackVariant >= 0 && p.knockBackVariant <= 2) {
                if (yes(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp)))
                    f_00196758(self, 3, 0, 0, sp);
                else
                    set_state(self, 26, sp);
            }
            break;
        case 25:
            set_state(self, 26, sp);
            break;
        case 10:
            // Hold mode 0 asks for 1, and mode 2 passes -1 and starts the protection countdown.
            // Mode 1 has no step here, so the end of a clip does not end it.
            if (p.holdMode == 0) {
                f_00195000(self, 1, 0, 0, sp);
            } else if (p.holdMode == 2) {
                f_00195000(self, u32(-1), 0, 0, sp);
                p.protectionCountdown = pl::tuning_int(TUNING_PROTECTION_AFTER_HOLD, sp);
            }
            break;
        case 15:
            set_state(self, 16, sp);
            break;
        case 18:
            if (p.moverMode == 0)
                f_0018f0ac(self, 1, 0, 0, sp);
            else if (p.moverMode == 2 || p.moverMode == 3)
                set_state(self, 0, sp);
            break;
        case 21:
            if (const u32 c = camera(p)) f_0003ddb4(c, kViewFree, 0, 0, sp);
            // The state change is requested before the notices go out, so they are sent after the
            // player has been told to leave state 21.
            set_state(self, 0, sp);
            notify(p.approachEntity, kApproachEntityNotice, sp);
            notify(p.approachObject, kApproachObjectNotice, sp);
            break;
        case 22:
            set_state(self, 23, sp);
            break;
        case 24:
            set_state(self, 20, sp);
            break;
        case 29:
        case 30:
            end_of_sequence(self, p, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Clip event (player, event name WString, reporting animation player).
GUEST_FN(f_00199e4c) {
    const u32 self = r0, event = r1, clip = r2;
    Player& p = P(self);
    const u32 own = p.animationPlayer.ptr.obj;
    // Events can come from the player's own animation player as well as from the model's. When
    // f_000522cc answers yes for the current clips of the two, the own player's report is dropped,
    // so a footstep in that clip is not handled from both. Reports from any other source, or with
    // clip 0, pass.
    if (clip && clip == own) {
        const u32 main = model_player(p);
        if (main && yes(f_000522cc(gaddr(&ref<AnimationPlayer>(main).currentClip),
                                   gaddr(&ref<AnimationPlayer>(own).currentClip), 0, 0, sp)))
            return ret(self);
    }
    // In state 5 the tool is offered the event first, but this does not use it up: the player's
    // own handling below still runs.
    if (p.state == 5) offer_event(p.tool, event, clip, sp);
    const WString& name = ref<WString>(event);
    if (named(name, kStepLeft))
        footstep(self, p, 0, sp);
    else if (named(name, kStepRight))
        footstep(self, p, 1, sp);
    else if (named(name, kEventBreath))
        sound_at_player(self, kBreathSound, 0, sp);
    else if (named(name, kEventCloth))
        sound_at_player(self, kClothSound, 0, sp);
    else if (named(name, kEventGrunt))
        sound_at_player(self, kGruntSound, 0, sp);
    else if (named(name, kEventHandLeft))
        hand_event(self, p, kHandLeftNode, kHandLeftSound, sp);
    else if (named(name, kEventHandRight)) {
        hand_event(self, p, kHandRightNode, kHandRightSound, sp);
        // The area hit is separate from the hand sound, so it runs even when the hand node is
        // missing and no sound is played.
        f_0018c408(self, 0, 0, 0, sp);
    } else if (named(name, kEventStomp))
        f_001999d8(self, 0, 0, 0, sp);
    else if (named(name, kEventImpact))
        sound_at(kImpactSound, position(self, sp), sp);
    else if (named(name, kEventSequenceModel))
        f_0018f7b4(self, 0, 0, 0, sp);
    else if (named(name, kEventFirstSlot))
        f_0018be4c(self, 0, 0, 0, sp);
    else if (named(name, kEventVoice))
        sound_at_player(self, kVoiceSound, 1, sp);
    else if (named(name, kEventScreen))
        f_000b48d0(lo32(f_00179250(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    else if (named(name, kEventEnd))
        end_event(self, p, sp);
    else if (prefix_at(event, kPrefixA, sp) == 0)
        offer_event(first_of_type(p, kTypeSceneA, sp), event, clip, sp);
    else if (prefix_at(event, kPrefixB, sp) == 0)
        offer_event(first_of_type(p, kTypeSceneB, sp), event, clip, sp);
    return ret(self);
}

// The clip event entered through the player's point-event interface.
GUEST_FN(f_00199e44) { return f_00199e4c(r0 - offsetof(Entity, pointEventVtable), r1, r2, r3, sp); }

// Stomp hit test (player): what stands within reach in front of the stomping foot is struck.
GUEST_FN(f_001999d8) {
    const u32 self = r0;
    Player& p = P(self);
    cu::LocalText stomp_text(kStompText, sp);
    f_001d0554(lo32(f_001cef0c(0, 0, 0, 0, sp)), self, stomp_text.addr(), 0, sp);
    alignas(16) float m[16] = {};
    // Starts as the identity matrix, so without a model the values read below are still defined:
    // the point is (0, 0, 0, 1) and the direction (0, 1, 0, 0).
    m[0] = m[5] = m[10] = m[15] = kPointW;
    if (const u32 holder = p.entity.model.ptr.obj) {
        cu::LocalText node(kStompNode, sp);
        f_0005c400(gaddr(m), holder, node.addr(), 0, sp);
    }
    // Rows of the rotation in elements 0-2, 4-6 and 8-10, the position in 12-14.
    const float g = kStompAxisSide;
    const Vec4 point{m[12], m[13], m[14], kPointW};
    // With kStompAxisSide at 0 the outer terms vanish and the direction is simply (m[1], m[5],
    // m[9], 0). The fourth component of 0 marks it as a direction, not a point.
    const Vec4 direction{m[0] * g + m[1] + m[2] * g, m[4] * g + m[5] + m[6] * g, m[8] * g + m[9] + m[10] * g,
                         g};
    const float reach = pl::tuning_float(TUNING_STOMP_REACH, sp);
    const float angle = pl::tuning_float(TUNING_STOMP_ANGLE, sp);
    float damage = pl::tuning_float(TUNING_STOMP_DAMAGE, sp);
    // The level itself counts: with a bonus level of 3, modelLevel 3 already gets the extra damage
    // and 2 does not.
    if (p.modelLevel >= pl::tuning_int(TUNING_STOMP_BONUS_LEVEL, sp))
        damage += pl::tuning_float(TUNING_STOMP_BONUS, sp);
    const ObjectVector& all = ref<GameWorld>(p.entity.world).allEntities;
    // The list is used by reference and its size is read again on each pass, because the hits and
    // spawns in the loop may change the world's entities.
    for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
        const u32 e = cu::slot_at(all, i).ptr.obj;
        if (!e || !asks(e, PlayerEntityOp::StompTarget, sp)) continue;
        const u32 there = lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp));
        // The reach test is given the foot's point, while the angle test is given the player. A
        // target must pass both.
        if (!yes(f_0017a738(gaddr(&point), there, fbits(reach), 0, sp))) continue;
        if (!yes(f_0017af8c(self, there, fbits(angle), 0, sp))) continue;
        // A fresh zeroed record for each target, so nothing carries over from the previous hit.
        alignas(8) u8 hit[HIT_RECORD_SIZE] = {};
        // Targets that take damage must be alive and get a record filled with the amount, the
        // point and the direction. The others get a record that has only been through f_0011de28,
        // and an impact entity is spawned at their position instead of the sound.
        if (asks(e, PlayerEntityOp::StompTakesDamage, sp)) {
            if (!yes(vcall(e, EntitySlot::IsAlive, 0, 0, 0, sp))) continue;
            f_0011de28(gaddr(hit), 0, 0, 0, sp);
            f_0011e000(gaddr(hit), self, fbits(damage), gaddr(&point), StackArgs(sp, {gaddr(&direction)}).sp);
            vcall(e, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp);
            WString sound{};
            // The string is built from a begin and an end address. The end counts bytes, two per
            // character: the 12 characters of "stomp_impact" put it 24 bytes on, leaving out the
            // terminator. This WString does not clean up after itself as LocalText does, so it is
            // freed by hand below.
            const u32 from = gaddr(kStompImpactSound);
            f_0003dbb0(gaddr(&sound), from,
                       from + 2 * (std::char_traits<char16_t>::length(kStompImpactSound)), 0, sp);
            f_001c9ac0(gaddr(&sound), there, 0, 0, sp);
            cu::wstr_free(sound, sp);
        } else {
            f_0011de28(gaddr(hit), 0, 0, 0, sp);
            vcall(e, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp);
            SharedSlot spawned{};
            f_002262cc(gaddr(&spawned), p.entity.world, u32(kTypeImpact), there,
                       StackArgs(sp, {gaddr(&direction)}).sp);
            cu::shared_reset(spawned.ptr, sp);
        }
    }
    return ret(self);
}
