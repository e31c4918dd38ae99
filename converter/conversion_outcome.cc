/*
 * Turns a rejected file's kind into an ending, and an ending into the words shown for it, looked
 * up in one table that pairs the two.
 */
#include "converter/conversion_outcome.h"

// The extern declaration in the header gives this constant external linkage; without it, a const
// here would be visible to this file alone.
const char kErrorDialogTitle[] = "Quorvel - Error";

namespace {

struct OutcomeText {
  ConversionOutcome outcome;
  const char* text;
};

// These texts are part of the tool's interface, word for word and space for
// space: guides, scripts and the tests quote them.
const OutcomeText kOutcomeTexts[] = {
    {ConversionOutcome::Converted, ""},
    {ConversionOutcome::BadBlockAlignment,
     "Incorrect block alignment (no .cau file exported).  "
     "Selected .wav incompatible with Trespasser."},
    {ConversionOutcome::BadAdpcmType,
     "Incorrect adpcm .wav type (no .cau file exported).  "
     "Selected .wav incompatible with Trespasser."},
    {ConversionOutcome::NotWave,
     "No .cau file created. Dropped file was not a wave file!"},
    {ConversionOutcome::NoDroppedFile,
     "No .cau file created. Drop a .wav file onto this program to convert it."},
    {ConversionOutcome::InputUnreadable,
     "No .cau file created. Could not read the dropped file."},
    {ConversionOutcome::InputDamaged,
     "No .cau file created. Dropped .wav file is damaged or incomplete."},
    // Followed by the path the tool tried to write.
    {ConversionOutcome::OutputUnwritable, "No .cau file created. Could not write "},
};

}  // namespace

ConversionOutcome rejectionOutcome(SourceKind kind) {
  switch (kind) {
    case SourceKind::BadBlockAlignment:
      return ConversionOutcome::BadBlockAlignment;
    case SourceKind::BadAdpcmType:
      return ConversionOutcome::BadAdpcmType;
    // Pcm and Adpcm are no rejections, yet they too come out as NotWave, so callers must sort them
    // out first. With no default label, compilers can warn about a kind left out.
    case SourceKind::Pcm:
    case SourceKind::Adpcm:
    case SourceKind::NotWave:
      break;
  }
  return ConversionOutcome::NotWave;
}

std::string outcomeMessage(ConversionOutcome outcome,
                           const std::string& outputPath) {
  for (const OutcomeText& entry : kOutcomeTexts) {
    if (entry.outcome != outcome)
      continue;
    std::string text = entry.text;
    // This text ends in a space for the path to follow: "Could not write " and "a.cau" give "Could
    // not write a.cau".
    if (outcome == ConversionOutcome::OutputUnwritable)
      text += outputPath;
    return text;
  }
  // An outcome without a row in the table ends here, with the same empty text as Converted.
  return std::string();
}
