// Delivering a big reply packet, each against the plain work underneath it:
//   - 10,000 echo replies of one reply file posted into one area (through
//     the door's intake, routing, network loading and the area post) against
//     writing the same message files as 10,000 plain files;
//   - 10,000 email replies of one reply file delivered against the same
//     10,000 email records inserted through the record service alone.
// Goals: the echo posting at most 2 times its plain writes, the email
// delivery at most 1.2 times its inserts.
//
//   build/bench_reply_post [replies [echo|email]]
#include <fcntl.h>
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

#include "context/door.h"
#include "host/host.h"
#include "host/records/email_record.h"
#include "packet/qwk_header.h"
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
    dos = std::make_unique<qwk::PosixDos>(root, &clock);
    records = qwk::OpenRecordService(root + "/board.db", dos.get());
    kernel.records = records.get();
    kernel.yieldStep = 0;
    door = qwk::NewDoor(qwk::Platform{&kernel, dos.get(), &serial});
    qwk::PutTextField(kernel.UserRecord(0) + qwk::kUserName, qwk::kUserNameWidth, "Bench Caller");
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

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string only = argc > 2 ? argv[2] : "";
  char tmpl[] = "/tmp/qwkbench.XXXXXX";
  std::string root = mkdtemp(tmpl);

  // Echo replies.
  double post = 0, plain = 0;
  size_t messages = 0;
  if (only != "email") {
    Bench b(root + "/echo");
    std::string replies;
    for (int i = 0; i < count; ++i) replies += Reply(' ', 1, "ALL", i);
    post = b.Deliver(replies);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(root + "/echo/fido/chat")) {
      std::string name = e.path().filename();
      if (name != "mirlow.msg") files.push_back(e.path());
    }
    messages = files.size();
    std::vector<std::string> bytes;
    for (const std::string& f : files) {
      std::ifstream in(f, std::ios::binary);
      bytes.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::create_directories(root + "/plain");
    auto t0 = Clock::now();
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::string path = root + "/plain/" + std::to_string(i + 2) + ".msg";
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0 || write(fd, bytes[i].data(), bytes[i].size()) != static_cast<ssize_t>(bytes[i].size())) return 1;
      close(fd);
    }
    plain = Ms(t0);
  }
  if (only != "email") std::printf("echo replies   %6d posted   %9.1f ms   plain file writes %9.1f ms   ratio %.2f (goal <= 2)%s\n", count,
              post, plain, post / plain, messages == static_cast<size_t>(count) ? "" : "  MESSAGES MISSING");

  // Email replies.
  double email = 0, inserts = 0;
  if (only != "echo") {
    Bench b(root + "/email");
    std::string replies;
    for (int i = 0; i < count; ++i) replies += Reply('+', 0, "Caller " + std::to_string(i % 100), i);
    email = b.Deliver(replies);

    qwk::PosixDos dos(root + "/email");
    std::unique_ptr<qwk::RecordService> store = qwk::OpenRecordService(root + "/inserts.db", &dos);
    std::vector<uint8_t> record(qwk::kEmailSize, 0);
    auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
      std::string to = "Caller " + std::to_string(i % 100);
      qwk::PutTextField(&record[qwk::kEmailTo], qwk::kEmailNameWidth, to.c_str());
      std::string text = "Reply number " + std::to_string(i) + "\r" + std::string(150, 'x') + "\r";
      qwk::PutTextField(&record[qwk::kEmailText], qwk::kEmailTextWidth, text.c_str());
      uint8_t key[qwk::kKeyBlockSize] = {};
      qwk::EncodeFixed16(key + 4, qwk::kEmailSize);
      qwk::PutTextField(key + qwk::kKeyTextOffset, qwk::kKeyBlockSize - qwk::kKeyTextOffset, to.c_str());
      uint16_t length = qwk::kEmailSize;
      qwk::HostRequest r{qwk::OpInsert, qwk::kEmail, record.data(), &length, key, 0, 0};
      store->Carry(&r);
      if (r.result != 1) return 1;
    }
    inserts = Ms(t0);
  }
  if (only != "echo") std::printf("email replies  %6d delivered %9.1f ms   record inserts    %9.1f ms   ratio %.2f (goal <= 1.2)\n", count,
              email, inserts, email / inserts);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
