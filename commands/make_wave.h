// The command that turns a .cau file back into a wave file that players
// and editors open.
#ifndef QUORVEL_COMMANDS_MAKE_WAVE_H_
#define QUORVEL_COMMANDS_MAKE_WAVE_H_

#include <string>

#include "base/conversion_outcome.h"

/// Writes the .cau file at inputPath as a wave file at outputPath: PCM as
/// a canonical PCM wave, the samples unchanged, so that the plain drop of
/// it gives the same .cau back; ADPCM as an IMA ADPCM wave of the blocks
/// as they stand up to the sound's last sample, the last block cut short
/// there, so that players give back the sound's length (within the 7
/// frames of a group), and --adpcm fills the block up again. Never replaces a
/// file at outputPath (WaveExists, naming it). Refuses ADPCM blocks whose
/// headers players refuse (UnplayableAdpcmBlock, naming the first one's
/// number).
Outcome makeWaveFromCau(const std::string& inputPath, const std::string& outputPath);

#endif  // QUORVEL_COMMANDS_MAKE_WAVE_H_
