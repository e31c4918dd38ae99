// --info: what a .cau file holds, in words, and what of it the game
// cannot play.
#ifndef QUORVEL_COMMANDS_DESCRIBE_CAU_H_
#define QUORVEL_COMMANDS_DESCRIBE_CAU_H_

#include <string>

#include "base/conversion_outcome.h"

/// Sets description to the fields of the .cau file at path, a line each
/// after its name, ending in a line for each thing the game cannot play,
/// one where it is stereo or at an unusual rate, and one for a field that
/// is wrong. Finds nothing wrong where it described
/// a file whose fields add up; else why: InputUnreadable, NotCau or
/// CauTooShort with no description, or what --wav refuses the file for,
/// the description said.
Fault describeCauFile(const std::string& path, const std::string& shownPath,
                      std::string* description);

#endif  // QUORVEL_COMMANDS_DESCRIBE_CAU_H_
