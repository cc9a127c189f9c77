// The stand-in values of the tuning record's library constants and the language names the
// start-up sorts languages by. Plain constants only, so that the stand-in asset writers and the
// tests can include this header without the guest toolkit.
//
// Constant n (1 to 144) is kTuningConstants[n]; fields of the record that share a constant share
// its value. Every constant is a float except four colours (0xAARRGGBB); all 144 differ.
#pragma once

#include <bit>
#include <cstdint>

namespace tuning {

constexpr uint32_t flt(float f) { return std::bit_cast<uint32_t>(f); }
constexpr uint32_t colour(uint32_t argb) { return argb; }

inline constexpr uint32_t kTuningConstants[145] = {
    0,                    // no constant 0
    flt(0.0f),            // K1: zero
    flt(1.0f),            // K2: one
    flt(2.0f),            // K3
    flt(0.1375f),         // K4
    flt(0.2f),            // K5
    flt(4.0f),            // K6: a short squared distance (inner fades)
    flt(0.3f),            // K7
    flt(0.5f),            // K8
    flt(6.0f),            // K9
    flt(8.0f),            // K10
    flt(0.25f),           // K11: lift of the navigation graph
    flt(3.0f),            // K12
    flt(0.8f),            // K13
    flt(2.5f),            // K14
    flt(0.05f),           // K15
    flt(1.5f),            // K16
    flt(1.8f),            // K17: the player's height; also its walk to a point and its shortest move
    flt(0.6f),            // K18: default fog value A
    flt(62.0f),           // K19: the standard level scene's field of view (degrees)
    flt(40.0f),           // K20
    flt(200.0f),          // K21: the player's maximum health at upgrade level 0 (room for the blows of
                          // the stand-in creature, which strikes for K34, as the level is walked past it)
    flt(25.0f),           // K22: health added per upgrade level; also a default fog value
    flt(0.45f),           // K23
    flt(3.6f),            // K24: the player's forward walking speed (units per second)
    colour(0xFF283848u),  // K25: fog colour of the world set-up
    flt(1.75f),           // K26
    flt(4.5f),            // K27
    flt(1.2f),            // K28
    flt(0.9f),            // K29
    flt(0.52f),           // K30: the share of the screen width the movement stick takes
    flt(0.1f),            // K31: camera near plane
    flt(600.0f),          // K32: camera far plane
    flt(250.0f),          // K33: the standard level scene's far plane
    flt(52.0f),           // K34: the field of view of the other level scenes and of the weapons' aim
    flt(20.0f),           // K35
    flt(0.65f),           // K36
    flt(0.02f),           // K37
    flt(0.85f),           // K38
    flt(3.5f),            // K39
    flt(12.0f),           // K40
    flt(0.075f),          // K41
    flt(0.55f),           // K42
    flt(15.0f),           // K43
    flt(0.7f),            // K44
    flt(1.1f),            // K45
    flt(0.95f),           // K46
    flt(30.0f),           // K47
    flt(0.12f),           // K48
    flt(2.25f),           // K49
    flt(50.0f),           // K50
    flt(0.3125f),         // K51
    flt(5.5f),            // K52
    flt(0.6875f),         // K53
    flt(14.0f),           // K54
    flt(0.03f),           // K55
    flt(1.35f),           // K56
    flt(9.5f),            // K57
    flt(0.22f),           // K58
    flt(12.5f),           // K59: facing-point and marker range
    flt(3.25f),           // K60
    colour(0xFFB0D8FFu),  // K61: the crosshair overlay's colour in play (light blue)
    flt(18.0f),           // K62
    flt(0.18f),           // K63
    flt(0.28f),           // K64
    flt(75.0f),           // K65
    flt(0.48f),           // K66
    flt(2.75f),           // K67
    flt(0.34f),           // K68: the level creature's trunk radius (its rig's body 8): rounds fired
                          // from a step away meet its body
    flt(1.7f),            // K69: the length of the guarded creatures' capsule
    flt(0.42f),           // K70
    flt(1.9f),            // K71
    flt(6.5f),            // K72
    flt(0.008f),          // K73
    flt(100.5f),          // K74
    flt(0.33f),           // K75
    flt(11.0f),           // K76
    flt(5.9f),            // K77: the level creature's health (three rounds of the pistol at its front)
    flt(4.25f),           // K78
    colour(0xFFFFB000u),  // K79: player and weapon highlight colour
    flt(0.16f),           // K80
    flt(1.45f),           // K81
    flt(32.0f),           // K82
    flt(0.72f),           // K83
    flt(0.26f),           // K84
    colour(0xFF80D0FFu),  // K85: in-game controller and entity accent colour
    flt(13.5f),           // K86
    flt(0.58f),           // K87
    flt(2.1f),            // K88
    flt(45.0f),           // K89
    flt(0.066f),          // K90
    flt(3.75f),           // K91
    flt(0.38f),           // K92
    flt(16.5f),           // K93
    flt(0.92f),           // K94
    flt(1.05f),           // K95
    flt(0.14f),           // K96
    flt(60.0f),           // K97
    flt(0.31f),           // K98
    flt(5.25f),           // K99
    flt(0.44f),           // K100
    flt(8.5f),            // K101
    flt(0.11f),           // K102
    flt(27.0f),           // K103
    flt(0.77f),           // K104
    flt(1.6f),            // K105
    flt(0.205f),          // K106
    flt(36.5f),           // K107
    flt(0.62f),           // K108
    flt(2.4f),            // K109
    flt(0.017f),          // K110
    flt(7.25f),           // K111
    flt(0.5125f),         // K112
    flt(120.0f),          // K113
    flt(0.83f),           // K114
    flt(1.28f),           // K115
    flt(0.093f),          // K116
    flt(19.5f),           // K117
    flt(0.36f),           // K118
    flt(4.75f),           // K119
    flt(0.24f),           // K120
    flt(90.0f),           // K121
    flt(0.68f),           // K122
    flt(1.38f),           // K123
    flt(0.057f),          // K124
    flt(21.0f),           // K125
    flt(0.47f),           // K126
    flt(6.25f),           // K127
    flt(0.135f),          // K128
    flt(48.0f),           // K129
    flt(0.88f),           // K130
    flt(1.72f),           // K131
    flt(0.029f),          // K132
    flt(2.9f),            // K133
    flt(0.405f),          // K134
    flt(10.5f),           // K135
    flt(0.255f),          // K136
    flt(150.0f),          // K137
    flt(0.745f),          // K138
    flt(1.115f),          // K139
    flt(0.0125f),         // K140
    flt(26.5f),           // K141
    flt(0.53f),           // K142
    flt(3.1f),            // K143
    flt(0.172f),          // K144
};

// The constants whose role the readers make plain.
inline constexpr uint32_t K_HEALTH_BASE = 21;  // +224
inline constexpr uint32_t K_HEALTH_STEP = 22;  // +228
inline constexpr uint32_t K_CAMERA_NEAR = 31;  // +512
inline constexpr uint32_t K_CAMERA_FAR = 32;   // +516
inline constexpr uint32_t K_FOG_COLOUR = 25;   // +296

// The languages of class one (the start-up writes 1 into the record's language-class word when
// the profile's language is one of them, else 2).
inline constexpr char16_t kLanguagesClassOne[3][4] = {u"ja", u"ko", u"zh"};

}  // namespace tuning
