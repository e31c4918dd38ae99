// --pcm16: a game-ready .cau of 16-bit PCM from any wave file that can be
// decoded.
#ifndef QUORVEL_COMMANDS_MAKE_PCM16_CAU_H_
#define QUORVEL_COMMANDS_MAKE_PCM16_CAU_H_

#include <string>

#include "base/conversion_outcome.h"
#include "formats/wave_file.h"

/// Writes the samples of the opened wave file, as 16-bit PCM, into a .cau
/// at outputPath, replacing any file there. A file that is 16-bit PCM
/// already has its samples copied unchanged.
ConversionOutcome makePcm16Cau(const OpenedWave& opened, const std::string& outputPath);

#endif  // QUORVEL_COMMANDS_MAKE_PCM16_CAU_H_
