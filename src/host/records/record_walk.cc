// The walk over a host record file (see record_walk.h).
#include "host/records/record_walk.h"

#include "platform/service_blocks.h"

namespace qwk {

void WalkRecords(const RecordRequest& request, uint16_t firstOp, int16_t file, uint8_t* record,
                 uint16_t length, uint8_t* key, const std::function<bool()>& visit) {
  for (int16_t ok = request(firstOp, file, record, length, key); ok == 1;
       ok = request(OpReadNext, file, record, length, key)) {
    if (!visit()) return;
  }
}

}  // namespace qwk
