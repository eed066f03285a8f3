// The scan for an area's highest message, which also removes empty
// ("null") messages.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "platform/dos.h"

namespace qwk {

// The highest message number among the directory's *.MSG files, deleting
// null messages on the way; 0 when there is none.
uint16_t FindHighestMessage(Dos& dos, Host& host, const char* directory);

}  // namespace qwk
