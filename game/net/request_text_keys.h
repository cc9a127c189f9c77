// Text table keys of the online request errors, shared by the error text lookup and the writers
// of the text documents. Plain constants only, so host tools can include this header.
#pragma once

namespace requesttextkeys {

// Codes with a text of their own.
struct CodeKey {
    int code;
    const char* key;
};
inline constexpr CodeKey kCodeKeys[] = {
    {-10006, "online_error_10006"},
    {-30003, "online_error_30003"},
    {-30006, "online_error_30006"},
    {-30008, "online_error_30008"},
};
// Every other code, a request without an online service included.
inline constexpr char kGenericKey[] = "online_error";

}  // namespace requesttextkeys
