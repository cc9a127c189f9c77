// The game library's natives that the host calls, by name, and the start-up step whose run calls
// each; the start-up refuses a library that lacks one its steps need.
#pragma once

#define CV_NATIVE(cls, method) "Java_com_qx_nimbus_" cls "_" method

inline constexpr char NATIVE_CREATE[] = CV_NATIVE("MainActivity", "NativeOnCreate");
inline constexpr char NATIVE_RESUME[] = CV_NATIVE("MainActivity", "NativeOnResume");
inline constexpr char NATIVE_PAUSE[] = CV_NATIVE("MainActivity", "NativeOnPause");
inline constexpr char NATIVE_UPDATE[] = CV_NATIVE("MainActivity", "NativeOnUpdate");
inline constexpr char NATIVE_SURFACE_CREATED[] = CV_NATIVE("AndroidRenderer", "NativeOnSurfaceCreated");
inline constexpr char NATIVE_SURFACE_CHANGED[] = CV_NATIVE("AndroidRenderer", "NativeOnSurfaceChanged");
inline constexpr char NATIVE_DRAW_FRAME[] = CV_NATIVE("AndroidRenderer", "NativeOnDrawFrame");
inline constexpr char NATIVE_POINTER[] = CV_NATIVE("TouchSurfaceAndroid", "NativeOnPointerEvent");
inline constexpr char NATIVE_POINTER_DOWN_ID[] =
    CV_NATIVE("TouchSurfaceAndroid", "NativeGetIdRawPointerDown");
inline constexpr char NATIVE_POINTER_MOVE_ID[] =
    CV_NATIVE("TouchSurfaceAndroid", "NativeGetIdRawPointerMove");
inline constexpr char NATIVE_POINTER_UP_ID[] = CV_NATIVE("TouchSurfaceAndroid", "NativeGetIdRawPointerUp");
inline constexpr char NATIVE_TOUCHSCREEN_ID[] =
    CV_NATIVE("ModuleCatalog", "NativeGetModuleTypeIdTouchScreen");
inline constexpr char NATIVE_TOUCHPAD_ID[] = CV_NATIVE("ModuleCatalog", "NativeGetModuleTypeIdTouchPad");
inline constexpr char NATIVE_KEYBOARD_ID[] =
    CV_NATIVE("ModuleCatalog", "NativeGetModuleTypeIdPhysicalKeyboard");
inline constexpr char NATIVE_KEY_DOWN[] = CV_NATIVE("KeyboardAndroid", "NativeOnKeyDown");
inline constexpr char NATIVE_KEY_UP[] = CV_NATIVE("KeyboardAndroid", "NativeOnKeyUp");
inline constexpr char NATIVE_ACCELERATION[] =
    CV_NATIVE("AccelerometerAndroidDelegate", "NativeOnAcceleration");
inline constexpr char NATIVE_AUDIO_INIT[] = "Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init";
inline constexpr char NATIVE_AUDIO_RELEASE[] = "Java_com_qx_QXAudioCore_AndroidQXAudioCore_Release";

#undef CV_NATIVE

struct HostNative {
    const char* name;
    const char* step;  // the CV_STEPS step whose run calls it
};

// The activity's lifecycle and the audio start come with "create"; the frame loop delivers
// input, the accelerometer and size changes.
inline constexpr HostNative HOST_NATIVES[] = {
    {NATIVE_CREATE, "create"},
    {NATIVE_RESUME, "create"},
    {NATIVE_PAUSE, "create"},
    {NATIVE_AUDIO_INIT, "create"},
    {NATIVE_AUDIO_RELEASE, "create"},
    {NATIVE_SURFACE_CREATED, "surface"},
    {NATIVE_SURFACE_CHANGED, "surface"},
    {NATIVE_SURFACE_CHANGED, "frame"},
    {NATIVE_DRAW_FRAME, "frame"},
    {NATIVE_UPDATE, "frame"},
    {NATIVE_POINTER, "frame"},
    {NATIVE_POINTER_DOWN_ID, "frame"},
    {NATIVE_POINTER_MOVE_ID, "frame"},
    {NATIVE_POINTER_UP_ID, "frame"},
    {NATIVE_TOUCHSCREEN_ID, "frame"},
    {NATIVE_TOUCHPAD_ID, "frame"},
    {NATIVE_KEYBOARD_ID, "frame"},
    {NATIVE_KEY_DOWN, "frame"},
    {NATIVE_KEY_UP, "frame"},
    {NATIVE_ACCELERATION, "frame"},
};
