// How a conversion ended, and the one place where the message for each
// ending is written down.
#ifndef QUORVEL_BASE_CONVERSION_OUTCOME_H_
#define QUORVEL_BASE_CONVERSION_OUTCOME_H_

#include <optional>
#include <string>

#include "platform/platform.h"

/// Every way a conversion can end. The plain drop ends in Converted and
/// the first eight faults; the commands add the rest.
enum class ConversionOutcome {
  Converted,          ///< The file is in place; nothing is shown.
  BadBlockAlignment,  ///< Rejected by its verdict.
  BadAdpcmType,       ///< Rejected by its verdict.
  NotWave,            ///< Rejected by its verdict.
  NoDroppedFile,      ///< Started without a file, by a double click.
  InputUnreadable,    ///< The dropped file could not be opened.
  InputDamaged,       ///< The dropped file ends early or lacks a chunk.
  OutputUnwritable,   ///< The output could not be created, written or moved.
  InputChanged,       ///< Something wrote to the input while it was read.
  NoCauDropped,       ///< --wav started without a file.
  NotWaveName,        ///< A command's input name does not end in .wav.
  NotCauName,         ///< --wav's input name does not end in .cau.
  NotRiffWave,        ///< No RIFF and WAVE tags at the start.
  NoFormatChunk,      ///< No format chunk before the data chunk.
  FormatTooShort,     ///< The format chunk ends before its own fields.
  UnsupportedEncoding,  ///< An encoding that no codec here decodes.
  UnsupportedChannels,  ///< No channel, or more than two.
  UnsupportedBits,      ///< Bits per sample that do not fit the encoding.
  BadBlockLayout,       ///< Block alignment or samples per block are off.
  InputTooLong,         ///< More samples than a .cau can count.
  AdpcmWithoutFact,     ///< Game-ready blocks, but no fact chunk counts them.
  BadSampleRate,        ///< A sample rate of 0, or too large for any file.
  FormatChunkTooLarge,  ///< A format chunk far larger than any format needs.
  BadPredictor,         ///< A Microsoft ADPCM block names an unlisted predictor.
  UnplayableAdpcmBlock, ///< A copied IMA block's header that players refuse.
  SameOutputName,     ///< An earlier file of the batch has the same output.
  NotCau,             ///< The magic of a .cau file is missing.
  CauTooShort,        ///< Fewer bytes than a .cau header.
  CauTruncated,       ///< The .cau holds fewer bytes than it says.
  CauBadHeaderSize,   ///< A header size field other than 36.
  CauBadBlockAlign,   ///< ADPCM blocks too small for their headers.
  CauBlockAlignUnfit, ///< ADPCM blocks of no whole groups, or too large.
  CauBadHeader,       ///< Channels, bits or encoding that no .cau has.
  CauBadSampleRate,   ///< A rate of 0, or one whose byte rate wraps.
  CauPartialBlocks,   ///< Sample data that end inside a block or frame.
  CauLengthPastData,  ///< A sample length more than the blocks hold.
  WaveExists,         ///< --wav keeps a .wav that is already there.
  BlocksDoNotFit,     ///< The page's encoded stretches are not the sound's blocks.
  LinkNotFollowed,    ///< A link in a folder given leads out of it, or round.
  BadOggVorbis,       ///< An Ogg file that holds no Vorbis sound, or breaks off.
  OggOpus,            ///< An Ogg file of Opus.
  OggManyStreams,     ///< An Ogg file of several streams at once (a video's).
  OggChained,         ///< An Ogg file of streams one after another.
  FolderUnlisted,     ///< A folder of a batch that could not be listed.
  // OutputUnwritable with the system's reason, where it gave one.
  OutputDiskFull,     ///< No space left on the output's disk.
  OutputDenied,       ///< No permission to write into the output's folder.
  OutputNameTooLong,  ///< The output's name is too long for its file system.
  OutputReadOnly,     ///< The output's disk takes no writes.
  OutputFolderGone,   ///< The output's folder went away meanwhile.
  // Not an outcome: how many there are, so that the texts' table is known
  // to hold one entry for each.
  OutcomeCount,
};

/// What a reader or a check found: nothing wrong (empty), or the fault
/// that stops the conversion. A type of its own, so that finding nothing
/// wrong is never taken for a file converted.
using Fault = std::optional<ConversionOutcome>;

/// How a command's conversion of one file ended, and what its reason
/// names, where it names something (see outcomeReason): the output, the
/// earlier input of the same name, the number of a block.
struct Outcome {
  ConversionOutcome code = ConversionOutcome::Converted;
  std::string named;
  uint64_t clippedSamples = 0;  ///< Of a sound resampled: samples clipped at full scale.
};

/// OutputUnwritable, or the outcome that says why where the system gave a
/// reason: OutputDiskFull, OutputDenied, OutputNameTooLong, OutputReadOnly,
/// OutputFolderGone.
ConversionOutcome unwritableOutcome(SystemReason reason);

/// True for OutputUnwritable and the outcomes that say why.
bool isUnwritableOutcome(ConversionOutcome outcome);

/// How the writing of outputPath ended: a fault whose reason names the
/// output (OutputUnwritable and its kinds, WaveExists) names outputPath.
Outcome outcomeWriting(ConversionOutcome code, const std::string& outputPath);

/// Why the system refused, in a few words that follow a message: "the
/// disk is full"; empty for None.
std::string systemReasonText(SystemReason reason);

/// The title of every error dialog.
extern const char kErrorDialogTitle[];

/// The plain drop's dialog text for outcome; outputPath completes the text
/// of OutputUnwritable. Empty for Converted, which shows nothing.
std::string outcomeMessage(ConversionOutcome outcome,
                           const std::string& outputPath);

/// Why a command did not convert a file, as one line of its list; named
/// completes the reasons that name something: the output for
/// OutputUnwritable and WaveExists, the earlier input for SameOutputName,
/// the block's number for UnplayableAdpcmBlock.
std::string outcomeReason(ConversionOutcome outcome, const std::string& named);

#endif  // QUORVEL_BASE_CONVERSION_OUTCOME_H_
