// Little-endian field access for the fixed binary layouts the door shares
// with the host kernel, the QWK packet and the FidoNet tools. Every layout is
// read and written field by field at its documented offset, never by casting a
// struct onto bytes, so the code is independent of the host's byte order and
// of structure padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qwk {

inline void EncodeFixed16(uint8_t* dst, uint16_t value) {
  dst[0] = static_cast<uint8_t>(value);
  dst[1] = static_cast<uint8_t>(value >> 8);
}

inline void EncodeFixed32(uint8_t* dst, uint32_t value) {
  dst[0] = static_cast<uint8_t>(value);
  dst[1] = static_cast<uint8_t>(value >> 8);
  dst[2] = static_cast<uint8_t>(value >> 16);
  dst[3] = static_cast<uint8_t>(value >> 24);
}

inline void EncodeFixed64(uint8_t* dst, uint64_t value) {
  EncodeFixed32(dst, static_cast<uint32_t>(value));
  EncodeFixed32(dst + 4, static_cast<uint32_t>(value >> 32));
}

inline uint16_t DecodeFixed16(const uint8_t* src) {
  return static_cast<uint16_t>(src[0] | (src[1] << 8));
}

inline uint32_t DecodeFixed32(const uint8_t* src) {
  return static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
         (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
}

inline uint64_t DecodeFixed64(const uint8_t* src) {
  return static_cast<uint64_t>(DecodeFixed32(src)) |
         (static_cast<uint64_t>(DecodeFixed32(src + 4)) << 32);
}

inline int16_t DecodeSigned16(const uint8_t* src) {
  return static_cast<int16_t>(DecodeFixed16(src));
}

inline int32_t DecodeSigned32(const uint8_t* src) {
  return static_cast<int32_t>(DecodeFixed32(src));
}

// A NUL-terminated text field of `width` bytes. Reading never runs past the
// field even when the stored bytes carry no NUL.
inline size_t FieldLength(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
}

// A text field as a string: up to its NUL, or its whole width without one.
inline std::string TextField(const uint8_t* field, size_t width) {
  return std::string(reinterpret_cast<const char*>(field), FieldLength(field, width));
}

// Copies a text field into `out` (capacity `outSize`, always NUL-terminated).
inline void GetTextField(const uint8_t* field, size_t width, char* out, size_t outSize) {
  if (outSize == 0) return;
  size_t n = FieldLength(field, width);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

// Stores `text` into a text field of `width` bytes: at most width - 1
// characters and a NUL, the rest of the field zero.
inline void PutTextField(uint8_t* field, size_t width, const char* text) {
  if (width == 0) return;
  std::memset(field, 0, width);
  size_t n = std::strlen(text);
  if (n > width - 1) n = width - 1;
  std::memcpy(field, text, n);
}

}  // namespace qwk
