// The record-file service on SQLite: 10,000 email inserts (8316-byte
// records, 100 addressees), then the door's read pattern over them: for each
// addressee OpReadKey and OpReadNext while the addressee stays the same
// (marking mail read, collecting it), and one OpReadKey/OpReadNext pass over the whole file.
// Last, the same inserts from two processes at once.
//
#include <sys/wait.h>

#include "bench_harness.h"
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/records.h"
#include "host/records/email_record.h"
#include "support/le.h"
#include "support/text.h"

namespace {

using Clock = std::chrono::steady_clock;
using qwk::kEmailSize;

// With names dealt out by i modulo this, 10,000 inserts give each addressee 100 emails, and the
// 5,000 of one child process give 50.
constexpr int kAddressees = 100;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Owns the service and turns one call into one HostRequest. The request holds only pointers to the
// record, the key and `length`, so `length` is a member that is set again before each Carry.
struct Store {
  std::unique_ptr<qwk::RecordService> service;
  uint16_t length = 0;
  int16_t Do(uint16_t op, int16_t file, void* record, uint16_t len, uint8_t* key) {
    qwk::HostRequest r;
    r.op = op;
    r.file = file;
    r.record = record;
    length = len;
    r.length = &length;
    r.key = key;
    service->Carry(&r);
    return r.result;
  }
};

// Three digits with leading zeros keep the names in numeric order when compared as text: i = 205
// gives "Caller 005", and "Caller 000" is the lowest.
std::string Addressee(int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "Caller %03d", i % kAddressees);
  return name;
}

// Returns how many inserts gave a result other than 1. `salt` keeps the senders of two processes
// apart: salt 1 with i = 7 gives "Sender 1000007".
int InsertAll(Store& store, int count, int salt) {
  std::vector<uint8_t> r(kEmailSize, 0);
  uint8_t key[qwk::kKeyBlockSize] = {};
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    std::string to = Addressee(i);
    qwk::PutTextField(&r[0], 32, to.c_str());
    qwk::PutTextField(&r[32], 32, ("Sender " + std::to_string(salt * 1000000 + i)).c_str());
    qwk::EncodeFixed16(&r[122], 1);
    // The text takes the rest of the record, 124 + 8192 = 8316 bytes. The buffer is reused, but
    // the text never gets shorter as i grows, so nothing of an earlier message stays behind the
    // terminator.
    std::snprintf(reinterpret_cast<char*>(&r[124]), 8192, "Message %d\rwith a short text.\r", i);
    qwk::EncodeFixed16(key + 4, kEmailSize);
    qwk::PutTextField(key + qwk::kKeyTextOffset, 80, to.c_str());
    if (store.Do(qwk::OpInsert, qwk::kEmail, r.data(), kEmailSize, key) != 1) ++failures;
  }
  return failures;
}

// The benchmark's own time covers the whole body, setup included; the figures of each phase are
// the counters, timed with Ms.
void BM_RecordStore10000Emails(benchmark::State& state) {
  const int count = 10000;
  for (auto _ : state) {
    qwk::bench::TempRoot temp;
    std::string dir = temp.path;
    qwk::PosixDos dos{qwk::LinuxPath(dir)};
    Store store{qwk::OpenRecordService(dir + "/board.db", &dos)};

    auto t0 = Clock::now();
    int failures = InsertAll(store, count, 0);
    double insertMs = Ms(t0);
    state.counters["insert_ms"] = insertMs;
    state.counters["inserts_failed"] = failures;

    // The door's loop, once for each addressee.
    std::vector<uint8_t> r(kEmailSize);
    uint8_t key[qwk::kKeyBlockSize] = {};
    t0 = Clock::now();
    long read = 0;
    for (int a = 0; a < kAddressees; ++a) {
      std::string to = Addressee(a);
      qwk::PutTextField(key + qwk::kKeyTextOffset, 80, to.c_str());
      for (int16_t rc = store.Do(qwk::OpReadKey, qwk::kEmail, r.data(), kEmailSize, key); rc == 1;
           rc = store.Do(qwk::OpReadNext, qwk::kEmail, r.data(), kEmailSize, key)) {
        char got[33];
        qwk::GetTextField(&r[0], 32, got, sizeof(got));
        // OpReadNext runs on into the next addressee's mail, so the loop ends at the first other
        // name. That extra read is timed but not counted; with all inserts stored the count is
        // 10,000.
        if (!qwk::EqualNoCase(got, to.c_str())) break;
        ++read;
      }
    }
    double loopMs = Ms(t0);
    state.counters["read_by_addressee_ms"] = loopMs;
    state.counters["read_by_addressee"] = static_cast<double>(read);

    // One pass over the whole file from the first key.
    t0 = Clock::now();
    read = 0;
    // The key still names the last addressee of the loop above, so it is put back to the lowest
    // name before the pass.
    qwk::PutTextField(key + qwk::kKeyTextOffset, 80, Addressee(0).c_str());
    for (int16_t rc = store.Do(qwk::OpReadKey, qwk::kEmail, r.data(), kEmailSize, key); rc == 1;
         rc = store.Do(qwk::OpReadNext, qwk::kEmail, r.data(), kEmailSize, key)) {
      ++read;
    }
    double passMs = Ms(t0);
    state.counters["read_pass_ms"] = passMs;
    state.counters["read_pass"] = static_cast<double>(read);
    // Closed before the forks below, because an SQLite connection must not be carried into a child
    // process.
    store.service.reset();

    // Two line processes inserting at once into a fresh store.
    std::string dir2 = dir + "/two";
    std::filesystem::create_directories(dir2);
    {
      qwk::PosixDos d{qwk::LinuxPath(dir2)};
      Store setup{qwk::OpenRecordService(dir2 + "/board.db", &d)};
      uint8_t k[qwk::kKeyBlockSize] = {};
      // Done before the clock starts, so that neither child's time includes making the tables. The
      // scope closes this store before the fork as well.
      setup.Do(qwk::OpReadFirst, qwk::kEmail, r.data(), kEmailSize, k);  // creates the tables
    }
    t0 = Clock::now();
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
      pid_t pid = fork();
      if (pid == 0) {
        qwk::PosixDos d{qwk::LinuxPath(dir2)};
        Store s{qwk::OpenRecordService(dir2 + "/board.db", &d)};
        // _exit runs no destructors, so a child does not remove the parent's TempRoot while the
        // other process is still inserting.
        _exit(InsertAll(s, count / 2, p + 1) == 0 ? 0 : 1);
      }
      children.push_back(pid);
    }
    int bad = 0;
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++bad;
    }
    double twoMs = Ms(t0);
    {
      qwk::PosixDos d{qwk::LinuxPath(dir2)};
      Store check{qwk::OpenRecordService(dir2 + "/board.db", &d)};
      uint8_t k[qwk::kKeyBlockSize] = {};
      long n = 0;
      // Counted through a newly opened store after the time is taken; 2 × 5,000 inserts should
      // give 10,000.
      for (int16_t rc = check.Do(qwk::OpReadFirst, qwk::kEmail, r.data(), kEmailSize, k); rc == 1;
           rc = check.Do(qwk::OpReadNext, qwk::kEmail, r.data(), kEmailSize, k)) {
        ++n;
      }
      state.counters["two_processes_ms"] = twoMs;
      state.counters["two_processes_stored"] = static_cast<double>(n);
      if (bad != 0) state.SkipWithError("a process failed");
    }
  }
}

}  // namespace

// The counters are assigned, not added up, so a second iteration would only overwrite the first.
BENCHMARK(BM_RecordStore10000Emails)->Unit(benchmark::kMillisecond)->Iterations(1);
