// What became of one reply: dealt with (delivered, or refused for a reason
// the caller has been shown), found already stored by an earlier run that
// was cut off before it could note so, or not stored because the host or
// the area failed, in which case the reply file is kept and the next upload
// goes on at that reply.
#pragma once

namespace qwk {

enum class DeliveryResult { Done, AlreadyStored, Failed };

}  // namespace qwk
