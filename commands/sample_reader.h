// Reads the samples of a wave file's data chunk as 16-bit frames, a
// stretch at a time, whatever their encoding: nothing holds the whole
// file.
#ifndef QUORVEL_COMMANDS_SAMPLE_READER_H_
#define QUORVEL_COMMANDS_SAMPLE_READER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "formats/wave_file.h"

/// Where the reading stands.
struct SampleReader {
  const InputFile* in = nullptr;
  const WaveFile* wave = nullptr;
  uint64_t dataRead = 0;     ///< Bytes of the data chunk read so far.
  uint64_t framesLeft = 0;   ///< Frames still to come.
  bool damaged = false;      ///< The file ended early or a block was bad.
  std::vector<unsigned char> bytes;
  std::vector<int16_t> block;  ///< A decoded ADPCM block.
  size_t blockAt = 0;
  size_t blockFrames = 0;
};

/// The frames that the data chunk of wave holds: whole frames of the plain
/// encodings; for ADPCM the blocks' frames, no more than the fact chunk
/// counts where there is one.
uint64_t framesInWave(const WaveFile& wave);

/// Starts reading wave's samples from in; both must outlive the reader.
void startSampleReader(const InputFile& in, const WaveFile& wave, SampleReader* reader);

/// Puts up to maxFrames interleaved frames into frames; returns how many,
/// 0 at the end. Sets reader->damaged, and returns 0, when the file no
/// longer holds what its chunks said.
size_t readFrames(SampleReader* reader, int16_t* frames, size_t maxFrames);

#endif  // QUORVEL_COMMANDS_SAMPLE_READER_H_
