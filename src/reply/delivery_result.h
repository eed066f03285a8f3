// What became of one reply: dealt with (delivered, or refused for a reason
// the caller has been shown), or not stored because the host or the area
// failed, in which case the reply file is kept and the next upload goes on
// at that reply.
#pragma once

namespace qwk {

enum class DeliveryResult { Done, Failed };

}  // namespace qwk
