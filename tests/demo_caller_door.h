// A door started as start-up starts it, for the demo caller of a board that
// `mirlow init --demo` made, over a scripted kernel, a fault-injecting file
// layer and a record store on a fault-injecting SQLite VFS: what the
// download and upload fault tests run the door on.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

#include "context/door.h"
#include "context/network_loading.h"
#include "door/startup.h"
#include "door_fixture.h"
#include "platform/caller_record.h"
#include "platform/records.h"
#include "testing/fault_dos.h"
#include "testing/fault_vfs.h"

namespace qwk::test {

// The record store with a crash point: the Nth request that changes a
// record or a text (insert, update, text write) ends the process before it
// is carried out, as a kill between two store requests would.
class CrashingRecords : public RecordService {
 public:
  explicit CrashingRecords(std::unique_ptr<RecordService> store) : store_(std::move(store)) {}
  void Carry(HostRequest* request) override {
    if (request->op == OpInsert || request->op == OpUpdate || request->op == OpWriteText) {
      if (++changes == crashAt) _exit(kCrashExitCode);
    }
    store_->Carry(request);
  }
  bool Readable() override { return store_->Readable(); }
  int crashAt = 0;  // 0: never
  int changes = 0;  // requests that changed the store so far

 private:
  std::unique_ptr<RecordService> store_;
};

struct DemoCallerDoor {
  // The board's own file layer and record store; `conferences` named in
  // order from host conference 0.
  DemoCallerDoor(const std::string& board, std::initializer_list<const char*> conferences)
      : clock(765292709), real(LinuxPath(board + "/door"), &clock), faulty(&real), kernel(&clock, 4, 0), store(),
        records(OpenRecordService(board + "/board.db", &real)) {
    kernel.records = &records;
    int n = 0;
    for (const char* name : conferences) kernel.SetConference(n++, name);
    uint8_t* caller = kernel.UserRecord(0);
    CallerRecord(caller).SetName("Demo Caller");
    CallerRecord(caller).SetStem("DEMOCALL");
    CallerRecord(caller).SetDate(34426);
    CallerRecord(caller).SetAccessMask(~uint64_t{0});
  }

  // Attach, the door's directory as the argument, the networks, the
  // conference count and the board's identity, as start-up has them before
  // the menu.
  Door& Start() {
    door = NewDoor(Platform{&kernel, &faulty, &serial});
    EXPECT_TRUE(HostAttach(door->host).ok());
    const char* argv[] = {"qwkdoor", "."};
    ParseCommandLine(*door, 2, argv);
    EXPECT_TRUE(LoadNetworkList(*door).ok());
    LoadNetworkAreas(*door);
    CountConferences(*door);
    EXPECT_TRUE(ReadControlTemplate(*door).ok());
    return *door;
  }

  ManualClock clock;
  PosixDos real;
  FaultDos faulty;
  ScriptedKernel kernel;
  ScriptedSerial serial;
  FaultVfs store;  // before the record store: its connections open through it
  CrashingRecords records;
  std::unique_ptr<Door> door;
};

}  // namespace qwk::test
