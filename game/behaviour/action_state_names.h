// The name texts of the roaming, scripted and attack-choice states of the later creature types:
// what their GetName answers and the names of the requests they make. The choice states compare
// popped names with these, so each one lives here once.
#pragma once

namespace anames {

// ---- roam ----
inline constexpr char16_t kRoamReachable[] = u"roam_reachable";  // Pop: the target can be walked to
inline constexpr char16_t kRoamNoNode[] = u"roam_no_node";       // PopAlternate: no node to roam to
inline constexpr char16_t kRoamTurn[] = u"roam_turn";            // push of the turn state

}  // namespace anames

namespace anames {

// ---- camera sequence ----
inline constexpr char16_t kCameraSequenceState[] = u"CameraSequenceState";
inline constexpr char16_t kSequenceCompanionClip[] = u"sequence_companion";  // on the companion entity
inline constexpr char16_t kSequenceClip[] = u"sequence";                     // on the creature
inline constexpr char16_t kSequenceSound[] = u"sequence_sound";
inline constexpr char16_t kSequenceCameraNode[] = u"camera_target";  // node of the creature's model
inline constexpr char16_t kSequenceEnded[] = u"sequence_ended";      // Replace by the melee choice

}  // namespace anames

namespace anames {

// ---- interaction walk ----
inline constexpr char16_t kInteractionWalkState[] = u"InteractionWalkState";
inline constexpr char16_t kInteractionStartClip[] = u"interaction_start";  // played with flag 8
inline constexpr char16_t kInteractionWalkSound[] = u"interaction_walk";
inline constexpr char16_t kInteractionArriveClip[] = u"interaction_arrive";
inline constexpr char16_t kInteractionOperateClip[] = u"interaction_operate";  // on the object
inline constexpr char16_t kInteractionOperateSound[] = u"interaction_operate";
inline constexpr char16_t kInteractionCutSceneLevel[] = u"level_interaction";  // the level with the cut scene
inline constexpr char16_t kInteractionFocusNode[] = u"interaction_focus";      // node of the object
inline constexpr char16_t kInteractionDone[] = u"interaction_done";            // Replace by the melee choice

}  // namespace anames

namespace anames {

// ---- attack choice and reaction of creature types 27 and 28 ----
inline constexpr char16_t kAttackChoiceState27[] = u"AttackChoiceState27";
inline constexpr char16_t kReactionState27[] = u"ReactionState27";
inline constexpr char16_t kChoice27Turn[] = u"choice27_turn";
inline constexpr char16_t kChoice27Facing[] = u"choice27_facing";
inline constexpr char16_t kChoice27RoamDamaged[] = u"choice27_roam_damaged";
inline constexpr char16_t kChoice27Roam[] = u"choice27_roam";
inline constexpr char16_t kChoice27ChaseDamaged[] = u"choice27_chase_damaged";
inline constexpr char16_t kChoice27Chase[] = u"choice27_chase";
inline constexpr char16_t kChoice27DetonateDamaged[] = u"choice27_detonate_damaged";
inline constexpr char16_t kChoice27Detonate[] = u"choice27_detonate";
inline constexpr char16_t kChoice27HeavyAttack[] = u"choice27_heavy_attack";
inline constexpr char16_t kChoice27Attack[] = u"choice27_attack";

}  // namespace anames

namespace anames {

// ---- attack choice of creature types 29 and 30, its lunge and its ranged attack ----
inline constexpr char16_t kAttackChoiceState29[] = u"AttackChoiceState29";
inline constexpr char16_t kChoice29Ranged[] = u"choice29_ranged";
inline constexpr char16_t kChoice29Chase[] = u"choice29_chase";
inline constexpr char16_t kChoice29Pause[] = u"choice29_pause";
inline constexpr char16_t kChoice29Approach[] = u"choice29_approach";
inline constexpr char16_t kChoice29Lunge[] = u"choice29_lunge";
inline constexpr char16_t kLungeState[] = u"LungeState";
inline constexpr char16_t kRangedAttackState[] = u"RangedAttackState";
inline constexpr char16_t kVolleyState[] = u"VolleyState";

}  // namespace anames

namespace anames {

// ---- surface holds and reaction of creature types 29 and 30 ----
inline constexpr char16_t kCeilingHoldState[] = u"CeilingHoldState";
inline constexpr char16_t kWallHoldState[] = u"WallHoldState";
inline constexpr char16_t kReactionState29[] = u"ReactionState29";

}  // namespace anames

namespace anames {

// ---- charge ----
inline constexpr char16_t kChargeState[] = u"ChargeState";
inline constexpr char16_t kChargeHit[] = u"charge_hit";  // Replace by the facing pause

}  // namespace anames

namespace anames {

// ---- pounce and latch of the type-33 creature ----
inline constexpr char16_t kPounceState[] = u"PounceState";
inline constexpr char16_t kLatchedState[] = u"LatchedState";
inline constexpr char16_t kPounceLatch[] = u"pounce_latch";      // Replace by the latch
inline constexpr char16_t kPounceContact[] = u"pounce_contact";  // Pop
inline constexpr char16_t kPounceStalled[] = u"pounce_stalled";  // Pop
inline constexpr char16_t kPounceSlow[] = u"pounce_slow";        // Pop

}  // namespace anames

namespace anames {

// ---- wander and landing of the type-33 creature ----
inline constexpr char16_t kWanderState[] = u"WanderState";
inline constexpr char16_t kLandingState[] = u"LandingState";
inline constexpr char16_t kWanderPounceSeen[] = u"wander_pounce_seen";
inline constexpr char16_t kWanderPounceOverturned[] = u"wander_pounce_overturned";
inline constexpr char16_t kWanderPounceNoGround[] = u"wander_pounce_no_ground";
inline constexpr char16_t kLandingContact[] = u"landing_contact";
inline constexpr char16_t kLandingRest[] = u"landing_rest";

}  // namespace anames
