// How a run ended, and the one place where the message for each ending is
// written down.
#ifndef QUORVEL_CONVERTER_CONVERSION_OUTCOME_H_
#define QUORVEL_CONVERTER_CONVERSION_OUTCOME_H_

#include <string>

#include "converter/wave_probe.h"

/// Every way a run can end.
enum class ConversionOutcome {
  Converted,          ///< The .cau file is in place; nothing is shown.
  BadBlockAlignment,  ///< Rejected by its verdict.
  BadAdpcmType,       ///< Rejected by its verdict.
  NotWave,            ///< Rejected by its verdict.
  NoDroppedFile,      ///< Started without a file, by a double click.
  InputUnreadable,    ///< The dropped .wav could not be opened.
  InputDamaged,       ///< The dropped .wav ends early or lacks a chunk.
  OutputUnwritable,   ///< The .cau could not be created, written or moved.
};

/// The title of every error dialog.
extern const char kErrorDialogTitle[];

/// The outcome that rejecting a file of kind ends in.
ConversionOutcome rejectionOutcome(SourceKind kind);

/// The text of the dialog for outcome; outputPath completes the text of
/// OutputUnwritable. Empty for Converted, which shows nothing.
std::string outcomeMessage(ConversionOutcome outcome,
                           const std::string& outputPath);

#endif  // QUORVEL_CONVERTER_CONVERSION_OUTCOME_H_
