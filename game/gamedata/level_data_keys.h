// Names of the level documents: the keys, structure and flag names of the level definitions
// document, the keys and component names of a level's data document, the node-name rules that
// decide the kind of a level node, and the fixed texts of the derived level values. Declared once
// for the code that reads these documents and for the stand-in asset pack's writer: plain
// constants only, so that host tools can include this header without the guest toolkit.
#pragma once

namespace levelkeys {

// ---- the level definitions document ----

// Root members: the level list (an array of level elements) and the optional group list.
inline constexpr char16_t kLevelList[] = u"levels";
inline constexpr char16_t kGroupList[] = u"groups";
// The nine text members of a level element, in the record's field order: name, second text,
// title key, data document, scene file, mode kind, following level, music track, ninth text.
inline constexpr const char16_t* kLevelTexts[9] = {u"name", u"label", u"title", u"data",   u"scene",
                                                   u"mode", u"next",  u"music", u"picture"};
// The following level of a level that no level follows (the campaign's last).
inline constexpr char16_t kNoFollowingLevel[] = u"none";
// The campaign's final level, the one name the game and the pack share: a save slot that moves on
// into it is marked complete (and earns the rewards of reaching it in time and unaided), and its
// own completion finishes the game (the profile records it, and the front-end menu says so when
// it next opens).
inline constexpr char16_t kFinalLevel[] = u"level03";
// The count list of a level element and the members of its elements.
inline constexpr char16_t kCountList[] = u"counts";
inline constexpr char16_t kCountSecondName[] = u"variant";
inline constexpr char16_t kCountFirstName[] = u"resource";
inline constexpr char16_t kCountValue[] = u"count";
inline constexpr char16_t kCountFlags[] = u"flags";
// The flag-set declaration (a named array of flag names) and the two flag names the loader knows:
// the first becomes bit 0, the second bit 1.
inline constexpr char16_t kCountFlagSet[] = u"count_flags";
inline constexpr char16_t kCountFlagNames[2][8] = {u"preload", u"shared"};
// A group element: its name and its array of level names, each element holding one level name.
inline constexpr char16_t kGroupName[] = u"name";
inline constexpr char16_t kGroupLevels[] = u"members";
inline constexpr char16_t kGroupLevelName[] = u"level";

// ---- derived level values ----

// Base scene names of the tint table, in the order they are compared.
inline constexpr const char16_t* kTintScenes[9] = {u"forest", u"harbour", u"caves",  u"tower",  u"swamp",
                                                   u"temple", u"glacier", u"jungle", u"citadel"};
// The level's sound definition document: prefix + base scene name + suffix.
inline constexpr char16_t kSoundDocumentPrefix[] = u"data/sounds_";
inline constexpr char16_t kSoundDocumentSuffix[] = u".doc";
// The level's shared resource name: a fixed name when the base scene name holds one of the two
// marks, else prefix + base scene name + suffix.
inline constexpr char16_t kResourceMarks[2][8] = {u"night", u"_dark"};
inline constexpr char16_t kResourceFixed[2][16] = {u"shared_night", u"shared_dark"};
inline constexpr char16_t kResourcePrefix[] = u"shared_";
inline constexpr char16_t kResourceSuffix[] = u"_set";

// ---- a level's data document ----

// Path from the root to the element list: two nested nodes, then the array.
inline constexpr char16_t kDataRoot[] = u"level";
inline constexpr char16_t kDataBody[] = u"content";
inline constexpr char16_t kElementList[] = u"elements";
// Members of an element.
inline constexpr char16_t kNodeName[] = u"node";
inline constexpr char16_t kSourceName[] = u"source";
inline constexpr char16_t kComponentList[] = u"components";

// Component names (a component's structure type name) the parser knows itself.
inline constexpr char16_t kPlacementComponent[] = u"Placement";
inline constexpr char16_t kWaypointComponent[] = u"Waypoint";
inline constexpr char16_t kLinkComponent[] = u"Link";
inline constexpr char16_t kTreeComponent[] = u"TreeEntry";

// A placement: the position child (x, y, z) and the rotation child (three angles in degrees, the
// first about the vertical axis, the second about the lateral one, the third about the forward
// one).
inline constexpr char16_t kPosition[] = u"position";
inline constexpr char16_t kPositionAxes[3][2] = {u"x", u"y", u"z"};
inline constexpr char16_t kRotation[] = u"rotation";
inline constexpr char16_t kRotationAngles[3][6] = {u"yaw", u"pitch", u"roll"};

// A waypoint's kind, a link's two ends (each a sub-structure with the end's node name) and a tree
// entry's texts (name, second text, parent name, text key) and flag.
inline constexpr char16_t kWaypointKind[] = u"kind";
inline constexpr char16_t kLinkEnds[2][6] = {u"from", u"to"};
inline constexpr char16_t kLinkEndNode[] = u"node";
inline constexpr const char16_t* kTreeTexts[4] = {u"name", u"text", u"parent", u"label"};
inline constexpr char16_t kTreeFlag[] = u"open";

// ---- node description components ----

// Component names, in the order the description builder compares them (the two type names
// first; block I has two slots; the triple and pair entries come single or as a list).
inline constexpr char16_t kTypeComponents[2][9] = {u"Type", u"Template"};
inline constexpr char16_t kKindComponent[] = u"Kind";
inline constexpr char16_t kBoundsComponent[] = u"Bounds";  // block N
inline constexpr char16_t kScalarComponent[] = u"Scalar";
inline constexpr char16_t kLabelComponents[2][8] = {u"Label", u"Caption"};  // the two I slots
inline constexpr char16_t kTripleComponent[] = u"Triple";
inline constexpr char16_t kTripleListComponent[] = u"Triples";
inline constexpr char16_t kBlockAComponent[] = u"Actor";
inline constexpr char16_t kBlockFComponent[] = u"Fixture";
inline constexpr char16_t kPairComponent[] = u"Pair";
inline constexpr char16_t kPairListComponent[] = u"Pairs";
inline constexpr char16_t kBlockGComponent[] = u"Gate";
inline constexpr char16_t kBlockHComponent[] = u"Hatch";
inline constexpr char16_t kBlockBComponent[] = u"Body";
inline constexpr char16_t kBlockCComponent[] = u"Station";
inline constexpr char16_t kBlockDComponent[] = u"Shop";
inline constexpr char16_t kBlockEComponent[] = u"Effect";
inline constexpr char16_t kBlockKComponent[] = u"Speaker";
inline constexpr char16_t kBlockLComponent[] = u"Music";
inline constexpr char16_t kBlockMComponent[] = u"Counter";

// Member keys of the components. Blocks read their fields from members named by kind and number:
// texts text1..text6, integers int1..int4, floats float1..float4, and the flag.
inline constexpr const char16_t* kTextKeys[6] = {u"text1", u"text2", u"text3", u"text4", u"text5", u"text6"};
inline constexpr const char16_t* kIntKeys[4] = {u"int1", u"int2", u"int3", u"int4"};
inline constexpr const char16_t* kFloatKeys[4] = {u"float1", u"float2", u"float3", u"float4"};
inline constexpr char16_t kFlagKey[] = u"flag";
// The kind component's text, the scalar's value, the I slots' text.
inline constexpr char16_t kKindText[] = u"kind";
inline constexpr char16_t kScalarValue[] = u"value";
inline constexpr char16_t kLabelText[] = u"text";
// Triple and pair entries: two texts and (triples) a number; the list forms hold their entries in
// an array child.
inline constexpr char16_t kEntryNumber[] = u"number";
inline constexpr char16_t kEntryList[] = u"entries";
// Block N: the child holding two vectors of three components each.
inline constexpr char16_t kBoundsChild[] = u"box";
inline constexpr char16_t kBoundsVectors[2][6] = {u"first", u"last"};

// Kind names that blocks C, D and K give their node.
inline constexpr char16_t kStationKind[] = u"station";
inline constexpr char16_t kShopKind[] = u"shop";
inline constexpr char16_t kSpeakerKind[] = u"speaker";

// ---- node name classification ----

// A rule: the source name contains `hit` (an empty text: no such test), and does not contain
// `not` (empty: no such test); the kind it gives and the two flags.
struct NameRule {
    const char16_t* hit;
    const char16_t* not_hit;
    const char16_t* kind;
    bool placed;   // the scene set-up places a copy of the source node
    bool spawned;  // the game world spawns an entity of the kind
};

// The substring texts S1..S38 (S22 is seven units long: the rule that tests it wants it at the
// end of the name) and the kind names K1..K26 (entity type names).
inline constexpr const char16_t* kNameParts[38] = {
    u"start_",  u"pickup_", u"ammo_",  u"coin_",   u"door_",    u"zone_",   u"switch_", u"platform_",
    u"box_",    u"socket_", u"prop_",  u"_static", u"deco_",    u"lift_",   u"hatch_",  u"lamp_",
    u"seq_",    u"glass_",  u"break_", u"goal_",   u"fan_",     u"_hitbox", u"enemy_",  u"boss_",
    u"beast_",  u"_dead",   u"drone_", u"crawler", u"_corpse",  u"spawn_",  u"emit_",   u"valve_",
    u"_broken", u"group_",  u"crate_", u"barrel_", u"console_", u"beacon_"};
inline constexpr const char16_t* kNodeKinds[26] = {
    u"player",    u"pickup", u"door",     u"trigger_zone", u"switch",  u"platform", u"container",
    u"socket",    u"prop",   u"lift",     u"hatch",        u"lamp",    u"sequence", u"breakable",
    u"objective", u"fan",    u"collider", u"creature",     u"spawner", u"emitter",  u"valve",
    u"group",     u"crate",  u"barrel",   u"console",      u"beacon"};
// The kind whose first description after a requested start position takes that position.
inline constexpr const char16_t* kStartKind = kNodeKinds[0];

}  // namespace levelkeys
