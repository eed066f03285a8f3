// The door's date and time from the platform's clock: the forms of
// support/door_date.h that read "now" through the file layer, so a test can
// move the clock.
#pragma once

#include "platform/dos.h"
#include "support/door_date.h"

namespace qwk {

// Fills every field from the local time of the door's clock.
void DoorDateNow(Dos& dos, DoorDate& date);

// Fills the calendar fields from dayNumber and packedTime; a dayNumber of 0
// means "now" and takes every field from the door's clock instead.
void DoorDateFromStored(Dos& dos, DoorDate& date);

}  // namespace qwk
