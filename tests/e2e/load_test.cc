// The board under load: 16 callers at once, each logging on through
// `mirlow login` on a pseudo-terminal of its own, downloading 2,000 new echo
// messages and its own email, uploading 50 replies (to email, a host
// conference and the echo area) and quitting, while `mirlow area post` and
// CrashMail (TOSS, then SCAN, over and over) work in the same area. Before
// them one caller goes through the same session alone, beside the same
// posting and tossing, and the test reports both times.
//
// Every packet must pass the packet check and hold its own caller's email
// and no one else's, and all 2,000 messages; every reply must be on the
// board exactly once; CrashMail must export every echo post exactly once; no
// caller may be turned away. The times are reported, not checked: speed is
// the benchmarks' business. Not part of ctest (it keeps 16 doors, a
// tosser and a poster busy for a while): `make load` runs it.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "areas/message_dates.h"
#include "areas/stored_message.h"
#include "crashmail_settings.h"
#include "door_fixture.h"
#include "e2e/caller_session.h"
#include "e2e/packet_check.h"
#include "e2e/process.h"
#include "e2e/remote_caller.h"
#include "e2e/upload_session.h"
#include "reply/reply_fixture.h"
#include "tools/packer.h"

namespace qwk::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCallers = 16;          // at once; caller kCallers goes alone first
constexpr int kEchoMessages = 2000;   // new in CHAT for every caller
constexpr int kEmailReplies = 10, kConferenceReplies = 20, kEchoReplies = 20;  // 50 a caller
constexpr int kSessionSeconds = 600;  // what one step of a session may take at most

std::string Name(int n) {
  char name[32];
  std::snprintf(name, sizeof(name), "Load Caller %02d", n);
  return name;
}
std::string Stem(int n) {
  char stem[16];
  std::snprintf(stem, sizeof(stem), "LOAD%02d", n);
  return stem;
}
std::string Password(int n) { return "far-load-" + std::to_string(n * 7919); }
std::string ReplyMarker(int caller, int reply) {
  char marker[32];
  std::snprintf(marker, sizeof(marker), "REPLY-%02d-%02d-END", caller, reply);
  return marker;
}

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Each occurrence of `lead` followed by a number and "-END" (or by two
// numbers joined by '-'): the count of each number found.
std::map<std::string, int> Markers(const std::string& all, const std::string& lead) {
  std::map<std::string, int> found;
  for (size_t at = all.find(lead); at != std::string::npos; at = all.find(lead, at + 1)) {
    size_t end = all.find("-END", at);
    if (end == std::string::npos || end - at > 24) continue;
    ++found[all.substr(at, end + 4 - at)];
  }
  return found;
}

int HighestNumber(const std::string& area) {
  int highest = 0;
  for (const auto& e : fs::directory_iterator(area)) {
    std::string name = e.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") highest = std::max(highest, std::atoi(name.c_str()));
  }
  return highest;
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/crashmail", X_OK) != 0) GTEST_SKIP() << "crashmail is not installed";
    if (!HaveProgram("unzip")) GTEST_SKIP() << "unzip is not installed";
    board = dir / "board";
    net = board + "/net/FidoNet";
    chat = net + "/chat";
    std::string out;
    ASSERT_EQ(RunProgram({Bin("mirlow"), "init", "--demo", "--lines", std::to_string(kCallers), board}, &out), 0) << out;
    WriteFile(net + "/CONFIG.DOG", ReadFile(net + "/CONFIG.DOG") + "TOSSERLOCK " + dir / "crashmail.prefs.busy\r\n");
    WriteCrashMailSettings(dir.path(), {{"CHAT", chat}, {"TECH", net + "/tech"}}, net + "/netmail");
    // The tosser's first scan: what the demo board holds is its past.
    ASSERT_EQ(CrashMail("SCAN"), 0);
    TakeExported();
    exported.clear();

    // 2,000 echo messages as a tosser leaves them, above everything there.
    firstEcho = HighestNumber(chat) + 1;
    struct tm now = {};
    time_t t = time(nullptr);
    localtime_r(&t, &now);
    for (int i = 0; i < kEchoMessages; ++i) {
      StoredMessage m;
      CopyBounded(m.from, "Far Writer", sizeof(m.from) - 1);
      CopyBounded(m.to, "All", sizeof(m.to) - 1);
      std::string subject = "Load echo #" + std::to_string(i);
      CopyBounded(m.subject, subject.c_str(), sizeof(m.subject) - 1);
      FormatMessageDate(now, m.date);
      m.text = "AREA:CHAT\r\x01MSGID: 2:250/1 " + std::to_string(0x50000 + i) + "\r";
      for (int line = 0; line < 16; ++line) m.text += "A line of the far writer's long message, of about seventy.\r";
      m.text += "LOADECHO-" + std::to_string(i) + "-END\r--- test\r * Origin: Far (2:250/1)\rSEEN-BY: 250/1 12\r";
      WriteFile(chat + "/" + std::to_string(firstEcho + i) + ".msg", EncodeStoredMessage(m));
    }
    // A sysop's post above them raises the door's mark: they are new to
    // every caller from the first download on.
    WriteFile(dir / "post.txt", "An announcement from the sysop.\nIts second line.\n");
    ASSERT_EQ(RunProgram({Bin("mirlow"), "area", "post", board, "FidoNet", "CHAT", "--from", "Sysop", "--to", "All",
                          "--subject", "Sysop post #set-up;", "--text-file", dir / "post.txt"},
                         &out),
              0)
        << out;
    posts.push_back("Sysop post #set-up;");

    for (int n = 0; n <= kCallers; ++n) {
      Process add({Bin("mirlow"), "user", "add", board, Name(n), "--stem", Stem(n), "--read", "0,1,2", "--password-stdin"},
                  false, true);
      add.Send(Password(n) + "\n");
      add.CloseInput();
      ASSERT_EQ(add.Wait(30), 0) << add.output;
      WriteFile(dir / "text", "For your eyes only: SECRET-" + std::to_string(n) + "-END\n");
      ASSERT_EQ(RunProgram({Bin("mirlow"), "email", "send", board, "--to", Name(n), "--from", "Sysop", "--subject",
                            "Private", "--text-file", dir / "text"},
                           &out),
                0)
          << out;
      ASSERT_EQ(RunProgram({Bin("mirlow"), "subscription", "set", board, "FidoNet", "--user", Name(n), "CHAT",
                            "--last-read", std::to_string(firstEcho - 1)},
                           &out),
                0)
          << out;
      // The caller's 50 replies: email to the sysop, the host conference
      // Programming (QWK 2), the echo area CHAT (QWK 4).
      std::string replies;
      int r = 0;
      for (int i = 0; i < kEmailReplies; ++i, ++r) {
        replies += ReplyBlocks('*', 0, "Sysop", "Thanks", "Got it.\r" + ReplyMarker(n, r) + "\r");
      }
      for (int i = 0; i < kConferenceReplies; ++i, ++r) {
        replies += ReplyBlocks(' ', 2, "ALL", "Load thread " + std::to_string(n), "Hello all.\r" + ReplyMarker(n, r) + "\r");
      }
      for (int i = 0; i < kEchoReplies; ++i, ++r) {
        replies += ReplyBlocks(' ', 4, "ALL", "Load echo reply", "Hello echo.\r" + ReplyMarker(n, r) + "\r");
      }
      std::string packet = Zip(dir / ("made" + std::to_string(n) + ".rep"), {{"MIRLOW.MSG", BbsIdBlock("MIRLOW") + replies}});
      ASSERT_FALSE(packet.empty());
      WriteFile(board + "/uploads/" + Stem(n) + "/mirlow.rep", packet);
    }
  }

  int CrashMail(const char* command) {
    std::string out;
    return RunProgram({"/usr/bin/crashmail", "SETTINGS", dir / "crashmail.prefs", command}, &out, 300);
  }
  // What CrashMail sent to its link, taken out of its outbound (it names
  // packets by the time, and two in one second would share a name).
  void TakeExported() {
    for (const char* d : {"out", "pkt"}) {
      for (const auto& e : fs::recursive_directory_iterator(dir / d)) {
        if (!e.is_regular_file()) continue;
        exported += ReadFile(e.path());
        fs::remove(e.path());
      }
    }
  }

  // The sysop's posts and the tosser's rounds, until `stop`.
  void StartBeside() {
    poster = std::thread([this] {
      for (int k = 0; !stop; ++k) {
        std::string subject = "Sysop post #" + std::to_string(k) + ";";
        Process p({Bin("mirlow"), "area", "post", board, "FidoNet", "CHAT", "--from", "Sysop", "--to", "All",
                   "--subject", subject, "--text-file", dir / "post.txt"},
                  false, true);
        p.CloseInput();
        int code = p.Wait(300);
        std::lock_guard<std::mutex> hold(lock);
        if (code == 0) {
          posts.push_back(subject);
        } else {
          failures.push_back("area post: " + p.output);
        }
        usleep(100000);
      }
    });
    tosser = std::thread([this] {
      for (; !stop; ++rounds) {
        std::vector<TossedMessage> batch;
        for (int k = 0; k < 3; ++k) batch.push_back(TossedEcho("CHAT", 100 + rounds * 3 + k));
        char name[32];
        std::snprintf(name, sizeof(name), "%08x.pkt", 0x100 + rounds.load());
        WriteFile(dir / ("in/" + std::string(name)), TossPacket(batch));
        CrashMail("TOSS");
        CrashMail("SCAN");
        std::lock_guard<std::mutex> hold(lock);
        TakeExported();
      }
    });
  }
  void StopBeside() {
    stop = true;
    if (poster.joinable()) poster.join();
    if (tosser.joinable()) tosser.join();
  }
  // QWK_LOAD_KEEP=DIR: a failed run's board, tosser and packets are copied
  // there, to be looked at.
  void TearDown() override {
    StopBeside();
    const char* keep = std::getenv("QWK_LOAD_KEEP");
    if (HasFailure() && keep && *keep) {
      std::error_code ec;
      fs::copy(dir.path(), keep, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      std::printf("[ load ] the run's files are in %s%s\n", keep, ec ? (" (in part: " + ec.message() + ")").c_str() : "");
    }
  }

  struct Session {
    std::string output;
    int code = -1;
    bool loggedOn = false;
    double seconds = 0;
    SessionTimes steps;
  };
  // One caller from the log-on to the end of the call.
  Session Call(int n) {
    Session s;
    auto t0 = Clock::now();
    Process client({Bin("mirlow"), "login", board});
    s.loggedOn = LogOnAs(client, Name(n), Password(n), 120);
    if (s.loggedOn) s.output = DownloadAndUpload(client, &s.code, kSessionSeconds, &s.steps);
    s.seconds = Seconds(t0, Clock::now());
    if (!s.loggedOn) s.output = client.output;
    return s;
  }

  TempDir dir;
  std::string board, net, chat;
  int firstEcho = 0;
  std::string exported;
  std::thread poster, tosser;
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::mutex lock;
  std::vector<std::string> posts, failures;
};

}  // namespace

TEST_F(LoadTest, SixteenCallersAtOnceBesideThePosterAndTheTosser) {
  StartBeside();
  std::vector<Session> sessions(kCallers + 1);
  sessions[kCallers] = Call(kCallers);  // alone (beside the poster and the tosser)
  auto t0 = Clock::now();
  {
    std::vector<std::thread> callers;
    for (int n = 0; n < kCallers; ++n) callers.emplace_back([&, n] { sessions[n] = Call(n); });
    for (std::thread& t : callers) t.join();
  }
  double together = Seconds(t0, Clock::now());
  StopBeside();
  ASSERT_EQ(CrashMail("SCAN"), 0);
  TakeExported();

  double load[3] = {};
  getloadavg(load, 3);
  double slowest = 0;
  for (int n = 0; n < kCallers; ++n) slowest = std::max(slowest, sessions[n].seconds);
  std::printf("[ load ] one caller alone: %.2f s; %d callers at once: %.2f s (slowest %.2f s), %.2f times the one; "
              "%zu sysop posts and %d tosser rounds beside them; load average %.1f %.1f %.1f\n",
              sessions[kCallers].seconds, kCallers, together, slowest, together / sessions[kCallers].seconds,
              posts.size(), rounds.load(), load[0], load[1], load[2]);
  double download = 0, upload = 0;
  for (int n = 0; n < kCallers; ++n) {
    download = std::max(download, sessions[n].steps.download);
    upload = std::max(upload, sessions[n].steps.upload);
  }
  std::printf("[ load ] choice D (collect, pack, send): alone %.2f s, at once at most %.2f s; "
              "choice U (receive, unpack, deliver 50): alone %.2f s, at once at most %.2f s\n",
              sessions[kCallers].steps.download, download, sessions[kCallers].steps.upload, upload);
  RecordProperty("alone_seconds", std::to_string(sessions[kCallers].seconds));
  RecordProperty("together_seconds", std::to_string(together));
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_GT(rounds.load(), 0) << "the tosser never ran beside the callers";

  std::set<std::string> lines;
  for (int n = 0; n <= kCallers; ++n) {
    SCOPED_TRACE(Name(n));
    const Session& s = sessions[n];
    // No caller turned away, every call to its end.
    ASSERT_TRUE(s.loggedOn) << s.output;
    EXPECT_EQ(s.code, 0) << s.output;
    EXPECT_EQ(s.output.find("busy"), std::string::npos) << s.output;
    EXPECT_EQ(s.output.find("currently in use"), std::string::npos) << s.output;
    std::smatch line;
    if (n < kCallers && std::regex_search(s.output, line, std::regex("logging on to line ([0-9]+)"))) {
      lines.insert(line[1]);
    }

    // The packet passes the packet check and holds all 2,000 messages once,
    // the caller's own email and no one else's.
    std::string qwk = board + "/downloads/" + Stem(n) + "/mirlow.qwk";
    ASSERT_TRUE(fs::exists(qwk)) << s.output;
    std::string tested;
    EXPECT_EQ(RunProgram({"/usr/bin/unzip", "-tq", qwk}, &tested), 0) << tested;
    std::string unpacked = dir / ("unpacked/" + Stem(n));
    fs::create_directories(unpacked);
    FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_EQ(tools::Unpack(LinuxPath(qwk), LinuxPath(unpacked), tools::UnzipOptions{}, sink), 0);
    std::fclose(sink);
    for (const std::string& problem : IndexProblems(unpacked, Name(n))) ADD_FAILURE() << problem;
    std::string messages = ReadFile(unpacked + "/messages.dat");
    std::map<std::string, int> echoes = Markers(messages, "LOADECHO-");
    EXPECT_EQ(echoes.size(), static_cast<size_t>(kEchoMessages));
    for (const auto& [marker, count] : echoes) EXPECT_EQ(count, 1) << marker;
    for (int m = 0; m <= kCallers; ++m) {
      EXPECT_EQ(Count(messages, "SECRET-" + std::to_string(m) + "-END"), m == n ? 1 : 0) << "email of " << Name(m);
    }
    EXPECT_TRUE(fs::exists(board + "/uploads/" + Stem(n) + "/taken/mirlow.rep"));
  }
  EXPECT_EQ(lines.size(), static_cast<size_t>(kCallers)) << "every caller on a line of its own";

  // Every reply on the board exactly once, every sysop post and tossed
  // message in the area once.
  std::string all, part, area;
  RunProgram({Bin("mirlow"), "email", "list", board, "--text"}, &part, 120);
  all += part;
  RunProgram({Bin("mirlow"), "message", "list", board, "--text"}, &part, 120);
  all += part;
  for (const auto& e : fs::recursive_directory_iterator(board + "/net")) {
    if (e.is_regular_file() && e.path().extension() == ".msg") area += ReadFile(e.path().string());
  }
  all += area;
  std::map<std::string, int> replies = Markers(all, "REPLY-");
  std::map<std::string, int> exportedReplies = Markers(exported, "REPLY-");
  for (int n = 0; n <= kCallers; ++n) {
    for (int r = 0; r < kEmailReplies + kConferenceReplies + kEchoReplies; ++r) {
      std::string marker = ReplyMarker(n, r);
      EXPECT_EQ(replies[marker], 1) << marker << "\n" << (replies[marker] == 1 ? "" : sessions[n].output);
      // CrashMail exports every echo reply, once.
      bool echo = r >= kEmailReplies + kConferenceReplies;
      EXPECT_EQ(exportedReplies[marker], echo ? 1 : 0) << marker << " exported";
    }
  }
  for (const std::string& subject : posts) {
    EXPECT_EQ(Count(area, subject), 1) << subject;
    EXPECT_EQ(Count(exported, subject), 1) << subject << " exported";
  }
  for (int k = 100; k < 100 + rounds * 3; ++k) EXPECT_EQ(Count(area, "Text of message " + std::to_string(k) + "\r"), 1) << k;

  // Nothing left waiting, every line free.
  for (const auto& e : fs::recursive_directory_iterator(board + "/door/kept")) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(name.size() < 4 || name.substr(name.size() - 4) != ".msg") << e.path();
  }
  for (int n = 0; n < kCallers; ++n) EXPECT_TRUE(fs::is_empty(board + "/door." + std::to_string(n) + "/mail"));
  std::string who;
  RunProgram({Bin("mirlow"), "who", board}, &who);
  EXPECT_EQ(Count(who, "free\n"), kCallers) << who;
}

}  // namespace qwk::test
