#include "codecs/ima_adpcm_lookahead.h"

#include <algorithm>
#include <cstdlib>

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
// nibble alone, and once a choice has tried its budget of nibbles, so
// does every branch after. The block's first kOpeningChoices choices may
// spend what is left of the block's budget, since the start of a loud
// sound may need millions; a choice whose step is far too small for the
// swing ahead (a click after silence) may spend twice another's; every
// other choice spends at most its own share, so that a block of spikes (a
// kick every 25 samples, or an impulse after each silence) does not spend
// the whole block's budget on its first ones and follow the nearest
// nibble alone after them; and once a block's full searches keep finding
// the path the choice before found, the later ones search less
// (docs/adpcm-encoder.md).
const size_t kOpeningChoices = 16;
// A choice before an attack: a swing ahead of more than kAttackSteps of
// its step.
const int kAttackSteps = 32;
// Once a block's choices before an attack have tried kAttackTriesPerBlock
// together, each later one may try kTriesPerLaterAttack: a train of
// impulses has one such choice every few samples.
const uint64_t kAttackTriesPerBlock = 1048576;
const uint64_t kTriesPerLaterAttack = 2048;
// Once kFruitlessChoices of a block's other choices have tried their
// whole budget and still kept the path that the choice before found
// (kFruitlessChoices for each that found a closer one, and one more),
// each later one may try kTriesPerFruitlessChoice, where that is less: on
// drum hits over a flat level such choices almost never find another path.
const uint64_t kFruitlessChoices = 8;
const uint64_t kTriesPerFruitlessChoice = 1024;

static_assert(ImaLookaheadSettings().branchingDepth >= 1 &&
                  ImaLookaheadSettings().branchingDepth <= ImaLookaheadSettings().depth &&
                  ImaLookaheadSettings().depth <= kImaLookaheadDepth,
              "the look-ahead branches over some of the samples it looks at");
static_assert(ImaLookaheadSettings().triesPerChoice >= ImaLookaheadSettings().triesPerSample,
              "a choice may spend more than its share of the block's budget");
static_assert(kTriesPerFruitlessChoice <= ImaLookaheadSettings().triesPerChoice,
              "a choice after fruitless ones spends less than another");

// How far a decoder at each step index can move in its next 1 to
// kImaLookaheadDepth samples at most: the largest magnitude each time,
// which also raises the step the most. No path gets nearer a sample ahead
// than that allows, so what it must still miss there bounds its error.
struct ReachTable {
  int32_t reach[kImaLargestStepIndex + 1][kImaLookaheadDepth + 1];
};

ReachTable makeReachTable() {
  const ImaStepTables& tables = imaStepTables();
  ReachTable table{};
  for (int index = 0; index <= kImaLargestStepIndex; ++index) {
    int at = index;
    int32_t reach = 0;
    for (unsigned samples = 1; samples <= kImaLookaheadDepth; ++samples) {
      reach += std::max(tables.difference[at][7], tables.multiplyingDifference[at][7]);
      reach = std::min<int32_t>(reach, 65535);
      table.reach[index][samples] = reach;
      at = tables.nextIndex[at][7];
    }
  }
  return table;
}

const ReachTable& reachTable() {
  static const ReachTable table = makeReachTable();
  return table;
}

struct Search {
  ImaChannelSamples channel;
  unsigned weight;
  const ImaStepTables* tables;
  unsigned depth;           // the samples each choice looks at
  unsigned branchingDepth;  // of which it branches over
  uint64_t triesLeft;
  const ReachTable* reach;
  // The best path found below each ply of the tree so far: paths[ply]
  // holds its nibbles from that ply on.
  uint8_t paths[kImaLookaheadDepth + 1][kImaLookaheadDepth];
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
  uint8_t* path = search.paths[search.depth - depth];
  for (;;) {
    if (search.triesLeft > 0)
      --search.triesLeft;
    const int target = imaTargetOf(search.channel, t);
    const int nibble = imaNearestNibble(target, state.predictor, state.stepIndex);
    *path++ = static_cast<uint8_t>(nibble);
    state = imaStateAfter(*search.tables, state, nibble);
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

// True when every path over the next depth samples from sample t on, from
// a decoder at predictor (multiplied under the multiplying decoder) and
// stepIndex, must miss by enough: at least enough, counting each sample's
// distance beyond the decoder's reach, which a loud swing ahead makes
// large for every path at once. Where the reference decoder falls short
// the multiplying one most often does too, and its miss counts at the
// weight: after a spike, where every path misses by much, that prunes
// many more branches (docs/adpcm-encoder.md). It stops as soon as that is
// known, since most branches it prunes are pruned in a sample or two.
bool missesAtLeast(const Search& search, size_t t, int predictor, int multiplied, int stepIndex,
                   unsigned depth, uint64_t enough) {
  const int32_t* reach = search.reach->reach[stepIndex];
  uint64_t miss = 0;
  for (unsigned ahead = 1; ahead <= depth && t < search.channel.count; ++ahead, ++t) {
    const int target = imaTargetOf(search.channel, t);
    const int64_t beyond = std::abs(target - predictor) - reach[ahead];
    if (beyond > 0) {
      const int64_t multipliedBeyond = std::abs(target - multiplied) - reach[ahead];
      uint64_t sampleMiss = static_cast<uint64_t>(beyond * beyond);
      if (multipliedBeyond > 0)
        sampleMiss +=
            (static_cast<uint64_t>(multipliedBeyond * multipliedBeyond) * search.weight) >> 4;
      miss += sampleMiss >> imaShiftOf(search.channel, t);
      if (miss >= enough)
        return true;
    }
  }
  return false;
}

// The least error of the paths over the next depth samples from sample t
// on, on a decoder at predictor (multiplied under the multiplying
// decoder) and stepIndex, if it is below bound; otherwise bound or more. Puts the
// first nibble of that path into *chosen where it is found. Candidates
// go nearest first, so that the bound tightens early: a branch stops as
// soon as its error so far reaches the best found.
uint64_t leastErrorAhead(Search& search, size_t t, int predictor, int multiplied, int stepIndex,
                         unsigned depth, uint64_t bound, int* chosen) {
  if (!chosen && (search.triesLeft == 0 || search.depth - depth >= search.branchingDepth))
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
    if (i > 0 && (search.triesLeft == 0 || search.depth - depth >= search.branchingDepth))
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
    // A branch that cannot come below the best found, whatever it does
    // ahead, is not searched; the least path found stays the same.
    if (deeper && missesAtLeast(search, t + 1, decoded, decodedMultiplied, nextIndex[magnitude],
                                depth - 1, best - error))
      continue;
    if (deeper)
      error += leastErrorAhead(search, t + 1, decoded, decodedMultiplied,
                               nextIndex[magnitude], depth - 1, best - error, nullptr);
    if (error < best) {
      best = error;
      if (chosen)
        *chosen = nibble;
      const unsigned ply = search.depth - depth;
      search.paths[ply][0] = static_cast<uint8_t>(nibble);
      if (deeper)
        std::copy_n(search.paths[ply + 1], depth - 1, search.paths[ply] + 1);
    }
  }
  return best;
}

// The largest step between the samples of the depth from t on, the first
// from the decoder's last sample.
int swingAhead(const ImaChannelSamples& channel, size_t t, unsigned depth, int last) {
  int swing = 0;
  for (size_t i = 0; i < depth && t + i < channel.count; ++i) {
    const int target = imaTargetOf(channel, t + i);
    swing = std::max(swing, std::abs(target - last));
    last = target;
  }
  return swing;
}

}  // namespace

int searchImaLookahead(const ImaChannelSamples& channel, unsigned weight,
                       const ImaLookaheadSettings& settings, uint8_t* nibbles,
                       ImaLookaheadSpending* spending) {
  const unsigned depth = std::max(1u, std::min(settings.depth, kImaLookaheadDepth));
  const unsigned branchingDepth = std::max(1u, std::min(settings.branchingDepth, depth));
  Search search{channel, weight, &imaStepTables(), depth, branchingDepth, 0, &reachTable(), {}};
  // Choosing the start takes a choice's budget for each step index.
  const int first = channel.frames[0];
  // Between equal errors the smaller step index wins.
  uint64_t least = UINT64_MAX;
  int startIndex = 0;
  for (int index = 0; index <= kImaLargestStepIndex; ++index) {
    int unused = 0;
    search.triesLeft = settings.triesPerChoice;
    const uint64_t error =
        leastErrorAhead(search, 0, first, first, index, depth, least, &unused);
    if (error < least) {
      least = error;
      startIndex = index;
    }
  }
  ImaDecoderState state;
  state.predictor = state.multiplied = first;
  state.stepIndex = startIndex;
  uint64_t blockTriesLeft = settings.triesPerSample * channel.count;
  uint64_t attackTriesSpent = 0;
  uint64_t fruitless = 0, fruitful = 0;
  bool cutShort = false;
  // The best path of each choice, from its second nibble on and with the
  // nearest nibble after it, is one of the next choice's paths: its error
  // bounds that search from the start. That finds the same path (the first
  // of the least error, in the order tried) where the budget is not spent,
  // and where it is, lets it go further.
  uint8_t best[kImaLookaheadDepth];
  size_t bestLength = 0;
  for (size_t t = 0; t < channel.count; ++t) {
    int nibble = 0;
    uint64_t bound = UINT64_MAX;
    const size_t length = std::min<size_t>(depth, channel.count - t);
    if (bestLength > 1) {
      ImaDecoderState seed = state;
      uint64_t error = 0;
      for (size_t i = 0; i < length; ++i) {
        const int target = imaTargetOf(channel, t + i);
        const int next = i + 1 < bestLength
                             ? best[i + 1]
                             : imaNearestNibble(target, seed.predictor, seed.stepIndex);
        search.paths[0][i] = static_cast<uint8_t>(next);
        seed = imaStateAfter(*search.tables, seed, next);
        error += imaSampleError(target, seed.predictor, seed.multiplied, weight) >>
                 imaShiftOf(channel, t + i);
      }
      nibble = search.paths[0][0];
      bound = error + 1;
    }
    const bool opening = t < kOpeningChoices;
    const bool attack = !opening && swingAhead(channel, t, depth, state.predictor) >
                                        kAttackSteps * kImaStepSizes[state.stepIndex];
    uint64_t allowed = blockTriesLeft;
    if (attack)
      allowed = std::min(blockTriesLeft, attackTriesSpent < kAttackTriesPerBlock
                                             ? 2 * settings.triesPerChoice
                                             : kTriesPerLaterAttack);
    else if (!opening)
      allowed = std::min({blockTriesLeft, settings.triesPerChoice,
                          cutShort ? kTriesPerFruitlessChoice : UINT64_MAX});
    // Past the sound only the filler of a short last block is left, whose
    // misses count a sixteenth: near-ties there leave the bound little to
    // prune, and a wide search spent tens of thousands of tries on each
    // of its samples. There a choice tries the nearest path alone.
    if (t >= channel.soundSamples)
      allowed = 0;
    search.triesLeft = allowed;
    const int seeded = nibble;
    leastErrorAhead(search, t, state.predictor, state.multiplied, state.stepIndex, depth, bound,
                    &nibble);
    const uint64_t spent = allowed - search.triesLeft;
    if (!opening && !attack && !cutShort && allowed > 0 && spent == allowed) {
      if (nibble == seeded)
        ++fruitless;
      else
        ++fruitful;
      cutShort = fruitless / (fruitful + 1) >= kFruitlessChoices;
    }
    blockTriesLeft -= spent;
    if (attack)
      attackTriesSpent += spent;
    std::copy_n(search.paths[0], length, best);
    bestLength = length;
    state = imaStateAfter(*search.tables, state, nibble);
    nibbles[t] = static_cast<uint8_t>(nibble);
  }
  if (spending) {
    spending->unspent = blockTriesLeft;
    spending->cutShort = cutShort;
  }
  return startIndex;
}
