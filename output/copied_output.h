// Outputs made of a header followed by a stretch of the input copied
// unchanged: the plain drop's .cau, the commands' copies, and the .wav
// that --wav makes of a .cau. Each is built where nobody sees it and takes
// its name only once complete.
#ifndef QUORVEL_OUTPUT_COPIED_OUTPUT_H_
#define QUORVEL_OUTPUT_COPIED_OUTPUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/conversion_outcome.h"
#include "formats/cau_header.h"
#include "platform/platform.h"

/// Bytes of an input file, count of them from offset.
struct ByteRange {
  uint64_t offset = 0;
  uint64_t count = 0;
};

/// What becomes of a file already at the output's path.
enum class ExistingOutput { Replace, Keep };

/// The outcome that a commit of file ends in: Converted, WaveExists (a
/// file kept in place) or what unwritableOutcome makes of its failure.
ConversionOutcome outcomeOfCommit(CommitResult result, const OutputFile& file);

/// Writes header, then the bytes of range from in, then zerosAfter zero
/// bytes (a RIFF chunk's pad byte, the rest of a short last block), into a
/// file that takes outputPath's name only once complete. Returns
/// Converted, InputDamaged (in ended early), InputChanged (something wrote
/// to in meanwhile), OutputUnwritable, or
/// WaveExists when existing is Keep and a file is there.
ConversionOutcome writeHeaderAndCopy(const std::vector<unsigned char>& header,
                                     const InputFile& in, ByteRange range,
                                     uint64_t zerosAfter, ExistingOutput existing,
                                     const std::string& outputPath);

/// A .cau file of header followed by the samples, copied unchanged, and
/// zeros up to header.dataBytes, replacing any file at outputPath. Returns
/// Converted, InputDamaged, InputChanged or OutputUnwritable.
ConversionOutcome writeCauWithCopiedSamples(const CauHeader& header, const InputFile& in,
                                            ByteRange samples,
                                            const std::string& outputPath);

#endif  // QUORVEL_OUTPUT_COPIED_OUTPUT_H_
