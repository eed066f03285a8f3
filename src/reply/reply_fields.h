// A reply's addressee and subject in full: a reader that had more than the
// header's 25 characters to give put them in lines at the top of the
// text (packet/long_fields.h). They are read before the reply is routed,
// and each delivery takes the whole fields from here and leaves the lines
// out of the text it stores. A From line is read but not used: the sender
// of a reply is always the caller (or the caller's second name where an
// area signs with it), never a name the packet gives.
#pragma once

#include <cstdio>
#include <string>

#include "packet/long_fields.h"
#include "packet/qwk_header.h"

namespace qwk {

struct ReplySession;

// Reads the long fields at the top of the reply's text into the session;
// the stream is left where it was, before the text.
void ReadReplyLongFields(FILE* replyFile, const QwkHeader& header, ReplySession& session);

// The addressee and subject: the long ones when the text gave them, else
// the header's (as it is, blanks kept).
std::string ReplyAddressee(const ReplySession& session, const QwkHeader& header);
std::string ReplySubject(const ReplySession& session, const QwkHeader& header);

// Takes the long-field lines out of a text read with ReadReplyText. A field
// longer than its destination stores (`toRoom`, `subjectRoom` characters;
// 0: the destination stores no such field) keeps its line at the top of
// the text, so that nothing the caller wrote is lost.
void DropLongFieldLines(const ReplySession& session, std::string* text, size_t toRoom, size_t subjectRoom);

}  // namespace qwk
