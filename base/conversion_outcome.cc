/*
 * Turns the ending of a conversion into the words shown for it, and a system's refusal into an
 * ending. One table holds two texts for each outcome, one for the dialog and one for a command's
 * list, and a compile-time check lets the outcome's numeric value serve as its index. A lookup
 * takes the entry, then puts the name or number that came with the outcome into the text where the
 * text has a place for it. On the writing side, a system reason becomes a specific outcome, which
 * is then paired with the output path that its text needs. Nothing here changes after start-up, so
 * the functions can be called in any order.
 */
#include "base/conversion_outcome.h"

// The extern declaration in the included header gives this constant external linkage; without it,
// a const at namespace scope would be visible in this file only.
const char kErrorDialogTitle[] = "Quorvel - Error";

namespace {

// Both pointers refer to string literals, so they stay valid for the whole run and are never
// freed. An outcome that one of the two ways of showing does not use has an empty string there,
// not a null pointer, since completed() builds a std::string from it.
struct OutcomeText {
  ConversionOutcome outcome;
  const char* message;  // the plain drop's dialog
  const char* reason;   // a line of a command's list
};

// These texts are part of the tool's interface, word for word and space for
// space: guides, scripts and the tests quote them. A text that ends in a
// space is followed by what the outcome names (the output, the earlier
// input); in one that holds {}, that stands there (a block's number).
constexpr OutcomeText kOutcomeTexts[] = {
    {ConversionOutcome::Converted, "", ""},
    {ConversionOutcome::BadBlockAlignment,
     "Incorrect block alignment (no .cau file exported).  "
     "Selected .wav incompatible with Trespasser.",
     ""},
    {ConversionOutcome::BadAdpcmType,
     "Incorrect adpcm .wav type (no .cau file exported).  "
     "Selected .wav incompatible with Trespasser.",
     ""},
    {ConversionOutcome::NotWave,
     "No .cau file created. Dropped file was not a wave file!", ""},
    {ConversionOutcome::NoDroppedFile,
     "No .cau file created. Drop a .wav file onto this program to convert it.",
     "No .cau file created. Drop .wav files onto this program to convert them."},
    {ConversionOutcome::InputUnreadable,
     "No .cau file created. Could not read the dropped file.",
     "Could not be read."},
    {ConversionOutcome::InputDamaged,
     "No .cau file created. Dropped .wav file is damaged or incomplete.",
     "Damaged or incomplete: it ends early, or a chunk claims more bytes than "
     "the file holds."},
    {ConversionOutcome::OutputUnwritable,
     "No .cau file created. Could not write ", "Could not write "},
    {ConversionOutcome::InputChanged,
     "No .cau file created. The dropped file changed while it was read.",
     "Not converted: it changed while it was read. Convert it again once it is "
     "complete."},
    {ConversionOutcome::NoCauDropped, "",
     "No .wav file created. Drop .cau files onto this program to turn them "
     "into .wav files."},
    {ConversionOutcome::NotWaveName, "",
     "Its name does not end in .wav or .ogg, the sounds that Quorvel reads."},
    {ConversionOutcome::NotCauName, "", "Its name does not end in .cau."},
    {ConversionOutcome::NotRiffWave, "", "Not a wave file: it does not start "
                                         "with the RIFF and WAVE tags."},
    {ConversionOutcome::NoFormatChunk, "",
     "Damaged: no format chunk before the sound data."},
    {ConversionOutcome::FormatTooShort, "",
     "Damaged: the format chunk is shorter than the fields it announces."},
    {ConversionOutcome::UnsupportedEncoding, "",
     "Its encoding cannot be converted. Quorvel takes PCM, float, A-law, "
     "mu-law, IMA ADPCM and Microsoft ADPCM .wav files, and .ogg files of Vorbis."},
    {ConversionOutcome::UnsupportedChannels, "",
     "Only mono and stereo sounds can be converted."},
    {ConversionOutcome::UnsupportedBits, "",
     "Its bits per sample do not fit its encoding."},
    {ConversionOutcome::BadBlockLayout, "",
     "Its block alignment or samples per block do not fit its encoding."},
    {ConversionOutcome::InputTooLong, "",
     "Too long: a .cau file holds at most 4 GiB of samples."},
    {ConversionOutcome::AdpcmWithoutFact, "",
     "Damaged or incomplete: its blocks are copied as they stand, and no fact "
     "chunk of 4 bytes before the sound data says how many samples they hold."},
    {ConversionOutcome::BadSampleRate, "",
     "Its sample rate is 0, or larger than any sound file uses."},
    {ConversionOutcome::FormatChunkTooLarge, "",
     "Damaged: its format chunk is larger than any encoding needs."},
    {ConversionOutcome::BadPredictor, "",
     "Damaged: an ADPCM block names a predictor that the format chunk does not list."},
    {ConversionOutcome::UnplayableAdpcmBlock, "",
     "Damaged: the header of ADPCM block {} holds a step index above 88 or a "
     "reserved byte that is not 0, which players refuse."},
    {ConversionOutcome::SameOutputName, "",
     "Not converted, since an earlier file of this batch gives the same name: "},
    {ConversionOutcome::NotCau, "", "Not a .cau file: it does not start with "
                                    "the WBORn tag."},
    {ConversionOutcome::CauTooShort, "",
     "Damaged: it is shorter than the 36 bytes of a .cau header."},
    {ConversionOutcome::CauTruncated, "",
     "Damaged: it holds fewer sample bytes than its header says."},
    {ConversionOutcome::CauBadHeaderSize, "",
     "Damaged: its header size field is not 36."},
    {ConversionOutcome::CauBadBlockAlign, "",
     "Damaged: its ADPCM block alignment is too small for the block headers."},
    {ConversionOutcome::CauBlockAlignUnfit, "",
     "Damaged: its ADPCM block alignment is not a whole number of 4-byte groups "
     "a channel, or is larger than a .wav file can give."},
    {ConversionOutcome::CauBadHeader, "",
     "Damaged: its header gives channels, bits or an encoding that no .cau "
     "file has."},
    {ConversionOutcome::CauBadSampleRate, "",
     "Damaged: its sample rate is 0, or too large for a .wav file."},
    {ConversionOutcome::CauPartialBlocks, "",
     "Damaged: its sample data end inside a block or frame."},
    {ConversionOutcome::CauLengthPastData, "",
     "Damaged: its sample length is more than its ADPCM blocks hold."},
    {ConversionOutcome::WaveExists, "",
     "Not replaced, since a file of that name is there already: "},
    {ConversionOutcome::BlocksDoNotFit, "",
     "Not converted: the blocks encoded for it do not fit it. Convert it again."},
    {ConversionOutcome::LinkNotFollowed, "",
     "Not followed: a link that leads out of the folder given, or round in a loop."},
    {ConversionOutcome::BadOggVorbis, "",
     "Not an Ogg Vorbis sound, or a damaged one: Quorvel reads .ogg files of Vorbis."},
    {ConversionOutcome::OggOpus, "",
     "An Ogg Opus sound: Quorvel reads .ogg files of Vorbis; the page converts Opus."},
    {ConversionOutcome::OggManyStreams, "",
     "An Ogg file of more than one stream, as a video's: Quorvel reads .ogg files of one "
     "Vorbis sound."},
    {ConversionOutcome::OggChained, "",
     "An Ogg file of several sounds one after another: Quorvel reads .ogg files of one "
     "Vorbis sound."},
    {ConversionOutcome::FolderUnlisted, "", "Could not list this folder: {}."},
    {ConversionOutcome::OutputDiskFull,
     "No .cau file created. Could not write {}: the disk is full.",
     "Could not write {}: the disk is full."},
    {ConversionOutcome::OutputDenied,
     "No .cau file created. Could not write {}: permission is denied.",
     "Could not write {}: permission is denied."},
    {ConversionOutcome::OutputNameTooLong,
     "No .cau file created. Could not write {}: its name or path is too long.",
     "Could not write {}: its name or path is too long."},
    {ConversionOutcome::OutputReadOnly,
     "No .cau file created. Could not write {}: the disk is read-only.",
     "Could not write {}: the disk is read-only."},
    {ConversionOutcome::OutputFolderGone,
     "No .cau file created. Could not write {}: its folder is no longer there.",
     "Could not write {}: its folder is no longer there."},
};

// Each outcome has its entry, in the enum's order, so that an outcome is
// its own index: a new outcome without texts does not compile.
constexpr bool listsEveryOutcomeInOrder() {
  size_t index = 0;
  for (const OutcomeText& entry : kOutcomeTexts) {
    // Catches a swapped, repeated or skipped entry. If the entry for value 2 were left out, the
    // entry at index 2 would hold value 3 and the check would fail there.
    if (static_cast<size_t>(entry.outcome) != index)
      return false;
    ++index;
  }
  // Entries left off the end pass the loop unnoticed, so the count is compared too. OutcomeCount
  // equals the number of real outcomes only while it stays last in the enum and no enumerator is
  // given a value of its own.
  return index == static_cast<size_t>(ConversionOutcome::OutcomeCount);
}
static_assert(listsEveryOutcomeInOrder(), "kOutcomeTexts lists every outcome, in order");

// Expects a real outcome: OutcomeCount would index one past the end of the table, and there is no
// check at run time.
const OutcomeText* textOf(ConversionOutcome outcome) {
  return &kOutcomeTexts[static_cast<size_t>(outcome)];
}

// Fills the one open place of a text. "Could not write " with a.cau gives "Could not write a.cau",
// and "Could not write {}: the disk is full." takes the name in the middle. A text with neither a
// slot nor a space at its end comes back unchanged, and named is ignored.
std::string completed(const char* text, const std::string& named) {
  std::string line = text;
  // The search runs before anything is inserted, and one slot is replaced, so a file name that
  // itself contains {} is kept as it is.
  const std::string::size_type slot = line.find("{}");
  // A slot takes precedence over a space at the end, so the name is never put in twice. The test
  // for an empty line must come before back(), which is undefined on an empty string, and several
  // outcomes have empty texts.
  if (slot != std::string::npos)
    line.replace(slot, 2, named);
  else if (!line.empty() && line.back() == ' ')
    line += named;
  return line;
}

}  // namespace

// The words have no capital and no full stop, so that they can stand inside a sentence such as
// FolderUnlisted's: "Could not list this folder: permission is denied."
std::string systemReasonText(SystemReason reason) {
  switch (reason) {
    case SystemReason::None:
      return "";
    case SystemReason::NoSpace:
      return "the disk is full";
    case SystemReason::NoPermission:
      return "permission is denied";
    case SystemReason::NameTooLong:
      return "the path is too long for the system";
    case SystemReason::ReadOnly:
      return "the disk is read-only";
    case SystemReason::Gone:
      return "it is no longer there";
    // Other leaves the switch for the general wording below, which also covers a value outside the
    // enum. Without a default label, compilers can warn when a new reason is not handled.
    case SystemReason::Other:
      break;
  }
  return "the system refused";
}

// None does not mean success here: with no reason known, the result is still a fault, the general
// OutputUnwritable, and never Converted.
ConversionOutcome unwritableOutcome(SystemReason reason) {
  switch (reason) {
    case SystemReason::NoSpace:
      return ConversionOutcome::OutputDiskFull;
    case SystemReason::NoPermission:
      return ConversionOutcome::OutputDenied;
    case SystemReason::NameTooLong:
      return ConversionOutcome::OutputNameTooLong;
    case SystemReason::ReadOnly:
      return ConversionOutcome::OutputReadOnly;
    case SystemReason::Gone:
      return ConversionOutcome::OutputFolderGone;
    case SystemReason::None:
    case SystemReason::Other:
      break;
  }
  return ConversionOutcome::OutputUnwritable;
}

// Has to accept every outcome that unwritableOutcome() can return. Because of the default label,
// the compiler gives no reminder when a new kind is added; left out here, it would lose its path
// in outcomeWriting() and its text would have a gap where the name belongs.
bool isUnwritableOutcome(ConversionOutcome outcome) {
  switch (outcome) {
    case ConversionOutcome::OutputUnwritable:
    case ConversionOutcome::OutputDiskFull:
    case ConversionOutcome::OutputDenied:
    case ConversionOutcome::OutputNameTooLong:
    case ConversionOutcome::OutputReadOnly:
    case ConversionOutcome::OutputFolderGone:
      return true;
    default:
      return false;
  }
}

Outcome outcomeWriting(ConversionOutcome code, const std::string& outputPath) {
  // WaveExists is tested apart because no write failed there, yet its reason ends with the
  // output's name. For other codes the path is dropped, even for SameOutputName, whose text names
  // the earlier input and not the output.
  const bool namesOutput = isUnwritableOutcome(code) || code == ConversionOutcome::WaveExists;
  return Outcome{code, namesOutput ? outputPath : std::string()};
}

// Outcomes that only the commands use, such as NotCau, have no dialog text and give an empty
// string just as Converted does, so an empty result alone does not show that a file was converted.
std::string outcomeMessage(ConversionOutcome outcome,
                           const std::string& outputPath) {
  return completed(textOf(outcome)->message, outputPath);
}

// Empty for Converted and for the three verdicts BadBlockAlignment, BadAdpcmType and NotWave,
// which have a dialog text only. What named must hold depends on the outcome: "7" for
// UnplayableAdpcmBlock gives "the header of ADPCM block 7 holds", while an empty string leaves the
// place blank.
std::string outcomeReason(ConversionOutcome outcome, const std::string& named) {
  return completed(textOf(outcome)->reason, named);
}
