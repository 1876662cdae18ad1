// Windows: the system's own SHA-256 (bcrypt.dll, in every Windows since Vista).

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format off: bcrypt.h needs windows.h first
#include <bcrypt.h>
// clang-format on

#include <array>
#include <stdexcept>

#include "platform/sha256.h"
#include "platform/text_format.h"

namespace platform {

namespace {

// The digest of `bytes`; false when the system's provider fails.
bool Digest(std::span<const std::uint8_t> bytes, std::array<UCHAR, 32>& digest) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return false;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool done = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    done = done && BCRYPT_SUCCESS(::BCryptHashData(hash, const_cast<UCHAR*>(bytes.data()),
                                                   static_cast<ULONG>(bytes.size()), 0));
    done = done && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(),
                                                     static_cast<ULONG>(digest.size()), 0));
    if (hash != nullptr) {
        ::BCryptDestroyHash(hash);
    }
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return done;
}

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    std::array<UCHAR, 32> digest{};
    if (!Digest(bytes, digest)) {
        throw std::runtime_error("the system's SHA-256 failed");
    }
    return LowerHexBytes(digest);
}

}  // namespace platform
