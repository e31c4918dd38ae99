// The whole run of the program or of a droplet: the first argument picks
// the plain drop or a command; a command runs over a batch of files and
// shows one dialog for all that failed; --help and --version print.
#ifndef QUORVEL_APP_RUN_H_
#define QUORVEL_APP_RUN_H_

#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"

/// The command that firstArgument names exactly (--pcm16, --adpcm, --wav);
/// nothing for anything else, a file's path included.
std::optional<Command> commandNamed(const std::string& firstArgument);

/// What --help prints.
std::string usageText();

/// Runs command over files, in order, writing into outputDirectory. Every
/// file that can be converted is; then, only if some failed, one dialog
/// lists each of them with its reason, a line each. Returns the exit code:
/// 1 when any failed, else 0.
int runBatch(Command command, const std::vector<std::string>& files,
             const std::string& outputDirectory);

/// The whole run, given the program's arguments. A first argument that is
/// exactly a command's option runs that command, --help and --version
/// print; anything else is the plain drop, which always returns exit code
/// 0.
int runQuorvel(int argc, char** argv);

/// The run of a droplet: a program that runs command over every file
/// dropped onto it. Returns the command's exit code.
int runDroplet(Command command, int argc, char** argv);

#endif  // QUORVEL_APP_RUN_H_
