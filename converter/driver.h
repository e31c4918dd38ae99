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
/// its CAU file into programDirectory. The outcome names the CAU file
/// where it wrote one or tried to, which the dialog of OutputUnwritable
/// names too.
Outcome convertDroppedFile(const std::string& inputPath, const std::string& programDirectory);

#endif  // QUORVEL_CONVERTER_DRIVER_H_
