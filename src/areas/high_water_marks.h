// The two high-water marks of an area: 1.MSG, the echo-mail processor's,
// and mirlow.MSG, the door's own; the mark is the reply-to word of the file's
// stored-message header.
#pragma once

#include <cstdint>

#include "areas/area_list.h"
#include "host/host.h"
#include "platform/dos.h"
#include "support/status.h"

namespace qwk {

constexpr int kProcessorMark = 0;  // 1.MSG
constexpr int kDoorMark = 1;       // mirlow.MSG

// Reads the mark of `which` file of the area: OK with *mark set; NotFound
// (*mark 0) when the file is missing, Corruption (*mark 0) when it stays
// shorter than a header. A file met short is one a tosser may be rewriting
// in place: it is read again after short pauses before it counts as
// damaged. A failure carries what the caller is told (a missing processor's
// mark, a damaged file) and what the log says (a damaged file), for the
// caller to report.
Status ReadHighWaterMark(Dos& dos, Host& host, const AreaEntry& area, int which, uint16_t* mark);
// Stores `mark` into the selected file. An existing file keeps its header
// (but for the mark, the date and bytes 180..183) and is cut to the header;
// a missing one is created as a 270-byte ConfMail mark message. The file is
// written whole under a temporary name and renamed into place, so it holds
// its old bytes or the new ones whatever stops the door. IOError when the
// mark was not stored, with what the caller is told and what the log says,
// for the caller to report. (An existing file too short to keep its header
// is rebuilt, and that is shown and logged here.)
Status WriteHighWaterMark(Dos& dos, Host& host, uint16_t mark, const AreaEntry& area, int which);
// Raises the selected mark to `mark` when it holds less, reading and
// rewriting the header in place under one exclusive hold (the rest of the
// file stays). The hold counts only on the file the name still leads to
// once it is granted, as WriteHighWaterMark may have renamed a new one into
// place meanwhile. A missing or damaged file is written as
// WriteHighWaterMark writes it, with its result; IOError (its text for the
// caller alone) when the header could not be rewritten in place.
Status RaiseHighWaterMark(Dos& dos, Host& host, uint16_t mark, const AreaEntry& area, int which);

}  // namespace qwk
