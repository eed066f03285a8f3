// Whether a reply was stored by an earlier run that was cut off before it
// could note so in the progress file. The run wrote down, just before the
// store, the stamp the record would carry and how many records saying the
// same with that stamp were there already (DeliveryIntent); the reply was
// stored when there are more of them now.
//
// Counting the copies already there costs a walk through the addressee's
// mail or the conversation's entries, so the delivery counts only when an
// earlier reply of the same file says the same (its copy may carry the same
// stamp, the minute being the same); otherwise there is none with that
// stamp to count. Area posts are told by their file instead (see
// FindCommittedPost in areas/area_post.h).
#pragma once

#include <cstdint>
#include <string>

namespace qwk {

struct Door;

// Email records that say what `record` (kEmailSize bytes) says: the same
// addressee, sender, subject, date, time and text. The status is left out,
// as the addressee's reading changes it.
uint32_t CountEmailCopies(Door& door, const uint8_t* record);

// Entries of the conversation `record` (kConversationSize bytes) by
// `author` with the stamp day/time and the text `text`. `survivingOnly`
// leaves out the oldest response of a full conversation, which the next
// response pushes out.
uint32_t CountEntryCopies(Door& door, const uint8_t* record, const char* author, uint16_t day, uint16_t time,
                          const std::string& text, bool survivingOnly);

}  // namespace qwk
