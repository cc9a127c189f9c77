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
