// Java classes, methods and signatures of the asset calls the game makes through JNI (the
// platform file layer's bindings and the audio file layer's asset backend both look them up).
#pragma once

namespace assetjava {

inline constexpr char kInputStream[] = "java/io/InputStream";
inline constexpr char kRead[] = "read";
inline constexpr char kReadSig[] = "([BII)I";
inline constexpr char kClose[] = "close";
inline constexpr char kCloseSig[] = "()V";
inline constexpr char kSkip[] = "skip";
inline constexpr char kSkipSig[] = "(J)J";
inline constexpr char kAvailable[] = "available";
inline constexpr char kAvailableSig[] = "()I";
inline constexpr char kOpen[] = "open";
inline constexpr char kOpenSig[] = "(Ljava/lang/String;)Ljava/io/InputStream;";
inline constexpr char kOpenFd[] = "openFd";
inline constexpr char kOpenFdSig[] = "(Ljava/lang/String;)Landroid/content/res/AssetFileDescriptor;";
inline constexpr char kList[] = "list";
inline constexpr char kListSig[] = "(Ljava/lang/String;)[Ljava/lang/String;";
inline constexpr char kDescriptor[] = "android/content/res/AssetFileDescriptor";
inline constexpr char kGetLength[] = "getLength";
inline constexpr char kGetLengthSig[] = "()J";

}  // namespace assetjava
