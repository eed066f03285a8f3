// A reply's whole addressee and subject (see reply_fields.h).
#include "reply/reply_fields.h"

#include "reply/reply_file.h"
#include "reply/reply_session.h"

namespace qwk {

void ReadReplyLongFields(FILE* replyFile, const QwkHeader& header, ReplySession& session) {
  session.longFields = LongFields();
  // The lines stand in the first blocks; three of 71 characters fill two.
  // A reply of no more blocks than those is its whole text, when read.
  if (session.text && ReplyBlockCount(header) <= 3) {
    ReadLongFields(session.text->data(), session.text->size(), '\r', &session.longFields);
    return;
  }
  long at = std::ftell(replyFile);
  std::string text;
  QwkHeader firstBlocks = header;
  if (ReplyBlockCount(header) > 3) std::snprintf(firstBlocks.blocks, sizeof(firstBlocks.blocks), "%-6d", 3);
  ReadReplyText(replyFile, firstBlocks, kNoTextLimit, &text);
  std::fseek(replyFile, at, SEEK_SET);
  ReadLongFields(text.data(), text.size(), '\r', &session.longFields);
}

std::string ReplyAddressee(const ReplySession& session, const QwkHeader& header) {
  return session.longFields.to.empty() ? std::string(header.to) : session.longFields.to;
}

std::string ReplySubject(const ReplySession& session, const QwkHeader& header) {
  return session.longFields.subject.empty() ? std::string(header.subject) : session.longFields.subject;
}

void DropLongFieldLines(const ReplySession& session, std::string* text, size_t toRoom, size_t subjectRoom) {
  if (!session.longFields.any()) return;
  LongFields fields = TakeLongFields(text, '\r');
  std::string kept;
  if (toRoom > 0 && fields.to.size() > toRoom) kept += "To: " + fields.to + "\r";
  if (subjectRoom > 0 && fields.subject.size() > subjectRoom) kept += "Subject: " + fields.subject + "\r";
  if (!kept.empty()) text->insert(0, kept + "\r");
}

}  // namespace qwk
