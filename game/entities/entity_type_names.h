// The entity type names of the level data and their type ids, in the order the type registry
// files them, with the registry's other texts. The level-data writers of tools/ use the same
// table, so the names in the stand-in levels are the ones the game looks up.
#pragma once

#include <cstdint>

namespace entity_types {

struct TypeName {
    const char16_t* name;
    int32_t id;
};

// The first block of the registry's filling.
inline constexpr TypeName kFirstBlock[] = {
    {u"player", 1},
    {u"creature_heavy", 24},
    {u"creature_runner", 25},
    {u"creature_runner_armoured", 26},
    {u"creature_crawler", 27},
    {u"creature_crawler_armoured", 28},
    {u"creature_spitter", 29},
    {u"creature_spitter_armoured", 30},
    {u"creature_flyer", 31},
    {u"creature_flyer_armoured", 32},
    {u"creature_swarm", 34},
    {u"creature_swarm_large", 35},
    {u"creature_swarm_small", 36},
    {u"creature_sentinel", 33},
    {u"companion", 37},
    {u"trigger_zone", 38},
    {u"trigger_zone_39", 39},
    {u"damage_zone", 40},
    {u"trigger_zone_41", 41},
    {u"trigger_zone_42", 42},
    {u"trigger_zone_43", 43},
    {u"trigger_zone_44", 44},
    {u"trigger_zone_45", 45},
    {u"trigger_zone_46", 46},
    {u"trigger_zone_47", 47},
    {u"trigger_zone_48", 48},
    {u"trigger_zone_49", 49},
    {u"zero_gravity_zone", 50},
};

// The second block.
inline constexpr TypeName kSecondBlock[] = {
    {u"breakable_container", 9},
    {u"loot_container", 10},
    {u"lockable_door", 11},
    {u"screen_panel", 68},
    {u"screen_display", 69},
    {u"gameplay_object", 6},
    {u"physics_prop", 7},
    {u"moving_platform", 12},
    {u"platform_stop", 13},
    {u"moving_platform_b", 14},
    {u"platform_stop_b", 15},
    {u"tap_switch", 16},
    {u"shoot_switch", 17},
    {u"covered_shoot_switch", 18},
    {u"supply_station", 19},
    {u"encounter_panel", 20},
    {u"gameplay_object_b", 21},
    {u"unlock_terminal", 22},
    {u"socket_item", 72},
    {u"socket_item_b", 73},
    {u"item_socket", 74},
    {u"explosive_object", 75},
    {u"door_interlock", 83},
    {u"door_break_relay", 84},
    {u"pulse_event_trigger", 85},
    {u"spawn_command_trigger", 86},
    {u"entity_group", 87},
    {u"group_chain_trigger", 88},
    {u"spawn_reset_trigger", 90},
    {u"blackout_action_trigger", 91},
    {u"controller_panel_trigger", 92},
    {u"blackout_state_trigger", 93},
    {u"model_mount_trigger", 94},
    {u"countdown_trigger", 95},
    {u"environment_trigger", 96},
    {u"player_flag_trigger", 97},
    {u"model_swap_trigger", 98},
    {u"static_collider", 99},
    {u"panel_trigger", 100},
    {u"panel_trigger_b", 101},
    {u"player_relocator", 102},
    {u"sound_emitter", 113},
    {u"pickup_item", 67},
    {u"cutscene", 103},
    {u"player_sequence", 104},
    {u"effect_switch", 105},
    {u"persistent_prop", 106},
    {u"falloff_zone", 107},
    {u"falloff_zone_b", 108},
    {u"marker_entity", 112},
    {u"reserved_object", 114},
};

inline constexpr int kNameCount =
    sizeof(kFirstBlock) / sizeof(TypeName) + sizeof(kSecondBlock) / sizeof(TypeName);
static_assert(kNameCount == 79);

// The name of a type id that has none.
inline constexpr char16_t kDefaultTypeName[] = u"unknown";
// The member of an entity's persistent record that holds its type name.
inline constexpr char16_t kTypeMemberKey[] = u"type";

// The model node an entity drops its items from.
inline constexpr char16_t kEmitNodeName[] = u"emit_point";

}  // namespace entity_types
