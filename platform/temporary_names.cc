/*
 * Builds the names of temporary files and recognises them again by reading prefix, pid, dash,
 * attempt and suffix in that order, one position moving along the name. Both directions must
 * change together, or names written here would no longer be matched.
 */
#include "platform/temporary_names.h"

namespace {

// Reads at *at a decimal number as temporaryName writes one, of at most
// largest; moves *at past it. False for anything else.
bool readPlainNumber(const std::string& name, size_t* at, bool zeroAllowed, uint64_t largest) {
  size_t end = *at;
  uint64_t value = 0;
  // Stopping once value passes largest keeps it far from overflow, however many digits follow:
  // with 4294967295 it peaks at 42949672959.
  while (end < name.size() && name[end] >= '0' && name[end] <= '9' && value <= largest)
    value = value * 10 + static_cast<uint64_t>(name[end++] - '0');
  const bool leadingZero = end - *at > 1 && name[*at] == '0';
  const bool moreDigits = end < name.size() && name[end] >= '0' && name[end] <= '9';
  if (end == *at || leadingZero || moreDigits || value > largest || (value == 0 && !zeroAllowed))
    return false;
  *at = end;
  return true;
}

}  // namespace

std::string temporaryName(uint64_t pid, int attempt) {
  return "quorvel-" + std::to_string(pid) + "-" + std::to_string(attempt) + ".tmp";
}

bool isTemporaryName(const std::string& name) {
  const std::string prefix = "quorvel-";
  if (name.compare(0, prefix.size(), prefix) != 0)
    return false;
  size_t at = prefix.size();
  if (!readPlainNumber(name, &at, false, 0xFFFFFFFFu) || at >= name.size() || name[at++] != '-' ||
      !readPlainNumber(name, &at, true, 0xFFFFFFFFu))
    return false;
  return name.compare(at, std::string::npos, ".tmp") == 0;
}
