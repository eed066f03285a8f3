// Delivering a big reply packet, each goal against the plain work under it:
//   - 10,000 echo replies of one reply file posted into one area (through
//     the door's intake, routing, network loading and the area post) against
//     writing the same message files as 10,000 plain files (goal: at most
//     1.5 times);
//   - 10,000 email replies of one reply file delivered against inserting
//     the same 10,000 email records into SQLite in one transaction, in a
//     table of the record store's form (goal: at most 1.2 times). The store
//     keeps a record without its trailing zero bytes; the same insert of the
//     records in that form is shown beside it (trimmed_ms, trimmed_ratio):
//     the door's cost over the store's own work;
//   - 10,000 host-conference replies, each answering another conversation
//     of a base of 10,000 by its subject, against the 10,000 email replies
//     in the same run (goal: at most 1.5 times).
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "conversation_base.h"
#include "context/door.h"
#include "host/host.h"
#include "host/records/conversation_record.h"
#include "host/records/email_record.h"
#include "packet/qwk_header.h"
#include "platform/caller_record.h"
#include "platform/dos.h"
#include "platform/records.h"
#include "reply/reply_intake.h"
#include "support/le.h"
#include "support/text.h"
#include "testing/manual_clock.h"
#include "testing/scripted_kernel.h"
#include "testing/scripted_serial.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Field(const std::string& value, size_t width) {
  std::string v = value.substr(0, width);
  v.resize(width, ' ');
  return v;
}

// One reply: its header block and two text blocks.
std::string Reply(char status, uint16_t conference, const std::string& to, int i) {
  qwk::QwkHeader h;
  h.status = status;
  std::memcpy(h.to, Field(to, 25).data(), 25);
  std::memcpy(h.subject, Field("Bench reply " + std::to_string(i), 25).data(), 25);
  std::memcpy(h.blocks, Field("3", 6).data(), 6);
  std::memcpy(h.reference, Field("0", 8).data(), 8);
  h.conference = conference;
  uint8_t block[qwk::kQwkBlockSize];
  qwk::QwkPackHeader(h, block);
  std::string text = "Reply number " + std::to_string(i) + "\xE3" + std::string(150, 'x') + "\xE3";
  text.resize(256, ' ');
  return std::string(reinterpret_cast<char*>(block), sizeof(block)) + text;
}

struct Bench {
  std::string root;
  qwk::ManualClock clock{765292709};
  std::unique_ptr<qwk::PosixDos> dos;
  qwk::ScriptedKernel kernel{&clock, 4, 0};
  qwk::ScriptedSerial serial;
  std::unique_ptr<qwk::RecordService> records;
  std::unique_ptr<qwk::Door> door;

  explicit Bench(const std::string& dir) : root(dir) {
    fs::create_directories(root + "/mail");
    fs::create_directories(root + "/fido/chat");
    Write(root + "/fido/config.dog", "NODE 2:250/12\n");
    Write(root + "/fido/areas.bbs", "Bench origin\nfido\\chat CHAT\n");
    dos = std::make_unique<qwk::PosixDos>(qwk::LinuxPath(root), &clock);
    records = qwk::OpenRecordService(root + "/board.db", dos.get());
    kernel.records = records.get();
    kernel.yieldStep = 0;
    door = qwk::NewDoor(qwk::Platform{&kernel, dos.get(), &serial});
    qwk::CallerRecord(kernel.UserRecord(0)).SetName("Bench Caller");
    if (!qwk::HostAttach(door->host).ok()) std::abort();
    std::strcpy(door->control.bbsId, "BENCH");
    door->localConferenceCount = 1;
    door->networks.networkCount = 1;
    qwk::CopyBounded(door->networks.entries[0].name, "Fido", 79);
    qwk::CopyBounded(door->networks.entries[0].directory, "fido\\", 58);
    door->networks.entries[0].areaCount = 1;
  }
  double Deliver(const std::string& replies) {
    std::string id = "BENCH";
    id.resize(128, ' ');
    Write(root + "/mail/BENCH.MSG", id + replies);
    auto t0 = Clock::now();
    if (!qwk::DeliverReplyFile(*door).ok()) std::abort();
    double ms = Ms(t0);
    kernel.shown.clear();
    return ms;
  }
};

constexpr int kReplies = 10000;

// Writes each file as one new plain file in `dir`; seconds taken.
double WritePlain(const std::string& dir, const std::vector<std::string>& bytes) {
  fs::create_directories(dir);
  auto start = Clock::now();
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string path = dir + "/" + std::to_string(i + 2) + ".msg";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, bytes[i].data(), bytes[i].size()) != static_cast<ssize_t>(bytes[i].size())) return -1;
    close(fd);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Goal_EchoReplies10000_VsFileWrites(benchmark::State& state) {
  std::string replies;
  for (int i = 0; i < kReplies; ++i) replies += Reply(' ', 1, "ALL", i);
  qwk::bench::GoalTimes times;
  size_t messages = 0;
  for (auto _ : state) {
    qwk::bench::TempRoot root;
    double post = 0;
    {
      Bench b(root.path + "/echo");
      post = b.Deliver(replies) / 1e3;
    }
    std::vector<std::string> bytes;
    for (const auto& e : fs::directory_iterator(root.path + "/echo/fido/chat")) {
      if (e.path().filename() != "mirlow.msg") bytes.push_back(qwk::bench::ReadFile(e.path()));
    }
    messages = bytes.size();
    times.Anchor(WritePlain(root.path + "/plain", bytes));
    times.Door(post);
    state.SetIterationTime(post);
  }
  if (messages != static_cast<size_t>(kReplies)) state.SkipWithError("messages missing");
  qwk::bench::ReportGoal(state, times, "writes", 1.5);
  state.counters["posted"] = static_cast<double>(messages);
}

// The same email records inserted into a table of the record store's form,
// all in one transaction (`trimmed`: without their trailing zero bytes, as
// the store keeps them); seconds taken.
double InsertInOneTransaction(const std::string& path, bool trimmed = false) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE email (seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL COLLATE NOCASE,"
               " image BLOB NOT NULL); CREATE INDEX email_by_key ON email (key, seq);",
               nullptr, nullptr, nullptr);
  std::vector<uint8_t> record(qwk::kEmailSize, 0);
  auto start = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO email (key, image) VALUES (?1, ?2)", -1, &insert, nullptr);
  for (int i = 0; i < kReplies; ++i) {
    std::string to = "Caller " + std::to_string(i % 100);
    qwk::PutTextField(&record[qwk::kEmailTo], qwk::kEmailNameWidth, to.c_str());
    std::string text = "Reply number " + std::to_string(i) + "\r" + std::string(150, 'x') + "\r";
    qwk::PutTextField(&record[qwk::kEmailText], qwk::kEmailTextWidth, text.c_str());
    sqlite3_bind_text(insert, 1, to.c_str(), -1, SQLITE_TRANSIENT);
    size_t size = record.size();
    if (trimmed) size = qwk::kEmailText + text.size();
    sqlite3_bind_blob(insert, 2, record.data(), static_cast<int>(size), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) return -1;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_close(db);
  return seconds;
}

std::string EmailReplies() {
  std::string replies;
  for (int i = 0; i < kReplies; ++i) replies += Reply('+', 0, "Caller " + std::to_string(i % 100), i);
  return replies;
}

// The 10,000 email replies delivered into a fresh board; seconds.
double DeliverEmail(const std::string& dir, const std::string& replies) {
  Bench b(dir);
  return b.Deliver(replies) / 1e3;
}

void BM_Goal_EmailReplies10000_VsOneTransaction(benchmark::State& state) {
  std::string replies = EmailReplies();
  qwk::bench::GoalTimes times;
  double trimmed = 1e30;
  for (auto _ : state) {
    qwk::bench::TempRoot root;
    double email = DeliverEmail(root.path + "/email", replies);
    times.Anchor(InsertInOneTransaction(root.path + "/inserts.db"));
    trimmed = std::min(trimmed, InsertInOneTransaction(root.path + "/trimmed.db", true));
    times.Door(email);
    state.SetIterationTime(email);
  }
  qwk::bench::ReportGoal(state, times, "sqlite", 1.2);
  state.counters["trimmed_ms"] = trimmed * 1e3;
  state.counters["trimmed_ratio"] = times.door / trimmed;
}

// 10,000 replies into host conference 0 (QWK 1), each answering the
// conversation "Topic i" by its subject; seconds for their delivery into a
// base of those 10,000 conversations.
double DeliverConference(const std::string& dir) {
  Bench b(dir);
  b.kernel.SetConference(0, "General");
  qwk::CallerRecord(b.kernel.UserRecord(0)).SetAccessMask(1);
  b.door->localConferenceCount = 2;
  b.door->networks.networkCount = 0;
  if (!qwk::bench::SeedConversations(*b.records, kReplies)) std::abort();
  std::string replies;
  for (int i = 1; i <= kReplies; ++i) {
    qwk::QwkHeader h;
    h.status = ' ';
    std::memcpy(h.to, Field("ALL", 25).data(), 25);
    std::memcpy(h.subject, Field("Re: " + qwk::bench::Topic(i), 25).data(), 25);
    std::memcpy(h.blocks, Field("3", 6).data(), 6);
    std::memcpy(h.reference, Field("0", 8).data(), 8);
    h.conference = 1;
    uint8_t block[qwk::kQwkBlockSize];
    qwk::QwkPackHeader(h, block);
    std::string text = "Answer to " + qwk::bench::Topic(i) + "\xE3" + std::string(150, 'x') + "\xE3";
    text.resize(256, ' ');
    replies += std::string(reinterpret_cast<char*>(block), sizeof(block)) + text;
  }
  return b.Deliver(replies) / 1e3;
}

void BM_Goal_ConferenceReplies10000_VsEmailReplies(benchmark::State& state) {
  std::string replies = EmailReplies();
  qwk::bench::GoalTimes times;
  for (auto _ : state) {
    qwk::bench::TempRoot root;
    double conference = DeliverConference(root.path + "/conference");
    times.Anchor(DeliverEmail(root.path + "/email", replies));
    times.Door(conference);
    state.SetIterationTime(conference);
  }
  qwk::bench::ReportGoal(state, times, "email", 1.5);
}

}  // namespace

BENCHMARK(BM_Goal_EchoReplies10000_VsFileWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Goal_EmailReplies10000_VsOneTransaction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Goal_ConferenceReplies10000_VsEmailReplies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
