// The files of a command's batch: each file as it was given, and each
// folder as every file under it that the command takes, in a stable
// order, with the sub-folders that its output goes into, so that a game's
// sound tree comes out as a tree.
#ifndef QUORVEL_APP_BATCH_FILES_H_
#define QUORVEL_APP_BATCH_FILES_H_

#include <string>
#include <vector>

#include "commands/command.h"

/// One file of a batch.
struct BatchFile {
  /// As given, or the folder given and the way down to the file.
  std::string path;
  /// The sub-folders below the batch's output folder that its output goes
  /// into, each ending in a separator: the folder given and those below
  /// it; empty for a file given as it is.
  std::vector<std::string> outputFolders;
  /// Why an entry under a folder given is refused without a conversion: a
  /// link that leads out of the folder or round in a loop
  /// (LinkNotFollowed), a folder that cannot be listed (FolderUnlisted,
  /// naming why); Converted for a file to convert.
  Outcome refusal;
};

/// The batch of given: a file stands as it is; a folder, for every file
/// under it whose name the command takes (.wav and .ogg, or .cau for --wav), in
/// the order of their names, byte by byte, each folder's files and
/// folders among each other. Each folder is walked once in a batch,
/// however many links lead to it; a link to a file is taken or left out as
/// the file it leads to would be.
std::vector<BatchFile> batchFiles(Command command, const std::vector<std::string>& given);

#endif  // QUORVEL_APP_BATCH_FILES_H_
