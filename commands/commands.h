// The commands beyond the plain drop, chosen by the first argument, and
// the batch run that each of them makes over its files.
#ifndef QUORVEL_COMMANDS_COMMANDS_H_
#define QUORVEL_COMMANDS_COMMANDS_H_

#include <string>
#include <vector>

#include "converter/conversion_outcome.h"

enum class Command {
  PlainDrop,  ///< No option: the first argument is the dropped file.
  Pcm16,      ///< --pcm16: any wave file as 16-bit PCM.
  Adpcm,      ///< --adpcm: any wave file as the game's IMA ADPCM.
  Wave,       ///< --wav: .cau files back to wave files.
  Help,       ///< --help, -h, /?
  Version,    ///< --version
};

/// The command that firstArgument names exactly; PlainDrop for anything
/// else, a file's path included.
Command commandNamed(const std::string& firstArgument);

/// Runs command (Pcm16, Adpcm or Wave) on one file, writing into
/// programDirectory; sets outputPath once it has named the output.
ConversionOutcome runCommandOnFile(Command command, const std::string& file,
                                   const std::string& programDirectory,
                                   std::string* outputPath);

/// What --help prints.
std::string usageText();

/// Runs command (not PlainDrop) over files, in order, writing into
/// programDirectory. Every file that can be converted is; then, only if
/// some failed, one dialog lists each of them with its reason, a line
/// each. Returns the exit code: 1 when any failed, else 0.
int runCommand(Command command, const std::vector<std::string>& files,
               const std::string& programDirectory);

#endif  // QUORVEL_COMMANDS_COMMANDS_H_
