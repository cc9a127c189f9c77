// Guest layouts of the connection record under every HTTP connection, its SSL 3.0 state, the
// cipher-suite table, the parsed server certificate with its distinguished names, the trusted
// list and the algorithm table; the connection states and the certificate limits.
#pragma once

#include <cstddef>

#include "game/net/crypto/crypto_types.h"
#include "game/net/lib/lib_types.h"
#include "game/net/transport/transport_types.h"
#include "guest.h"

namespace net {

// ---- certificates ----

struct DistinguishedName {
    char attribute1[32];
    char attribute2[32];
    char attribute3[32];
    char attribute4[32];
    char attribute5[256];  // every value of the attribute, joined with the separator
    char commonName[64];
};
static_assert(sizeof(DistinguishedName) == 448);

constexpr u32 SERIAL_MAX = 32;
constexpr u32 SIGNATURE_MAX = 512;
constexpr u32 MODULUS_MAX = 512;
constexpr u32 EXPONENT_MAX = 16;
constexpr u32 ALT_NAMES_SIZE = 512;

struct CertificateRecord {
    DistinguishedName issuer;
    DistinguishedName subject;
    char notBefore[32];
    char notAfter[32];
    char altNames[ALT_NAMES_SIZE];  // DNS names of the subject alternative names, joined with ','
    u32 serialLength;
    u8 serial[SERIAL_MAX];
    u32 signatureAlgorithm;
    u32 signatureLength;
    u8 signature[SIGNATURE_MAX];
    u32 publicKeyAlgorithm;
    u32 modulusLength;
    u8 modulus[MODULUS_MAX];
    u32 exponentLength;
    u8 exponent[EXPONENT_MAX];
    u32 digestLength;
    u8 digest[20];
    u8 altNamesPresent;  // the certificate carries the extension (its names then rule)
    u8 isAuthority;      // basic constraints with the authority flag set
    u8 pad[2];
};
static_assert(offsetof(CertificateRecord, notBefore) == 896 &&
              offsetof(CertificateRecord, serialLength) == 1472);
static_assert(offsetof(CertificateRecord, digest) == 2572 && sizeof(CertificateRecord) == 2596);

// Ids of the algorithm table.
constexpr u32 ALG_ATTRIBUTE_1 = 1, ALG_ATTRIBUTE_5 = 5, ALG_COMMON_NAME = 6, ALG_ALT_NAME = 7, ALG_RSA = 8,
              ALG_MD2_RSA = 9, ALG_MD5_RSA = 10, ALG_SHA1_RSA = 11, ALG_BASIC_CONSTRAINTS = 12;

struct AlgorithmEntry {
    u32 id;
    u32 oidLength;
    u8 oid[16];
};
static_assert(sizeof(AlgorithmEntry) == 24);

struct TrustedCertificate {
    DistinguishedName name;
    u32 modulusLength;
    u32 modulus;  // big-endian bytes
    u32 exponentLength;
    u8 exponent[16];
    AllocPair alloc;
    u32 attached;  // CertificateRecord to verify before the entry is trusted, or 0
    u32 next;
};
static_assert(sizeof(TrustedCertificate) == 492);

// The head of the trusted list (empty: nothing is trusted).
extern u32 g_trusted_certificates;
// Adds an entry for a parsed certificate (its subject and key); with `attach` the certificate
// itself is kept and must verify against the rest of the list before the entry is trusted.
u32 trusted_add(const CertificateRecord& cert, bool attach, u32 sp);
void trusted_clear(u32 sp);

// ---- cipher suites ----

struct CipherSuiteDescriptor {
    u8 code[2];
    u8 unused;
    u8 keyLength;
    u8 kind;       // 1 RC4, 2 AES-CBC
    u8 macLength;  // 16 MD5, 20 SHA-1
    u8 flagBit;
};
static_assert(sizeof(CipherSuiteDescriptor) == 7);
constexpr u8 CIPHER_RC4 = 1, CIPHER_AES = 2;
// Suite flags: bit 0 RC4-SHA, bit 1 RC4-MD5, bit 2 AES128-SHA, bit 3 AES256-SHA.
constexpr u32 SUITES_RC4 = 0x3, SUITES_AES = 0xC, SUITES_DEFAULT = SUITES_AES;

extern const CipherSuiteDescriptor kCipherSuites[4];

// ---- SSL state ----

constexpr u32 SSL_OUTPUT_SIZE = 16384;
constexpr u32 SSL_INPUT_SIZE = 17408;
constexpr u32 SSL_WRITE_MAX = 16000;

struct SslState {
    u32 writeSequence;
    s32 outputPosition;
    s32 outputLength;
    u32 readSequence;
    s32 inputReceived;
    s32 inputLength;
    s32 readPosition;
    u32 recordReady;
    u32 suite;  // CipherSuiteDescriptor, or 0
    u8 clientRandom[32];
    u8 serverRandom[32];
    u8 preMaster[48];
    u8 master[48];
    u8 keyBlock[192];
    u32 serverMacSecret, clientMacSecret, serverWriteKey, clientWriteKey, serverIv, clientIv;
    Md5Context handshakeMd5;
    Sha1Context handshakeSha1;
    Rc4Context rc4A;
    Rc4Context rc4B;
    AesCbcContext aesRead;
    AesCbcContext aesWrite;
    CertificateRecord serverCertificate;
    u8 output[SSL_OUTPUT_SIZE];
    u8 input[SSL_INPUT_SIZE];
};
static_assert(offsetof(SslState, clientRandom) == 36 && offsetof(SslState, keyBlock) == 196);

// ---- connection record ----

constexpr u32 HOST_NAME_SIZE = 256;

struct HttpConnection {
    u32 socket;    // SocketRecord, or 0 when closed
    u32 resolver;  // pending ResolverRequest, or 0
    AllocPair alloc;
    char host[HOST_NAME_SIZE];
    SockAddrIn server;
    s32 state;
    u32 closed;
    u32 ssl;  // SslState, or 0 for a plain connection
    DistinguishedName unverifiedIssuer;
    u32 suiteFlags;
    u8 acceptUnverified;
    u8 socketOption;
    u8 issuerRecorded;
    u8 closeNotify;  // the peer ended the SSL connection with close_notify
};
static_assert(offsetof(HttpConnection, server) == 272 && offsetof(HttpConnection, unverifiedIssuer) == 300);
static_assert(sizeof(HttpConnection) == 756);

// Connection states.
constexpr s32 CONN_IDLE = 0, CONN_RESOLVING = 1, CONN_ADDRESS_KNOWN = 2, CONN_CONNECTING = 3, CONN_HELLO = 20,
              CONN_SERVER_HELLO = 21, CONN_KEY_EXCHANGE = 22, CONN_CHANGE_CIPHER = 23, CONN_FINISHED = 24,
              CONN_AWAIT_CHANGE = 25, CONN_AWAIT_FINISHED = 26, CONN_SSL_OPEN = 30, CONN_PLAIN_OPEN = 31,
              CONN_FAIL_RESOLVE = 4097, CONN_FAIL_CONNECT = 4098, CONN_FAIL_CERTIFICATE = 4099,
              CONN_FAIL_HOST = 4100, CONN_FAIL_CHAIN = 4101, CONN_FAIL_HANDSHAKE = 4102,
              CONN_FAIL_RECORD_SIZE = 4103;
constexpr s32 CONN_FAILED_BIT = 4096;

// Chain check results.
constexpr s32 CHAIN_NOT_TRUSTED = -28, CHAIN_SELF_SIGNED_BAD = -30;

}  // namespace net
