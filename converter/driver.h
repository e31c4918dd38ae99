// One run of the tool: from the dropped file's path to the written CAU file
// or the one dialog that says why there is none.
#ifndef QUORVEL_CONVERTER_DRIVER_H_
#define QUORVEL_CONVERTER_DRIVER_H_

#include <string>

#include "commands/commands.h"
#include "converter/conversion_outcome.h"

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

/// Shows the dialog that belongs to outcome; shows nothing for Converted.
void showConversionError(ConversionOutcome outcome,
                         const std::string& outputPath);

/// The whole run, given the program's arguments. A first argument that is
/// exactly a command's option runs that command; anything else is the
/// plain drop, which always returns exit code 0.
int runQuorvel(int argc, char** argv);

/// The run of a droplet: a program that runs command over every file
/// dropped onto it. Returns the command's exit code.
int runDroplet(Command command, int argc, char** argv);

#endif  // QUORVEL_CONVERTER_DRIVER_H_
