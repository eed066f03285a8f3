// A quick 32-bit checksum (FNV-1a) for telling whether two byte strings are
// the same: a reply file seen again, a message already posted. Not for
// anything an adversary must not forge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qwk {

constexpr uint32_t kChecksumStart = 2166136261u;

// Goes on from `hash` (kChecksumStart for a fresh one) over `n` bytes.
inline uint32_t Checksum(const void* data, size_t n, uint32_t hash = kChecksumStart) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 16777619u;
  return hash;
}

inline uint32_t Checksum(const std::string& bytes, uint32_t hash = kChecksumStart) {
  return Checksum(bytes.data(), bytes.size(), hash);
}

// The same in 64 bits (FNV-1a 64), where many fingerprints are kept and
// compared for a long time and a chance equality must stay out of reach.
constexpr uint64_t kChecksum64Start = 14695981039346656037ull;

inline uint64_t Checksum64(const void* data, size_t n, uint64_t hash = kChecksum64Start) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

}  // namespace qwk
