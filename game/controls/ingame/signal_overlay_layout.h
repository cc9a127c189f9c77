// The signal overlay: a timed full-screen sequence started by a level entity (blinking icon with
// beeps, a collapsing white rectangle on black, scrolling noise with a rolling band and scan
// lines) that fires a named output of the entity when it hands control back.
#pragma once

#include "game/core/sync_types.h"
#include "guest.h"

// Phases of the sequence; Idle is the state at construction and after a run without an entity.
enum SignalPhase : s32 {
    SIGNAL_BEEPS = 0,
    SIGNAL_COLLAPSE = 1,
    SIGNAL_NOISE = 2,
    SIGNAL_LEAVE = 3,
    SIGNAL_HANDBACK = 4,
    SIGNAL_IDLE = 5,
};

struct SignalOverlay {
    u32 vtable;
    SharedSlot activator;  // Entity that started the sequence; its pointer sits at +4
    s32 phase;
    s32 phaseTime;                                                             // ms since the phase began
    SharedSlot scanLineImage, bandImage, iconImage, noiseImageA, noiseImageB;  // ImageFrame
    s32 blinkCounter;
    s32 blinkTimer;  // ms
    float rectHeight, rectWidth;
    s32 holdTimer;  // ms
    float bandY;
    float noiseAX, noiseAY, noiseBX, noiseBY;
    SharedSlot noiseSound;  // SoundHandle
    u32 spare[4];
};
static_assert(sizeof(SignalOverlay) == 152);

// Tuning words of the sequence (word index x 4 into the tuning record).
enum : u32 {
    SIGNAL_T_ICON_SCALE = 940 * 4,      // float
    SIGNAL_T_BEEP_DURATION = 941 * 4,   // ms
    SIGNAL_T_FIRST_BLINK = 942 * 4,     // ms
    SIGNAL_T_BLINK = 943 * 4,           // ms
    SIGNAL_T_BLACK_HOLD = 944 * 4,      // ms
    SIGNAL_T_BAND_SPEED = 945 * 4,      // float, pixels per second
    SIGNAL_T_NOISE_DURATION = 946 * 4,  // ms
    SIGNAL_T_RECT_H_RATE = 947 * 4,     // float, pixels per second
    SIGNAL_T_RECT_W_RATE = 948 * 4,     // float, pixels per second
    SIGNAL_T_RECT_END = 949 * 4,        // integer pixels
    SIGNAL_T_NOISE_A_X = 950 * 4,       // integer pixels per second
    SIGNAL_T_NOISE_A_Y = 951 * 4,
    SIGNAL_T_NOISE_B_X = 952 * 4,
    SIGNAL_T_NOISE_B_Y = 953 * 4,
};

// Values the sequence starts from and draws with.
constexpr float kSignalTimeUnit = 1000.0f;
constexpr float kSignalBandStart = 0.0f;
constexpr float kSignalRectRest = 0.0f;
constexpr float kSignalNoiseStart = 0.0f;
constexpr float kSignalCentre = 0.5f;
constexpr float kSignalBandHeight = 96.0f;
constexpr s32 kSignalBandSourceHeight = 32;
constexpr s32 kSignalScanLineStep = 80;
constexpr u32 kSignalNoiseFill = 0xFF000000u;
constexpr u32 kSignalBandColour = 0x80FFFFFFu;
constexpr u32 kSignalEndFill = 0xFF000000u;
constexpr char16_t kSignalBeepSound[] = u"signal_beep";
constexpr char16_t kSignalNoiseSound[] = u"signal_noise";
constexpr float kSignalSoundPosition = 0.0f;  // each of the noise sound's four position floats
// The sequence's images among the HUD's named textures, in the order the overlay looks them up.
constexpr char16_t kSignalScanLineImage[] = u"signal_scanlines";
constexpr char16_t kSignalBandImage[] = u"signal_band";
constexpr char16_t kSignalIconImage[] = u"signal_icon";
constexpr char16_t kSignalNoiseImageA[] = u"signal_noise_a";
constexpr char16_t kSignalNoiseImageB[] = u"signal_noise_b";
constexpr char16_t kSignalOutputName[] = u"signal_done";
extern s32 g_signal_overlay_limits[6];
