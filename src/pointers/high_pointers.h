// The caller's high-message pointers: how far the caller has read, kept
// pending in the caller's pointer file (context/pending_pointers.h holds its
// layout) between the start of a download and the setting of the pointers,
// and the step that moves them into the caller's records (host record,
// email, bulletin file, each network's subscription record), after a
// confirmed download or as the reset of menu choice S.
#pragma once

#include <cstdint>
#include <string>

#include "context/pending_pointers.h"

namespace qwk {

struct Door;
// Keeps `record` as network `network`'s advanced record.
void KeepCollectedAreas(Door& door, int network, const UserAreaRecord& record);
// Forgets every kept record (at the start of a download, or when the caller
// declines to set the pointers).
void ForgetCollectedAreas(Door& door);

// Fills door.pointers from the caller's pointer file, or, without one, from
// the caller's record with every flag 0 (and writes the file).
void LoadHighPointers(Door& door);
// Writes door.pointers to the pointer file, whole (by temporary name and
// rename); silently nothing when it cannot be written.
void SaveHighPointers(Door& door);
// Deletes the pointer file (a missing one is no error).
void RemoveHighPointers(Door& door);

// The path of one of the caller's pointer files, `format` ("qhigh\\%s",
// "bull\\%s.bul") filled with the caller's file-name stem. The stem is
// outside text: false when it could lead out of its directory.
bool PointerPath(Door& door, const char* format, std::string* path);

// Moves the caller's pointers: mode 0 is the reset of menu choice S (the
// caller filled door.pointers first; every subscribed area's last-read
// number goes to the door's mark of the area), mode 1 the step after a
// confirmed download (each flagged network stores the record its collection
// kept, see CollectedAreaRecords; only the email the download collected is
// marked read, see CollectedEmail).
void SetHighPointers(Door& door, int mode);

// Inserts "Your mail to <sender> has been delivered." for the email record
// being marked read (kEmailSize bytes, host/records/email_record.h), dated now.
void SendDeliveryNotice(Door& door, const uint8_t* email);

}  // namespace qwk
