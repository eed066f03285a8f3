// The host's bulletins: the files "bulletin.1" .. "bulletin.16" in the door's
// working directory. When the caller last took each is kept in the caller's
// bulletin pointer file "bull\<stem>.bul", one little-endian 32-bit time
// (seconds since 1970) a bulletin in order; a short file leaves the bulletins
// past its end at the caller record's bulletin time.
#pragma once

namespace qwk {

constexpr int kBulletinCount = 16;

}  // namespace qwk
