// The IMA ADPCM encoder: for each block and channel, a search over the
// decoder's states (a trellis, or Viterbi search) for the nibbles whose
// decoded signal lies closest to the input in squared error: under the
// reference decoder first, and under the multiplying form that ffmpeg
// decodes with too. A sample-by-sample choice cannot look ahead: a nibble
// that is best now can leave the step size wrong for the samples after.
//
// What goes in is one block of interleaved 16-bit frames and how many of
// them hold the sound; what comes out is the block's bytes. Nothing else
// is kept between blocks, so blocks can be encoded in any order, on any
// number of threads, to the same bytes.
#ifndef QUORVEL_CODECS_IMA_ADPCM_ENCODER_H_
#define QUORVEL_CODECS_IMA_ADPCM_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// How many decoder states the search keeps after each sample.
const size_t kImaTrellisWidth = 256;

/// The most samples a channel of one block may hold: the game's blocks
/// hold 2049. The search's errors are sized for this many.
const size_t kImaEncoderLargestBlockSamples = 8192;

/// One decoder state that the search has reached, and how.
struct ImaTrellisNode {
  uint64_t error = 0;     ///< Squared error of the path so far.
  int32_t predictor = 0;  ///< The last decoded sample.
  int32_t twin = 0;       ///< The last sample as the multiplying form decodes.
  uint8_t stepIndex = 0;
  uint8_t parent = 0;     ///< The state it came from, one sample earlier.
  uint8_t nibble = 0;     ///< The nibble that led here from the parent.
};

static_assert(kImaTrellisWidth <= 256, "a node's parent is one byte");

/// The encoder's working memory, taken once and used for every block.
struct ImaEncoderWorkspace {
  std::vector<ImaTrellisNode> states;      ///< Kept after the last sample.
  std::vector<ImaTrellisNode> candidates;  ///< Reached from them.
  std::vector<uint64_t> ranking;           ///< Error and candidate, to select by.
  std::vector<uint64_t> nearestErrors;     ///< Per kept state, its nearest path's.
  /// By decoded sample (and at the rails by step index too): at which
  /// sample it was reached, and by which candidate.
  std::vector<uint32_t> seen;
  uint32_t stamp = 0;
  std::vector<uint8_t> parents;            ///< Per sample, per kept state.
  std::vector<uint8_t> nibbles;            ///< Per sample, per kept state.
  std::vector<uint8_t> channelNibbles;     ///< The chosen path.
  std::vector<uint8_t> attackAhead;        ///< Per sample: an attack is near.
  std::vector<int32_t> swingAhead;         ///< Per sample: the largest step near.
};

/// Encodes one block: imaSamplesPerBlock(blockAlign, channels) interleaved
/// frames into blockAlign bytes. The first soundFrames of them hold the
/// sound; the rest fill a short last block (the caller repeats the last
/// frame there) and weigh little in the search, since the .cau's sample
/// count ends before them, and the groups of 8 samples that hold none of
/// the sound are written as zeros. Each channel's header holds its first
/// sample exactly and the step index that the search found best to start
/// from.
void encodeImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace,
                    unsigned char* block);

#endif  // QUORVEL_CODECS_IMA_ADPCM_ENCODER_H_
