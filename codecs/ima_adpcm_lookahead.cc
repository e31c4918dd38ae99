#include "codecs/ima_adpcm_lookahead.h"

namespace {

// Nibbles in the order of the differences they decode to, as levels: 0
// to 7 go up by magnitudes 0 to 7, -1 to -8 go down by magnitudes 0 to 7.
// Around the nearest, each choice tries this many levels either way, and
// the highest and lowest too, for the swings (docs/adpcm-encoder.md).
const int kNeighbours = 4;
const int kHighestLevel = 7, kLowestLevel = -8;

int nibbleOfLevel(int level) { return level >= 0 ? level : 8 | (-1 - level); }
int levelOfNibble(int nibble) { return nibble & 8 ? -1 - (nibble & 7) : nibble; }

// Where every path misses by much (full-scale noise, values held across
// the range) the bound prunes little, and each choice has up to 11 levels
// at each sample ahead. So the last samples ahead follow the nearest
// nibble alone, and once a block's channel has tried its budget of
// nibbles, so does every branch after; the budget is the block's, since a
// choice near the start of a loud sound may need a million
// (docs/adpcm-encoder.md).
const unsigned kBranchingDepth = 6;
static_assert(kBranchingDepth >= 1 && kBranchingDepth <= kImaLookaheadDepth,
              "the look-ahead branches over some of the samples it looks at");
const uint64_t kTriesPerSample = 32768;

struct Search {
  ImaChannelSamples channel;
  unsigned weight;
  const ImaStepTables* tables;
  uint64_t triesLeft;
};

// The error of the path that follows the nearest nibble alone over the
// next depth samples from sample t on, if it is below bound; otherwise
// bound. What leastErrorAhead comes to where it may branch no more, as a
// loop: most of the tree's nodes lie on such paths.
uint64_t nearestErrorAhead(Search& search, size_t t, int predictor, int multiplied, int stepIndex,
                           unsigned depth, uint64_t bound) {
  ImaDecoderState state;
  state.predictor = predictor;
  state.multiplied = multiplied;
  state.stepIndex = stepIndex;
  uint64_t error = 0;
  for (;;) {
    if (search.triesLeft > 0)
      --search.triesLeft;
    const int target = imaTargetOf(search.channel, t);
    state = imaStateAfter(*search.tables, state,
                          imaNearestNibble(target, state.predictor, state.stepIndex));
    error += imaSampleError(target, state.predictor, state.multiplied, search.weight) >>
             imaShiftOf(search.channel, t);
    if (error >= bound)
      return bound;
    if (depth <= 1 || t + 1 >= search.channel.count)
      return error;
    ++t;
    --depth;
  }
}

// The least error of the paths over the next depth samples from sample t
// on, on a decoder at predictor (multiplied under the multiplying
// decoder) and stepIndex, if it is below bound; otherwise bound or more. Puts the
// first nibble of that path into *chosen where it is found. Candidates
// go nearest first, so that the bound tightens early: a branch stops as
// soon as its error so far reaches the best found.
uint64_t leastErrorAhead(Search& search, size_t t, int predictor, int multiplied, int stepIndex,
                         unsigned depth, uint64_t bound, int* chosen) {
  if (!chosen && (search.triesLeft == 0 || kImaLookaheadDepth - depth >= kBranchingDepth))
    return nearestErrorAhead(search, t, predictor, multiplied, stepIndex, depth, bound);
  const int target = imaTargetOf(search.channel, t);
  const unsigned shift = imaShiftOf(search.channel, t);
  const int nearestNibble = imaNearestNibble(target, predictor, stepIndex);
  const int nearest = levelOfNibble(nearestNibble);
  int levels[2 * kNeighbours + 3];
  int tried = 0;
  levels[tried++] = nearest;
  for (int away = 1; away <= kNeighbours; ++away) {
    if (nearest + away <= kHighestLevel)
      levels[tried++] = nearest + away;
    if (nearest - away >= kLowestLevel)
      levels[tried++] = nearest - away;
  }
  if (nearest + kNeighbours < kHighestLevel)
    levels[tried++] = kHighestLevel;
  if (nearest - kNeighbours > kLowestLevel)
    levels[tried++] = kLowestLevel;

  const int32_t* difference = search.tables->difference[stepIndex];
  const int32_t* multiplyingDifference = search.tables->multiplyingDifference[stepIndex];
  const uint8_t* nextIndex = search.tables->nextIndex[stepIndex];
  const bool deeper = depth > 1 && t + 1 < search.channel.count;
  uint64_t best = bound;
  for (int i = 0; i < tried; ++i) {
    if (i > 0 && (search.triesLeft == 0 || kImaLookaheadDepth - depth >= kBranchingDepth))
      break;
    if (search.triesLeft > 0)
      --search.triesLeft;
    const int nibble = nibbleOfLevel(levels[i]);
    const int sign = nibble & 8, magnitude = nibble & 7;
    const int decoded = imaSampleAfter(predictor, sign, difference[magnitude]);
    const int decodedMultiplied =
        imaSampleAfter(multiplied, sign, multiplyingDifference[magnitude]);
    uint64_t error = imaSampleError(target, decoded, decodedMultiplied, search.weight) >> shift;
    if (error >= best)
      continue;
    if (deeper)
      error += leastErrorAhead(search, t + 1, decoded, decodedMultiplied,
                               nextIndex[magnitude], depth - 1, best - error, nullptr);
    if (error < best) {
      best = error;
      if (chosen)
        *chosen = nibble;
    }
  }
  return best;
}

}  // namespace

int searchImaLookahead(const ImaChannelSamples& channel, unsigned weight, uint8_t* nibbles) {
  Search search{channel, weight, &imaStepTables(), 0};
  // Choosing the start takes a sample's budget for each step index.
  const int first = channel.frames[0];
  // Between equal errors the smaller step index wins.
  uint64_t least = UINT64_MAX;
  int startIndex = 0;
  for (int index = 0; index <= kImaLargestStepIndex; ++index) {
    int unused = 0;
    search.triesLeft = kTriesPerSample;
    const uint64_t error =
        leastErrorAhead(search, 0, first, first, index, kImaLookaheadDepth, least, &unused);
    if (error < least) {
      least = error;
      startIndex = index;
    }
  }
  ImaDecoderState state;
  state.predictor = state.multiplied = first;
  state.stepIndex = startIndex;
  search.triesLeft = kTriesPerSample * channel.count;
  for (size_t t = 0; t < channel.count; ++t) {
    int nibble = 0;
    leastErrorAhead(search, t, state.predictor, state.multiplied, state.stepIndex,
                    kImaLookaheadDepth, UINT64_MAX, &nibble);
    state = imaStateAfter(*search.tables, state, nibble);
    nibbles[t] = static_cast<uint8_t>(nibble);
  }
  return startIndex;
}
