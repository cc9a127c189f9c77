// The name texts of the behaviour layer: state names (what GetName answers and what the state
// below compares after a pop), the names of transition requests, and the diagnostic texts. A
// choice state and the states it starts must agree on these, so every name lives here once.
#pragma once

namespace bnames {

// ---- transition requests ----
inline constexpr char16_t kNoRequest[] = u"none";                // a cleared pending record
inline constexpr char16_t kPushRoot[] = u"push_root";            // PushState
inline constexpr char16_t kReactRequest[] = u"react";            // base React
inline constexpr char16_t kRespondRequest[] = u"respond";        // base RespondToEvent
inline constexpr char16_t kUnhandledRequest[] = u"unhandled";    // base Resume
inline constexpr char16_t kUnhandledDone[] = u"unhandled_done";  // the unhandled state's own pop

// ---- transition kind names (diagnostics) ----
inline constexpr char16_t kKindNone[] = u"None";
inline constexpr char16_t kKindPush[] = u"Push";
inline constexpr char16_t kKindReplace[] = u"Replace";
inline constexpr char16_t kKindPop[] = u"Pop";
inline constexpr char16_t kKindPopAlternate[] = u"PopAlternate";
inline constexpr char16_t kKindNumber[] = u"kind %u";

// ---- state names ----
inline constexpr char16_t kBaseState[] = u"BehaviourState";
inline constexpr char16_t kUnhandledResumeState[] = u"UnhandledResumeState";

}  // namespace bnames

// ---- creature action states: chase, attack, melee, variant-base and phase families ----
namespace bnames {
inline constexpr char16_t kNoTarget[] = u"no_target";  // a state that needs the target found none
inline constexpr char16_t kChaseReachedAtStart[] = u"chase_reached_at_start";
inline constexpr char16_t kChaseReached[] = u"chase_reached";
inline constexpr char16_t kChasePathDone[] = u"chase_path_done";
inline constexpr char16_t kChaseArrived[] = u"chase_arrived";
inline constexpr char16_t kChaseTimeUp[] = u"chase_time_up";
inline constexpr char16_t kChaseNoRoute[] = u"chase_no_route";
inline constexpr char16_t kChaseTurn[] = u"chase_turn";
inline constexpr char16_t kAttackState[] = u"AttackState";
inline constexpr char16_t kProjectileAttackState[] = u"ProjectileAttackState";
inline constexpr char16_t kDetonatingAttackState[] = u"DetonatingAttackState";
inline constexpr char16_t kAttackLimbHit[] = u"attack_limb_hit";
inline constexpr char16_t kAttackNoSlot[] = u"attack_no_slot";
inline constexpr char16_t kAttackHit[] = u"attack_hit";
inline constexpr char16_t kAttackMissed[] = u"attack_missed";
inline constexpr char16_t kLeashedChaseState[] = u"LeashedChaseState";
inline constexpr char16_t kFaceAndFireState[] = u"FaceAndFireState";
inline constexpr char16_t kLeashSnapped[] = u"leash_snapped";
inline constexpr char16_t kFireTurn[] = u"fire_turn";
inline constexpr char16_t kFireShot[] = u"fire_shot";
inline constexpr char16_t kFireNotInSight[] = u"fire_not_in_sight";
inline constexpr char16_t kFireDone[] = u"fire_done";
inline constexpr char16_t kFireOther[] = u"fire_other";
inline constexpr char16_t kMeleeChoiceState[] = u"MeleeChoiceState";
inline constexpr char16_t kMeleeReactionState[] = u"MeleeReactionState";
inline constexpr char16_t kMeleeTurn[] = u"melee_turn";
inline constexpr char16_t kMeleeRoam[] = u"melee_roam";
inline constexpr char16_t kMeleeFacing[] = u"melee_facing";
inline constexpr char16_t kMeleeChase[] = u"melee_chase";
inline constexpr char16_t kMeleeAttack[] = u"melee_attack";
inline constexpr char16_t kMeleeFire[] = u"melee_fire";
inline constexpr char16_t kMeleeCharge[] = u"melee_charge";
inline constexpr char16_t kPlayClipState[] = u"PlayClipState";
inline constexpr char16_t kPhasedAttackState[] = u"PhasedAttackState";
inline constexpr char16_t kExposedPartsState[] = u"ExposedPartsState";
inline constexpr char16_t kClipCycleState[] = u"ClipCycleState";
inline constexpr char16_t kSoundClipCycleState[] = u"SoundClipCycleState";
inline constexpr char16_t kRandomClipState[] = u"RandomClipState";
inline constexpr char16_t kOneShotClipState[] = u"OneShotClipState";
inline constexpr char16_t kTimedClipState[] = u"TimedClipState";
inline constexpr char16_t kStagedCallState[] = u"StagedCallState";
inline constexpr char16_t kSoundClipState[] = u"SoundClipState";
inline constexpr char16_t kPhaseRootState[] = u"PhaseRootState";
inline constexpr char16_t kPhaseOneState[] = u"PhaseOneState";
inline constexpr char16_t kPhaseTwoState[] = u"PhaseTwoState";
inline constexpr char16_t kPhaseThreeState[] = u"PhaseThreeState";
inline constexpr char16_t kPhaseFourState[] = u"PhaseFourState";
// Names of states other families define, as their GetName answers them.
inline constexpr char16_t kTurnToPointState[] = u"TurnToPointState";
inline constexpr char16_t kFaceTargetClipState[] = u"FaceTargetClipState";
inline constexpr char16_t kRoamState[] = u"RoamState";
inline constexpr char16_t kRushState[] = u"RushState";
}  // namespace bnames
