#include "board/password.h"

#include <crypt.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace qwk::board {

namespace {

// crypt_rn's answer, or empty; its work area is large, so on the heap.
std::string Crypt(const std::string& password, const char* setting) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* out = crypt_rn(password.c_str(), setting, data.get(), sizeof(crypt_data));
  // A failed crypt may answer with a string starting with '*'.
  if (!out || out[0] == '*') return {};
  std::string hash = out;
  std::memset(data.get(), 0, sizeof(crypt_data));
  return hash;
}

// A fresh yescrypt setting (its salt from the system's random source).
std::string NewSetting(std::string* error) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof(setting))) {
    if (error) *error = std::string("cannot make a salt: ") + std::strerror(errno);
    return {};
  }
  return setting;
}

}  // namespace

std::string HashPassword(const std::string& password, std::string* error) {
  std::string setting = NewSetting(error);
  if (setting.empty()) return {};
  std::string hash = Crypt(password, setting.c_str());
  if (hash.empty()) *error = "libcrypt cannot hash with yescrypt";
  return hash;
}

bool PasswordMatches(const std::string& password, const std::string& hash) {
  if (hash.rfind("$y$", 0) != 0) {
    // The same work against a throw-away salt, then no.
    std::string setting = NewSetting(nullptr);
    if (!setting.empty()) Crypt(password, setting.c_str());
    return false;
  }
  std::string again = Crypt(password, hash.c_str());
  if (again.size() != hash.size() || again.empty()) return false;
  // Compared in constant time.
  unsigned char diff = 0;
  for (size_t i = 0; i < hash.size(); ++i) diff |= static_cast<unsigned char>(again[i] ^ hash[i]);
  return diff == 0;
}

bool AcceptablePassword(const std::string& password, std::string* why) {
  if (password.size() < 6) {
    *why = "a password has at least 6 characters";
    return false;
  }
  if (password.size() > 128) {
    *why = "a password has at most 128 characters";
    return false;
  }
  for (unsigned char c : password) {
    if (c < 0x20 || c == 0x7F) {
      *why = "a password has no control characters";
      return false;
    }
  }
  return true;
}

}  // namespace qwk::board
