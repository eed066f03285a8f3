#include "host/request.h"

namespace qwk {

int16_t ServiceRequest(Host& host, uint16_t op, int16_t file, void* record, uint16_t* length,
                       void* key, uint16_t mode) {
  HostRequest& block = host.request;
  block = HostRequest{op, file, record, length, key, mode, 0};
  volatile uint16_t done = 0;
  ServiceMessage message;
  message.type = kServiceMessageType;
  message.request = &block;
  message.taskId = host.session.taskId;
  message.done = &done;
  QueueSend(host, kServiceQueue, &message, sizeof(message));
  while (done == 0) Yield(host);
  return block.result;
}

Status RunHostProgram(Host& host, const char* commandLine, uint16_t startMode, uint16_t* taskOut) {
  EnterExclusive(host);
  while (QueuePending(host, kStartupQueue)) Yield(host);
  QueueSend(host, kStartupQueue, host.session.startup, kStartupMessageSize);
  uint16_t started = host.kernel->StartTask(commandLine, startMode, 1);
  LeaveExclusive(host);
  if (started != 1) {
    uint8_t unused[kStartupMessageSize];
    QueueReceive(host, kStartupQueue, unused, kStartupMessageSize);
    PrintText(host, "Cannot load loadtask\r");
    Yield(host);
    return Status::Ended();
  }
  uint16_t task;
  while ((task = host.kernel->GetStartedTask()) == 0) Yield(host);
  for (;;) {
    uint8_t* entry = host.kernel->Resolve(
        host.session.taskTable + static_cast<uint32_t>(task) * kTaskEntrySize, kTaskEntrySize);
    if (!entry || DecodeSigned16(entry + kTaskEntryStateOffset) == -1) break;
    Yield(host);
  }
  *taskOut = task;
  return Status::OK();
}

RecordRequest HostRecordRequest(Host& host) {
  return [&host](uint16_t op, int16_t file, uint8_t* record, uint16_t length, uint8_t* key) {
    return ServiceRequest(host, op, file, record, &length, key, 0);
  };
}

}  // namespace qwk
