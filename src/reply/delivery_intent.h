// What the delivery of one reply is about to store, written into the
// progress file just before it is stored. A run cut off between the store
// and the progress kept after it leaves this behind, and the next run of the
// same reply file tells from it whether the store took place, so that the
// reply is neither stored twice nor lost (see stored_before.h).
#pragma once

#include <cstdint>

namespace qwk {

struct DeliveryIntent {
  enum class Kind : uint8_t { None = 0, HostRecord = 1, AreaPost = 2 };
  Kind kind = Kind::None;

  // HostRecord (email, a message in a host conference): the date and time
  // the record carries, and how many records saying the same with that
  // stamp were there before it.
  uint16_t day = 0, time = 0;
  uint32_t copiesBefore = 0;

  // AreaPost (see PreparedPost in areas/area_post.h): the lowest number the
  // post may take, the written file and what it says.
  uint32_t firstNumber = 0;
  uint64_t fileId = 0;
  uint32_t identity = 0;
};

}  // namespace qwk
