// The upload (choice U) on a demo board with a fault at each file call in
// turn, then the same packet uploaded again without a fault, as a caller
// does after a failed upload. Whatever failed, no reply is lost or stored
// twice: after the second upload every reply is on the board once, no area
// holds a half-written message and a mark file is whole. The same holds
// when the door crashes at any call (a child process ends there), for a
// packet that sends each reply twice, word for word.
//
// The unpacker runs in this process (the pkunzip stand-in's own code); the
// protocol transfer puts the packet where the door asked for it.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "context/door.h"
#include "demo_caller_door.h"
#include "door_fixture.h"
#include "fault_cases.h"
#include "e2e/demo_replies.h"
#include "e2e/process.h"
#include "reply/upload_replies.h"
#include "testing/fault_dos.h"
#include "tools/packer.h"

namespace qwk::test {

namespace {

namespace fs = std::filesystem;

}  // namespace

class UploadFaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
    unsetenv("MIRLECHO");
  }
  void SetUp() override {
    packet = ReplyPacket(dir.path());
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", board}), 0);
    fs::copy(board, dir / "demo", fs::copy_options::recursive);
  }

  // One upload of the packet on the board as it stands, the fault layer
  // armed by `arm`; returns what the caller saw.
  // `crashAtStore`: the record store request that ends the process (see
  // CrashingRecords); 0 for none.
  std::string Upload(const std::function<void(FaultDos&)>& arm, int crashAtStore = 0) {
    DemoCallerDoor demo(board, {"General", "Programming", "Sysop"});
    PosixDos& real = demo.real;
    FaultDos& faulty = demo.faulty;
    ScriptedKernel& kernel = demo.kernel;
    kernel.onStartTask = [&](const std::string& command) {
      // zmrecv mail\MIRLOW.rep: the packet arrives where it was asked for.
      if (command.rfind("zmrecv ", 0) != 0) return false;
      WriteFile(real.HostPath(DosName(command.substr(7))).str(), packet);
      return true;
    };
    kernel.onStartDosProgram = [&](const std::string& command) {
      std::istringstream words(command);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.size() < 3 || w[0] != "pkunzip") return false;
      tools::UnzipOptions options;
      options.overwrite = true;
      FILE* sink = std::fopen("/dev/null", "w");
      tools::Unpack(real.HostPath(DosName(w[w.size() - 2])), real.HostPath(DosName(w.back())), options, sink);
      std::fclose(sink);
      return true;
    };
    kernel.Answer("Upload with", "z");
    Door& door = demo.Start();
    store = &demo.store;
    demo.store.ResetCount();
    arm(faulty);
    demo.records.crashAt = crashAtStore;
    demo.records.changes = 0;  // counted from the upload on
    if (UploadReplies(door).IsEnded()) kernel.shown += "\n(the door ended)";
    for (int op = 0; op < kFaultOpCount; ++op) counts[op] = faulty.Count(static_cast<FaultOp>(op));
    storeChanges = demo.records.changes;
    storeWrites = demo.store.writes();
    fired = faulty.firedAt();
    fault = FirstFault(faulty, demo.store);
    store = nullptr;
    return kernel.shown;
  }

  // No half-written message in an area, no torn mark file.
  void ExpectAreasWhole() {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(board + "/net", ec)) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") {
        EXPECT_GE(e.file_size(), 190u) << e.path();
      }
      if (name == "mirlow.msg" || name == "1.msg") {
        EXPECT_TRUE(e.file_size() == 190 || e.file_size() == 191 || e.file_size() == 270) << e.path();
      }
    }
  }

  TempDir dir;
  std::string board = dir / "board";
  std::string packet;
  int counts[kFaultOpCount] = {};
  int storeChanges = 0;
  int storeWrites = 0;
  FaultVfs* store = nullptr;  // the record store's VFS while an upload runs
  std::vector<std::string> fired;
  std::string fault;  // what the armed fault did first
};

class UploadFaultTableTest : public UploadFaultTest, public ::testing::WithParamInterface<FaultCase> {};

INSTANTIATE_TEST_SUITE_P(Faults, UploadFaultTableTest, ::testing::ValuesIn(kFaultCases), FaultCaseName);

TEST_P(UploadFaultTableTest, AFaultAtAnyCallLosesNoReplyOnceTheCallerUploadsAgain) {
  const FaultCase& c = GetParam();
  std::string shown = Upload([](FaultDos&) {});
  std::map<std::string, int> once = Delivered(board);
  for (const char* marker : kMarkers) ASSERT_EQ(once[marker], 1) << marker << "\n" << shown;
  int clean[kFaultOpCount];
  std::copy(std::begin(counts), std::end(counts), clean);
  int cleanStoreWrites = storeWrites;
  PrintCallCounts("upload", clean, cleanStoreWrites);

  std::map<std::string, int> tally;
  {
    for (int nth = 1; nth <= FaultPoints(c, clean, cleanStoreWrites); ++nth) {
      fs::remove_all(board);
      fs::copy(dir / "demo", board, fs::copy_options::recursive);
      std::string first = Upload([&](FaultDos& f) { ArmFault(c, nth, f, *store); });
      SCOPED_TRACE(fault);
      ExpectAreasWhole();
      std::map<std::string, int> afterFault = Delivered(board);
      int missing = 0;
      for (const char* marker : kMarkers) missing += afterFault[marker] == 0 ? 1 : 0;
      // A caller whose replies did not all arrive uploads again; one who
      // was told every reply was delivered does not.
      bool left = false;
      std::error_code ec;
      for (const auto& e : fs::recursive_directory_iterator(board + "/door/kept", ec)) {
        std::string name = e.path().filename().string();
        left = left || (name.size() == 12 && name.substr(8) == ".msg" && e.path().parent_path().filename() != "unowned");
      }
      // Replies that did not arrive are not passed over in silence.
      bool told = false;
      for (const char* words : {"Cannot", "could not", "not stored", "cannot", "the door ended", "No reply packet was received",
                                "ZIP corrupt"}) {
        told = told || first.find(words) != std::string::npos;
      }
      EXPECT_TRUE(missing == 0 || told) << missing << " replies missing and nothing said:\n" << first;
      std::string second = missing > 0 || left ? Upload([](FaultDos&) {}) : std::string("(not uploaded again)");
      ExpectAreasWhole();
      std::map<std::string, int> delivered = Delivered(board);
      for (const char* marker : kMarkers) {
        EXPECT_EQ(delivered[marker], 1) << marker << "; first upload:\n" << first << "\nsecond:\n" << second;
      }
      std::string kind = c.name;
      if (missing == 0 && !left) {
        ++tally[kind + ": every reply delivered by the first upload"];
      } else {
        ++tally[kind + ": replies left for the second upload, delivered then"];
      }
    }
  }
  for (const auto& [what, n] : tally) std::printf("  %-66s %d\n", what.c_str(), n);
}

class UploadCrashTest : public UploadFaultTest, public ::testing::WithParamInterface<bool> {};

// With unnamed files for the posts (the file systems that have them), and
// with named temporary files (those that do not).
INSTANTIATE_TEST_SUITE_P(PostFiles, UploadCrashTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(UploadCrashTest, ACrashAtAnyCallStoresEveryReplyExactlyOnceWhenUploadedAgain) {
  // Each reply twice in a row: the second says what the first said, with
  // the same stamp when the minute is the same, and must still be stored.
  packet = ReplyPacket(dir.path(), 2);
  const bool unnamed = GetParam();
  auto upload = [&](const std::function<void(FaultDos&)>& arm, int crashAtStore = 0) {
    return Upload(
        [&](FaultDos& f) {
          f.RefuseUnnamedFiles(!unnamed);
          arm(f);
        },
        crashAtStore);
  };
  std::string shown = upload([](FaultDos&) {});
  for (const auto& [marker, n] : Delivered(board)) ASSERT_EQ(n, 2) << marker << "\n" << shown;
  int clean[kFaultOpCount];
  std::copy(std::begin(counts), std::end(counts), clean);
  int cleanStores = storeChanges;
  std::printf("%s post files: create %d, write %d, rename %d, remove %d, lock %d, record store %d\n",
              unnamed ? "unnamed" : "named", clean[1], clean[3], clean[5], clean[4], clean[2], cleanStores);

  // Every crash point: each file call of these kinds, and each record store
  // request.
  struct Point {
    std::string name;
    std::function<void(FaultDos&)> arm;
    int store;
  };
  std::vector<Point> points;
  for (FaultOp op : {FaultOp::Create, FaultOp::Write, FaultOp::Rename, FaultOp::Remove, FaultOp::Lock}) {
    for (int nth = 1; nth <= clean[static_cast<int>(op)]; ++nth) {
      points.push_back({std::string(FaultOpName(op)) + " #" + std::to_string(nth),
                        [op, nth](FaultDos& f) { f.FailNth(op, nth, FaultError::Crash); }, 0});
    }
  }
  for (int nth = 1; nth <= cleanStores; ++nth) {
    points.push_back({"record store request #" + std::to_string(nth), [](FaultDos&) {}, nth});
  }

  std::map<std::string, int> tally;
  for (const Point& point : points) {
    SCOPED_TRACE("crash at " + point.name);
    fs::remove_all(board);
    fs::copy(dir / "demo", board, fs::copy_options::recursive);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      upload(point.arm, point.store);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(WEXITSTATUS(status) == kCrashExitCode || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    bool crashed = WEXITSTATUS(status) == kCrashExitCode;
    ExpectAreasWhole();
    std::map<std::string, int> afterCrash = Delivered(board);
    for (const char* marker : kMarkers) EXPECT_LE(afterCrash[marker], 2) << marker;

    // The caller, cut off, uploads the same packet again.
    std::string again = upload([](FaultDos&) {});
    ExpectAreasWhole();
    std::map<std::string, int> delivered = Delivered(board);
    for (const char* marker : kMarkers) EXPECT_EQ(delivered[marker], 2) << marker << "; uploaded again:\n" << again;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(board + "/net", ec)) {
      std::string name = e.path().filename().string();
      EXPECT_FALSE(name.rfind("post", 0) == 0 && e.path().extension() == ".tmp") << e.path() << " left behind";
    }
    std::string kind = point.store ? std::string("record store") : point.name.substr(0, point.name.find(' '));
    if (!crashed) {
      ++tally[kind + ": not reached"];
    } else if (again.find("is not stored again") != std::string::npos) {
      ++tally[kind + ": crashed after a store, found stored when uploaded again"];
    } else {
      ++tally[kind + ": crashed, finished when uploaded again"];
    }
  }
  for (const auto& [what, n] : tally) std::printf("  %-66s %d\n", what.c_str(), n);
}

}  // namespace qwk::test
