// Host-conference replies finding their conversations: a reply file of N
// replies, each answering a different conversation of a base of N
// conversations by its subject ("Re: Topic 123"), delivered through the
// door's intake into the real record store. Each reply's conversation is one
// lookup of the store's subject index, so the time per reply stays flat as
// N grows (a walk through the base for each reply grows with N: 2,000
// replies took 15.6 s, 10,000 took 288 s).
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
#include "packet/qwk_header.h"
#include "platform/dos.h"
#include "platform/caller_record.h"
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

std::string Field(const std::string& value, size_t width) {
  std::string v = value.substr(0, width);
  v.resize(width, ' ');
  return v;
}

// A public reply to QWK conference 1 (host conference 0) with one text block.
std::string Reply(int i) {
  qwk::QwkHeader h;
  h.status = ' ';
  std::memcpy(h.to, Field("ALL", 25).data(), 25);
  std::memcpy(h.subject, Field("Re: " + qwk::bench::Topic(i), 25).data(), 25);
  std::memcpy(h.blocks, Field("2", 6).data(), 6);
  std::memcpy(h.reference, Field("0", 8).data(), 8);
  std::memcpy(h.number, Field("1", 7).data(), 7);
  h.conference = 1;
  uint8_t block[qwk::kQwkBlockSize];
  qwk::QwkPackHeader(h, block);
  std::string text = "Answer to " + qwk::bench::Topic(i) + "\xE3";
  text.resize(128, ' ');
  return std::string(reinterpret_cast<char*>(block), sizeof(block)) + text;
}

// Delivers N replies into a base of N conversations; ms for the delivery.
double Run(const std::string& root, int n, int* joined) {
  fs::create_directories(root + "/mail");
  qwk::ManualClock clock{765292709};
  qwk::PosixDos dos(qwk::LinuxPath(root), &clock);
  std::unique_ptr<qwk::RecordService> records = qwk::OpenRecordService(root + "/board.db", &dos);
  qwk::ScriptedKernel kernel{&clock, 4, 0};
  qwk::ScriptedSerial serial;
  kernel.records = records.get();
  kernel.yieldStep = 0;
  kernel.SetConference(0, "General");

  // The base: N conversations of host conference 0.
  if (!qwk::bench::SeedConversations(*records, n)) return -1;

  std::unique_ptr<qwk::Door> door = qwk::NewDoor(qwk::Platform{&kernel, &dos, &serial});
  uint8_t* user = kernel.UserRecord(0);
  qwk::CallerRecord(user).SetName("Bench Caller");
  qwk::CallerRecord(user).SetAccessMask(1);
  if (!qwk::HostAttach(door->host).ok()) std::abort();
  std::strcpy(door->control.bbsId, "BENCH");
  door->localConferenceCount = 2;

  std::string file = Field("BENCH", 128);
  for (int i = 1; i <= n; ++i) file += Reply(i);
  std::ofstream(root + "/mail/BENCH.MSG", std::ios::binary) << file;
  auto t0 = Clock::now();
  if (!qwk::DeliverReplyFile(*door).ok()) std::abort();
  double ms = Ms(t0);

  // Every reply joined its own conversation.
  *joined = 0;
  std::vector<uint8_t> r(qwk::kConversationSize);
  uint8_t key[qwk::kKeyBlockSize] = {};
  uint16_t length = qwk::kConversationSize;
  qwk::HostRequest req{qwk::OpReadFirst, qwk::kMessageBase, r.data(), &length, key, 0, 0};
  for (records->Carry(&req); req.result == 1; req.op = qwk::OpReadNext, records->Carry(&req)) {
    if (qwk::DecodeFixed16(&r[qwk::kConvResponses]) == 1) ++*joined;
  }
  return ms;
}


// N replies (the benchmark's argument) into a base of N conversations.
void BM_ConversationLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    qwk::bench::TempRoot root;
    int joined = 0;
    double ms = Run(root.path + "/" + std::to_string(n), n, &joined);
    state.SetIterationTime(ms / 1e3);
    state.counters["ms_a_reply"] = ms / n;
    if (joined != n) state.SkipWithError("not every reply joined its conversation");
  }
}

}  // namespace

BENCHMARK(BM_ConversationLookup)->Arg(2000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
