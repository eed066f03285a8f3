// The message writer's cost: QwkWriteMessage writing 100,000 messages of
// 1.5 KB into messages.dat, against writing the very same bytes (prepared
// beforehand) with one fwrite a message. The ratio is the writer's overhead
// over the bare stream: header filling and packing, the return conversion,
// the block count and its four writes. Both loops copy the text into the
// message buffer first, as a collector does, so the copy is not counted as
// the writer's.
//
// Each variant runs five times into a fresh file in a temporary directory;
// the best round counts. On a disk the file system's write path dominates
// both loops and the ratio varies with the machine's load.
#include <unistd.h>

#include "bench_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "context/door.h"
#include "packet/messages_file.h"
#include "platform/dos.h"
#include "testing/manual_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// 1.5 KB of text in lines of about 70 characters, each ending in a return.
std::string MessageText() {
  std::string text;
  while (text.size() < 1536 - 72) {
    text += "The quick brown fox jumps over the lazy dog, again and again and again.\r";
  }
  text.resize(1535);
  text += '\r';
  return text;
}

// The one message both loops write: public, number 42, conference 1.
qwk::QwkMessage Message(std::string& text, const char* prefix) {
  return {.status = ' ',
          .number = 42,
          .dayNumber = 34426,
          .packedTime = 13 * 128 + 5,
          .to = "All",
          .from = "Jane Roe",
          .subject = "Lunch plans",
          .conference = 1,
          .text = text.data(),
          .prefix = prefix};
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_QwkWriteMessage100000_VsOneFwrite(benchmark::State& state) {
  const long count = 100000;
  qwk::bench::TempRoot temp;
  std::string dir = temp.path;

  qwk::ManualClock clock(765291909);
  qwk::PosixDos dos(qwk::LinuxPath(dir), &clock);
  std::unique_ptr<qwk::Door> door = qwk::NewDoor(qwk::Platform{nullptr, &dos, nullptr});
  const std::string original = MessageText();
  const char* prefix = "Message 42 Response 0\xE3";

  // The exact bytes of one message, as the writer produces them, for the
  // baseline.
  std::string oneMessage;
  {
    FILE* f = nullptr;
    if (!dos.Open(qwk::DosName("sample.dat"), "wb", &f).ok()) {
      state.SkipWithError("sample.dat cannot be made");
      return;
    }
    std::string text = original;
    qwk::QwkWriteMessage(door->dos(), door->packet, f, Message(text, prefix));
    std::fclose(f);
    FILE* in = std::fopen((dir + "/sample.dat").c_str(), "rb");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0) oneMessage.append(buf, n);
    std::fclose(in);
  }

  double bestWriter = 1e9, bestPlain = 1e9;
  std::string text = original;
  for (auto _ : state) {
    door->packet = qwk::PacketCounters{};
    FILE* f = nullptr;
    if (!dos.Open(qwk::DosName("messages.dat"), "wb", &f).ok()) {
      state.SkipWithError("messages.dat cannot be made");
      break;
    }
    auto start = Clock::now();
    for (long i = 0; i < count; ++i) {
      // The collector hands each message in a fresh buffer.
      std::memcpy(text.data(), original.data(), original.size());
      qwk::QwkWriteMessage(door->dos(), door->packet, f, Message(text, prefix));
    }
    std::fclose(f);
    bestWriter = std::min(bestWriter, Seconds(start));

    if (!dos.Open(qwk::DosName("plain.dat"), "wb", &f).ok()) {
      state.SkipWithError("plain.dat cannot be made");
      break;
    }
    start = Clock::now();
    for (long i = 0; i < count; ++i) {
      std::memcpy(text.data(), original.data(), original.size());
      std::fwrite(oneMessage.data(), 1, oneMessage.size(), f);
    }
    std::fclose(f);
    bestPlain = std::min(bestPlain, Seconds(start));
  }

  double mb = static_cast<double>(oneMessage.size()) * static_cast<double>(count) / 1e6;
  state.counters["writer_ms"] = bestWriter * 1e3;
  state.counters["fwrite_ms"] = bestPlain * 1e3;
  state.counters["ratio"] = bestWriter / bestPlain;
  state.counters["MB"] = mb;
}

}  // namespace

BENCHMARK(BM_QwkWriteMessage100000_VsOneFwrite)->Unit(benchmark::kMillisecond)->Iterations(5);
