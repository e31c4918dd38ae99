// The commands that make a game-ready .cau file from any wave file that
// can be decoded: 16-bit PCM, or IMA ADPCM in the game's block size.
#ifndef QUORVEL_COMMANDS_MAKE_CAU_H_
#define QUORVEL_COMMANDS_MAKE_CAU_H_

#include <string>

#include "base/conversion_outcome.h"

/// Writes the samples of the wave file at inputPath, as 16-bit PCM, into a
/// .cau at outputPath, replacing any file there. A file that is 16-bit PCM
/// already has its samples copied unchanged.
ConversionOutcome makePcm16Cau(const std::string& inputPath,
                               const std::string& outputPath);

/// Writes the samples of the wave file at inputPath as IMA ADPCM in blocks
/// of 1028 bytes a channel, 2049 frames each, into a .cau at outputPath,
/// replacing any file there. A file in those blocks already has its
/// samples copied unchanged, never encoded again.
ConversionOutcome makeAdpcmCau(const std::string& inputPath,
                               const std::string& outputPath);

#endif  // QUORVEL_COMMANDS_MAKE_CAU_H_
