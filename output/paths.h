// Splitting paths into folder and file name.
#ifndef QUORVEL_OUTPUT_PATHS_H_
#define QUORVEL_OUTPUT_PATHS_H_

#include <string>

/// The folder part of path, up to and including its last separator on this
/// platform; empty when path holds none.
std::string directoryOf(const std::string& path);

/// The part of path after its last backslash or forward slash (on Windows
/// also after a drive's colon).
std::string fileNameOf(const std::string& path);

#endif  // QUORVEL_OUTPUT_PATHS_H_
