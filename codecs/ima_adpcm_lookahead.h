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

/// How many samples each choice looks at (measured:
/// docs/adpcm-encoder.md).
const unsigned kImaLookaheadDepth = 8;

/// Chooses channel.count nibbles into nibbles, counting the error at
/// weight (see imaSampleError), and returns the step index to start from:
/// the one whose first kImaLookaheadDepth samples come closest.
int searchImaLookahead(const ImaChannelSamples& channel, unsigned weight, uint8_t* nibbles);

#endif  // QUORVEL_CODECS_IMA_ADPCM_LOOKAHEAD_H_
