#include "door/high_pointers.h"

#include "door/door.h"

namespace qwk {

void SetHighPointers(Door&, int) {
  // Pointer setting arrives with the record-file service.
}

}  // namespace qwk
