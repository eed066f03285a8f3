// The unpacker (the pkunzip stand-in) on arbitrary archives: whatever the
// archive holds, every file it writes lands directly in the target
// directory, and nothing outside that directory is made or changed.
#include <zip.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz_board.h"
#include "tools/packer.h"

using namespace qwk;
using namespace qwk::fuzz;

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LayOutBoard();
  const std::string root = ScratchRoot();
  PutFile("mail/keep.msg", "an older reply");
  PutFile("outside.txt", "not in the packet's directory");
  PutFile("upload.rep", data, size);
  static FILE* sink = std::fopen("/dev/null", "w");
  tools::UnzipOptions options;
  options.overwrite = true;
  // Small caps keep each run quick; the checks are the same at any size.
  options.maxBytes = 1 << 20;
  options.maxMembers = 64;
  int code = tools::Unpack(LinuxPath(root + "/upload.rep"), LinuxPath(root + "/mail"), options, sink);
  // The last component of every member name, in lower case, as libzip
  // reads them.
  std::set<std::string> members;
  if (zip_t* za = zip_open((root + "/upload.rep").c_str(), ZIP_RDONLY, nullptr)) {
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
      const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (!raw) continue;
      std::string base = raw;
      size_t cut = base.find_last_of("/\\");
      if (cut != std::string::npos) base = base.substr(cut + 1);
      for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      members.insert(base);
    }
    zip_discard(za);
  }
  FUZZ_CHECK(code == 0 || code == 1 || code == 3 || code == 4);
  FUZZ_CHECK(GetFile("outside.txt") == "not in the packet's directory");
  // Nothing but regular files directly in mail/, no temporary left behind
  // on failure, nothing new beside the board.
  uint64_t total = 0;
  for (const auto& entry : fs::directory_iterator(root + "/mail")) {
    FUZZ_CHECK(entry.is_regular_file() && !entry.is_symlink());
    // No temporary file of the unpacker left behind (a member may carry
    // such a name itself).
    std::string name = entry.path().filename().string();
    FUZZ_CHECK(name.rfind(".pkunzip-", 0) != 0 || members.count(name) != 0);
    total += entry.file_size();
  }
  FUZZ_CHECK(total <= options.maxBytes + 64);
  for (const auto& entry : fs::directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "mail" || name == "upload.rep" || name == "outside.txt" || name == "control.dat" ||
               name == "net");
  }
  for (const auto& entry : fs::directory_iterator(fs::path(root).parent_path())) {
    FUZZ_CHECK(entry.path().filename() == "board");
  }
  return 0;
}
