#include "host/request.h"

#include <string>

namespace qwk {

namespace {

bool Opens(uint16_t op) { return op == OpOpen || op == OpCreate; }

bool Reads(uint16_t op) {
  switch (op) {
    case OpOpen:
    case OpReadKey:
    case OpReadNext:
    case OpReadFirst:
    case OpReadText:
    case OpReadSubject:
    case OpReadBefore:
      return true;
    default:
      return false;
  }
}

}  // namespace

Status ServiceRequest(Host& host, uint16_t op, int16_t file, void* record, uint16_t* length, void* key,
                      uint16_t mode, int16_t* answer) {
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
  int16_t result = block.result;
  if (answer) *answer = result;
  if (Opens(op) ? result > 0 : result == 1) return Status::OK();
  std::string reason = "record request " + std::to_string(op) + " on file " + std::to_string(file) +
                       " answered " + std::to_string(result);
  return Reads(op) ? Status::NotFound(reason) : Status::IOError(reason);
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

namespace {

// The file under a pair's data name now: its id, 0 when there is none (or
// no file layer to ask).
uint64_t DataFileId(Host& host, const std::string& data) {
  DosDirEntry entry;
  return host.dos && host.dos->Stat(DosName(data), &entry).ok() ? entry.fileId : 0;
}

void ClosePair(Host& host, int16_t handle) {
  uint8_t record[1] = {};
  uint8_t key[kKeyBlockSize] = {};
  uint16_t length = 0;
  ServiceRequest(host, OpClose, handle, record, &length, key, 0).IgnoreError();
}

}  // namespace

int16_t OpenKeptPair(Host& host, const char* index, const char* data, uint16_t recordLength) {
  for (size_t i = 0; i < host.keptPairs.size(); ++i) {
    Host::KeptPair& kept = host.keptPairs[i];
    if (kept.data != data) continue;
    // Still the file it was opened on (the store holds that one open, so
    // no new file can take its id): used on. One removed or put in its
    // place since (a sysop's hand, a restore) is opened anew, as it would
    // have been without the kept handle, so nothing is written into a file
    // no one will read again.
    if (kept.fileId != 0 && DataFileId(host, kept.data) == kept.fileId) return kept.handle;
    ClosePair(host, kept.handle);
    host.keptPairs.erase(host.keptPairs.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  // The service reads the names in the door's memory and never writes them.
  std::string indexName(index), dataName(data);
  uint16_t length = recordLength;
  int16_t handle = -1;
  if (!ServiceRequest(host, OpOpen, -1, indexName.data(), &length, dataName.data(), 1, &handle).ok()) {
    handle = -1;
    if (!ServiceRequest(host, OpCreate, -1, indexName.data(), &length, dataName.data(), 1, &handle).ok()) handle = -1;
  }
  if (handle >= 0) host.keptPairs.push_back({dataName, handle, DataFileId(host, dataName)});
  return handle;
}

RecordRequest HostRecordRequest(Host& host) {
  return [&host](uint16_t op, int16_t file, uint8_t* record, uint16_t length, uint8_t* key) {
    int16_t answer = 0;
    ServiceRequest(host, op, file, record, &length, key, 0, &answer).IgnoreError();
    return answer;
  };
}

}  // namespace qwk
