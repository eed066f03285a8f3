// A door started as start-up starts it, for the demo caller of a board that
// `mirlow init --demo` made, over a scripted kernel and a fault-injecting
// file layer: what the download and upload fault tests run the door on.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "context/door.h"
#include "context/network_loading.h"
#include "door/startup.h"
#include "door_fixture.h"
#include "platform/fault_dos.h"
#include "platform/records.h"

namespace qwk::test {

struct DemoCallerDoor {
  // The board's own file layer and record store; `conferences` named in
  // order from host conference 0.
  DemoCallerDoor(const std::string& board, std::initializer_list<const char*> conferences)
      : clock(765292709), real(board + "/door", &clock), faulty(&real), kernel(&clock, 4, 0),
        records(OpenRecordService(board + "/board.db", &real)) {
    kernel.records = records.get();
    int n = 0;
    for (const char* name : conferences) kernel.SetConference(n++, name);
    uint8_t* caller = kernel.UserRecord(0);
    PutTextField(caller + kUserName, kUserNameWidth, "Demo Caller");
    PutTextField(caller + kUserStem, kUserStemWidth, "DEMOCALL");
    EncodeFixed16(caller + kUserDate, 34426);
    for (int i = 0; i < 8; ++i) caller[kUserAccessMask + i] = 0xFF;
  }

  // Attach, the door's directory as the argument, the networks, the
  // conference count and the board's identity, as start-up has them before
  // the menu.
  Door& Start() {
    door = NewDoor(Platform{&kernel, &faulty, &serial});
    HostAttach(door->host);
    const char* argv[] = {"qwkdoor", "."};
    ParseCommandLine(*door, 2, argv);
    LoadNetworkList(*door);
    LoadNetworkAreas(*door);
    CountConferences(*door);
    ReadControlTemplate(*door);
    return *door;
  }

  ManualClock clock;
  PosixDos real;
  FaultDos faulty;
  ScriptedKernel kernel;
  ScriptedSerial serial;
  std::unique_ptr<RecordService> records;
  std::unique_ptr<Door> door;
};

}  // namespace qwk::test
