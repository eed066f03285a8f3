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

}  // namespace qwk
