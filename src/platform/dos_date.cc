// The door's date from the platform's clock (see dos_date.h).
#include "platform/dos_date.h"

namespace qwk {

void DoorDateNow(Dos& dos, DoorDate& date) {
  // One reading of the clock gives both the date and the time, so a record
  // filled at midnight never mixes the new day with the old day's minute.
  DoorDateFromCalendar(dos.LocalNow(), date);
}

void DoorDateFromStored(Dos& dos, DoorDate& date) {
  if (date.dayNumber != 0) {
    DoorDateFromStored(tm{}, date);
    return;
  }
  DoorDateFromStored(dos.LocalNow(), date);
}

}  // namespace qwk
