// Menu choices whose drivers are not built yet: until then they do nothing.
#include "door/menu.h"

namespace qwk {

void UploadReplies(Door&) {}

}  // namespace qwk
