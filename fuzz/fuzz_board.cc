// The scratch board of the fuzz targets (see fuzz_board.h).
#include "fuzz_board.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/host.h"
#include "platform/caller_record.h"
#include "support/le.h"
#include "support/text.h"

namespace qwk::fuzz {

namespace {

namespace fs = std::filesystem;

// 2 April 1994 13:18:29 UTC.
constexpr int64_t kStart = 765292709;

const char kControl[] =
    "Mirlow BBS\r\nSomewhere, Earth\r\n000-000-0000\r\nSysop,SYSOP\r\n00000,MIRLOW\r\n";
const char kFidoConfig[] = "; Node configuration of FidoNet\nNODE 2:250/12\n";
const char kFidoAreas[] =
    "Mirlow BBS ! Sysop\n"
    "net\\fido\\chat CHAT\n"
    "net\\fido\\tech TECH\n"
    "net\\fido\\swap SWAP\n"
    "net\\fido\\netmail NETMAIL\n";
const char kHobbyConfig[] = "NODE 9:99/1\n";
const char kHobbyAreas[] = "Hobby Board ! Sysop\nnet\\hobby\\games GAMES\nnet\\hobby\\radio RADIO\n";

}  // namespace

const std::string& ScratchRoot() {
  static const std::string root = [] {
    // Memory-backed when the machine has it: every input lays out a board
    // and opens a record store, and fsync on a disk would be most of a run.
    const char* base = std::getenv("TMPDIR");
    std::string dir = base && base[0] ? base : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = dir + "/qwkfuzz.XXXXXX";
    char* made = mkdtemp(tmpl.data());
    if (!made) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Inputs may name ".." paths: give them a box of two empty levels above
    // the board, so nothing they reach is anybody else's.
    static std::string made_dir = made;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(made_dir, ec);
    });
    std::string board = made_dir + "/a/b/board";
    fs::create_directories(board);
    setenv("TZ", "UTC", 1);
    unsetenv("MIRLECHO");
    tzset();
    return board;
  }();
  return root;
}

void PutFile(const std::string& relative, const uint8_t* data, size_t size) {
  fs::path path = fs::path(ScratchRoot()) / relative;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void PutFile(const std::string& relative, const std::string& bytes) {
  PutFile(relative, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string GetFile(const std::string& relative) {
  std::ifstream in(fs::path(ScratchRoot()) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LayOutBoard() {
  const std::string& root = ScratchRoot();
  std::error_code ec;
  // Everything under the box, so that files an input made next to the
  // board go too.
  fs::path box = fs::path(root).parent_path().parent_path();
  for (const auto& entry : fs::directory_iterator(box, ec)) fs::remove_all(entry.path(), ec);
  fs::create_directories(root, ec);
  PutFile("control.dat", kControl);
  PutFile("net/fido/CONFIG.DOG", kFidoConfig);
  PutFile("net/fido/AREAS.BBS", kFidoAreas);
  for (const char* area : {"chat", "tech", "swap", "netmail"}) {
    fs::create_directories(fs::path(root) / "net/fido" / area, ec);
  }
  PutFile("net/hobby/CONFIG.DOG", kHobbyConfig);
  PutFile("net/hobby/AREAS.BBS", kHobbyAreas);
  for (const char* area : {"games", "radio"}) {
    fs::create_directories(fs::path(root) / "net/hobby" / area, ec);
  }
}

FuzzBoard::FuzzBoard() : clock(kStart), dos(LinuxPath(ScratchRoot()), &clock), kernel(&clock, 4, 0) {
  records = OpenRecordService(ScratchRoot() + "/board.db", &dos);
  kernel.records = records.get();
  kernel.onEnd = [](int code) { throw DoorEnded{code}; };
  // A caller who types nothing: the line stays quiet (an empty script would
  // be a hang-up, which ends the door at its first look at the line).
  kernel.Silence(1 << 30);
  door = NewDoor(Platform{&kernel, &dos, &serial});
  CallerRecord(kernel.UserRecord(0)).SetName("John Doe");
  CallerRecord(kernel.UserRecord(0)).SetStem("JOHNDOE");
  CallerRecord(kernel.UserRecord(0)).SetDate(34426);
  kernel.SetConference(0, "General");
  kernel.SetConference(1, "Sysop Stuff");
}

FuzzBoard::~FuzzBoard() = default;

void FuzzBoard::Attach() { EndIfEnded(HostAttach(door->host)); }

bool Terminated(const char* field, size_t width) { return std::memchr(field, '\0', width) != nullptr; }

bool Terminated(const ControlTemplate& t) {
  return Terminated(t.bbsName, sizeof(t.bbsName)) && Terminated(t.bbsPlace, sizeof(t.bbsPlace)) &&
         Terminated(t.bbsPhone, sizeof(t.bbsPhone)) && Terminated(t.sysopName, sizeof(t.sysopName)) &&
         Terminated(t.sysopSecondName, sizeof(t.sysopSecondName)) && Terminated(t.bbsNumber, sizeof(t.bbsNumber)) &&
         Terminated(t.bbsId, sizeof(t.bbsId));
}

}  // namespace qwk::fuzz
