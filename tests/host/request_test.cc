// Service requests and program launch on the scripted kernel.
#include "host/request.h"

#include "door_fixture.h"
#include "host/records/email_record.h"

namespace qwk::test {

// Runs service requests and program launches against the scripted kernel. Two stub record services
// stand in for a store, one keeping a copy of the request and the other giving a chosen answer; a
// test connects one through kernel.records. ServiceRequest turns the answer into a Status that
// depends on the operation. The launch tests share the start-up queue, which has to be empty again
// at the end of each.
class RequestTest : public DoorFixture {
 protected:
  RequestTest() { Attach(); }
  Host& host() { return door->host; }
};

// A record service that answers every request with a result of its own.
class AnsweringService : public RecordService {
 public:
  void Carry(HostRequest* request) override {
    // The copy is taken before the result is set, so it holds the request as it was handed over.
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
  EXPECT_TRUE(ServiceRequest(host(), OpReadKey, kEmail, record, &length, key, 0).ok());
  EXPECT_EQ(service.carried, 1);
  EXPECT_EQ(service.last.op, OpReadKey);
  EXPECT_EQ(service.last.file, kEmail);
  // These compare addresses: the request carries the caller's own buffers, not copies of them.
  EXPECT_EQ(service.last.record, record);
  EXPECT_EQ(service.last.key, key);
  EXPECT_EQ(service.last.length, &length);

  kernel.records = nullptr;  // a kernel without a store fails the request
  EXPECT_TRUE(ServiceRequest(host(), OpReadKey, kEmail, record, &length, key, 0).IsNotFound());
}

// A record service that answers every request with `answer`.
class FixedService : public RecordService {
 public:
  void Carry(HostRequest* request) override { request->result = answer; }
  int16_t answer = 0;
};

TEST_F(RequestTest, AServiceAnswerBecomesTheResultOfItsKind) {
  FixedService service;
  kernel.records = &service;
  struct Row {
    const char* name;
    uint16_t op;
    int16_t answer;
    bool ok, notFound, ioError;
  };
  // The same answer means different things by operation. 0 is "not found" for a read but an I/O
  // error for an insert or update; -1 is "not found" for an open but an I/O error for a create.
  // Handles such as 7 and 5 count as success only for open and create.
  const Row rows[] = {
      {"read found", OpReadKey, 1, true, false, false},
      {"read missed", OpReadNext, 0, false, true, false},
      {"text missed", OpReadText, 0, false, true, false},
      {"insert refused", OpInsert, 0, false, false, true},
      {"update refused", OpUpdate, 0, false, false, true},
      {"pair opened", OpOpen, 7, true, false, false},
      {"pair missing", OpOpen, -1, false, true, false},
      {"pair made", OpCreate, 5, true, false, false},
      {"pair not made", OpCreate, -1, false, false, true},
      // Only an open answers a handle: any other answer than 1 is a failure.
      {"read answering 2", OpReadKey, 2, false, true, false},
  };
  uint8_t record[kEmailSize];
  uint8_t key[kKeyBlockSize] = {};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    service.answer = row.answer;
    uint16_t length = sizeof(record);
    // No row answers -99, so the check below proves that the raw answer is handed back even when
    // the status is a failure.
    int16_t answer = -99;
    Status status = ServiceRequest(host(), row.op, kEmail, record, &length, key, 0, &answer);
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(status.ok(), row.ok);
    EXPECT_EQ(status.IsNotFound(), row.notFound);
    EXPECT_EQ(status.IsIOError(), row.ioError);
  }
  // The service is a local object, so the kernel's pointer to it is cleared before it goes out of
  // scope.
  kernel.records = nullptr;
}

TEST_F(RequestTest, ALaunchHandsTheStartupMessageOnAndWaitsForTheEnd) {
  uint16_t task = 0;
  ASSERT_TRUE(RunHostProgram(host(), "zmsend mirlow.qwk", 3, &task).ok());
  EXPECT_GE(task, 2);
  ASSERT_EQ(kernel.startedTasks, std::vector<std::string>{"zmsend mirlow.qwk"});
  EXPECT_EQ(kernel.QueueLength(kStartupQueue), 0u);  // the program took it
  // The depth must be back at 0, or the launch would leave an exclusive section open behind it.
  EXPECT_EQ(kernel.exclusiveDepth, 0);
}

TEST_F(RequestTest, ALaunchWaitsWhileAnotherStartupMessageIsQueued) {
  kernel.PutStartupMessage();  // another task's, not yet taken
  int yields = 0;
  kernel.onYield = [&] {
    EXPECT_TRUE(kernel.startedTasks.empty());
    // The hook plays the other task: at the fifth yield it takes the queued message, which lets
    // the waiting launch go on. Until then no task may have been started.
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
  // A message left here would hold up the next launch, which waits for the queue to clear as the
  // test above shows.
  EXPECT_EQ(kernel.QueueLength(kStartupQueue), 0u);
  EXPECT_EQ(kernel.exclusiveDepth, 0);
  EXPECT_EQ(kernel.shown, "Cannot load loadtask\r");
}

}  // namespace qwk::test
