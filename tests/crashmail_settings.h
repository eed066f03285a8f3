// CrashMail's configuration for the tests that run it on a board's areas:
// its working directories under `root` (made here), the board's address
// 2:250/12 with one link 2:250/1, the high-water mark kept in 1.msg, a BAD
// area, and the given echo areas (tag, directory), each exported to the link.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "door_fixture.h"

namespace qwk::test {

inline void WriteCrashMailSettings(const std::string& root,
                                   const std::vector<std::pair<std::string, std::string>>& areas,
                                   const std::string& netmailDir = "") {
  for (const char* d : {"in", "out", "tmp", "pkt", "bad"}) std::filesystem::create_directories(root + "/" + d);
  std::string prefs = "SYSOP \"Sysop\"\n"
                      "LOGFILE \"" + root + "/crashmail.log\"\n"
                      "LOGLEVEL 6\n"
                      "DUPEFILE \"" + root + "/dupes\" 200\n"
                      "DUPEMODE IGNORE\n"
                      "INBOUND \"" + root + "/in\"\n"
                      "OUTBOUND \"" + root + "/out\"\n"
                      "TEMPDIR \"" + root + "/tmp\"\n"
                      "CREATEPKTDIR \"" + root + "/tmp\"\n"
                      "PACKETDIR \"" + root + "/pkt\"\n"
                      "STATSFILE \"" + root + "/stats\"\n"
                      "MSG_HIGHWATER\n"
                      "AKA 2:250/12\n"
                      "NODE 2:250/1 \"\" \"\"\n";
  if (!netmailDir.empty()) prefs += "NETMAIL \"NETMAIL\" 2:250/12 MSG \"" + netmailDir + "\"\n";
  prefs += "AREA \"BAD\" 2:250/12 MSG \"" + root + "/bad\"\n";
  for (const auto& [tag, directory] : areas) {
    prefs += "AREA \"" + tag + "\" 2:250/12 MSG \"" + directory + "\"\nEXPORT 2:250/1\n";
  }
  WriteFile(root + "/crashmail.prefs", prefs);
}

}  // namespace qwk::test
