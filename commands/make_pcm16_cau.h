// --pcm16: a game-ready .cau of 16-bit PCM from any wave file that can be
// decoded.
#ifndef QUORVEL_COMMANDS_MAKE_PCM16_CAU_H_
#define QUORVEL_COMMANDS_MAKE_PCM16_CAU_H_

#include <string>

#include "base/conversion_outcome.h"
#include "formats/wave_file.h"
#include "transcode/sample_reader.h"

/// Writes the samples of the opened wave file, as 16-bit PCM, into a .cau
/// at outputPath, replacing any file there, read with changes (--mono,
/// --rate). A file that is 16-bit PCM already, where the changes leave it
/// as it is, has its samples copied unchanged.
Outcome makePcm16Cau(const OpenedWave& opened, const std::string& outputPath,
                     const SoundChanges& changes = SoundChanges());

#endif  // QUORVEL_COMMANDS_MAKE_PCM16_CAU_H_
