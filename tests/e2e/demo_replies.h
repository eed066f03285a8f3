// A reply packet for the demo board: seven replies, one of every kind (email,
// a comment to the sysop, host conference messages, an echo reply, netmail, a
// reply in the second network), each text ending in its own marker, and the
// count of each marker on a board afterwards, so that a test sees every reply
// delivered, lost or delivered twice.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "e2e/process.h"
#include "tools/packer.h"

namespace qwk::test {

inline namespace demo_replies {

// Seven replies, one of every kind, each ending in its own marker; with
// `copies` > 1 each comes that many times in a row, word for word (a
// caller's reader sending a reply again).
inline std::string ReplyPacket(const std::string& dir, int copies = 1) {
  auto reply = [](char status, uint16_t conference, const std::string& to, const std::string& text) {
    std::string body = text;
    for (char& c : body) {
      if (c == '\r') c = static_cast<char>(0xE3);
    }
    if (body.size() % 128 != 0) body.append(128 - body.size() % 128, ' ');
    std::string header(128, ' ');
    auto put = [&](size_t at, size_t width, const std::string& v) {
      header.replace(at, width, (v + std::string(width, ' ')).substr(0, width));
    };
    header[0] = status;
    put(1, 7, std::to_string(conference));
    put(8, 8, "04-02-94");
    put(16, 5, "13:05");
    put(21, 25, to);
    put(46, 25, "DEMO CALLER");
    put(71, 25, "Marker");
    put(108, 8, "0");
    put(116, 6, std::to_string(1 + body.size() / 128));
    header[122] = static_cast<char>(0xE1);
    header[123] = static_cast<char>(conference & 0xFF);
    header[124] = static_cast<char>(conference >> 8);
    return header + body;
  };
  std::string id = "MIRLOW";
  std::string file = id + std::string(128 - id.size(), ' ');
  for (const std::string& one :
       {reply('*', 0, "Ann Reader", "See you Friday.\rEND-ONE\r"), reply('~', 1, "SYSOP", "Nice board!\rEND-TWO\r"),
        reply(' ', 1, "ALL", "More coffee.\rEND-THREE\r"), reply(' ', 2, "ALL", "Hello programmers\rEND-FOUR\r"),
        reply(' ', 4, "ALL", "Hello echo\rEND-FIVE\r"), reply('*', 7, "Some Sysop", "Private words\rEND-SIX\r"),
        reply(' ', 9, "ALL", "73\rEND-SEVEN\r")}) {
    for (int k = 0; k < copies; ++k) file += one;
  }
  std::filesystem::create_directories(dir + "/rep");
  WriteFile(dir + "/rep/MIRLOW.MSG", file);
  FILE* sink = std::fopen("/dev/null", "w");
  tools::Pack(LinuxPath(dir + "/mirlow.rep"), {"MIRLOW.MSG"}, LinuxPath(dir + "/rep"), sink);
  std::fclose(sink);
  return ReadFile(dir + "/mirlow.rep");
}

inline const char* const kMarkers[] = {"END-ONE", "END-TWO", "END-THREE", "END-FOUR", "END-FIVE", "END-SIX", "END-SEVEN"};

// How many times each reply's marker is on the board: host email and
// messages, and the area directories.
inline std::map<std::string, int> Delivered(const std::string& board) {
  std::string all, part;
  RunProgram({Bin("mirlow"), "email", "list", board, "--text"}, &part);
  all += part;
  RunProgram({Bin("mirlow"), "message", "list", board, "--text"}, &part);
  all += part;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(board + "/net", ec)) {
    // Messages only: a temporary file a kill left beside them is no post.
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && name.size() > 4 && name.substr(name.size() - 4) == ".msg") {
      all += ReadFile(e.path().string());
    }
  }
  std::map<std::string, int> count;
  for (const char* marker : kMarkers) {
    for (size_t at = all.find(marker); at != std::string::npos; at = all.find(marker, at + 1)) {
      // END-ONE is no prefix of another marker; END-S... are told apart by
      // what follows.
      char next = at + std::strlen(marker) < all.size() ? all[at + std::strlen(marker)] : '\0';
      if (next != 'E' && next != 'V') ++count[marker];
    }
  }
  return count;
}

}  // namespace demo_replies

}  // namespace qwk::test
