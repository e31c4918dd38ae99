#include "converter/paths.h"

#include "platform/platform.h"

std::string directoryOf(const std::string& path) {
  for (std::string::size_type end = path.size(); end > 0; --end) {
    if (isDirectorySeparator(path[end - 1]))
      return path.substr(0, end);
  }
  return std::string();
}

std::string fileNameOf(const std::string& path) {
  // Windows takes both separators, and a name such as "sub/door.wav" must
  // not put the output below the program's folder. Elsewhere a backslash
  // is an ordinary character, so cutting there too only shortens the name.
  std::string::size_type separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}
