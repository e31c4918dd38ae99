// The game's IMA ADPCM blocks of a sound: how its frames fill them, and
// encoding them, on every core and in order, into an output.
#ifndef QUORVEL_TRANSCODE_ADPCM_BLOCKS_H_
#define QUORVEL_TRANSCODE_ADPCM_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcode/encoder_pool.h"
#include "transcode/sample_reader.h"
#include "formats/wave_file.h"
#include "output/streamed_output.h"

/// The game's blocks for a wave file's channels, and how many its frames
/// fill.
struct AdpcmLayout {
  unsigned channels = 0;
  size_t blockAlign = 0;
  size_t samplesPerBlock = 0;
  uint64_t blockCount = 0;
  uint64_t frames = 0;  ///< The sound's frames, which the blocks hold.
  bool fast = false;    ///< Encoded by the fast search (ima_adpcm_fast.h).
  uint32_t sampleRate = 0;
  SoundChanges changes;  ///< What is done to the samples as they are read.
  bool changed = false;  ///< Down-mixed or resampled: none of the file's own blocks.
};

/// The blocks of wave's frames, read with changes.
AdpcmLayout adpcmLayoutOf(const WaveFile& wave, const SoundChanges& changes = SoundChanges());

/// Whoever shows how far an encoding is: told after each block written,
/// with how many of how many. Nothing is told where blocksWritten is null.
struct BlockProgress {
  void (*blocksWritten)(void* context, uint64_t written, uint64_t of) = nullptr;
  void* context = nullptr;
};

/// Where blocks go, and what went there: the output they are appended
/// to (or the memory, where it is given), and who is told how far it is.
struct BlockSink {
  StreamedOutput* output = nullptr;
  std::vector<unsigned char>* memory = nullptr;
  BlockProgress progress;
  uint64_t blocks = 0;  ///< Blocks written so far.
  uint64_t frames = 0;  ///< The sound's frames that they hold.
};

/// Reads the next block's frames of reader into frames (samplesPerBlock
/// of them, interleaved), a short last block filled up with its last
/// frame, which is cheap for the search to follow. Returns the frames
/// that were read, 0 at the end.
size_t readBlockFrames(SampleReader* reader, const AdpcmLayout& layout,
                       std::vector<int16_t>* frames);

/// Encodes up to blockCount blocks from where reader stands into sink, in
/// groups of kImaBlocksPerLossGroup counted from there (a stretch of a
/// sound must start where a group does), on pool's threads, or where none
/// is given on as many threads as there are cores (a block or more each),
/// the bytes the same however many. Stops at
/// the end of the frames or at the first failed write
/// (sink->output->failed). Progress counts this stretch's blocks, of
/// blockCount.
void encodeAdpcmBlocks(SampleReader* reader, const AdpcmLayout& layout, uint64_t blockCount,
                       BlockSink* sink, AdpcmEncoderPool* pool = nullptr);

/// Appends the bytes blocks of memory, every block of the sound encoded
/// elsewhere and joined in order, into sink, counting their frames from
/// the layout: no sample is read. False where they are other than
/// layout.blockCount blocks.
bool appendEncodedBlocks(const unsigned char* blocks, size_t bytes, const AdpcmLayout& layout,
                       BlockSink* sink);

#endif  // QUORVEL_TRANSCODE_ADPCM_BLOCKS_H_
