/*
 * Builds text for display: shownName copies a name byte by byte and escapes control characters,
 * while minutesAndSeconds formats a duration.
 */
#include "base/shown_text.h"

#include <cstdint>

namespace {

void appendEscaped(unsigned char byte, std::string* shown) {
  const char digits[] = "0123456789ABCDEF";
  *shown += "\\x";
  *shown += digits[byte >> 4];
  *shown += digits[byte & 15];
}

}  // namespace

std::string shownName(const std::string& name) {
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    // 0xC2 also leads printable characters such as U+00A9, so the second byte decides; the bounds
    // test comes first for a name ending in 0xC2.
    const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                    static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c1) {
      appendEscaped(byte, &shown);
      appendEscaped(static_cast<unsigned char>(name[++i]), &shown);
    } else if (byte < 0x20 || byte == 0x7F) {
      appendEscaped(byte, &shown);
    } else {
      shown += name[i];
    }
  }
  return shown;
}

std::string minutesAndSeconds(double seconds) {
  // Rounding before the split lets seconds carry: 59.6 becomes 60 and shows as 1:00.
  const uint64_t whole = static_cast<uint64_t>(seconds + 0.5);
  const uint64_t rest = whole % 60;
  return std::to_string(whole / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}
