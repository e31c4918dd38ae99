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
struct ImaLookaheadSettings {
  /// The samples each choice looks at, at most kImaLookaheadDepth.
  unsigned depth = 8;
  /// Of those, the first ones over which it branches; after them it
  /// follows the nearest nibble alone. At least 1 and at most depth.
  unsigned branchingDepth = 6;
  /// The nibbles a block may try, for each of its samples.
  uint64_t triesPerSample = 16384;
  /// The most that one choice tries, but for the block's opening choices,
  /// which may spend what is left of the block's, and a choice before an
  /// attack (a swing ahead of more than attackSteps of its step), which
  /// may try up to triesPerAttack.
  uint64_t triesPerChoice = 131072;
  size_t openingChoices = 32;
  int attackSteps = 32;
  uint64_t triesPerAttack = 262144;
  /// Once a block's choices before an attack have tried attackTriesPerBlock
  /// together, each later one may try triesPerLaterAttack: a train of
  /// impulses has one such choice every few samples.
  uint64_t attackTriesPerBlock = 1048576;
  uint64_t triesPerLaterAttack = 16384;
  /// Once fruitlessChoices of a block's other choices have tried their
  /// whole triesPerChoice and still kept the path that the choice before
  /// found (fruitlessChoices for each that found a closer one, and one
  /// more), each later one may try triesPerFruitlessChoice, where that is
  /// less: on drum hits over a flat level such choices almost never find
  /// another path.
  uint64_t fruitlessChoices = 16;
  uint64_t triesPerFruitlessChoice = 16384;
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
