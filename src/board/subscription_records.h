// A caller's subscription record of a network (which echo areas the caller
// takes, how far the caller has read) as the board tool reads and stores it:
// through the record-file service's fidousr.idx/fidousr.dat pair in the
// network's directory, keyed by the caller's name, as the door does.
#pragma once

#include <functional>
#include <string>

#include "areas/subscriptions.h"
#include "board/host_records.h"

namespace qwk::board {

// Reads the record of `caller`; false when the caller has none.
bool ReadSubscriptions(HostRecords& records, const LinuxPath& networkDir, const std::string& caller,
                       UserAreaRecord* out);
// Stores the record of `caller` (replacing the stored one or adding it).
bool StoreSubscriptions(HostRecords& records, const LinuxPath& networkDir, const std::string& caller,
                        const UserAreaRecord& record);
// Removes every record of `caller`; false when one could not be removed.
bool RemoveSubscriptions(HostRecords& records, const LinuxPath& networkDir, const std::string& caller);
// Moves the records of `from` to the name `to` (which must have none).
bool RenameSubscriptions(HostRecords& records, const LinuxPath& networkDir, const std::string& from,
                         const std::string& to);
// Calls `change` on every caller's record of the network, storing back each
// one it changed (returns true for); false when one could not be stored.
bool ChangeEverySubscription(HostRecords& records, const LinuxPath& networkDir,
                             const std::function<bool(UserAreaRecord&)>& change);

}  // namespace qwk::board
