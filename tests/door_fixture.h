// A fresh door over a scripted platform, in a temporary working directory:
// the common ground of the door's unit tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "areas/loaded_network.h"
#include "context/door.h"
#include "host/host.h"
#include "platform/caller_record.h"
#include "platform/dos.h"
#include "support/le.h"
#include "support/text.h"
#include "testing/manual_clock.h"
#include "testing/scripted_kernel.h"
#include "testing/scripted_serial.h"

namespace qwk::test {

// Where the tests make their scratch directories: $TMPDIR when it is set;
// otherwise the memory file system /dev/shm when it lets programs run from it
// and has room (the store and the area writers sync their files thousands of
// times in a run, and on a disk each sync waits for it), else /tmp.
inline const std::string& ScratchBase() {
  static const std::string base = [] {
    const char* env = std::getenv("TMPDIR");
    if (env && env[0]) return std::string(env);
    struct statvfs fs {};
    if (access("/dev/shm", W_OK | X_OK) == 0 && statvfs("/dev/shm", &fs) == 0 && !(fs.f_flag & ST_NOEXEC) &&
        static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= (2ull << 30)) {
      return std::string("/dev/shm");
    }
    return std::string("/tmp");
  }();
  return base;
}

// A temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = ScratchBase() + "/qwktest.XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DoorFixture : public ::testing::Test {
 protected:
  // 2 April 1994 13:18:29 UTC; tests run with TZ=UTC.
  static constexpr int64_t kStart = 765292709;

  DoorFixture() : clock(kStart), dos(LinuxPath(dir.path()), &clock), kernel(&clock, 4, 0) {
    setenv("TZ", "UTC", 1);
    tzset();
    door = NewDoor(Platform{&kernel, &dos, &serial});
    CallerRecord(kernel.UserRecord(0)).SetName("John Doe");
    CallerRecord(kernel.UserRecord(0)).SetStem("JOHNDOE");
  }

  // Attaches the door, as start-up does first.
  void Attach() { ASSERT_TRUE(HostAttach(door->host).ok()); }

  TempDir dir;
  ManualClock clock;
  PosixDos dos;
  ScriptedKernel kernel;
  ScriptedSerial serial;
  std::unique_ptr<Door> door;
  // The network a test loads or lays out by hand (large: on the heap).
  std::unique_ptr<LoadedNetwork> net = std::make_unique<LoadedNetwork>();
};

}  // namespace qwk::test
