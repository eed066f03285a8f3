// The reply marks readers put before a subject they answer ("Re:", "RE: ",
// "Re^2:", "Re: Re: ...") and the form of a subject in which two subjects of
// one thread compare equal. Conversations are found by it: the record store
// indexes every conversation's subject in this form, and a reply's subject
// is looked up in it, so both sides go through this one function.
#pragma once

#include <string>

namespace qwk {

// `subject` without its leading reply marks and the blanks around them,
// letters a-z in upper case: "Re: Suggestion box", "RE:suggestion box" and
// "Re^2: Suggestion BOX" all give "SUGGESTION BOX". A mark is "Re" in any
// letter case, optionally "^" and a number, then ":"; "Reading" or "Re
// something" is no mark. Leading blanks and the blanks after the last mark
// go; nothing else is changed (trailing blanks stay: a subject is matched
// by its beginning).
std::string SubjectForMatching(const std::string& subject);

}  // namespace qwk
