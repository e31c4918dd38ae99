// A search over the decoder's states (a trellis, or Viterbi search) for
// one channel of a block: after each sample it keeps kImaTrellisWidth
// paths, each the best way found to one decoded sample (or, where told,
// to one sample, step index and drift between the decoders), and at the
// end the path with the least error. A sample-by-sample choice cannot look
// ahead: a nibble that is best now can leave the step size wrong for the
// samples after.
#ifndef QUORVEL_CODECS_IMA_ADPCM_TRELLIS_H_
#define QUORVEL_CODECS_IMA_ADPCM_TRELLIS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/ima_adpcm_search.h"

/// The most decoder states the search keeps after each sample, and what
/// it keeps unless told fewer; its memory is sized for it.
const size_t kImaTrellisWidth = 256;

/// The most samples a channel of one block may hold: the game's blocks
/// hold 2049. The search's errors are sized for this many.
const size_t kImaTrellisLargestBlockSamples = 8192;

/// One decoder state that the search has reached, and how.
struct ImaTrellisNode {
  uint64_t error = 0;     ///< Error of the path so far (imaSampleError).
  int32_t predictor = 0;  ///< The last decoded sample.
  int32_t multiplied = 0; ///< The last sample as the multiplying decoder decodes.
  uint8_t stepIndex = 0;
  uint8_t parent = 0;     ///< The state it came from, one sample earlier.
  uint8_t nibble = 0;     ///< The nibble that led here from the parent.
};

static_assert(kImaTrellisWidth <= 256, "a node's parent is one byte");

/// The path that a kept state's nearest nibble takes, tried first.
struct ImaTrellisNearest {
  uint64_t error = 0;
  int32_t decoded = 0;
  int32_t multiplied = 0;
  uint8_t sign = 0;       ///< 8 for down.
  uint8_t magnitude = 0;
};

/// Where the search has put the candidate that reached one merge key
/// (see searchImaTrellis) at one sample.
struct ImaTrellisSeen {
  uint32_t key = 0;
  uint32_t mark = 0;  ///< The sample's stamp, and the candidate's number.
};

/// The search's working memory, taken once and used for every block.
struct ImaTrellisWorkspace {
  std::vector<ImaTrellisNode> states;      ///< Kept after the last sample.
  std::vector<ImaTrellisNode> candidates;  ///< Reached from them.
  std::vector<uint64_t> ranking;           ///< Error and candidate, to select by.
  std::vector<ImaTrellisNearest> nearest;  ///< Per kept state.
  std::vector<uint64_t> nearestErrors;     ///< Of those kept for their error.
  /// By merge key, a hash table: at which sample it was reached, and by
  /// which candidate.
  std::vector<ImaTrellisSeen> seen;
  uint32_t stamp = 0;
  std::vector<uint8_t> parents;            ///< Per sample, per kept state.
  std::vector<uint8_t> nibbles;            ///< Per sample, per kept state.
  std::vector<uint8_t> attackAhead;        ///< Per sample: an attack is near.
  std::vector<int32_t> swingAhead;         ///< Per sample: the largest step near.
  std::vector<int32_t> windowValues;       ///< What attacks and swings are found in.
  std::vector<int32_t> windowLargest;      ///< Their largest over each window.
  std::vector<int32_t> fromRunStart;       ///< Working memory for those.
  std::vector<int32_t> toRunEnd;
};

/// A path that the search keeps to the end whatever its error, so that the
/// search finds no worse: nibbles for every sample, from startIndex.
struct ImaTrellisGuide {
  const uint8_t* nibbles = nullptr;
  int startIndex = 0;
};

/// The most guides that one search keeps.
const size_t kImaTrellisMostGuides = 2;

/// How many small magnitudes, less the nearest one's, the search tries on
/// the other side of each sample unless told fewer (see searchImaTrellis).
const int kImaTrellisOtherSideReach = 2;

/// Searches channel.count nibbles (at most kImaTrellisLargestBlockSamples)
/// into nibbles, keeping width states after each sample (more than the
/// guides and the step indexes that the block's swings may use, at most
/// kImaTrellisWidth), counting the
/// error at weight (see imaSampleError), and returns the step index to
/// start from. The paths of the guides (guideCount of them, at most
/// kImaTrellisMostGuides) are kept among the states, and the search's path
/// has no more error than any of them. From each state it tries the
/// nearest nibble, one magnitude above and below it, and on the other side
/// of the sample the magnitudes from 0 below otherSideReach less the
/// nearest's (at most kImaTrellisOtherSideReach). Paths that reach the
/// same sample merge, but at the rails and at a block's first samples they
/// are told apart by their step, and where keepStatesApart, by their step
/// index and their drift between the two decoders everywhere.
int searchImaTrellis(const ImaChannelSamples& channel, unsigned weight, size_t width,
                     const ImaTrellisGuide* guides, size_t guideCount,
                     ImaTrellisWorkspace* workspace, uint8_t* nibbles,
                     int otherSideReach = kImaTrellisOtherSideReach,
                     bool keepStatesApart = false);

#endif  // QUORVEL_CODECS_IMA_ADPCM_TRELLIS_H_
