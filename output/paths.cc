#include "output/paths.h"

#include "platform/platform.h"

std::string directoryOf(const std::string& path) {
  for (std::string::size_type end = path.size(); end > 0; --end) {
    if (isDirectorySeparator(path[end - 1]))
      return path.substr(0, end);
  }
  return std::string();
}

std::string fileNameOf(const std::string& path) {
  // A name such as "sub/door.wav" must not put the output below the
  // program's folder.
  for (std::string::size_type end = path.size(); end > 0; --end) {
    if (endsFolderPart(path[end - 1]))
      return path.substr(end);
  }
  return path;
}
