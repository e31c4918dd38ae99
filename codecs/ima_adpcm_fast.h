// The encoder's fast level: one trellis of a few states over each channel
// of a block, in the manner of ffmpeg's, with no look-ahead, no second
// decoder and no weights. For big batches and the page, where the closest
// search costs more time than a sound is worth.
#ifndef QUORVEL_CODECS_IMA_ADPCM_FAST_H_
#define QUORVEL_CODECS_IMA_ADPCM_FAST_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// The states the fast trellis keeps after each sample: a path for each,
/// none two of the same predictor and step index.
const size_t kImaFastStates = 4;

/// What the fast trellis keeps from block to block, so that it takes its
/// memory once.
struct ImaFastWorkspace {
  std::vector<uint16_t> parents;  ///< Each state's state at the sample before.
  std::vector<uint8_t> nibbles;   ///< The nibble that led to it.
  std::vector<int> leapAhead;     ///< The largest leap the look past each sample sees.
};

/// Encodes one channel of a block: count samples (every stride-th of
/// samples), the first held exactly in the header, the first soundCount of
/// them counted in the error (the rest fill a short last block). Sets
/// *startIndex and the count - 1 nibbles after the first sample.
void encodeImaChannelFast(const int16_t* samples, size_t stride, size_t count,
                          size_t soundCount, ImaFastWorkspace* workspace, int* startIndex,
                          uint8_t* nibbles);

/// Encodes one block at the fast level: imaSamplesPerBlock(blockAlign,
/// channels) interleaved frames into blockAlign bytes, the first
/// soundFrames of them the sound's, as encodeImaBlock lays them out.
void encodeImaBlockFast(const int16_t* frames, unsigned channels, size_t blockAlign,
                        size_t soundFrames, ImaFastWorkspace* workspace, unsigned char* block);

#endif  // QUORVEL_CODECS_IMA_ADPCM_FAST_H_
