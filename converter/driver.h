// The plain drop: from the dropped file's path to the written CAU file, or
// the outcome that says why there is none (app/dialogs shows it).
#ifndef QUORVEL_CONVERTER_DRIVER_H_
#define QUORVEL_CONVERTER_DRIVER_H_

#include <string>

#include "base/conversion_outcome.h"

/// Where the CAU file for inputPath goes: programDirectory, then the file
/// name without its last four characters (".wav"), then ".cau".
std::string outputPathFor(const std::string& inputPath,
                          const std::string& programDirectory);

/// Classifies the file at inputPath and, when it can be converted, writes
/// its CAU file into programDirectory. Sets outputPath when it tried to
/// write one.
ConversionOutcome convertDroppedFile(const std::string& inputPath,
                                     const std::string& programDirectory,
                                     std::string* outputPath);

#endif  // QUORVEL_CONVERTER_DRIVER_H_
