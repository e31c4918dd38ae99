// The command that turns a .cau file back into a wave file that players
// and editors open.
#ifndef QUORVEL_COMMANDS_MAKE_WAVE_H_
#define QUORVEL_COMMANDS_MAKE_WAVE_H_

#include <string>

#include "converter/cau_header.h"
#include "converter/conversion_outcome.h"
#include "platform/platform.h"

/// Reads and checks the header of the .cau file in. Returns Converted, or
/// NotCau, CauTruncated, CauBadBlockAlign or CauBadHeader.
ConversionOutcome readCauHeader(const InputFile& in, CauHeader* header);

/// Writes the .cau file at inputPath as a wave file at outputPath: PCM as
/// a canonical PCM wave, ADPCM as an IMA ADPCM wave, the samples unchanged,
/// so that the plain drop of it gives the same .cau back. Never replaces a
/// file at outputPath (WaveExists).
ConversionOutcome makeWaveFromCau(const std::string& inputPath,
                                  const std::string& outputPath);

#endif  // QUORVEL_COMMANDS_MAKE_WAVE_H_
