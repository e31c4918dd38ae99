#include "codecs/ima_adpcm_fast.h"

#include <algorithm>

#include "base/little_endian.h"
#include "codecs/ima_adpcm.h"

namespace {

// How many samples past a state its rank looks.
const size_t kLookSamples = 3;

// A path's end: what the decoder holds there, the squared error so far,
// and what it is ranked by: that and the error of the next samples as the
// nearest nibbles would follow them, which it keeps sample by sample with
// the decoder that they lead to, since the state that its own nearest
// nibble leads to follows the same path, one sample on.
struct FastState {
  int predictor;
  int index;
  /// Predictor and index in one number, which two states share only where
  /// they go on alike.
  int32_t key;
  uint64_t cost;
  uint64_t rank;
  uint64_t ahead[kLookSamples];  ///< The error at each sample looked at.
  uint32_t aheadCount;           ///< How many were looked at.
  int aheadPredictor;            ///< The decoder after them.
  int aheadIndex;
};

int32_t keyOf(int predictor, int index) {
  return predictor * 128 + index;
}

// The magnitude whose difference lies just below distance at step, bit by
// bit as the reference encoder takes it, and that difference, without a
// branch: this is where the fast search spends most of its time.
int magnitudeBelow(int distance, int step, int* difference) {
  *difference = step >> 3;
  const int four = distance >= step;
  distance -= step & -four;
  *difference += step & -four;
  const int two = distance >= (step >> 1);
  distance -= (step >> 1) & -two;
  *difference += (step >> 1) & -two;
  const int one = distance >= (step >> 2);
  *difference += (step >> 2) & -one;
  return four * 4 + two * 2 + one;
}

// One sample followed by the nearest nibble from a decoder at *predictor
// and *index, which it moves on: the squared miss.
uint64_t followNearest(int target, int* predictor, int* index) {
  const int delta = target - *predictor;
  int difference = 0;
  const int magnitude =
      magnitudeBelow(delta < 0 ? -delta : delta, kImaStepSizes[*index], &difference);
  *predictor =
      std::clamp(delta < 0 ? *predictor - difference : *predictor + difference, -32768, 32767);
  *index = std::clamp(*index + kImaStepIndexChanges[magnitude], 0, kImaLargestStepIndex);
  const int64_t miss = target - *predictor;
  return static_cast<uint64_t>(miss * miss);
}

// Follows samples[from..] (every stride-th), at most kLookSamples of them
// and none past end, by the nearest nibbles from state's decoder, into
// state's look ahead; returns their squared error.
uint64_t lookAhead(const int16_t* samples, size_t stride, size_t from, size_t end,
                   FastState* state) {
  int predictor = state->predictor, index = state->index;
  uint64_t error = 0;
  const size_t last = std::min(end, from + kLookSamples);
  state->aheadCount = 0;
  for (size_t t = from; t < last; ++t) {
    const uint64_t miss = followNearest(samples[t * stride], &predictor, &index);
    state->ahead[state->aheadCount++] = miss;
    error += miss;
  }
  state->aheadPredictor = predictor;
  state->aheadIndex = index;
  return error;
}

// The look ahead of the state that parent's nearest nibble leads to: its
// own, one sample on, with one more sample where end allows.
uint64_t lookAheadFrom(const FastState& parent, const int16_t* samples, size_t stride,
                       size_t from, size_t end, FastState* state) {
  uint64_t error = 0;
  state->aheadCount = 0;
  for (uint32_t i = 1; i < parent.aheadCount; ++i) {
    state->ahead[state->aheadCount++] = parent.ahead[i];
    error += parent.ahead[i];
  }
  int predictor = parent.aheadPredictor, index = parent.aheadIndex;
  const size_t next = from + state->aheadCount;
  if (parent.aheadCount == kLookSamples && next < end) {
    const uint64_t miss = followNearest(samples[next * stride], &predictor, &index);
    state->ahead[state->aheadCount++] = miss;
    error += miss;
  }
  state->aheadPredictor = predictor;
  state->aheadIndex = index;
  return error;
}

// The states the search starts from: the header's sample at every step
// index, so that the block starts at the index its sound wants.
const size_t kStartStates = kImaLargestStepIndex + 1;

// The first samples keep a state for every step index, so that the block
// starts at the index that its first swings want, not the one that the
// first sample alone likes best.
const size_t kWideSamples = 2;

// A block that swings by at most kGreedySwing from one sample to the next
// keeps one state after its first samples, and each sample takes the
// nibble that comes nearest it: on such blocks (a chord's tails, dither,
// hum) the other states and the look ahead found the same paths, in three
// times the time (docs/adpcm-encoder-log.md).
const int kGreedySwing = 64;

// Each wide sample reaches at most this many states: kStartStates
// kept, each with every magnitude on either side at the most.
const size_t kMostReached = kStartStates * 16;
const unsigned kKeySlotBits = 11;
const size_t kKeySlots = size_t{1} << kKeySlotBits;
static_assert(kMostReached < kKeySlots, "the key table never fills");

// The states kept after a sample, at most limit of them, and where each
// came from.
struct Kept {
  FastState states[kStartStates];
  uint16_t parents[kStartStates];
  uint8_t nibbles[kStartStates];
  size_t count;
  size_t limit;
  uint64_t worstRank;  ///< Of the kept, once limit are: what a new one must beat.
  /// Where limit is more than kImaFastStates: a hash table of each key
  /// that was kept, and the state it was kept as plus one (0: empty). A
  /// state that another took the place of leaves its entry, which a look
  /// up passes over: its key is no longer that state's.
  uint16_t keySlots[kKeySlots];
};

// Starts the states kept after a sample, at most limit of them.
void startKept(Kept* kept, size_t limit) {
  kept->count = 0;
  kept->limit = limit;
  if (limit > kImaFastStates)
    std::fill(kept->keySlots, kept->keySlots + kKeySlots, 0);
}

size_t keySlotOf(int32_t key) {
  return (static_cast<uint32_t>(key) * 2654435761u) >> (32 - kKeySlotBits);
}

// The kept state with key, or kept->count where there is none.
size_t findKey(const Kept& kept, int32_t key) {
  if (kept.limit <= kImaFastStates) {
    size_t i = 0;
    while (i < kept.count && kept.states[i].key != key)
      ++i;
    return i;
  }
  for (size_t at = keySlotOf(key); kept.keySlots[at] != 0; at = (at + 1) % kKeySlots)
    if (kept.states[kept.keySlots[at] - 1].key == key)
      return kept.keySlots[at] - 1u;
  return kept.count;
}

// Notes that state i of kept now holds its key.
void noteKey(Kept* kept, size_t i) {
  if (kept->limit <= kImaFastStates)
    return;
  size_t at = keySlotOf(kept->states[i].key);
  while (kept->keySlots[at] != 0)
    at = (at + 1) % kKeySlots;
  kept->keySlots[at] = static_cast<uint16_t>(i + 1);
}

// Copies state into place field by field, and only as much of its look
// ahead as it holds: a copy of the whole, just after its fields were
// written one by one, stalls on reading them back in wider pieces.
void placeState(const FastState& state, FastState* place) {
  place->predictor = state.predictor;
  place->index = state.index;
  place->key = state.key;
  place->cost = state.cost;
  place->rank = state.rank;
  for (uint32_t i = 0; i < state.aheadCount; ++i)
    place->ahead[i] = state.ahead[i];
  place->aheadCount = state.aheadCount;
  place->aheadPredictor = state.aheadPredictor;
  place->aheadIndex = state.aheadIndex;
}

// Where a kept state has the key of one reached by nibble from parent:
// takes its place if it costs less, its rank less by as much, and says so
// either way (the state needs no more).
bool keepWhereKeyKept(Kept* kept, const FastState& reached, uint16_t parent, uint8_t nibble) {
  const size_t i = findKey(*kept, reached.key);
  if (i == kept->count)
    return false;
  FastState& other = kept->states[i];
  if (reached.cost < other.cost) {
    other.rank -= other.cost - reached.cost;
    other.cost = reached.cost;
    kept->parents[i] = parent;
    kept->nibbles[i] = nibble;
  }
  return true;
}

// Keeps a state reached by nibble from parent, where it ranks among the
// best limit and no kept state has its key at less cost. Ties keep the
// first: the same bytes on every machine.
void keep(Kept* kept, const FastState& state, uint16_t parent, uint8_t nibble) {
  const size_t same = findKey(*kept, state.key);
  if (same < kept->count) {
    if (state.cost < kept->states[same].cost) {
      placeState(state, &kept->states[same]);
      kept->parents[same] = parent;
      kept->nibbles[same] = nibble;
    }
    return;
  }
  size_t at = kept->count;
  if (kept->count == kept->limit) {
    // The first of the worst makes way; only a full set has to find it.
    size_t worst = 0;
    for (size_t i = 1; i < kept->count; ++i)
      if (kept->states[i].rank > kept->states[worst].rank)
        worst = i;
    if (state.rank >= kept->states[worst].rank)
      return;
    at = worst;
  } else {
    ++kept->count;
  }
  placeState(state, &kept->states[at]);
  kept->parents[at] = parent;
  kept->nibbles[at] = nibble;
  noteKey(kept, at);
  if (kept->count == kept->limit) {
    kept->worstRank = 0;
    for (size_t i = 0; i < kept->count; ++i)
      kept->worstRank = std::max(kept->worstRank, kept->states[i].rank);
  }
}

// The most the samples up to soundCount move from one to the next.
int largestSwing(const int16_t* samples, size_t stride, size_t soundCount) {
  int swing = 0;
  for (size_t t = 1; t < soundCount; ++t) {
    const int leap = samples[t * stride] - samples[(t - 1) * stride];
    swing = std::max(swing, leap < 0 ? -leap : leap);
  }
  return swing;
}

// Follows samples t + 1 to steps from the one state held, each by the
// nibble among those the trellis tries whose sample comes nearest (the
// first of them on a tie), noting each in the workspace as the trellis
// does.
void followGreedily(const int16_t* samples, size_t stride, size_t t, size_t steps,
                    size_t soundCount, const int* leapAhead, FastState state,
                    ImaFastWorkspace* workspace) {
  int predictor = state.predictor, index = state.index;
  for (; t < steps; ++t) {
    const int target = samples[(t + 1) * stride];
    const int step = kImaStepSizes[index];
    const int delta = target - predictor;
    const int sign = delta < 0 ? 8 : 0;
    int unused = 0;
    const int nearest = magnitudeBelow(delta < 0 ? -delta : delta, step, &unused);
    const int highest = std::min(7, nearest + 1);
    const int last = leapAhead[t] > 2 * step ? 7 : highest;
    const bool counted = t + 1 < soundCount;
    int bestNibble = -1, bestSample = 0;
    uint64_t bestMiss = 0;
    for (int magnitude = std::max(0, nearest - 1); magnitude <= last; ++magnitude) {
      if (magnitude > highest && magnitude != 7)
        continue;
      for (int other = 0; other < (magnitude == 0 ? 2 : 1); ++other) {
        const int nibble = (other ? sign ^ 8 : sign) | magnitude;
        const int sample = imaDecodedSample(predictor, step, nibble);
        const int64_t miss = counted ? target - sample : 0;
        if (bestNibble < 0 || static_cast<uint64_t>(miss * miss) < bestMiss) {
          bestNibble = nibble;
          bestSample = sample;
          bestMiss = static_cast<uint64_t>(miss * miss);
        }
      }
    }
    predictor = bestSample;
    index = imaNextStepIndex(index, bestNibble);
    workspace->parents[t * kStartStates] = 0;
    workspace->nibbles[t * kStartStates] = static_cast<uint8_t>(bestNibble);
  }
}

}  // namespace

void encodeImaChannelFast(const int16_t* samples, size_t stride, size_t count,
                          size_t soundCount, ImaFastWorkspace* workspace, int* startIndex,
                          uint8_t* nibbles) {
  const size_t steps = count > 0 ? count - 1 : 0;
  workspace->parents.resize(steps * kStartStates);
  workspace->nibbles.resize(steps * kStartStates);
  // The largest leap between two samples within the look past each sample
  // that a step reaches.
  workspace->leapAhead.assign(steps, 0);
  int* leapAhead = workspace->leapAhead.data();
  for (size_t t = 0; t < steps; ++t) {
    const size_t last = std::min(soundCount, t + 2 + kLookSamples);
    for (size_t u = t + 2; u < last; ++u) {
      const int leap = samples[u * stride] - samples[(u - 1) * stride];
      leapAhead[t] = std::max(leapAhead[t], leap < 0 ? -leap : leap);
    }
  }
  // Two sets of states, the one kept after a sample and the one made of
  // it, used in turn.
  Kept sets[2];
  Kept* from = &sets[0];
  from->count = kStartStates;
  for (size_t i = 0; i < kStartStates; ++i)
    from->states[i] = FastState{samples[0], static_cast<int>(i),
                                keyOf(samples[0], static_cast<int>(i)), 0, 0, {}, 0, 0, 0};
  const bool greedy = largestSwing(samples, stride, soundCount) <= kGreedySwing;
  for (size_t t = 0; t < steps; ++t) {
    if (greedy && from->count == 1) {
      followGreedily(samples, stride, t, steps, soundCount, leapAhead, from->states[0],
                     workspace);
      break;
    }
    const int target = samples[(t + 1) * stride];
    // The filling after the sound counts for nothing.
    const bool counted = t + 1 < soundCount;
    Kept* next = from == &sets[0] ? &sets[1] : &sets[0];
    startKept(next, t < kWideSamples ? kStartStates : greedy ? 1 : kImaFastStates);
    for (size_t s = 0; s < from->count; ++s) {
      const FastState& state = from->states[s];
      const int step = kImaStepSizes[state.index];
      const int delta = target - state.predictor;
      const int sign = delta < 0 ? 8 : 0;
      int unused = 0;
      const int nearest = magnitudeBelow(delta < 0 ? -delta : delta, step, &unused);
      // The magnitudes either side of the sample and the one below; at 0, the
      // smallest step the other way too, which dither and hum want.
      // Where the next samples leap further than twice this step, the
      // largest magnitude too: it raises the step the most, ready for it.
      const int highest = std::min(7, nearest + 1);
      const int last = leapAhead[t] > 2 * step ? 7 : highest;
      for (int magnitude = std::max(0, nearest - 1); magnitude <= last; ++magnitude) {
        if (magnitude > highest && magnitude != 7)
          continue;
        for (int other = 0; other < (magnitude == 0 ? 2 : 1); ++other) {
          const int nibble = (other ? sign ^ 8 : sign) | magnitude;
          FastState reached;
          reached.predictor = imaDecodedSample(state.predictor, step, nibble);
          reached.index = imaNextStepIndex(state.index, nibble);
          reached.key = keyOf(reached.predictor, reached.index);
          const int64_t miss = counted ? target - reached.predictor : 0;
          reached.cost = state.cost + static_cast<uint64_t>(miss * miss);
          // Its rank is at least its cost: one that cannot beat the worst
          // kept is not looked ahead of.
          if (next->count == next->limit && reached.cost >= next->worstRank)
            continue;
          // Where a kept state is the same decoder's, the look ahead is
          // the same: smooth sounds reach few, and are quick.
          if (keepWhereKeyKept(next, reached, static_cast<uint16_t>(s),
                               static_cast<uint8_t>(nibble)))
            continue;
          const bool followsOn = !other && magnitude == nearest && state.aheadCount > 0;
          if (greedy && next->limit == 1) {
            reached.rank = reached.cost;
            reached.aheadCount = 0;
            reached.aheadPredictor = reached.predictor;
            reached.aheadIndex = reached.index;
          } else {
            reached.rank =
                reached.cost +
                (followsOn ? lookAheadFrom(state, samples, stride, t + 2, soundCount, &reached)
                           : lookAhead(samples, stride, t + 2, soundCount, &reached));
          }
          keep(next, reached, static_cast<uint16_t>(s), static_cast<uint8_t>(nibble));
        }
      }
    }
    std::copy_n(next->parents, next->count, &workspace->parents[t * kStartStates]);
    std::copy_n(next->nibbles, next->count, &workspace->nibbles[t * kStartStates]);
    from = next;
  }
  // The cheapest end, and back along its path.
  size_t best = 0;
  for (size_t i = 1; i < from->count; ++i)
    if (from->states[i].cost < from->states[best].cost)
      best = i;
  for (size_t t = steps; t > 0; --t) {
    nibbles[t - 1] = workspace->nibbles[(t - 1) * kStartStates + best];
    best = workspace->parents[(t - 1) * kStartStates + best];
  }
  *startIndex = static_cast<int>(best);
}

void encodeImaBlockFast(const int16_t* frames, unsigned channels, size_t blockAlign,
                        size_t soundFrames, ImaFastWorkspace* workspace, unsigned char* block) {
  const size_t samples = imaSamplesPerBlock(blockAlign, channels);
  const size_t header = kImaBlockHeaderBytes * channels;
  const size_t soundSamples = soundFrames > 0 ? std::min(soundFrames, samples) : 0;
  std::vector<uint8_t> nibbles(samples);
  for (unsigned channel = 0; channel < channels; ++channel) {
    int startIndex = 0;
    encodeImaChannelFast(frames + channel, channels, samples, soundSamples, workspace,
                         &startIndex, nibbles.data());
    unsigned char* head = block + kImaBlockHeaderBytes * channel;
    writeLittleEndian16(head, static_cast<uint16_t>(frames[channel]));
    head[2] = static_cast<unsigned char>(startIndex);
    head[3] = 0;
    for (size_t group = 0; group * 8 < samples - 1; ++group) {
      unsigned char* bytes = block + header + (group * channels + channel) * 4;
      // Groups past the sound hold zeros, as the closest search writes them.
      const bool pastSound = group * 8 + 1 >= soundSamples;
      for (int i = 0; i < 4; ++i)
        bytes[i] = pastSound ? 0
                             : static_cast<unsigned char>(nibbles[group * 8 + 2 * i] |
                                                          (nibbles[group * 8 + 2 * i + 1] << 4));
    }
  }
}
