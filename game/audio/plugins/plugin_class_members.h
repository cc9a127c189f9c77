// Constants of the plug-in class size callbacks that their callers and tests share.
#pragma once

namespace audio {

// Delay-buffer node size: frames = seconds x this + the bias, converted toward zero.
constexpr float kDelayFramesPerSecond = 48000.0f;
constexpr float kDelayFramesBias = 0.5f;

// Starting value of word 8 of the nodes whose initialiser sets it.
constexpr float kNodeWord8Initial = 1.0f;

}  // namespace audio
