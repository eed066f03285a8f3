#include "platform/records.h"

namespace qwk {

namespace {
// Until the record store arrives every request fails.
class NoRecords : public RecordService {
 public:
  void Carry(HostRequest* request) override { request->result = -1; }
};
}  // namespace

std::unique_ptr<RecordService> OpenRecordService(const std::string&, Dos*) {
  return std::make_unique<NoRecords>();
}

}  // namespace qwk
