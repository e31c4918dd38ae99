// The whole run of the program or of a droplet: the options pick the plain
// drop or a command and the output folder; a command runs over a batch of
// files and shows one dialog for all that failed; --help and --version
// print.
#ifndef QUORVEL_APP_RUN_H_
#define QUORVEL_APP_RUN_H_

#include <string>
#include <vector>

#include "commands/command.h"

/// Runs command over the files given, in order, writing into
/// outputDirectory; a folder given stands for every file under it that the
/// command takes, whose outputs go into the same sub-folders below
/// outputDirectory. Every file that can be converted is; then, only if some
/// failed, one dialog lists each of them with its reason, a line each.
/// Returns the exit code: 1 when any failed, else 0. changes: what is done
/// to each sound as it is read (--mono, --rate).
int runBatch(Command command, const std::vector<std::string>& given,
             const std::string& outputDirectory,
             const SoundChanges& changes = SoundChanges());

/// Prints what each .cau file holds (--info), one after the other; lists
/// those that hold no .cau header in one dialog. Returns 1 when any did,
/// 2 when no file was named, else 0.
int describeCauFiles(const std::vector<std::string>& files);

/// The whole run, given the program's arguments: a command runs over its
/// files, --help and --version print, and without a command the first
/// file is the plain drop, which returns exit code 0. --out puts every
/// output in another folder than the program's. A command line that is
/// wrong converts nothing and returns 2.
int runQuorvel(int argc, char** argv);

/// The run of a droplet: a program that runs command over every file
/// dropped onto it, after the options --no-dialog and --out FOLDER where a
/// script gives them. Returns the command's exit code.
int runDroplet(Command command, int argc, char** argv);

#endif  // QUORVEL_APP_RUN_H_
