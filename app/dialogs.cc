/*
 * Turns outcomes, failure lists and refusals into text and hands each to showErrorDialog under one
 * shared title.
 */
#include "app/dialogs.h"

#include "base/shown_text.h"
#include "platform/platform.h"

void showConversionError(ConversionOutcome outcome, const std::string& outputPath) {
  if (outcome == ConversionOutcome::Converted)
    return;
  showErrorDialog(kErrorDialogTitle, outcomeMessage(outcome, shownName(outputPath)));
}

void showFailures(const std::vector<Failure>& failures) {
  // Only for a message box does failureList wrap entries and cut the list off near 36 lines.
  showErrorDialog(kErrorDialogTitle, failureList(failures, dialogsAreMessageBoxes()));
}

void showReason(ConversionOutcome outcome) {
  showErrorDialog(kErrorDialogTitle, outcomeReason(outcome, ""));
}

void showRefusal(Refusal refusal, const std::string& word, bool describing) {
  // The shown word replaces the {} in the reason, where it has one.
  showErrorDialog(kErrorDialogTitle, refusalReason(refusal, shownName(word), describing));
}
