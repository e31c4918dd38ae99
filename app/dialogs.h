// Every dialog that the program and its droplets show, from this file
// alone: the plain drop's, a batch's list of failed files, and one reason
// (a command line that is wrong, an output folder that takes no file, a
// droplet started without files).
#ifndef QUORVEL_APP_DIALOGS_H_
#define QUORVEL_APP_DIALOGS_H_

#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/failure_list.h"
#include "base/conversion_outcome.h"

/// The plain drop's dialog for outcome, its output path shown where the
/// text names it; nothing for Converted.
void showConversionError(ConversionOutcome outcome, const std::string& outputPath);

/// One dialog that lists every file that failed, with its reason.
void showFailures(const std::vector<Failure>& failures);

/// One dialog with outcome's reason (a droplet started without files).
void showReason(ConversionOutcome outcome);

/// One dialog that says why the command line converts nothing, naming word
/// (a word of it, a folder) where the reason names one.
void showRefusal(Refusal refusal, const std::string& word, bool describing = false);

#endif  // QUORVEL_APP_DIALOGS_H_
