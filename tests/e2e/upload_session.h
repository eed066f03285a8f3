// A caller on a demo board, driven through choice U (and D, from
// DownloadSession) by the real mirlow and qwkdoor programs on a
// pseudo-terminal. The demo board's transfers are local: the reply packet
// is taken from BOARD/uploads/.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "e2e/download_session.h"
#include "e2e/process.h"
#include "reply/reply_fixture.h"

namespace qwk::test {

struct ZipMember {
  std::string name;
  std::string bytes;
};

// A ZIP archive with exactly these member names (hostile ones included).
inline std::string Zip(const std::string& path, const std::vector<ZipMember>& members) {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za) return {};
  for (const ZipMember& m : members) {
    zip_source_t* src = zip_source_buffer(za, m.bytes.data(), m.bytes.size(), 0);
    if (!src || zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_RAW) < 0) {
      zip_discard(za);
      return {};
    }
  }
  zip_close(za);
  return ReadFile(path);
}

class UploadSession : public DownloadSession {
 protected:
  // Waits until `text` shows after position `from` of the output.
  static bool WaitAfter(Process& door, const std::string& text, size_t from, int seconds) {
    return door.WaitFrom(text, from, seconds) != std::string::npos;
  }

  // The caller picks U and Zmodem with `packet` in the uploads; then quits
  // at the menu (when it comes back). Returns the door's output.
  // `ends`: the door is expected to end by itself.
  std::string Upload(const std::string& packet, int* code = nullptr, bool ends = false, int seconds = 60) {
    std::filesystem::create_directories(board + "/uploads/DEMOCALL");
    WriteFile(board + "/uploads/DEMOCALL/mirlow.rep", packet);
    Process door({Bin("mirlow"), "run", board, "--line", "0", "--user", "Demo Caller"});
    EXPECT_TRUE(door.WaitFor(kMenu)) << door.output;
    size_t menu = door.output.find(kMenu) + 1;
    door.Send("u\r");
    EXPECT_TRUE(door.WaitFor("Upload with [X]modem, [Y]modem, [Z]modem or [Q]uit: ")) << door.output;
    door.Send("z\r");
    if (!ends && WaitAfter(door, kMenu, menu, seconds)) door.Send("q\r");
    int exit = door.Wait(30);
    if (code) *code = exit;
    return door.output;
  }

  std::string Mirlow(std::vector<std::string> words) {
    std::vector<std::string> argv = {Bin("mirlow")};
    argv.insert(argv.end(), words.begin(), words.end());
    std::string out;
    EXPECT_EQ(RunProgram(argv, &out), 0) << out;
    return out;
  }

  std::string Rep(const std::string& replies, const std::string& id = "MIRLOW") {
    return Zip(dir / "made.rep", {{id + ".MSG", BbsIdBlock(id) + replies}});
  }

  std::vector<std::string> AreaFiles(const std::string& area) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(board + "/net/" + area)) {
      std::string name = e.path().filename();
      if (std::isdigit(name[0]) && name != "1.msg") out.push_back(ReadFile(e.path()));
    }
    return out;
  }

};


}  // namespace qwk::test
