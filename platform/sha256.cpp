// libmd: a small library, which a program started once per unit loads quickly.

#include <sha2.h>

#include "platform/sha256.h"

namespace platform {

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    char text[SHA256_DIGEST_STRING_LENGTH];
    return SHA256Data(bytes.data(), bytes.size(), text);
}

}  // namespace platform
