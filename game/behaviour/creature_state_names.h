// The name texts of the creatures' own states: what their GetName answers, the names of the
// requests they make, and the clip-event and sound names they react to or play. A choice state
// compares a popped state's name with these, so each one lives here once.
#pragma once

namespace cnames {

// A state that needs the world's target and finds none pops as failed with this request.
inline constexpr char16_t kNoTarget[] = u"no_target";

// ---- creature root state ----
inline constexpr char16_t kRootState[] = u"CreatureRootState";
inline constexpr char16_t kRootSpawnEvent[] = u"spawn";                   // clip event that ends the creature
inline constexpr char16_t kRootSpawnSound[] = u"creature_spawn";          // played at the creature
inline constexpr char16_t kRootTargetSound[] = u"creature_spawn_target";  // played on the target

// ---- reaction base and timed facing states ----
inline constexpr char16_t kCueDone[] = u"cue_done";  // clip end of a reaction
inline constexpr char16_t kFaceTargetClipState[] = u"FaceTargetClipState";
inline constexpr char16_t kFaceTargetDone[] = u"face_target_done";  // its time is up
inline constexpr char16_t kRetreatState[] = u"RetreatState";
inline constexpr char16_t kRetreatDone[] = u"retreat_done";  // its time is up
inline constexpr char16_t kStrafeState[] = u"StrafeState";
inline constexpr char16_t kStrafeTimeUp[] = u"strafe_time_up";    // a timed strafe's time is up
inline constexpr char16_t kStrafeClipEnd[] = u"strafe_clip_end";  // an untimed strafe's clip ended
inline constexpr char16_t kWatchObjectState[] = u"WatchObjectState";
inline constexpr char16_t kWatchLost[] = u"watch_lost";  // the object left its states

// ---- turn to a point ----
inline constexpr char16_t kTurnToPointState[] = u"TurnToPointState";
inline constexpr char16_t kTurnNotNeeded[] = u"turn_not_needed";  // already facing (PopAlternate)
inline constexpr char16_t kTurnDone[] = u"turn_done";             // now facing (Pop)

// ---- clip sequence ----
inline constexpr char16_t kClipSequenceState[] = u"ClipSequenceState";
inline constexpr char16_t kSequenceLocked[] = u"sequence_locked";  // clip event: no longer interruptible
inline constexpr char16_t kSequenceHandOver[] =
    u"SequenceHandOver";                                       // a state popping with this name hands over
inline constexpr char16_t kSequenceDone[] = u"sequence_done";  // the last clip ended (Replace)
inline constexpr char16_t kSequenceHandedOver[] = u"sequence_handed_over";  // after the named pop (Replace)

// ---- follow a path ----
inline constexpr char16_t kFollowPathState[] = u"FollowPathState";
inline constexpr char16_t kPathFinished[] = u"path_finished";  // Pop
inline constexpr char16_t kNoPath[] = u"no_path";              // PopAlternate
inline constexpr char16_t kPathTurn[] = u"path_turn";          // push of the turn state

// ---- go to a point ----
inline constexpr char16_t kGoToPointState[] = u"GoToPointState";

// ---- approach a node and jump between nodes ----
inline constexpr char16_t kApproachLunge[] = u"approach_lunge";  // push of the lunge
inline constexpr char16_t kApproachJump[] = u"approach_jump";    // push of the node jump
inline constexpr char16_t kApproachJumpFailed[] =
    u"approach_jump_failed";                               // PopAlternate after a failed jump
inline constexpr char16_t kApproachResumeClip[] = u"run";  // played when the approach goes on
inline constexpr char16_t kNodeJumpState[] = u"NodeJumpState";
inline constexpr char16_t kJumpNoProbe[] = u"jump_no_probe";   // PopAlternate: no place to jump to
inline constexpr char16_t kJumpDone[] = u"jump_done";          // Pop after landing
inline constexpr char16_t kJumpCrouchClip[] = u"jump_crouch";  // played once facing the point
inline constexpr char16_t kJumpLandClip[] = u"jump_land";      // played on arrival
inline constexpr char16_t kJumpCrouchEnd[] = u"jump_crouch";   // its end starts the flight clip
inline constexpr char16_t kJumpFlightClip[] = u"jump_flight";
inline constexpr char16_t kJumpRecoverClip[] = u"jump_recover";  // a clip end followed by the next
inline constexpr char16_t kJumpRecoverNext[] = u"jump_recover_loop";
inline constexpr char16_t kJumpLandEnd[] = u"jump_land";  // its end finishes the jump

// ---- back off ----
inline constexpr char16_t kBackOffState[] = u"BackOffState";
inline constexpr char16_t kBackOffTurnA[] = u"turn_left";  // turn clips of its first turn
inline constexpr char16_t kBackOffTurnB[] = u"turn_right";
inline constexpr char16_t kBackOffWalk[] = u"back_walk";        // played on resume; marks the backing phase
inline constexpr char16_t kBackOffWait[] = u"back_wait";        // marks the waiting phase
inline constexpr char16_t kBackOffDone[] = u"back_done";        // played after the wait; its end pops
inline constexpr char16_t kBackOffStagger[] = u"back_stagger";  // its end plays the next clip
inline constexpr char16_t kBackOffStaggerNext[] = u"back_stagger_end";
inline constexpr char16_t kBackOffTurnRequest[] = u"back_off_turn";
inline constexpr char16_t kBackOffNoWait[] = u"back_off_done";       // Pop after backing without a wait
inline constexpr char16_t kBackOffAfterWait[] = u"back_off_waited";  // Pop at the end clip's end

// ---- ambush ----
inline constexpr char16_t kAmbushState[] = u"AmbushState";
inline constexpr char16_t kAmbushDormantClip[] = u"ambush_dormant";
inline constexpr char16_t kAmbushWakeClip[] = u"ambush_wake";
inline constexpr char16_t kAmbushWakeSound[] = u"ambush_wake";
inline constexpr char16_t kAmbushLeap[] = u"ambush_leap";        // Replace by the leap
inline constexpr char16_t kAmbushAwake[] = u"ambush_awake";      // Replace by the choice, after the wake clip
inline constexpr char16_t kAmbushResumed[] = u"ambush_resumed";  // Replace by the choice, on resume
inline constexpr char16_t kAmbushModeWatching[] = u"watching";
inline constexpr char16_t kAmbushModeHeld[] = u"held";
inline constexpr char16_t kAmbushModeWaking[] = u"waking";

// ---- leap ----
inline constexpr char16_t kLeapAttackState[] = u"LeapAttackState";
inline constexpr char16_t kLeapClip[] = u"leap";
inline constexpr char16_t kLeapAmbushClip[] = u"leap_ambush";
inline constexpr char16_t kLeapRecoverA[] = u"leap_recover_a";
inline constexpr char16_t kLeapRecoverB[] = u"leap_recover_b";
inline constexpr char16_t kLeapSound[] = u"leap";
inline constexpr char16_t kLeapKickSound[] = u"leap_kick";
inline constexpr char16_t kLeapKickEvent[] = u"leap_kick";      // clip event: push off
inline constexpr char16_t kLeapSoundEvent[] = u"leap_sound";    // clip event: the creature's sound
inline constexpr char16_t kLeapRefused[] = u"leap_refused";     // PopAlternate: no slot
inline constexpr char16_t kLeapToChoice[] = u"leap_to_choice";  // Replace after an ambush leap
inline constexpr char16_t kLeapDone[] = u"leap_done";           // Pop or PopAlternate at the finish
inline constexpr char16_t kLeapCut[] = u"leap_cut";             // Pop on event 6
inline constexpr char16_t kLeapModeNames[5][16] = {u"leaping", u"ambush leap", u"landed", u"recovery 1",
                                                   u"recovery 2"};

}  // namespace cnames

// ---- root choice states of types 31 to 36 and their reactions ----
namespace cnames {
inline constexpr char16_t kAttackChoiceState31[] = u"AttackChoiceState31";
inline constexpr char16_t kOnceEventClipState[] = u"OnceEventClipState";
inline constexpr char16_t kAttackChoiceState34[] = u"AttackChoiceState34";
// Requests of the type-31 root.
inline constexpr char16_t kChoice31Turn[] = u"choice31_turn";
inline constexpr char16_t kChoice31Call[] = u"choice31_call";
inline constexpr char16_t kChoice31Facing[] = u"choice31_facing";
inline constexpr char16_t kChoice31Strafe[] = u"choice31_strafe";
inline constexpr char16_t kChoice31RoamDamaged[] = u"choice31_roam_damaged";
inline constexpr char16_t kChoice31Roam[] = u"choice31_roam";
inline constexpr char16_t kChoice31Chase[] = u"choice31_chase";
inline constexpr char16_t kChoice31Attack[] = u"choice31_attack";
// Requests of the type-34 root.
inline constexpr char16_t kChoice34Turn[] = u"choice34_turn";
inline constexpr char16_t kChoice34Charge[] = u"choice34_charge";
inline constexpr char16_t kChoice34Facing[] = u"choice34_facing";
inline constexpr char16_t kChoice34Strafe[] = u"choice34_strafe";
inline constexpr char16_t kChoice34BackOff[] = u"choice34_back_off";
inline constexpr char16_t kChoice34Retreat[] = u"choice34_retreat";
inline constexpr char16_t kChoice34Roam[] = u"choice34_roam";
inline constexpr char16_t kChoice34Chase[] = u"choice34_chase";
inline constexpr char16_t kChoice34Attack[] = u"choice34_attack";
inline constexpr char16_t kChoice34Leap[] = u"choice34_leap";
}  // namespace cnames
