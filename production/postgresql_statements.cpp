#include "production/postgresql_statements.h"

#include <fmt/format.h>

#include <cstdint>

namespace production::sql {

// FNV-1a over the text and the types: stable across builds and machines, as a name shared by
// every client of a server must be.
std::string PreparedStatements::NameOf(const std::string& sql, const std::vector<unsigned>& types) {
    std::uint64_t hash = 14695981039346656037ULL;
    auto add = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (const char c : sql) {
        add(static_cast<unsigned char>(c));
    }
    for (const unsigned type : types) {
        add(0);
        for (int shift = 0; shift < 32; shift += 8) {
            add(static_cast<unsigned char>(type >> shift));
        }
    }
    return fmt::format("morlind_{:016x}", hash);
}

PreparedStatements::Use PreparedStatements::Next(const std::string& name) {
    if (stopped) {
        return Use::Unnamed;
    }
    const auto [found, first] = seen.try_emplace(name, false);
    if (first) {
        return Use::Unnamed;
    }
    return found->second ? Use::Prepared : Use::Prepare;
}

void PreparedStatements::Made(const std::string& name) {
    seen[name] = true;
}

void PreparedStatements::Stop() {
    stopped = true;
    seen.clear();
}

void PreparedStatements::Forget() {
    for (auto& [name, prepared] : seen) {
        prepared = false;
    }
}

}  // namespace production::sql
