// Names from outside (file names, words of the command line) as they are
// shown on a terminal, in a log or in a message box. A name may hold
// control characters: an escape sequence that a terminal obeys (to set its
// title, clear the screen), or a newline that forges a line of the list.
#ifndef QUORVEL_BASE_SHOWN_TEXT_H_
#define QUORVEL_BASE_SHOWN_TEXT_H_

#include <string>

/// name with each control character written out as \xHH: the bytes 0 to
/// 31 and 127, and the two bytes of each C1 control (U+0080 to U+009F) in
/// UTF-8. Everything else, backslashes and letters of any language
/// included, stays as it is.
std::string shownName(const std::string& name);

/// A time left as progress lines show it, in minutes and seconds: "0:41".
std::string minutesAndSeconds(double seconds);

#endif  // QUORVEL_BASE_SHOWN_TEXT_H_
