// The names that the commands give their outputs.
#ifndef QUORVEL_OUTPUT_OUTPUT_NAMES_H_
#define QUORVEL_OUTPUT_OUTPUT_NAMES_H_

#include <string>

/// True when the file name of path ends in "." and extension, in any
/// letter case: "DOOR.WAV" has the extension "wav".
bool hasExtensionInAnyCase(const std::string& path, const std::string& extension);

/// outputDirectory, then the file name of inputPath without its final
/// extension, then "." and extension.
std::string renamedOutputPath(const std::string& inputPath,
                              const std::string& outputDirectory,
                              const std::string& extension);

#endif  // QUORVEL_OUTPUT_OUTPUT_NAMES_H_
