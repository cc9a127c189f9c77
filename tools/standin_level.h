// The stand-in pack's first level as a played level: its scene (a floor and walls that collide,
// two zones joined by an open portal, the models the placed entities take over) and its data
// document (the player's start, the level geometry, a door with the tap switch that opens it,
// pick-ups (the pistol, its rounds and a relic), a socket item with its socket, a supply station, a spawner
// of one creature type, a checkpoint zone, a zone that ends the level, a sound emitter, and the checkpoint
// chain). Everything is described as plain values here, so the pack's tests can state what the level holds
// next to what the writers wrote.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/camera/view/rig_node_names.h"
#include "game/creatures/creature_names.h"
#include "game/creatures/ragdoll/ragdoll_names.h"
#include "game/entities/entity_type_names.h"
#include "game/gamedata/level_data_keys.h"
#include "game/player/player_asset_names.h"
#include "game/world/world_constants.h"
#include "tools/animation_definition_writer.h"
#include "tools/door_model_writer.h"
#include "tools/level_docs_writer.h"
#include "tools/standin_player.h"
#include "tools/zone_scene_writer.h"

namespace standin_level {

using Bytes = std::vector<uint8_t>;
namespace ld = leveldocs;
using leveldocs::narrow;

// ---- where things are (world units; y is up, the level runs along -z) ----

// The player starts at the origin, facing -z.
struct Point {
    float x, y, z;
};
constexpr Point START{0, 0, 0};
constexpr Point PICKUP{0, 0, -2};
// The pistol lies a step ahead of the start, a little to the right: the player starts unarmed and
// takes its first weapon here.
constexpr Point WEAPON_PICKUP{1, 0, -1.5f};
// A box of rounds for the pistol lies as far to the left: the player's stock, from which the
// pistol reloads.
constexpr Point AMMO_PICKUP{-1, 0, -1.5f};
constexpr Point SOCKET_ITEM{-2, 0, -3};
constexpr Point ITEM_SOCKET{-3, 0, -5};
constexpr Point STATION{3, 0, -3};
constexpr Point EMITTER{0, 1, -5};
// The switch's plate (a unit square facing the start, its lamp above it) stands a step left of the
// way down the hall, so that it stays out of the way of a player who walks down the middle and
// meets the creature at the door. Its marker hangs over the plate's middle (SWITCH_MARKER), nearer
// the way than the plate's corner, so that it shows well inside the view as that player passes it.
constexpr Point SWITCH{-2, 1, -7};
constexpr Point SWITCH_MARKER{0.5f, 0.5f, 0};  // in the switch's placement
constexpr Point DOOR{0, 0, -10};
constexpr Point SPAWNER{0, 0, -16};

// A zone volume, corners included.
struct Volume {
    float x0, y0, z0, x1, y1, z1;
    bool holds(const Point& p) const {
        return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1 && p.z >= z0 && p.z <= z1;
    }
};
// The checkpoint zone lies across the hall before the switch, the end zone at the far end of the
// yard. The checkpoint stays out of the spawner's reach: the game it stores never holds the
// creature, and a player taken back to it is not met there by a creature let out anew.
constexpr Volume CHECKPOINT_ZONE{-6, -1, -6.5f, 6, 3, -4.5f};
// The zone's entity stands at the hall's left wall: a weapon's presentation moves the player onto
// a zone entity of its kind within five units, and the pick-ups lie further from it.
constexpr Point CHECKPOINT_AT{-5, 0, -5.5f};
constexpr Volume END_ZONE{-3, -1, -23, 3, 3, -21};

// ---- the names the level uses ----

// Entity kinds, by the type registry's names.
inline std::string type_name(int32_t id) {
    for (const auto& t : entity_types::kFirstBlock)
        if (t.id == id) return narrow(t.name);
    for (const auto& t : entity_types::kSecondBlock)
        if (t.id == id) return narrow(t.name);
    return "";
}
constexpr int32_t TYPE_DOOR = 11, TYPE_TAP_SWITCH = 16, TYPE_SUPPLY_STATION = 19, TYPE_CREATURE = 25,
                  TYPE_SPAWNER = 37, TYPE_END_ZONE = 41, TYPE_PLAIN_ZONE = 43, TYPE_PICKUP = 67,
                  TYPE_SOCKET_ITEM = 72, TYPE_ITEM_SOCKET = 74, TYPE_EMITTER = 113;

// The level's nodes (element node names), each entity's persistent name.
inline const std::string DOOR_NODE = "door_1", SWITCH_NODE = "switch_1", PICKUP_NODE = "pickup_relic",
                         WEAPON_PICKUP_NODE = "pickup_pistol", AMMO_PICKUP_NODE = "pickup_rounds",
                         SOCKET_ITEM_NODE = "socket_item_1", ITEM_SOCKET_NODE = "item_socket_1",
                         STATION_NODE = "station_1", SPAWNER_NODE = "spawner_1",
                         CHECKPOINT_NODE = "checkpoint_zone", END_NODE = "end_zone",
                         EMITTER_NODE = "emitter_1";
// The scene's template nodes the placed entities take a copy of, by their source names.
// The geometry's two parts carry the culler's object tag, the zones its zone tag and the portal
// its open-portal tags. The switch shows its own placed node (its plate and its lamp), which the
// culler draws only as an object of the zone it stands in: it carries the object tag too.
inline const std::string GEOMETRY_SOURCE = "level_geometry" + zonescene::tag(culltags::kObject2),
                         GEOMETRY_YARD_SOURCE = "level_geometry_yard" + zonescene::tag(culltags::kObject2),
                         DOOR_SOURCE = "door_main",
                         SWITCH_SOURCE = "switch_door" + zonescene::tag(culltags::kObject2),
                         SOCKET_SOURCE = "socket_main";
inline const std::string HALL_ZONE_SOURCE = "hall" + zonescene::tag(culltags::kZone1),
                         YARD_ZONE_SOURCE = "yard" + zonescene::tag(culltags::kZone1),
                         DOORWAY_SOURCE =
                             "doorway" + zonescene::tag(culltags::kPortal) + zonescene::tag(culltags::kOpen1);
// The named event the switch's link sends and the door's label waits for: the door is placed
// locked and the event unlocks it.
inline const std::string DOOR_UNLOCK_EVENT = "door_1_unlock";
// The pick-up's item kind.
inline const std::string PICKUP_KIND = "relic";
// The weapon pick-up's item kind: the pistol, the weapon of the first hand slot.
inline const std::string WEAPON_PICKUP_KIND = "pistol";
// The rounds' item kind: the pistol's ammunition.
inline const std::string AMMO_PICKUP_KIND = "pistol_ammo";
// The checkpoint chain: the start, then the checkpoint past the door.
inline const std::string START_CHECKPOINT = narrow(world_k::START_CHECKPOINT), CHECKPOINT = "cp1";
// The sound the emitter plays, one of the level's sounds the sound bank holds.
inline const std::string EMITTER_SOUND = "ambience_wind";
inline const std::vector<std::string> LEVEL_SOUNDS = {EMITTER_SOUND};
// The sounds the level's actions play, by the names the game asks the sound bank for: a round of
// the pistol, a pick-up taken, the tap switch's activation, the door's opening and its reaching
// open, the checkpoint reached, a blow of the creature landing on the player, and the warning of
// the player's health falling below half.
inline const std::string PISTOL_FIRE_SOUND = "weapon51_fire", PICKUP_TAKEN_SOUND = "pickup_item",
                         SWITCH_SOUND = "switch_activate", DOOR_OPENING_SOUND = "door_opening",
                         DOOR_OPEN_SOUND = "door_open", CHECKPOINT_SOUND = "checkpoint",
                         CREATURE_BLOW_SOUND = "t25_hit", HEALTH_LOW_SOUND = "player_health_low";
// The music the level's start plays: the track its registry entry names.
inline const std::string LEVEL_MUSIC = ld::standin_levels()[0].texts[7];
// The pistol's sounds besides its round: its reload; its cue, which also clicks when the trigger
// of an empty pistol is pulled without rounds in stock; and the sound of a round that a struck
// thing turns away.
inline const std::string PISTOL_RELOAD_SOUND = "weapon51_reload", PISTOL_CUE_SOUND = "weapon_cue",
                         PISTOL_REFUSED_SOUND = "weapon51_refused";
inline const std::vector<std::string> PISTOL_SOUNDS = {PISTOL_RELOAD_SOUND, PISTOL_CUE_SOUND,
                                                       PISTOL_REFUSED_SOUND};
// The door's sounds besides its opening: its closing (while the leaves slide shut) and its shut.
inline const std::string DOOR_CLOSING_SOUND = "door_closing", DOOR_SHUT_SOUND = "door_shut";
inline const std::vector<std::string> DOOR_CLOSING_SOUNDS = {DOOR_CLOSING_SOUND, DOOR_SHUT_SOUND};
inline const std::vector<std::string> ACTION_SOUNDS = {
    PISTOL_FIRE_SOUND, PICKUP_TAKEN_SOUND, SWITCH_SOUND,        DOOR_OPENING_SOUND,
    DOOR_OPEN_SOUND,   CHECKPOINT_SOUND,   CREATURE_BLOW_SOUND, HEALTH_LOW_SOUND};

// ---- the data document ----

inline ld::Component placement(const Point& p, float yaw = 0) { return ld::placement(p.x, p.y, p.z, yaw); }
// Classification by the source name (a template copy is placed for the kinds that want one).
inline ld::Component classified() {
    return {narrow(levelkeys::kTypeComponents[0]), {ld::text(narrow(levelkeys::kKindText), "")}};
}
inline ld::Component kind(int32_t type) {
    return {narrow(levelkeys::kKindComponent), {ld::text(narrow(levelkeys::kKindText), type_name(type))}};
}
inline ld::Component bounds(const Volume& v) {
    using namespace levelkeys;
    auto vec = [](const char16_t* key, float x, float y, float z) {
        return ld::child(narrow(key),
                         {ld::real(narrow(kPositionAxes[0]), x), ld::real(narrow(kPositionAxes[1]), y),
                          ld::real(narrow(kPositionAxes[2]), z)});
    };
    return {narrow(kBoundsComponent),
            {ld::child(narrow(kBoundsChild), {vec(kBoundsVectors[0], v.x0, v.y0, v.z0),
                                              vec(kBoundsVectors[1], v.x1, v.y1, v.z1)})}};
}
// A link: on `event`, the named event goes out after `delay_ms`.
inline ld::Component link(const std::string& event, const std::string& target, int32_t delay_ms) {
    using namespace levelkeys;
    return {narrow(kTripleComponent),
            {ld::text(narrow(kTextKeys[0]), event), ld::text(narrow(kTextKeys[1]), target),
             ld::integer(narrow(kEntryNumber), delay_ms)}};
}
// An event label: the entity hears the named event of that text.
inline ld::Component label(const char16_t* component, const std::string& event) {
    return {narrow(component), {ld::text(narrow(levelkeys::kLabelText), event)}};
}
inline ld::Component texts(const char16_t* component, const std::vector<std::string>& values) {
    std::vector<ld::Member> members;
    for (size_t i = 0; i < values.size(); i++)
        members.push_back(ld::text(narrow(levelkeys::kTextKeys[i]), values[i]));
    return {narrow(component), members};
}

// The spawner's block: one creature of the type, on the ground at the spawner's own place, once
// the player comes within the activation radius.
constexpr float SPAWNER_ACTIVATION_RADIUS = 9.0f;
static_assert(CHECKPOINT_ZONE.z0 - float(SPAWNER.z) > SPAWNER_ACTIVATION_RADIUS,
              "a player at the checkpoint lies beyond the spawner's reach");
static_assert(float(SWITCH.z) < CHECKPOINT_ZONE.z0, "the checkpoint zone lies before the switch");
constexpr float squared_distance(const Point& a, const Point& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}
static_assert(squared_distance(CHECKPOINT_AT, PICKUP) > 25 &&
                  squared_distance(CHECKPOINT_AT, WEAPON_PICKUP) > 25,
              "no presentation of a pick-up moves the player onto the checkpoint's zone");
inline ld::Component spawner_block() {
    using namespace levelkeys;
    return {
        narrow(kBlockBComponent),
        {ld::text(narrow(kTextKeys[0]), type_name(TYPE_CREATURE)), ld::text(narrow(kTextKeys[1]), "ground"),
         ld::real(narrow(kFloatKeys[0]), SPAWNER_ACTIVATION_RADIUS), ld::real(narrow(kFloatKeys[1]), 0),
         ld::real(narrow(kFloatKeys[2]), 0), ld::real(narrow(kFloatKeys[3]), 0),
         ld::integer(narrow(kIntKeys[0]), 1), ld::integer(narrow(kIntKeys[1]), 1),
         ld::text(narrow(kTextKeys[2]), ""), ld::integer(narrow(kIntKeys[2]), 0)}};
}

// The emitter's sound record: the sound's name, no finishing mode, the delay before it starts
// and no switching events.
constexpr int32_t EMITTER_DELAY_MS = 500;
inline ld::Component emitter_sound() {
    using namespace levelkeys;
    return {narrow(kBlockHComponent),
            {ld::text(narrow(kTextKeys[0]), EMITTER_SOUND), ld::text(narrow(kTextKeys[1]), ""),
             ld::integer(narrow(kIntKeys[0]), EMITTER_DELAY_MS), ld::integer(narrow(kIntKeys[1]), 0),
             ld::integer(narrow(kFlagKey), 0), ld::text(narrow(kTextKeys[2]), ""),
             ld::text(narrow(kTextKeys[3]), "")}};
}

inline std::vector<ld::Element> elements() {
    using namespace levelkeys;
    return {
        {"scene/start", "start_point", {placement(START, 180), classified()}},
        // The zones and the portal of the doorway, placed where the scene has them (the culler
        // takes the placed ones); the geometry in two parts, the hall's and the yard's, each the
        // zone culler's object of its own zone.
        {"scene/hall", HALL_ZONE_SOURCE, {ld::placement(0, 0, 0), classified()}},
        {"scene/yard", YARD_ZONE_SOURCE, {ld::placement(0, 0, 0), classified()}},
        {"scene/doorway", DOORWAY_SOURCE, {ld::placement(0, 0, 0), classified()}},
        {"scene/geometry", GEOMETRY_SOURCE, {ld::placement(0, 0, 0), classified()}},
        {"scene/geometry_yard", GEOMETRY_YARD_SOURCE, {ld::placement(0, 0, 0), classified()}},
        {DOOR_NODE,
         DOOR_SOURCE,
         {placement(DOOR), classified(), kind(TYPE_DOOR),
          label(levelkeys::kLabelComponents[0], DOOR_UNLOCK_EVENT)}},
        {SWITCH_NODE,
         SWITCH_SOURCE,
         {placement(SWITCH), classified(), kind(TYPE_TAP_SWITCH), link("on_activate", DOOR_UNLOCK_EVENT, 1)}},
        {PICKUP_NODE,
         "pickup_relic_01",
         {placement(PICKUP), classified(), kind(TYPE_PICKUP), texts(kBlockLComponent, {PICKUP_KIND})}},
        {WEAPON_PICKUP_NODE,
         "pickup_pistol_01",
         {placement(WEAPON_PICKUP), classified(), kind(TYPE_PICKUP),
          texts(kBlockLComponent, {WEAPON_PICKUP_KIND})}},
        {AMMO_PICKUP_NODE,
         "pickup_rounds_01",
         {placement(AMMO_PICKUP), classified(), kind(TYPE_PICKUP),
          texts(kBlockLComponent, {AMMO_PICKUP_KIND})}},
        {SOCKET_ITEM_NODE, "socket_item_cell", {placement(SOCKET_ITEM), kind(TYPE_SOCKET_ITEM)}},
        {ITEM_SOCKET_NODE, SOCKET_SOURCE, {placement(ITEM_SOCKET), classified(), kind(TYPE_ITEM_SOCKET)}},
        {STATION_NODE, "station_supply", {placement(STATION, 270), kind(TYPE_SUPPLY_STATION)}},
        {SPAWNER_NODE, "spawner_point", {placement(SPAWNER), kind(TYPE_SPAWNER), spawner_block()}},
        {CHECKPOINT_NODE,
         "checkpoint_box",
         {placement(CHECKPOINT_AT), kind(TYPE_PLAIN_ZONE), bounds(CHECKPOINT_ZONE),
          link("on_enter", CHECKPOINT, 1)}},
        {END_NODE, "end_box", {placement({0, 0, -22}), kind(TYPE_END_ZONE), bounds(END_ZONE)}},
        {EMITTER_NODE, "emitter_wind", {placement(EMITTER), emitter_sound(), kind(TYPE_EMITTER)}},
        // The navigation graph: one link through the doorway (the door blocks it while it is
        // shut) and a ring of three waypoints in the yard, where the creature roams while it
        // has no way to the player.
        {"nav/wp_01", "", {ld::placement(0, 0, -1), ld::waypoint("walk")}},
        {"nav/wp_02", "", {ld::placement(0, 0, -19), ld::waypoint("walk")}},
        {"nav/wp_03", "", {ld::placement(-4, 0, -16), ld::waypoint("walk")}},
        {"nav/wp_04", "", {ld::placement(4, 0, -16), ld::waypoint("walk")}},
        {"nav/link_01", "", {ld::link("nav/wp_01", "nav/wp_02")}},
        {"nav/link_02", "", {ld::link("nav/wp_02", "nav/wp_03")}},
        {"nav/link_03", "", {ld::link("nav/wp_03", "nav/wp_04")}},
        {"nav/link_04", "", {ld::link("nav/wp_04", "nav/wp_02")}},
        // The checkpoint chain: each entry's own name (its parent text) and the checkpoint it leads
        // to (its name); the last one ends the chain.
        {"tasks/start", "", {ld::tree_entry(CHECKPOINT, "", START_CHECKPOINT, "level01_goal_door", true)}},
        {"tasks/cp1", "", {ld::tree_entry("", "", CHECKPOINT, "level01_goal_end", false)}},
    };
}

// The entities the level's population spawns from the document, by type id, with their node
// names.
struct Placed {
    int32_t type;
    std::string node;
};
inline std::vector<Placed> placed_entities() {
    return {{TYPE_DOOR, DOOR_NODE},
            {TYPE_TAP_SWITCH, SWITCH_NODE},
            {TYPE_PICKUP, PICKUP_NODE},
            {TYPE_PICKUP, WEAPON_PICKUP_NODE},
            {TYPE_PICKUP, AMMO_PICKUP_NODE},
            {TYPE_SOCKET_ITEM, SOCKET_ITEM_NODE},
            {TYPE_ITEM_SOCKET, ITEM_SOCKET_NODE},
            {TYPE_SUPPLY_STATION, STATION_NODE},
            {TYPE_SPAWNER, SPAWNER_NODE},
            {TYPE_PLAIN_ZONE, CHECKPOINT_NODE},
            {TYPE_END_ZONE, END_NODE},
            {TYPE_EMITTER, EMITTER_NODE}};
}

inline Bytes data_document() { return ld::data_document(elements()); }

// The models and images the level's entities fetch by name through the resource registry: the
// pick-up's model and card overlay, and the spawned creature's model with the node its animation
// runs from.
inline const std::vector<std::string> ENTITY_MODELS = {"pickup", "t25_model"};
inline const std::string CREATURE_MOTION_NODE = "t25_root";
// The group around the creature's body that its death's clip fells.
inline const std::string CREATURE_FALL_NODE = "t25_fall";
// The skins the creature gives its body, the first one and its variant's.
inline const std::vector<std::string> CREATURE_SKINS = {"t25_skin_a", "t25_skin_b"};
inline const std::vector<std::string> ENTITY_IMAGES = {"pickup_card_overlay"};

// The creature model's rig nodes, in the model's own frame (its feet at the origin, its front
// along +z), for a body of its capsule's 1.7 units: a capsule body spans the two nodes of its
// pair, a sphere sits at its one node. Bodies 0 and 1 are the left thigh and shin, 2 and 3 the
// right; 4 and 5 the left upper arm and forearm, 6 and 7 the right; 8 is the trunk from the hips
// to the neck and 9 the head. The arms' bodies are thick (the tuning's limb radius), and a round
// that strikes the outer side of one is turned away: held before the body they would shield its
// front from every round. So they hang at its sides, behind the trunk, and swing forward to strike
// only while an attack's blow is tested (the model's clips move their elbows and hands), as far as
// a player within the creature's reach stands.
struct RigNode {
    std::string name;
    std::array<float, 3> at;
};
constexpr int CREATURE_RIG_FAMILY = 25, CREATURE_RIG_BODIES = 10;
struct RigBone {
    std::array<float, 3> a, b;
};
inline const std::array<RigBone, CREATURE_RIG_BODIES> CREATURE_RIG_BONES = {{
    {{-0.15f, 0.85f, 0.0f}, {-0.15f, 0.45f, 0.02f}},
    {{-0.15f, 0.45f, 0.02f}, {-0.15f, 0.05f, 0.0f}},
    {{0.15f, 0.85f, 0.0f}, {0.15f, 0.45f, 0.02f}},
    {{0.15f, 0.45f, 0.02f}, {0.15f, 0.05f, 0.0f}},
    {{-0.24f, 1.38f, -0.3f}, {-0.3f, 1.05f, -0.35f}},
    {{-0.3f, 1.05f, -0.35f}, {-0.3f, 0.7f, -0.3f}},
    {{0.24f, 1.38f, -0.3f}, {0.3f, 1.05f, -0.35f}},
    {{0.3f, 1.05f, -0.35f}, {0.3f, 0.7f, -0.3f}},
    {{0.0f, 0.85f, 0.0f}, {0.0f, 1.42f, 0.0f}},
    {{0.0f, 1.48f, 0.0f}, {0.0f, 1.66f, 0.0f}},
}};
// The arms' bones as a blow swings them: both held forward from the shoulders, the hands reaching
// seven tenths of a unit ahead.
inline const std::array<RigBone, 4> CREATURE_ARM_SWING = {{
    {{-0.24f, 1.38f, -0.3f}, {-0.22f, 1.3f, 0.35f}},
    {{-0.22f, 1.3f, 0.35f}, {-0.18f, 1.22f, 0.7f}},
    {{0.24f, 1.38f, -0.3f}, {0.22f, 1.3f, 0.35f}},
    {{0.22f, 1.3f, 0.35f}, {0.18f, 1.22f, 0.7f}},
}};
constexpr int CREATURE_FIRST_ARM_BODY = 4;
inline std::vector<RigNode> creature_rig_nodes() {
    std::vector<RigNode> out;
    for (int i = 0; i < CREATURE_RIG_BODIES; i++) {
        const auto name = [&](ragdoll::NodeEnd end) {
            const std::u16string n = ragdoll::node_name(CREATURE_RIG_FAMILY, i, end);
            return std::string(n.begin(), n.end());
        };
        out.push_back({name(ragdoll::NodeEnd::A), CREATURE_RIG_BONES[size_t(i)].a});
        out.push_back({name(ragdoll::NodeEnd::B), CREATURE_RIG_BONES[size_t(i)].b});
    }
    return out;
}

// ---- the scene ----

// Colours of the level's visible parts.
constexpr uint32_t FLOOR_RGBA = 0x506040FFu, WALL_RGBA = 0x807060FFu, DOOR_RGBA = 0x9090A0FFu,
                   SWITCH_RGBA = 0xE0C020FFu, SOCKET_RGBA = 0x40A0E0FFu;

// The boxes of the level geometry: the floor under both zones, the two side walls and the two end
// walls that close the hall behind the start and the yard at its far end, so that nobody walks off
// the floor.
constexpr zonescene::Box FLOOR{-6, -1, -24, 6, 0, 2}, LEFT_WALL{-7, 0, -24, -6, 4, 2},
    RIGHT_WALL{6, 0, -24, 7, 4, 2}, BACK_WALL{-7, 0, 2, 7, 4, 3}, FAR_WALL{-7, 0, -25, 7, 4, -24};
// The door's two leaves side by side in the door's own coordinates (they stand across the
// doorway), and the names of the door template's model part and collision node, as the door looks
// them up.
constexpr zonescene::Box DOOR_LEAF{-2, 0, 0, 2, 3, 0};
inline const std::string DOOR_MODEL_NODE = doormodel::PART_NODE,
                         DOOR_COLLISION_NODE = doormodel::COLLISION_NODE;
// The door template's model: its leaves close DOOR_LEAF. The pack holds the door's clips as the
// level's clip definition, beside the level's scene; DOOR_CLIP_FILE names them as a file of their
// own, for tests that bind a player to the door's model themselves.
inline doormodel::Options door_model() {
    doormodel::Options o;
    o.doorway = {DOOR_LEAF.x0, DOOR_LEAF.y0, DOOR_LEAF.z0, DOOR_LEAF.x1, DOOR_LEAF.y1, DOOR_LEAF.z1};
    o.rgba = DOOR_RGBA;
    o.root_name = DOOR_SOURCE;
    return o;
}
inline const std::string DOOR_CLIP_FILE = DOOR_SOURCE + "_anim.dat";
// The two zones (the hall before the door, the yard past it) and the portal of the doorway
// between them. The zones reach a unit below the floor's top, so that a viewpoint at the player's
// centre, a little under its eyes and its feet on the floor, lies in the one the player stands in.
// The doorway's portal is the door's leaves' rectangle, which the door opens and shuts with
// itself, as a door does the portal that holds its place: the wall around the doorway hides the
// yard while the door is shut.
constexpr zonescene::Box HALL{-6, -1, -10, 6, 4, 2}, YARD{-6, -1, -24, 6, 4, -10},
    DOORWAY{-2, 0, -10, 2, 3, -10};
// The wall across the hall's end that the doorway goes through: a unit thick, its hall side where
// the door's leaves stand, closing the opening beside the door and above it from wall to wall and
// up to the walls' top, so that the shut door is the only way into the yard. Its parts, left of
// the door, right of it and over it, collide as the other walls do.
constexpr zonescene::Box DOOR_WALL[3] = {
    {-6, 0, -11, -2, 4, -10}, {2, 0, -11, 6, 4, -10}, {-2, 3, -11, 2, 4, -10}};

// A mesh of one strip of four positions (three coordinates each, in units of `unit`), its first
// triangle wound counter-clockwise as seen from the side it faces.
inline uint32_t face_mesh(zonescene::Scene& s, const std::string& name, const std::vector<int>& xyz,
                          uint32_t rgba, float unit = 1.0f) {
    std::vector<uint32_t> pos;
    for (int v : xyz) pos.push_back(uint32_t(uint16_t(int16_t(v))));
    const int16_t n = int16_t(xyz.size() / 3);
    const uint32_t positions = s.file.add(m3gw::T_VERTEX_ARRAY, m3gw::vertex_array({}, 2, 3, n, pos));
    const uint32_t vb = s.file.add(m3gw::T_VERTEX_BUFFER,
                                   m3gw::vertex_buffer({}, rgba, positions, {0, 0, 0}, unit, 0, 0, {}));
    const uint32_t strip = s.file.add(m3gw::T_STRIPS, m3gw::strips({}, 0, 0, {}, {uint32_t(n)}));
    const uint32_t sub = s.file.add(m3gw::T_SUBMESH, m3gw::submesh({}, strip, s.appearance));
    m3gw::NodeRecord node;
    node.object.name(name);
    return s.file.add(m3gw::T_MESH, m3gw::mesh(node, vb, {sub}));
}

// What shows a player where a level's way out lies: the floor over its end zone in a light colour,
// and on the wall behind it a doorway of the same colour, each a hundredth of a unit in front of
// the face it lies on. `end` is the end zone; the wall's inner side is at `wall_z` (facing +z).
constexpr uint32_t EXIT_RGBA = 0x50D080FFu;
inline std::vector<uint32_t> exit_marks(zonescene::Scene& s, const std::string& prefix, const Volume& end,
                                        float wall_z) {
    const auto cm = [](float v) { return int(std::lround(v * 100)); };
    const int x0 = cm(end.x0), x1 = cm(end.x1), z0 = cm(end.z0), z1 = cm(end.z1), y = 1, w = cm(wall_z) + 1;
    const int dx0 = cm(-1.5f), dx1 = cm(1.5f), dy1 = cm(2.5f);
    return {
        face_mesh(s, prefix + "_exit_floor", {x0, y, z1, x1, y, z1, x0, y, z0, x1, y, z0}, EXIT_RGBA, 0.01f),
        face_mesh(s, prefix + "_exit_door", {dx0, 0, w, dx1, 0, w, dx0, dy1, w, dx1, dy1, w}, EXIT_RGBA,
                  0.01f)};
}

// The scene: a group named after the scene file (the root the scene loader accepts) holding the
// zones, the portal, the level geometry and the templates of the door, the switch and the socket.
inline Bytes scene(const std::string& name) {
    zonescene::Scene s;
    s.zone("hall", HALL);
    s.zone("yard", YARD);
    s.portal("doorway", DOORWAY, 4, true);
    const std::string col_prefix = narrow(world_k::STATIC_COLLISION_PREFIX),
                      col_suffix = narrow(world_k::STATIC_COLLISION_SUFFIX);
    // Each piece of geometry is a collision node whose bounds are its whole box (a strip between
    // two opposite corners, covering no area) around the face the player sees: the floor's top,
    // each wall's inner side.
    auto piece = [&](const std::string& name, const zonescene::Box& b, const std::vector<int>& face,
                     uint32_t rgba) {
        const uint32_t bounds = s.mesh(name + "_bounds", b, 3, 0xFFFFFFFFu);
        return s.group(col_prefix + name + col_suffix, {bounds, face_mesh(s, name + "_face", face, rgba)});
    };
    // The floor and the walls in two parts, cut where the zones meet: the hall's and the yard's.
    auto part = [&](const std::string& suffix, int z0, int z1) {
        zonescene::Box f = FLOOR, l = LEFT_WALL, r = RIGHT_WALL;
        f.z0 = l.z0 = r.z0 = z0;
        f.z1 = l.z1 = r.z1 = z1;
        const uint32_t floor =
            piece("floor" + suffix, f,
                  {f.x0, f.y1, f.z1, f.x1, f.y1, f.z1, f.x0, f.y1, f.z0, f.x1, f.y1, f.z0}, FLOOR_RGBA);
        const uint32_t left =
            piece("wall_l" + suffix, l,
                  {l.x1, l.y0, l.z1, l.x1, l.y0, l.z0, l.x1, l.y1, l.z1, l.x1, l.y1, l.z0}, WALL_RGBA);
        const uint32_t right =
            piece("wall_r" + suffix, r,
                  {r.x0, r.y0, r.z0, r.x0, r.y0, r.z1, r.x0, r.y1, r.z0, r.x0, r.y1, r.z1}, WALL_RGBA);
        return std::vector<uint32_t>{floor, left, right};
    };
    // The hall's part ends in the wall behind the start (its inner side faces -z), the yard's in
    // the far wall (facing +z).
    std::vector<uint32_t> hall = part("", HALL.z0, FLOOR.z1), yard = part("_yard", FLOOR.z0, HALL.z0);
    {
        const zonescene::Box& b = BACK_WALL;
        hall.push_back(piece("wall_back", b,
                             {b.x1, b.y0, b.z0, b.x0, b.y0, b.z0, b.x1, b.y1, b.z0, b.x0, b.y1, b.z0},
                             WALL_RGBA));
        const zonescene::Box& f = FAR_WALL;
        yard.push_back(piece("wall_far_yard", f,
                             {f.x0, f.y0, f.z1, f.x1, f.y0, f.z1, f.x0, f.y1, f.z1, f.x1, f.y1, f.z1},
                             WALL_RGBA));
    }
    // The wall the doorway goes through: its hall side (facing +z) collides as a piece of the
    // hall; its yard side (facing -z) and the doorway's sides and lintel within its thickness are
    // faces of the yard.
    const std::string door_wall_names[3] = {"wall_door_l", "wall_door_r", "wall_door_top"};
    for (size_t i = 0; i < std::size(DOOR_WALL); i++) {
        const zonescene::Box& w = DOOR_WALL[i];
        hall.push_back(piece(door_wall_names[i], w,
                             {w.x0, w.y0, w.z1, w.x1, w.y0, w.z1, w.x0, w.y1, w.z1, w.x1, w.y1, w.z1},
                             WALL_RGBA));
        yard.push_back(face_mesh(s, door_wall_names[i] + "_yard_face",
                                 {w.x1, w.y0, w.z0, w.x0, w.y0, w.z0, w.x1, w.y1, w.z0, w.x0, w.y1, w.z0},
                                 WALL_RGBA));
    }
    {
        const zonescene::Box &l = DOOR_WALL[0], &r = DOOR_WALL[1], &t = DOOR_WALL[2];
        // The doorway's left side faces +x, its right side -x, the lintel's underside down.
        yard.push_back(face_mesh(s, "doorway_side_l",
                                 {l.x1, l.y0, l.z1, l.x1, l.y0, l.z0, l.x1, t.y0, l.z1, l.x1, t.y0, l.z0},
                                 WALL_RGBA));
        yard.push_back(face_mesh(s, "doorway_side_r",
                                 {r.x0, r.y0, r.z0, r.x0, r.y0, r.z1, r.x0, t.y0, r.z0, r.x0, t.y0, r.z1},
                                 WALL_RGBA));
        yard.push_back(face_mesh(s, "doorway_lintel",
                                 {t.x0, t.y0, t.z0, t.x1, t.y0, t.z0, t.x0, t.y0, t.z1, t.x1, t.y0, t.z1},
                                 WALL_RGBA));
    }
    // The way out at the yard's far end.
    for (uint32_t mark : exit_marks(s, "yard", END_ZONE, float(FAR_WALL.z1))) yard.push_back(mark);
    s.place(s.group(GEOMETRY_SOURCE, hall), GEOMETRY_SOURCE);
    s.place(s.group(GEOMETRY_YARD_SOURCE, yard), GEOMETRY_YARD_SOURCE);
    // The door: its model part (two leaves that its clips slide apart) and, made invisible by the
    // door, the quad its collision shape is built from, over the doorway.
    s.place(doormodel::add(s.file, s.appearance, door_model()), DOOR_SOURCE);
    const uint32_t off = s.mesh("switch_off", {0, 0, 0, 1, 1, 0}, 4, SWITCH_RGBA, true);
    const uint32_t on = s.mesh("switch_on", {0, 0, 0, 1, 1, 0}, 4, SWITCH_RGBA, true);
    // The lamp has an appearance of its own: the switch colours its lamp's appearance with its
    // state, which must not colour the rest of the level with it.
    const uint32_t lamp_look = s.file.add(m3gw::T_APPEARANCE, m3gw::appearance({}, 0, 0, 0, 0, 0, {}));
    const uint32_t indicator =
        s.group("indicator", {s.mesh("indicator_lamp", {0, 1, 0, 1, 2, 0}, 4, SWITCH_RGBA, true, lamp_look)});
    // The node the switch's marker hangs from (the hotspot markers' node name).
    m3gw::NodeRecord marker;
    marker.object.name("hotspot");
    marker.transform.component = true;
    marker.transform.translation = {SWITCH_MARKER.x, SWITCH_MARKER.y, SWITCH_MARKER.z};
    const uint32_t hotspot = s.file.add(m3gw::T_GROUP, m3gw::group(marker, {}));
    s.place(s.group(SWITCH_SOURCE, {off, on, indicator, hotspot}), SWITCH_SOURCE);
    const uint32_t anchor =
        s.group("socket_anchor", {s.mesh("socket_ring", {-1, 0, 0, 1, 1, 0}, 4, SOCKET_RGBA, true)});
    s.place(s.group(SOCKET_SOURCE, {anchor}), SOCKET_SOURCE);
    m3gw::NodeRecord root;
    root.object.name(name);
    s.file.add(m3gw::T_GROUP, m3gw::group(root, s.top));
    return s.file.bytes();
}

// ---- the player's model ----

// The node the play camera follows, a locator at eye height that looks along the player's
// forward axis (+z of the player; the camera looks along the locator's -z and stands back along
// its +z).
inline const std::string CAMERA_FOLLOW_NODE = "camera_follow";
// The player's hand group (the node the weapon in use is attached to) and where it sits from the
// model's origin: right of the body, at chest height, a little ahead.
inline const std::string HAND_NODE = "hand_weapon";
constexpr std::array<float, 3> HAND_AT{-0.3f, 1.2f, 0.3f};
constexpr float CAMERA_FOLLOW_HEIGHT = 1.6f;

// The locators of the play camera's other modes: where each stands in the model, and its turn
// about the axis. The modes behind the player turn half round (the camera looks along the
// player's forward axis) and differ in height and distance; the pick-up presentation's stands in
// front of the player and looks back at it from above, onto the weapon it presents.
struct CameraLocator {
    const char16_t* name;
    std::array<float, 3> at;
    float angle;
    std::array<float, 3> axis;
};
inline std::vector<CameraLocator> camera_locators() {
    constexpr std::array<float, 3> up{0, 1, 0};
    return {{rignames::kMode2, {0, CAMERA_FOLLOW_HEIGHT, 0}, 180, up},
            {rignames::kMode3, {0, 1.4f, 0.8f}, 180, up},
            {rignames::kMode4, {0, 1.9f, -0.8f}, 180, up},
            {rignames::kMode5, {0, 0.8f, 0}, 180, up},
            {rignames::kMode6, {-0.3f, CAMERA_FOLLOW_HEIGHT, 1.0f}, 180, up},
            {rignames::kMode7, {0, CAMERA_FOLLOW_HEIGHT, 0}, 180, up},
            {rignames::kMode8, {0, CAMERA_FOLLOW_HEIGHT, 0}, 180, up},
            {rignames::kMode9, {0, 1.0f, 0}, -20, {1, 0, 0}},
            {rignames::kMode12, {0, 3.5f, -1.0f}, 180, up}};
}

// The player's body: the mesh `mesh` adds (two units a side about its middle) scaled down to a low
// block standing at the feet. The play camera looks past the player from behind and above, down
// onto the floor ahead: a body the size of that mesh, its top at the waist and a unit to each side,
// covered the floor for several units ahead, and with it the pick-ups and their cards, which show
// only within a unit of the player. This block hides only a strip of floor a little over a unit
// long in front of the feet. It stands a little above the floor: its bottom face in the floor's plane
// would share the floor's depth and show through it in stripes where the view sees into the block
// (the presentation of a weapon looks at the player from in front).
inline const std::string PLAYER_BODY_NODE = "player_body";
constexpr std::array<float, 3> PLAYER_BODY_SCALE{0.25f, 0.25f, 0.25f}, PLAYER_BODY_AT{0, 0.27f, 0};

// The player's model: a group named `name` (the root the model loader accepts) holding the body,
// the camera's locators, the hand group and the health gauge.
inline Bytes player_model(const std::string& name, const std::function<uint32_t(m3gw::File&)>& mesh) {
    m3gw::File file;
    m3gw::NodeRecord body;
    body.object.name(PLAYER_BODY_NODE);
    body.transform.component = true;
    body.transform.translation = PLAYER_BODY_AT;
    body.transform.scale = PLAYER_BODY_SCALE;
    std::vector<uint32_t> children = {file.add(m3gw::T_GROUP, m3gw::group(body, {mesh(file)}))};
    for (const CameraLocator& c : camera_locators()) {
        m3gw::NodeRecord locator;
        std::string n;
        for (const char16_t* p = c.name; *p; p++) n.push_back(char(*p));
        locator.object.name(n);
        locator.transform.component = true;
        locator.transform.translation = c.at;
        locator.transform.angle = c.angle;
        locator.transform.axis = c.axis;
        children.push_back(file.add(m3gw::T_GROUP, m3gw::group(locator, {})));
    }
    // The group the weapon in use hangs from: at the right hand, in front of the body, facing
    // the way the player faces.
    m3gw::NodeRecord hand;
    hand.object.name(HAND_NODE);
    hand.transform.component = true;
    hand.transform.translation = HAND_AT;
    children.push_back(file.add(m3gw::T_GROUP, m3gw::group(hand, {})));
    // The health gauge (the game gives its appearance the gauge textures of the health bands).
    children.push_back(standin_player::add_gauge(
        file, standin_player::gauge_picture("gauge_empty", standin_player::kGaugeColours[0])));
    m3gw::NodeRecord root;
    root.object.name(name);
    file.add(m3gw::T_GROUP, m3gw::group(root, children));
    return file.bytes();
}

// A weapon's model: its mesh and the muzzle the shots leave from (the first emitter node), a
// little ahead of the weapon's origin, the grip the reload marker hangs from and the round
// counter's three digits, in the weapon's clip group (`name` + "_anim", the group the weapon binds
// as its model root and the hand group takes), below a group named `name`.
inline const std::string MUZZLE_NODE = "emitter1";
// The image of the counter's digit sheet, inside the weapon's model.
inline const std::string PISTOL_DIGIT_SHEET = "pistol_digits";
inline const std::string WEAPON_ANIM_SUFFIX = "_anim";
constexpr float MUZZLE_AHEAD = 0.3f;
// The mesh `mesh` adds spans two units a side; the weapon's body is that mesh scaled down to the
// size of a hand weapon (a fifth of a unit long), so that the weapon in the player's hand covers
// a small part of the view past the player's shoulder.
inline const std::string WEAPON_BODY_NODE = "weapon_body";
constexpr std::array<float, 3> WEAPON_BODY_SCALE{0.04f, 0.06f, 0.1f};
inline Bytes weapon_model(const std::string& name, const std::function<uint32_t(m3gw::File&)>& mesh) {
    m3gw::File file;
    m3gw::NodeRecord scaled;
    scaled.object.name(WEAPON_BODY_NODE);
    scaled.transform.component = true;
    scaled.transform.scale = WEAPON_BODY_SCALE;
    const uint32_t body = file.add(m3gw::T_GROUP, m3gw::group(scaled, {mesh(file)}));
    m3gw::NodeRecord muzzle;
    muzzle.object.name(MUZZLE_NODE);
    muzzle.transform.component = true;
    muzzle.transform.translation = {0, 0, MUZZLE_AHEAD};
    const uint32_t emitter = file.add(m3gw::T_GROUP, m3gw::group(muzzle, {}));
    // The grip the reload marker hangs from, and the round counter above the weapon.
    m3gw::NodeRecord grip;
    grip.object.name(standin_player::GRIP_NODE);
    grip.transform.component = true;
    grip.transform.translation = standin_player::GRIP_AT;
    const uint32_t grip_group = file.add(m3gw::T_GROUP, m3gw::group(grip, {}));
    std::vector<uint32_t> held_parts = {body, emitter, grip_group};
    for (uint32_t digit : standin_player::add_counter(file, standin_player::digit_sheet(PISTOL_DIGIT_SHEET)))
        held_parts.push_back(digit);
    m3gw::NodeRecord clip_group;
    clip_group.object.name(name + WEAPON_ANIM_SUFFIX);
    const uint32_t held = file.add(m3gw::T_GROUP, m3gw::group(clip_group, held_parts));
    m3gw::NodeRecord root;
    root.object.name(name);
    file.add(m3gw::T_GROUP, m3gw::group(root, {held}));
    return file.bytes();
}

// The player's clips, kept beside its model: the presentation of a weapon taken from a pick-up
// runs once (a second, at 30 frames to the second) and hands play back when it ends; so do a shot
// with the pistol in hand (a third of a second: the player is back at the ready by its end) and
// the directed move (half a second). Every other clip the player asks for is the definition's
// default, which repeats.
inline const std::string PICKUP_CLIP = "pickup";
constexpr uint16_t PICKUP_CLIP_FRAMES = 30;
inline const std::string PISTOL_FIRE_CLIP = "hand51_fire";
constexpr uint16_t PISTOL_FIRE_CLIP_FRAMES = 10;
inline const std::string DIRECTED_CLIP = "directed";
constexpr uint16_t DIRECTED_CLIP_FRAMES = 15;
// The player's end when a blow takes its last health (the clips the weapon in hand names for its
// two deaths): the fall (a second) runs once and, two thirds of the way through, has the screen go
// on to what follows the player's loss; its end hands over to the death on the ground, which holds
// and repeats. The event is on the fall, which plays once, so that it comes once.
inline const std::string PLAYER_FALL_CLIP = narrow(playerassets::kWeapon51HandClips[15]);
constexpr uint16_t PLAYER_FALL_CLIP_FRAMES = 30;
inline const std::string PLAYER_LOST_EVENT = narrow(playerassets::kScreenActionEvent);
constexpr uint16_t PLAYER_LOST_EVENT_FRAME = 20;
inline const std::string PLAYER_DEATH_CLIP = narrow(playerassets::kWeapon51HandClips[16]);
constexpr uint16_t PLAYER_DEATH_CLIP_FRAMES = 60;
// A blow's reaction (standing or aiming) and the recovery after it run once (half a second
// each), so that a player who was struck is back at the ready, and may fire, when they end.
inline const std::string PLAYER_HURT_CLIP = narrow(playerassets::kWeapon51HandClips[12]);
inline const std::string PLAYER_HURT_AIM_CLIP = narrow(playerassets::kWeapon51HandClips[11]);
inline const std::string PLAYER_RECOVER_CLIP = narrow(playerassets::kWeapon51HandClips[13]);
constexpr uint16_t PLAYER_HURT_CLIP_FRAMES = 15;
// The knock-back a charge's impact deals: the blow, the fall back and the getting up, a fifth of a
// second each, once, each end handing over to the next and the last back to the ready, the weapon
// raised again when it was. A player thrown down stays down only as long as a glance.
inline const std::vector<std::string> PLAYER_KNOCKBACK_CLIPS = {narrow(playerassets::kKnockBackClips[0]),
                                                                narrow(playerassets::kKnockBackClips[1]),
                                                                narrow(playerassets::kKnockBackClips[2])};
constexpr uint16_t PLAYER_KNOCKBACK_CLIP_FRAMES = 6;
// The reload (half a second, once, played at the pistol's reload rate: a second): its end hands
// the player back its raised or lowered pistol, as the pistol's own reload clip refills it
// half-way through.
inline const std::string PLAYER_RELOAD_CLIP = narrow(playerassets::kWeapon51HandClips[10]);
constexpr uint16_t PLAYER_RELOAD_CLIP_FRAMES = standin_player::PISTOL_RELOAD_FRAMES;
inline Bytes player_clips() {
    animdef::Definition d;
    for (const auto& [name, frames] :
         {std::pair{PICKUP_CLIP, PICKUP_CLIP_FRAMES}, std::pair{PISTOL_FIRE_CLIP, PISTOL_FIRE_CLIP_FRAMES},
          std::pair{DIRECTED_CLIP, DIRECTED_CLIP_FRAMES},
          std::pair{PLAYER_FALL_CLIP, PLAYER_FALL_CLIP_FRAMES},
          std::pair{PLAYER_DEATH_CLIP, PLAYER_DEATH_CLIP_FRAMES},
          std::pair{PLAYER_HURT_CLIP, PLAYER_HURT_CLIP_FRAMES},
          std::pair{PLAYER_HURT_AIM_CLIP, PLAYER_HURT_CLIP_FRAMES},
          std::pair{PLAYER_RECOVER_CLIP, PLAYER_HURT_CLIP_FRAMES},
          std::pair{PLAYER_RELOAD_CLIP, PLAYER_RELOAD_CLIP_FRAMES},
          std::pair{PLAYER_KNOCKBACK_CLIPS[0], PLAYER_KNOCKBACK_CLIP_FRAMES},
          std::pair{PLAYER_KNOCKBACK_CLIPS[1], PLAYER_KNOCKBACK_CLIP_FRAMES},
          std::pair{PLAYER_KNOCKBACK_CLIPS[2], PLAYER_KNOCKBACK_CLIP_FRAMES}}) {
        animdef::Clip clip;
        clip.name = name;
        clip.start = 1;
        clip.end = uint16_t(1 + frames);
        clip.loop = name == PLAYER_DEATH_CLIP;
        if (name == PLAYER_FALL_CLIP)
            clip.events = {{PLAYER_LOST_EVENT, uint16_t(1 + PLAYER_LOST_EVENT_FRAME)}};
        d.clips.push_back(clip);
    }
    return animdef::write(d);
}

// ---- the creature's clips ----

// The clips of the spawner's creature, kept beside its model at 30 frames to the second. The
// clips its states hold for as long as they move or wait repeat: standing, walking and running
// (each in its hurt form too) and the facing pauses of its root state. The clips its states wait
// out run once: the attacks, whose strike event tests the blow in the middle of the swing and
// whose end event closes the attack, the hit reactions, the turns and the charge's stages.
// The pace is a person's to answer: an attack swings for well over a second, its blow landing
// after six tenths of one (a struck player is back at the ready before the next swing begins), and
// a round that strikes the creature holds it in its reaction for half a second: less than the
// pistol's time between two rounds (a round that meets it in its reaction does it no harm), so
// that every round that hits counts and a person who keeps hitting it keeps it back.
inline const std::string CREATURE_CLIP_FILE = "t25_model_anim.dat";
constexpr uint16_t CREATURE_LOOP_FRAMES = 30, CREATURE_ATTACK_FRAMES = 36, CREATURE_REACTION_FRAMES = 15,
                   CREATURE_TURN_FRAMES = 15, CREATURE_CHARGE_FRAMES = 15;
// Within an attack: the strike, the range over which its limbs are tested, and the end.
constexpr uint16_t CREATURE_STRIKE_FRAME = 18, CREATURE_HIT_RANGE_START = 14, CREATURE_HIT_RANGE_END = 22,
                   CREATURE_ATTACK_END_FRAME = 34;
inline const std::vector<std::string> CREATURE_LOOPED_CLIPS = {
    "t25_idle",   "t25_walk",           "t25_walk_hurt", "t25_run",           "t25_run_hurt",
    "melee_face", "melee_face_damaged", "melee_idle",    "melee_idle_damaged"};
inline const std::vector<std::string> CREATURE_ATTACK_CLIPS = {
    "t25_attack_high", "t25_attack_low", "t25_attack_l", "t25_attack_r", "t25_attack_hurt"};
inline const std::vector<std::string> CREATURE_REACTION_CLIPS = {
    "react_hit",   "react_hit_1",   "react_hit_2",   "react_hit_3",   "react_hit_4",   "react_hit_damaged",
    "react_sever", "react_sever_1", "react_sever_2", "react_sever_3", "react_sever_4", "react_sever_lost"};
inline const std::vector<std::string> CREATURE_TURN_CLIPS = {"t25_turn_l", "t25_turn_r", "t25_turn_l_hurt",
                                                             "t25_turn_r_hurt"};
inline const std::vector<std::string> CREATURE_CHARGE_CLIPS = {"charge_start", "charge_run", "charge_impact",
                                                               "charge_recover"};
// The death: the killing round fells the creature, which falls to its side over two thirds of a
// second and lies there (the clip runs once and holds its last frame).
inline const std::string CREATURE_DEATH_CLIP = narrow(creature_names::kGuardedDeathClip);
constexpr uint16_t CREATURE_DEATH_FRAMES = 20;
// Within an attack the arms swing out from their rest, are held out over the frames whose blow is
// tested, and swing back.
constexpr uint16_t CREATURE_SWING_START = 8, CREATURE_SWING_BACK = 28;

// Where each clip lies on the creature's one timeline, in the order the clip file lists them.
struct ClipSpan {
    std::string name;
    uint16_t start, end;
    bool loop;
};
inline std::vector<ClipSpan> creature_clip_spans() {
    std::vector<ClipSpan> out;
    uint16_t at = 1;
    auto add = [&](const std::string& name, uint16_t frames, bool loop) {
        out.push_back({name, at, uint16_t(at + frames), loop});
        at = uint16_t(at + frames + 1);
    };
    for (const std::string& name : CREATURE_LOOPED_CLIPS) add(name, CREATURE_LOOP_FRAMES, true);
    for (const std::string& name : CREATURE_ATTACK_CLIPS) add(name, CREATURE_ATTACK_FRAMES, false);
    for (const std::string& name : CREATURE_REACTION_CLIPS) add(name, CREATURE_REACTION_FRAMES, false);
    for (const std::string& name : CREATURE_TURN_CLIPS) add(name, CREATURE_TURN_FRAMES, false);
    for (const std::string& name : CREATURE_CHARGE_CLIPS) add(name, CREATURE_CHARGE_FRAMES, false);
    add(CREATURE_DEATH_CLIP, CREATURE_DEATH_FRAMES, false);
    return out;
}
inline bool is_attack_clip(const std::string& name) {
    for (const std::string& a : CREATURE_ATTACK_CLIPS)
        if (a == name) return true;
    return false;
}
inline Bytes creature_clips() {
    animdef::Definition d;
    for (const ClipSpan& span : creature_clip_spans()) {
        animdef::Clip clip;
        clip.name = span.name;
        clip.start = span.start;
        clip.end = span.end;
        clip.loop = span.loop;
        if (is_attack_clip(span.name)) {
            clip.events = {{"strike", uint16_t(span.start + CREATURE_STRIKE_FRAME)},
                           {"attack_end", uint16_t(span.start + CREATURE_ATTACK_END_FRAME)}};
            clip.ranges = {{"hit", uint16_t(span.start + CREATURE_HIT_RANGE_START),
                            uint16_t(span.start + CREATURE_HIT_RANGE_END)}};
        }
        d.clips.push_back(clip);
    }
    return animdef::write(d);
}

}  // namespace standin_level
