// The chunks of a RIFF WAVE file: where its format, fact and data chunks
// are, found by walking the chunks wherever they stand.
#ifndef QUORVEL_WAVE_WAVE_FILE_H_
#define QUORVEL_WAVE_WAVE_FILE_H_

#include <cstdint>

#include "converter/conversion_outcome.h"
#include "platform/platform.h"
#include "wave/wave_format.h"

/// What the walk found.
struct WaveFile {
  WaveFormat format;
  bool hasFact = false;
  uint32_t factFrames = 0;   ///< Frames that the fact chunk counts.
  uint64_t dataOffset = 0;   ///< Where the first sample byte stands.
  uint32_t dataBytes = 0;
};

/// Walks the chunks of in. Returns Converted when it found a format that
/// can be decoded followed by a data chunk, else why not: NotRiffWave,
/// InputDamaged (a chunk runs past the end, or there is no data chunk),
/// NoFormatChunk, or what parseWaveFormat says of the format chunk.
ConversionOutcome readWaveFile(const InputFile& in, WaveFile* wave);

#endif  // QUORVEL_WAVE_WAVE_FILE_H_
