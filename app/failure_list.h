// The text of the one dialog that lists every file a batch could not
// convert: each file's folder named once, above its files, and in a
// message box no more lines than it shows on a small screen.
#ifndef QUORVEL_APP_FAILURE_LIST_H_
#define QUORVEL_APP_FAILURE_LIST_H_

#include <string>
#include <vector>

/// A file that failed, as it was given, and why.
struct Failure {
  std::string file;
  std::string reason;
};

/// The list: "In FOLDER:" before the files of each folder in turn, each
/// file by its name and its reason ("name: reason"), and files given
/// without a folder as they were. For a message box (forMessageBox), where
/// the whole list would not fit one on a 1280 x 800 screen, it ends in
/// "and N more" and how to list them all; elsewhere (a terminal, a pipe)
/// every file has its line.
std::string failureList(const std::vector<Failure>& failures, bool forMessageBox);

#endif  // QUORVEL_APP_FAILURE_LIST_H_
