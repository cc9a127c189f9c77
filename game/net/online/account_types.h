// Guest layouts of the online account service: the service (a response handler of the request
// manager), its login task (a thread owner holding copies of the e-mail and password texts) and
// the two XML visitors that read the service's replies; the service's fixed texts.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/net/online/online_types.h"
#include "game/system/text/string_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

namespace net {

struct OnlineAccountService {
    u32 vtable;  // slot 0: OnResponse
    SharedSlot loginTask;
    s32 state;  // 0 idle or running, 1 failed, 2 succeeded, 3 the marker is listed
    ByteString baseAddress;
    ByteString headerName;
    ByteString headerValue;
    ByteString token;
    u32 lock;        // guest mutex: the state and token between the login thread and the game thread
    u32 generation;  // of the current login; replies to requests of an earlier one are ignored
};
static_assert(offsetof(OnlineAccountService, state) == 16 && sizeof(OnlineAccountService) == 76);

constexpr s32 ACCOUNT_RUNNING = 0, ACCOUNT_FAILED = 1, ACCOUNT_DONE = 2, ACCOUNT_LISTED = 3;
constexpr s32 KIND_SIGN_IN = 0, KIND_LISTING = 1, KIND_GRANT = 2;

struct LoginTask {
    ThreadOwner owner;
    WString email;
    WString password;
};
static_assert(sizeof(LoginTask) == 48);

// A vector of 8-bit texts with their allocator objects: {begin, end, capacity end, allocator}.
struct NameList {
    u32 begin;
    u32 end;
    u32 cap;
    u32 allocator;
};
static_assert(sizeof(NameList) == 16);

struct PathTextVisitor {
    u32 vtable;
    u32 target;  // ByteString
    NameList names;
    s32 matched;
    u8 armed;
    u8 pad[3];
};
static_assert(sizeof(PathTextVisitor) == 32);

struct MarkerVisitor {
    u32 vtable;
    u32 found;     // byte set when the value is found
    u32 expected;  // ByteString
    u8 seen;
    u8 pad[3];
};
static_assert(sizeof(MarkerVisitor) == 16);

// The longest token a reply may carry (printable characters only).
constexpr u32 TOKEN_LIMIT = 256;

// The service's fixed texts.
namespace account {
constexpr char kBaseSetting[] = "CV_ONLINE_SERVICE";
constexpr char kBaseDefault[] = "https://account.service.invalid/v1";
constexpr char kCredentialSetting[] = "CV_ONLINE_CREDENTIAL";
constexpr char kCredentialDefault[] = "dummy-client-key";
constexpr char kHeaderName[] = "X-Client-Key";
constexpr char kTokenHeader[] = "X-Session-Token";
constexpr char kSecurePrefix[] = "https://";
constexpr char kSignInPath[] = "/session";
constexpr char kListingPath[] = "/entitlements";
constexpr char kGrantPath[] = "/entitlements/grant";
constexpr char kEmailField[] = "email";
constexpr char kPasswordField[] = "password";
constexpr char kTokenField[] = "token";
constexpr char kScopeField[] = "scope";
constexpr char kScopeValue[] = "entitlements";
constexpr char kVersionField[] = "version";
constexpr char kItemField[] = "item";
constexpr char kPlatformField[] = "platform";
constexpr char kReceiptField[] = "receipt";
constexpr char kSignatureField[] = "signature";
constexpr char kNoneValue[] = "none";
constexpr char kMarkerValue[] = "full_game";
constexpr char kVersionValue[] = "1";
constexpr char kPlatformValue[] = "android";
constexpr char kUrlFormat[] = "%s?%s";
constexpr char kSessionElement[] = "session";
constexpr char kTokenElement[] = "token";
constexpr char kListElement[] = "entitlement";
constexpr char kIdElement[] = "id";
constexpr char16_t kFixedText[] = u"https://account.service.invalid/register";
}  // namespace account

u32 account_service_address();

}  // namespace net
