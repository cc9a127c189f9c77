// Numbers of the game library's data that the world's helpers share: the fourth component of the
// vectors they write, the ends of a segment's parameter range, the full blend weight of a colour
// mix, the pixel camera's matrix words, and the bounds of the random draws. Chosen once here; the
// stand-in asset writers and the tests read them from this header.
#pragma once

namespace world_k {

// Geometry and colour helpers.
constexpr float VECTOR_W = 0.0f;          // fourth component of every written vector
constexpr float LINE_SCALE = 1.0f;        // direction scale of the point-to-line projection
constexpr float SEGMENT_START = 0.0f;     // parameter of a segment's first end
constexpr float SEGMENT_END = 1.0f;       // parameter of a segment's second end
constexpr float SEGMENT_EPSILON = 1e-6f;  // squared length below which a segment is a point
constexpr float PLANE_EPSILON = 1e-6f;    // |normal . direction| below which a ray is parallel
constexpr float BLEND_FULL = 1.0f;        // weight of the first colour alone
constexpr float ALPHA_SCALE = 255.0f;     // alpha mask: fraction to channel value

// Pixel camera: the off-diagonal and unit words of its matrices, the depth scale (which also
// turns the vertical axis so that y grows downwards) and the depth offset.
constexpr float CAMERA_ZERO = 0.0f;
constexpr float CAMERA_ONE = 1.0f;
constexpr float CAMERA_FLIP = -1.0f;
constexpr float CAMERA_DEPTH = 0.0f;

// Screen scale: the screen the layouts are authored for.
constexpr float REFERENCE_WIDTH = 480.0f;
constexpr float REFERENCE_HEIGHT = 320.0f;
constexpr float SCALE_UNSET = -1.0f;

}  // namespace world_k

namespace world_k {

// Random draws: u is a fraction in (0, 1) from the float generator.
constexpr double DRAW_OFFSET = 0.0;       // probability draw: offset and lower value
constexpr double DRAW_UPPER = 1.0;        // upper bound of the probability and symmetric draws
constexpr double SYMMETRIC_LOWER = -1.0;  // symmetric draw: offset and lower value
constexpr double DIRECTION_SPAN = 1.0;    // direction component: 2u - span, limited to +-span
constexpr double DIRECTION_LOWER = -1.0;
constexpr float DIRECTION_LENGTH = 1.0f;
constexpr double FULL_TURN = 6.283185307179586;  // hemisphere angle per unit draw
constexpr float HEMISPHERE_RADIUS2 = 1.0f;       // squared radius of the hemisphere
constexpr float HEMISPHERE_FLOOR = 0.0f;         // height where the draw lands on the rim
constexpr double HEMISPHERE_OFFSET = 0.0;        // offset and lower value of its own draws
constexpr double HEMISPHERE_UPPER = 1.0;         // upper bound of its own draws
// Cosine and sine at the upper bound (a full turn).
constexpr double FULL_TURN_COS = 1.0;
constexpr double FULL_TURN_SIN = 0.0;

}  // namespace world_k

namespace world_k {

// Values the world starts with and returns to at a level reset.
constexpr float ENVIRONMENT_START = 1.0f;
constexpr float TINT_START = 0.0f;

}  // namespace world_k

namespace world_k {

// Class ids the world tests entities for (slot 3): the player, the class entity types 2 to 5
// share, and the class of the type-109 entity.
constexpr unsigned PLAYER_CLASS_ID = 882001;
constexpr unsigned MARKER_CLASS_ID = 882002;
constexpr unsigned SINGLETON_CLASS_ID = 882003;

// The tag that keeps an appearance out of the world fog, and the name of the tagged helper a
// type-12 entity gets.
constexpr char16_t NO_FOG_TAG[] = u"nofog";
constexpr char16_t TYPE12_HELPER_NAME[] = u"area";

// The two words of an unrotated placement matrix.
constexpr float MATRIX_ONE = 1.0f;
constexpr float MATRIX_ZERO = 0.0f;

}  // namespace world_k

namespace world_k {

// The physics step per frame: seconds per elapsed millisecond, the fixed sub-step length and the
// most sub-steps a frame takes.
constexpr float STEP_PER_MS = 0.001f;
constexpr float FIXED_SUBSTEP = 1.0f / 60.0f;
constexpr int MAX_SUBSTEPS = 5;
// Upper bound of the entity activation range around the target.
constexpr float ACTIVATION_CAP = 40.0f;

}  // namespace world_k

namespace world_k {

// Level start: the log prefix, the folder of the level definitions, the level kinds that choose
// the level mode (the third makes no mode: such a level is not started), and the two scene files
// whose levels take their environment assets from the named sets.
constexpr char16_t LEVEL_LOG_PREFIX[] = u"level ";
constexpr char16_t SCENE_SETUP_SCOPE[] = u"scene set-up";
constexpr char16_t MARKER_SCOPE_PREFIX[] = u"markers ";
constexpr char16_t DEFINITION_FOLDER[] = u"levels/";
constexpr char16_t KIND_STORY[] = u"story";
constexpr char16_t KIND_ARENA[] = u"arena";
constexpr char16_t KIND_NONE[] = u"none";
constexpr char16_t SCENE_NIGHT[] = u"night.m3g";
constexpr char16_t SCENE_CAVE[] = u"cave.m3g";
// Environment assets: the scene objects they come from and the names inside them.
constexpr char16_t ENV_NIGHT_OBJECT[] = u"env_night.m3g";
constexpr char16_t ENV_CAVE_OBJECT[] = u"env_cave.m3g";
constexpr char16_t ENV_DAY_OBJECT[] = u"env_day.m3g";
constexpr char16_t ENV_SKY_OBJECT[] = u"env_sky.m3g";
constexpr char16_t ENV_GLOW[] = u"glow";
constexpr char16_t ENV_HAZE[] = u"haze";
constexpr char16_t ENV_SKY[] = u"sky";
constexpr char16_t ENV_CLOUDS[] = u"clouds";
constexpr char16_t ENV_STARS[] = u"stars";
constexpr char16_t CONTROL_NIGHT_A[] = u"night_a";
constexpr char16_t CONTROL_NIGHT_B[] = u"night_b";
constexpr char16_t CONTROL_CAVE_A[] = u"cave_a";
constexpr char16_t CONTROL_CAVE_B[] = u"cave_b";
// The two environment nodes of the scene set-up.
constexpr char16_t ENV_NODE_A[] = u"env_a";
constexpr char16_t ENV_NODE_B[] = u"env_b";
// Marker node names M1 to M6 and what each spawns: type id and variant.
struct MarkerSpawn {
    const char16_t* name;
    unsigned type;
    unsigned variant;
};
constexpr MarkerSpawn MARKER_SPAWNS[6] = {{u"M1", 3, 0}, {u"M2", 2, 2}, {u"M3", 2, 3},
                                          {u"M4", 2, 4}, {u"M5", 4, 0}, {u"M6", 5, 0}};
// Saved entity records: the member keys, and the record that is not an entity.
constexpr char16_t SAVED_MARKER_KEY[] = u"spawned";
constexpr char16_t SAVED_TYPE_KEY[] = u"type";
constexpr char16_t SAVED_TRANSFORM_KEY[] = u"transform";
constexpr char16_t SAVED_SKIPPED_RECORD[] = u"world";
// The checkpoint a level starts at.
constexpr char16_t START_CHECKPOINT[] = u"start";

}  // namespace world_k

namespace world_k {

// The environment update: the zero and full levels of its ramps, the hidden and shown levels of
// the proximity fades and of the fade layer, the scale that turns a flicker draw into a bucket
// number (0 to 99), the fade layer's epsilon, the squared radius of the planar proximity test,
// and the scroll scale: a texture moving at speed v repeats every SCROLL_SCALE / v milliseconds.
constexpr float ENV_ZERO = 0.0f;
constexpr float ENV_FULL = 1.0f;
constexpr float FADE_HIDDEN = 0.0f;
constexpr float FADE_SHOWN = 1.0f;
constexpr float FLICKER_SCALE = 100.0f;
constexpr float FADE_EPSILON = 0.001f;
constexpr float PLANAR_RADIUS2 = 400.0f;
constexpr float SCROLL_SCALE = 1000.0f;
// The level kind whose levels draw every area (no area culling).
constexpr char16_t KIND_NO_AREA_CULLING[] = u"open";

}  // namespace world_k

namespace world_k {

// Proximity-faded meshes made from level nodes: the tag of the level-info name that allows the
// near kind, the node names of the near and the point kind, the prefix of helper children that
// are taken out, the appearance preset of a node without a mesh, and the alpha a record starts
// at (no computed alpha equals it, so the first frame applies one).
constexpr char16_t LEVEL_INFO_NEAR_TAG[] = u"interior";
constexpr char16_t FADE_NEAR_NAME[] = u"fade_near";
constexpr char16_t FADE_POINT_NAME[] = u"fade_point";
constexpr char16_t FADE_CHILD_REMOVAL_PREFIX[] = u"helper_";
constexpr char16_t FADE_APPEARANCE_PRESET[] = u"faded";
constexpr float FADE_INITIAL_ALPHA = -1.0f;
// Texture-atlas animations of level meshes: frames, grid and the frame-time draw.
constexpr unsigned ATLAS_FRAMES = 24, ATLAS_COLUMNS = 8, ATLAS_ROWS = 8;
constexpr unsigned ATLAS_FRAME_TIME_MIN = 35, ATLAS_FRAME_TIME_END = 45;

}  // namespace world_k

namespace world_k {

// Names of level-art nodes that the scene set-up turns into world records. A node's name begins
// with a prefix, ends with a suffix (at the last occurrence) or contains a tag.
constexpr char16_t WHOLE_MODEL_COLLISION_NAME[] = u"collision";  // a model's root: all of it collides
constexpr char16_t STATIC_COLLISION_PREFIX[] = u"c_";
constexpr char16_t STATIC_COLLISION_SUFFIX[] = u"_col";  // four units
// Level points by kind, in the order they are tested.
struct PointPrefix {
    const char16_t* prefix;
    unsigned kind;
};
constexpr PointPrefix POINT_PREFIXES[6] = {{u"spawn_", 2},  {u"cover_", 8},   {u"look_", 4},
                                           {u"perch_", 16}, {u"patrol_", 32}, {u"exit_", 64}};
constexpr unsigned POINT_KIND_PERCH = 16, POINT_KIND_PATROL = 32;  // kinds that play the model's clips
constexpr char16_t AREA_ANIMATION_SUFFIX[] = u"_ani";              // four units
constexpr char16_t PROXIMITY_FADE_SUFFIX[] = u"_fade";             // five units
constexpr char16_t PROXIMITY_FADE_PREFIXES[3][6] = {u"fade_", u"prox_", u"veil_"};
constexpr char16_t SECONDARY_MARKER_PREFIXES[2][7] = {u"mark2_", u"markb_"};
constexpr char16_t MARKER_PREFIX[] = u"mark_";
constexpr char16_t ORIENTED_MARKER_PREFIX[] = u"omark_";
constexpr char16_t KEEP_TAG[] = u"keep";  // in a model's root name: its oriented markers stay
constexpr char16_t FACING_POINT_PREFIX[] = u"face_";
constexpr char16_t FADE_LAYER_TAG[] = u"fadelayer";
constexpr char16_t FLICKER_SUFFIX_8[] = u"_flicker";       // eight units
constexpr char16_t FLICKER_SUFFIX_12[] = u"_flickerslow";  // twelve units
constexpr char16_t ATLAS_PREFIXES[2][7] = {u"atlas_", u"flame_"};
// A new screen marker's fade ratio (hidden).
constexpr float MARKER_INITIAL_RATIO = 0.0f;

}  // namespace world_k

namespace world_k {

// Scene tint: the blend base (a tint of amount a mixes white and the tint colour with factor
// base - a, so amount 1 is the tint colour alone).
constexpr float TINT_BLEND_BASE = 1.0f;

}  // namespace world_k
