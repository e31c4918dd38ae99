// A search that chooses one nibble at a time, each the first of the best
// path over the next kImaLookaheadDepth samples (a branch-and-bound search
// of the nibbles near the nearest one, and the largest on each sign). It
// keeps the step that a loud swing a few samples ahead will need, where a
// trellis that ranks its paths by the error so far lets that step go:
// clipped peaks, swings across the range, and sounds that start at full
// strength. The encoder hands its path to the trellis as a guide.
#ifndef QUORVEL_CODECS_IMA_ADPCM_LOOKAHEAD_H_
#define QUORVEL_CODECS_IMA_ADPCM_LOOKAHEAD_H_

#include <cstddef>
#include <cstdint>

#include "codecs/ima_adpcm_search.h"

/// The most samples each choice may look at; the paths' memory is sized
/// for it.
const unsigned kImaLookaheadDepth = 9;

/// How hard the look-ahead searches (measured: docs/adpcm-encoder.md).
/// What the choices before an attack and the fruitless ones may spend is
/// set in ima_adpcm_lookahead.cc.
struct ImaLookaheadSettings {
  /// The samples each choice looks at, at most kImaLookaheadDepth.
  unsigned depth = 8;
  /// Of those, the first ones over which it branches; after them it
  /// follows the nearest nibble alone. At least 1 and at most depth.
  unsigned branchingDepth = 6;
  /// The nibbles a block may try, for each of its samples.
  uint64_t triesPerSample = 16384;
  /// The most that one choice tries, and twice that before an attack (a
  /// swing ahead far beyond the choice's step).
  uint64_t triesPerChoice = 131072;
};

/// What a look-ahead spent of its block's budget of tries.
struct ImaLookaheadSpending {
  uint64_t unspent = 0;   ///< What it left of the budget.
  bool cutShort = false;  ///< Its fruitless choices were cut short.
};

/// Chooses channel.count nibbles into nibbles, counting the error at
/// weight (see imaSampleError), and returns the step index to start from:
/// the one whose first samples come closest. Puts into *spending (unless
/// null) what it spent.
int searchImaLookahead(const ImaChannelSamples& channel, unsigned weight,
                       const ImaLookaheadSettings& settings, uint8_t* nibbles,
                       ImaLookaheadSpending* spending = nullptr);

#endif  // QUORVEL_CODECS_IMA_ADPCM_LOOKAHEAD_H_
