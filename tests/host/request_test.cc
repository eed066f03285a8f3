// Service requests and program launch on the scripted kernel.
#include "host/request.h"

#include "door_fixture.h"
#include "host/records/email_record.h"

namespace qwk::test {

class RequestTest : public DoorFixture {
 protected:
  RequestTest() { Attach(); }
  Host& host() { return door->host; }
};

// A record service that answers every request with a result of its own.
class AnsweringService : public RecordService {
 public:
  void Carry(HostRequest* request) override {
    last = *request;
    request->result = 1;
    ++carried;
  }
  HostRequest last;
  int carried = 0;
};

TEST_F(RequestTest, AServiceRequestWaitsForTheServiceTask) {
  AnsweringService service;
  kernel.records = &service;
  uint8_t record[kEmailSize];
  uint16_t length = sizeof(record);
  uint8_t key[kKeyBlockSize] = {};
  EXPECT_EQ(ServiceRequest(host(), OpReadKey, kEmail, record, &length, key, 0), 1);
  EXPECT_EQ(service.carried, 1);
  EXPECT_EQ(service.last.op, OpReadKey);
  EXPECT_EQ(service.last.file, kEmail);
  EXPECT_EQ(service.last.record, record);
  EXPECT_EQ(service.last.key, key);
  EXPECT_EQ(service.last.length, &length);

  kernel.records = nullptr;  // a kernel without a store fails the request
  EXPECT_NE(ServiceRequest(host(), OpReadKey, kEmail, record, &length, key, 0), 1);
}

TEST_F(RequestTest, ALaunchHandsTheStartupMessageOnAndWaitsForTheEnd) {
  uint16_t task = 0;
  ASSERT_TRUE(RunHostProgram(host(), "zmsend mirlow.qwk", 3, &task).ok());
  EXPECT_GE(task, 2);
  ASSERT_EQ(kernel.startedTasks, std::vector<std::string>{"zmsend mirlow.qwk"});
  EXPECT_EQ(kernel.QueueLength(kStartupQueue), 0u);  // the program took it
  EXPECT_EQ(kernel.exclusiveDepth, 0);
}

TEST_F(RequestTest, ALaunchWaitsWhileAnotherStartupMessageIsQueued) {
  kernel.PutStartupMessage();  // another task's, not yet taken
  int yields = 0;
  kernel.onYield = [&] {
    EXPECT_TRUE(kernel.startedTasks.empty());
    if (++yields == 5) {
      uint8_t m[22];
      kernel.QueueReceive(kStartupQueue, m, sizeof(m));
    }
  };
  uint16_t task = 0;
  EXPECT_TRUE(RunHostProgram(host(), "xmsend mirlow.qwk", 3, &task).ok());
  EXPECT_GE(yields, 5);
  EXPECT_EQ(kernel.startedTasks.size(), 1u);
  EXPECT_EQ(kernel.QueueLength(kStartupQueue), 0u);
}

TEST_F(RequestTest, AFailedLaunchTakesTheStartupMessageBackAndEndsTheDoor) {
  kernel.onStartTask = [](const std::string&) { return false; };
  uint16_t task = 0;
  EXPECT_TRUE(RunHostProgram(host(), "ymrecv mail\\MIRLOW.REP", 3, &task).IsEnded());
  EXPECT_EQ(kernel.QueueLength(kStartupQueue), 0u);
  EXPECT_EQ(kernel.exclusiveDepth, 0);
  EXPECT_EQ(kernel.shown, "Cannot load loadtask\r");
}

}  // namespace qwk::test
