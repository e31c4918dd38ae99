#include "codecs/ima_adpcm_trellis.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Around the magnitude that comes nearest the next sample, the search also
// tries this many magnitudes up and down, and while the nearest is small
// it tries small magnitudes on the other side of the sample too: a step
// that undershoots now can pay off later. Trying every nibble does worse:
// locally good paths then crowd out the kept states (docs/adpcm-encoder.md).
const int kCandidateReach = 1;

// A state also tries the largest magnitude on both sides, which grows the
// step at once. That is the only way to have a large step ready for a
// swing that comes in a few samples: a clipped peak, where every large
// nibble decodes to the same sample and only the largest leaves the step
// ready for the fall, or a jump across the range (8-bit sounds that wrapped
// around). Ranked by their error so far, such paths cost too much to keep
// until the swing pays for them; the states kept for their step index
// (below) keep them.
const int kLargestMagnitude = 7;

// Only where the next samples swing by as much as a state's step does it
// try the largest magnitudes, and only steps of up to kUsefulStepsPerSwing
// times the largest swing plus kSmallestUsefulStep are kept for their step
// index: in quiet or steady stretches a large step serves nothing but
// costs time (docs/adpcm-encoder.md).
const int kUsefulStepsPerSwing = 4;
const int kSmallestUsefulStep = 256;

// Just before an attack (the loudest of the next kAttackWindow samples more
// than kAttackRise times the loudest of the last ones), the search also
// tries every larger magnitude on the sample's side: in the quiet before a
// shot, a door or a drum every kept state has a small step.
const size_t kAttackWindow = 16;
const int kAttackRise = 2;
const int kAttackFloor = 16;  // below this, quiet is silence

// A path's error over a whole block fits beside a candidate's number in
// one 64-bit key, which ranks candidates the same way on every platform
// and standard library: keys are unique, so any selection algorithm keeps
// the same set.
const unsigned kCandidateBits = 12;
static_assert(kImaSampleErrorBits + kCandidateBits < 64 &&
                  kImaTrellisLargestBlockSamples <
                      (uint64_t{1} << (64 - kCandidateBits - kImaSampleErrorBits)),
              "a block's errors must fit beside a candidate's number");
// Each state tries at most every magnitude on the sample's side (before an
// attack) and three on the other side.
const size_t kMostCandidatesPerState = 8 + kImaTrellisOtherSideReach + 1;
static_assert(kImaTrellisWidth * kMostCandidatesPerState <= (1u << kCandidateBits),
              "candidate numbers must fit their bits");
static_assert(kImaLargestStepIndex + 1 + kImaTrellisMostGuides < kImaTrellisWidth,
              "the states kept for their step index leave room for the guides and the rest");
// The rest of a seen entry's mark tells the sample it was seen at.
const uint32_t kStampLimit = 1u << (32 - kCandidateBits);

// Paths are merged by the sample they decode to; at the rails many paths
// clip to the same sample with different steps, and those are told apart
// by their step index, so that the large steps survive a clipped peak.
// For the first kOpeningSamples of a block, paths are also told apart by
// the band (of kOpeningStepBands) that their step index lies in: every
// step index starts from the header's one sample, and merged by sample
// alone, the header's best step index can be lost at the first sample to
// a small step that decoded to the same sample. A 6-sample sound lost
// 4.8 dB that way (docs/adpcm-encoder.md).
const size_t kOpeningSamples = 16;
const size_t kOpeningStepBands = 4;
const int kStepIndexesPerBand = (kImaLargestStepIndex + kOpeningStepBands) / kOpeningStepBands;
static_assert(kImaLargestStepIndex / kStepIndexesPerBand < static_cast<int>(kOpeningStepBands),
              "every step index has its band");

// Where the search keeps states apart (no look-ahead guides it: quiet,
// steady and railed blocks), paths are told apart by their whole step
// index and by the drift between the two decoders, in kDriftClasses
// classes, as well: a steady tone's best path often reaches a sample with
// another step than the path that came first, and one that drifts less
// under ffmpeg's decoder holds its loss at a lower weight. A ringing tone
// at -40 dBFS came 0.5 dB nearer its optimum (docs/adpcm-encoder-log.md).
const uint32_t kDriftClasses = 4;

// The key that paths merge by: the sample in the low 16 bits, and above
// it what tells paths at that sample apart.
uint32_t mergeKeyOf(int decoded, int multiplied, int stepIndex, bool opening,
                    bool keepStatesApart) {
  uint32_t apart = 0;
  if (keepStatesApart)
    apart = static_cast<uint32_t>(stepIndex) |
            ((static_cast<uint32_t>(multiplied - decoded) & (kDriftClasses - 1)) << 7);
  else if (decoded == 32767 || decoded == -32768)
    apart = static_cast<uint32_t>(stepIndex);
  else if (opening)
    apart = static_cast<uint32_t>(stepIndex / kStepIndexesPerBand);
  return static_cast<uint32_t>(decoded + 32768) | (apart << 16);
}

// The seen entries form a hash table, open at the next entry, of twice
// the most candidates a sample reaches, so that it stays in the cache.
const unsigned kSeenBits = kCandidateBits + 1;
const size_t kSeenEntries = size_t{1} << kSeenBits;
static_assert(kImaLargestStepIndex < (1 << 7), "a step index fits below the drift's class");

size_t seenSlotOf(uint32_t key) {
  return static_cast<size_t>((key * 2654435761u) >> (32 - kSeenBits));
}

// The rank-th smallest (from 0) of count values, which it reorders: by
// the high bits of each value above the least, one bucket in 256 at a
// time, so that most values cost a subtraction, a shift and a count in
// place of the comparisons and mispredicted branches of a quickselect
// (docs/adpcm-encoder.md).
uint64_t valueOfRank(uint64_t* values, size_t count, size_t rank) {
  const size_t kFewValues = 16;
  while (count > kFewValues) {
    uint64_t least = values[0], most = values[0];
    for (size_t i = 1; i < count; ++i) {
      least = std::min(least, values[i]);
      most = std::max(most, values[i]);
    }
    if (least == most)
      return least;
    unsigned bits = 0;
    for (uint64_t span = most - least; span != 0; span >>= 1)
      ++bits;
    const unsigned shift = bits > 8 ? bits - 8 : 0;
    size_t inBucket[256] = {};
    for (size_t i = 0; i < count; ++i)
      ++inBucket[(values[i] - least) >> shift];
    size_t bucket = 0;
    while (rank >= inBucket[bucket])
      rank -= inBucket[bucket++];
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
      if (((values[i] - least) >> shift) == bucket)
        values[kept++] = values[i];
    count = kept;
  }
  std::nth_element(values, values + rank, values + count);
  return values[rank];
}

// The candidate that a ranking key names.
const ImaTrellisNode& candidateOf(const ImaTrellisWorkspace* workspace, uint64_t key) {
  return workspace->candidates[key & ((1u << kCandidateBits) - 1)];
}

// Puts into largest[i], for each of the count values, the largest of
// values[i] to values[i + kAttackWindow - 1] (as far as there are values),
// in three passes where a scan of each window would take kAttackWindow
// steps a value: the windows are cut into runs of kAttackWindow, and each
// window spans the end of one run and the start of the next, whose
// largest values each pass keeps (van Herk and Gil-Werman's method).
void largestOfWindows(const std::vector<int32_t>& values, size_t count,
                      ImaTrellisWorkspace* workspace, std::vector<int32_t>* largest) {
  const size_t window = kAttackWindow;
  std::vector<int32_t>& fromRunStart = workspace->fromRunStart;
  std::vector<int32_t>& toRunEnd = workspace->toRunEnd;
  fromRunStart.resize(count);
  toRunEnd.resize(count);
  largest->resize(count);
  for (size_t i = 0; i < count; ++i)
    fromRunStart[i] = i % window == 0 ? values[i] : std::max(fromRunStart[i - 1], values[i]);
  for (size_t i = count; i-- > 0;)
    toRunEnd[i] = (i + 1) % window == 0 || i + 1 == count ? values[i]
                                                          : std::max(toRunEnd[i + 1], values[i]);
  for (size_t i = 0; i < count; ++i) {
    const size_t last = std::min(i + window - 1, count - 1);
    (*largest)[i] = last / window == i / window ? toRunEnd[i]
                                                : std::max(toRunEnd[i], fromRunStart[last]);
  }
}

// Marks in workspace->attackAhead the samples (1 to count, at stride) just
// before an attack: where the loudest of the kAttackWindow samples from
// the next one on is more than kAttackRise times the loudest of the
// kAttackWindow samples up to it (from the block's first).
void findAttacks(const int16_t* frames, size_t stride, size_t count,
                 ImaTrellisWorkspace* workspace) {
  std::vector<int32_t>& loudness = workspace->windowValues;
  loudness.resize(count + 1);
  for (size_t at = 0; at <= count; ++at)
    loudness[at] = std::abs(static_cast<int>(frames[at * stride]));
  std::vector<int32_t>& ahead = workspace->windowLargest;
  largestOfWindows(loudness, count + 1, workspace, &ahead);
  // The window that ends at a sample is the one that starts kAttackWindow
  // - 1 before it; nearer the block's start, all the samples so far.
  workspace->attackAhead.assign(count, 0);
  int soFar = loudness[0];
  for (size_t t = 0; t < count; ++t) {
    const size_t at = t + 1;
    soFar = std::max(soFar, loudness[at]);
    const int before = at + 1 >= kAttackWindow ? ahead[at + 1 - kAttackWindow] : soFar;
    const int after = ahead[at];
    workspace->attackAhead[t] = after > kAttackRise * (before + kAttackFloor);
  }
}

// Puts into workspace->swingAhead, for each of the count samples after the
// first, the largest step from one sample to the next over the next
// kAttackWindow samples: the steps that the decoder may need soon.
void findSwings(const int16_t* frames, size_t stride, size_t count,
                ImaTrellisWorkspace* workspace) {
  std::vector<int32_t>& steps = workspace->windowValues;
  steps.resize(count);
  for (size_t t = 0; t < count; ++t)
    steps[t] = std::abs(static_cast<int>(frames[(t + 1) * stride]) -
                        static_cast<int>(frames[t * stride]));
  largestOfWindows(steps, count, workspace, &workspace->swingAhead);
}

void prepare(ImaTrellisWorkspace* workspace, size_t count) {
  const size_t width = kImaTrellisWidth;
  workspace->states.resize(width);
  workspace->candidates.resize(1u << kCandidateBits);
  workspace->ranking.resize(1u << kCandidateBits);
  workspace->nearest.resize(width);
  workspace->nearestErrors.resize(width);
  workspace->seen.resize(kSeenEntries);
  workspace->parents.resize(count * width);
  workspace->nibbles.resize(count * width);
}

// The state that nibble leads to from node (kept as state number slot).
ImaTrellisNode guidedStep(const ImaTrellisNode& node, uint8_t slot, uint8_t nibble, int target,
                          unsigned shift, unsigned weight) {
  ImaDecoderState from;
  from.predictor = node.predictor;
  from.multiplied = node.multiplied;
  from.stepIndex = node.stepIndex;
  const ImaDecoderState to = imaStateAfter(imaStepTables(), from, nibble);
  ImaTrellisNode next;
  next.predictor = to.predictor;
  next.multiplied = to.multiplied;
  next.stepIndex = static_cast<uint8_t>(to.stepIndex);
  next.error =
      node.error + (imaSampleError(target, next.predictor, next.multiplied, weight) >> shift);
  next.parent = slot;
  next.nibble = nibble;
  return next;
}

// What every state's candidates at one sample are reckoned by.
struct SampleStep {
  int target = 0;
  unsigned shift = 0;       // of the error, for the samples past the sound
  unsigned weight = 0;      // of the multiplying decoder (imaSampleError)
  bool attack = false;      // an attack is near: every larger magnitude too
  int swing = 0;            // the largest step near: the largest magnitudes
  uint32_t stamp = 0;       // this sample's mark in workspace->seen
  bool opening = false;     // among the block's first samples (mergeKeyOf)
  bool keepStatesApart = false;  // by step index and drift too (mergeKeyOf)
  size_t width = 0;         // the states kept after it
  int otherSideReach = 0;   // the magnitudes tried on the other side
};

// Bound: each state's nearest nibble gives one path, the first it tries;
// with a full set of states, the median of those paths' errors, from the
// states kept for their error, bounds the errors worth keeping
// (docs/adpcm-encoder.md). UINT64_MAX while the states are fewer.
uint64_t boundOfNearestPaths(ImaTrellisWorkspace* workspace, size_t states, size_t byStepStates,
                             const SampleStep& step) {
  const ImaStepTables& tables = imaStepTables();
  ImaTrellisNearest* nearest = workspace->nearest.data();
  for (size_t parent = 0; parent < states; ++parent) {
    const ImaTrellisNode& node = workspace->states[parent];
    ImaTrellisNearest& path = nearest[parent];
    const int nibble = imaNearestNibble(step.target, node.predictor, node.stepIndex);
    path.sign = static_cast<uint8_t>(nibble & 8);
    path.magnitude = static_cast<uint8_t>(nibble & 7);
    path.decoded = imaSampleAfter(node.predictor, path.sign,
                                  tables.difference[node.stepIndex][path.magnitude]);
    path.multiplied =
        imaSampleAfter(node.multiplied, path.sign,
                       tables.multiplyingDifference[node.stepIndex][path.magnitude]);
    path.error = node.error +
                 (imaSampleError(step.target, path.decoded, path.multiplied, step.weight) >>
                  step.shift);
  }
  if (states < step.width)
    return UINT64_MAX;
  uint64_t* nearestErrors = workspace->nearestErrors.data();
  for (size_t parent = byStepStates; parent < states; ++parent)
    nearestErrors[parent] = nearest[parent].error;
  const size_t median = byStepStates + (states - byStepStates) / 2;
  return valueOfRank(nearestErrors + byStepStates, states - byStepStates, median - byStepStates);
}

// Where the candidates of one sample are gathered: paths that decode to the
// same sample now are kept once, the best of them, so that the kept states
// spread over many samples.
struct Candidates {
  ImaTrellisWorkspace* workspace;
  ImaTrellisNode* slots;
  ImaTrellisSeen* seen;
  size_t reached = 0;
};

// One state being expanded: where it stands, and its step's rows of the
// tables, looked up once for all its candidates.
struct Expanding {
  const ImaTrellisNode* node;
  size_t parent;
  uint64_t bound;
  const int32_t* difference;
  const int32_t* multiplyingDifference;
  const uint8_t* nextIndex;
};

// Inline, as the searches' other steps: it runs for every candidate.
inline void offerCandidate(Candidates* gathered, const SampleStep& step,
                           const Expanding& from, int nibble, int decoded, int multiplied,
                           uint64_t error) {
  const ImaTrellisNode& node = *from.node;
  const int index = from.nextIndex[nibble & 7];
  const uint32_t key = mergeKeyOf(decoded, multiplied, index, step.opening, step.keepStatesApart);
  ImaTrellisSeen* seen = gathered->seen;
  size_t at = seenSlotOf(key);
  while ((seen[at].mark >> kCandidateBits) == step.stamp && seen[at].key != key)
    at = (at + 1) & (kSeenEntries - 1);
  ImaTrellisNode* slot;
  if ((seen[at].mark >> kCandidateBits) == step.stamp) {
    slot = &gathered->slots[seen[at].mark & ((1u << kCandidateBits) - 1)];
    // Between equal errors the smaller step index wins, then the smaller
    // previous sample: never the order of the search.
    if (slot->error < error)
      return;
    if (slot->error == error &&
        (slot->stepIndex < index ||
         (slot->stepIndex == index &&
          gathered->workspace->states[slot->parent].predictor <= node.predictor)))
      return;
  } else {
    seen[at].key = key;
    seen[at].mark = (step.stamp << kCandidateBits) | static_cast<uint32_t>(gathered->reached);
    slot = &gathered->slots[gathered->reached++];
  }
  slot->error = error;
  slot->predictor = decoded;
  slot->multiplied = multiplied;
  slot->stepIndex = static_cast<uint8_t>(index);
  slot->parent = static_cast<uint8_t>(from.parent);
  slot->nibble = static_cast<uint8_t>(nibble);
}

// Tries magnitude with sign from the state; false where its path is out
// of bounds.
inline bool tryMagnitude(Candidates* gathered, const SampleStep& step, const Expanding& from,
                         int sign, int magnitude) {
  const ImaTrellisNode& node = *from.node;
  const int decoded = imaSampleAfter(node.predictor, sign, from.difference[magnitude]);
  const int multiplied =
      imaSampleAfter(node.multiplied, sign, from.multiplyingDifference[magnitude]);
  const uint64_t error =
      node.error + (imaSampleError(step.target, decoded, multiplied, step.weight) >> step.shift);
  if (error > from.bound)
    return false;
  offerCandidate(gathered, step, from, sign | magnitude, decoded, multiplied, error);
  return true;
}

// Expand: every state's candidates within the bound. Returns how many
// were reached.
size_t expandStates(ImaTrellisWorkspace* workspace, size_t states, size_t byStepStates,
                    uint64_t bound, const SampleStep& step) {
  const ImaStepTables& tables = imaStepTables();
  Candidates gathered{workspace, workspace->candidates.data(), workspace->seen.data()};
  for (size_t parent = 0; parent < states; ++parent) {
    const ImaTrellisNode& node = workspace->states[parent];
    // A state kept for its step index goes on whatever its error: it is
    // there for the samples to come.
    const uint64_t parentBound = parent >= byStepStates ? bound : UINT64_MAX;
    if (node.error > parentBound)
      continue;
    const Expanding from{&node,
                         parent,
                         parentBound,
                         tables.difference[node.stepIndex],
                         tables.multiplyingDifference[node.stepIndex],
                         tables.nextIndex[node.stepIndex]};
    // Runs of nibbles: the nearest magnitude on the sample's side, the
    // ones above it and below it (the best lies at the nearest or one
    // above), small ones on the other side, and the largest on either
    // side where no run reached it. Along each run the decoded sample
    // moves away from the best, so its error only grows, and the run
    // ends at the first nibble out of bounds.
    const ImaTrellisNearest& path = workspace->nearest[parent];
    const int sign = path.sign, closest = path.magnitude;
    const int upTo =
        step.attack ? kLargestMagnitude : std::min(kLargestMagnitude, closest + kCandidateReach);
    if (path.error <= parentBound)
      offerCandidate(&gathered, step, from, sign | closest, path.decoded, path.multiplied,
                     path.error);
    for (int magnitude = closest + 1; magnitude <= upTo; ++magnitude)
      if (!tryMagnitude(&gathered, step, from, sign, magnitude))
        break;
    for (int magnitude = closest - 1; magnitude >= std::max(0, closest - kCandidateReach);
         --magnitude)
      if (!tryMagnitude(&gathered, step, from, sign, magnitude))
        break;
    for (int magnitude = 0; magnitude < step.otherSideReach - closest; ++magnitude)
      if (!tryMagnitude(&gathered, step, from, sign ^ 8, magnitude))
        break;
    // The largest magnitudes only where a larger step is wanted soon.
    if (kImaStepSizes[node.stepIndex] < step.swing) {
      if (upTo < kLargestMagnitude)
        tryMagnitude(&gathered, step, from, sign, kLargestMagnitude);
      tryMagnitude(&gathered, step, from, sign ^ 8, kLargestMagnitude);
    }
  }
  return gathered.reached;
}

// The largest step worth keeping a state for where the next samples swing
// by swing.
int largestUsefulStep(int swing) { return kUsefulStepsPerSwing * swing + kSmallestUsefulStep; }

// How many step indexes the states kept for their step index may hold
// where the next samples swing by at most swing.
size_t usefulStepIndexes(int swing) {
  size_t useful = 0;
  while (useful <= static_cast<size_t>(kImaLargestStepIndex) &&
         kImaStepSizes[useful] <= largestUsefulStep(swing))
    ++useful;
  return useful;
}

// Select: where more were reached than are kept, first the best of each
// step index that the next samples may use, whatever its error, so that
// every such step size has a path ready for what comes (without them loud
// swings lose up to 12 dB: docs/adpcm-encoder.md), then the best of the
// rest. Leaves the kept candidates' keys in workspace->ranking, those kept
// for their step index first; returns how many are kept.
size_t selectCandidates(ImaTrellisWorkspace* workspace, size_t reached, int swing,
                        size_t width, size_t* byStepStates) {
  const ImaTrellisNode* candidates = workspace->candidates.data();
  uint64_t* ranking = workspace->ranking.data();
  for (size_t i = 0; i < reached; ++i)
    ranking[i] = (candidates[i].error << kCandidateBits) | static_cast<uint64_t>(i);
  *byStepStates = 0;
  if (reached <= width)
    return reached;
  // No key is UINT64_MAX, so an index without a useful best keeps none.
  uint64_t bestOfIndex[kImaLargestStepIndex + 1];
  std::fill(bestOfIndex, bestOfIndex + kImaLargestStepIndex + 1, UINT64_MAX);
  const int largestUseful = largestUsefulStep(swing);
  for (size_t i = 0; i < reached; ++i) {
    const int index = candidates[i].stepIndex;
    if (kImaStepSizes[index] <= largestUseful)
      bestOfIndex[index] = std::min(bestOfIndex[index], ranking[i]);
  }
  size_t byStep = 0;
  for (size_t i = 0; i < reached; ++i)
    if (ranking[i] == bestOfIndex[candidateOf(workspace, ranking[i]).stepIndex])
      std::swap(ranking[i], ranking[byStep++]);
  // Keys are unique, so any selection finds the same worst key kept; but
  // the order that it leaves them in is the standard library's own (libc++
  // in the page orders them otherwise than libstdc++), and the order
  // numbers the next sample's candidates, which break ties. So the rest
  // are kept in the order they were reached.
  const uint64_t worstKept =
      valueOfRank(ranking + byStep, reached - byStep, width - 1 - byStep);
  size_t next = byStep;
  for (size_t i = 0; i < reached; ++i) {
    const uint64_t key = (candidates[i].error << kCandidateBits) | static_cast<uint64_t>(i);
    if (key <= worstKept && key != bestOfIndex[candidates[i].stepIndex])
      ranking[next++] = key;
  }
  *byStepStates = byStep;
  return width;
}

// The kept candidates become the states of sample t, their parents and
// nibbles noted for the trace back.
void keepSelected(ImaTrellisWorkspace* workspace, size_t t, size_t kept) {
  uint8_t* parents = &workspace->parents[t * kImaTrellisWidth];
  uint8_t* nibbles = &workspace->nibbles[t * kImaTrellisWidth];
  for (size_t i = 0; i < kept; ++i) {
    const ImaTrellisNode& chosen = candidateOf(workspace, workspace->ranking[i]);
    workspace->states[i] = chosen;
    parents[i] = chosen.parent;
    nibbles[i] = chosen.nibble;
  }
}

// Carry a guide: a kept state with the same future (the same samples and
// step) at no more error carries the guide on; otherwise the guide's state
// takes the place of the worst of those kept for their error, but never of
// one that a guide carried before it at this sample holds (the carried
// ones). Returns the guide's state number.
// True when state is one of the carried guides' states.
bool holdsAGuide(const size_t* carried, size_t carriedCount, size_t state) {
  return std::find(carried, carried + carriedCount, state) != carried + carriedCount;
}

size_t carryGuide(ImaTrellisWorkspace* workspace, size_t t, const ImaTrellisNode& guided,
                  size_t byStepStates, size_t width, const size_t* carried, size_t carriedCount,
                  size_t* states) {
  size_t found = *states, worst = *states;
  for (size_t i = 0; i < *states && found == *states; ++i) {
    const ImaTrellisNode& node = workspace->states[i];
    if (node.predictor == guided.predictor && node.multiplied == guided.multiplied &&
        node.stepIndex == guided.stepIndex && node.error <= guided.error)
      found = i;
    else if (i >= byStepStates && !holdsAGuide(carried, carriedCount, i) &&
             (worst == *states || node.error > workspace->states[worst].error))
      worst = i;
  }
  if (found == *states) {
    found = *states < width ? (*states)++ : worst;
    workspace->states[found] = guided;
    workspace->parents[t * kImaTrellisWidth + found] = guided.parent;
    workspace->nibbles[t * kImaTrellisWidth + found] = guided.nibble;
  }
  return found;
}

// Trace back: the best path's nibbles, from its last state; between equal
// errors, the one ending on the smaller sample. Returns the step index it
// starts from (the first sample's states were numbered by it).
int traceBack(const ImaTrellisWorkspace& workspace, size_t states, size_t count,
              uint8_t* channelNibbles) {
  size_t best = 0;
  for (size_t i = 1; i < states; ++i) {
    const ImaTrellisNode& node = workspace.states[i];
    const ImaTrellisNode& held = workspace.states[best];
    if (node.error < held.error ||
        (node.error == held.error && node.predictor < held.predictor))
      best = i;
  }
  for (size_t t = count; t-- > 0;) {
    channelNibbles[t] = workspace.nibbles[t * kImaTrellisWidth + best];
    best = workspace.parents[t * kImaTrellisWidth + best];
  }
  return static_cast<int>(best);
}

}  // namespace

int searchImaTrellis(const ImaChannelSamples& channel, unsigned weight, size_t width,
                     const ImaTrellisGuide* guides, size_t guideCount,
                     ImaTrellisWorkspace* workspace, uint8_t* channelNibbles,
                     int otherSideReach, bool keepStatesApart) {
  guideCount = std::min(guideCount, kImaTrellisMostGuides);
  otherSideReach = std::max(0, std::min(otherSideReach, kImaTrellisOtherSideReach));
  const int16_t* frames = channel.frames;
  const size_t stride = channel.stride, count = channel.count;
  prepare(workspace, count);
  findAttacks(frames, stride, count, workspace);
  findSwings(frames, stride, count, workspace);
  // Every step index that the block's swings may use keeps a path, each
  // guide has a state of its own, and one more is kept for its error.
  const int largestSwing =
      count > 0 ? *std::max_element(workspace->swingAhead.begin(), workspace->swingAhead.end()) : 0;
  width = std::max<size_t>(usefulStepIndexes(largestSwing) + 1 + guideCount,
                           std::min(width, kImaTrellisWidth));

  // The block's header sets both the first sample and the step index, so
  // every step index is a starting state.
  size_t states = kImaLargestStepIndex + 1;
  for (size_t i = 0; i < states; ++i) {
    ImaTrellisNode& start = workspace->states[i];
    start = ImaTrellisNode();
    start.predictor = frames[0];
    start.multiplied = frames[0];
    start.stepIndex = static_cast<uint8_t>(i);
  }

  // The first of the states were kept for their step index, the rest for
  // their error.
  size_t byStepStates = 0;
  // Where each guide's path stands among the states.
  size_t guideSlots[kImaTrellisMostGuides];
  for (size_t g = 0; g < guideCount; ++g)
    guideSlots[g] = static_cast<size_t>(guides[g].startIndex);
  for (size_t t = 0; t < count; ++t) {
    SampleStep step;
    step.target = frames[(t + 1) * stride];
    step.shift = imaShiftOf(channel, t);
    step.weight = weight;
    step.attack = workspace->attackAhead[t] != 0;
    step.swing = workspace->swingAhead[t];
    if (++workspace->stamp == kStampLimit) {
      std::fill(workspace->seen.begin(), workspace->seen.end(), ImaTrellisSeen());
      workspace->stamp = 1;
    }
    step.stamp = workspace->stamp;
    step.opening = t < kOpeningSamples;
    step.keepStatesApart = keepStatesApart;
    step.width = width;
    step.otherSideReach = otherSideReach;

    const uint64_t bound = boundOfNearestPaths(workspace, states, byStepStates, step);
    const size_t reached = expandStates(workspace, states, byStepStates, bound, step);
    const size_t kept = selectCandidates(workspace, reached, step.swing, width, &byStepStates);
    // The guides' next states, from where their paths stand among the
    // states before they are replaced.
    ImaTrellisNode guided[kImaTrellisMostGuides];
    for (size_t g = 0; g < guideCount; ++g)
      guided[g] = guidedStep(workspace->states[guideSlots[g]],
                             static_cast<uint8_t>(guideSlots[g]), guides[g].nibbles[t],
                             step.target, step.shift, weight);
    keepSelected(workspace, t, kept);
    states = kept;
    for (size_t g = 0; g < guideCount; ++g)
      guideSlots[g] =
          carryGuide(workspace, t, guided[g], byStepStates, width, guideSlots, g, &states);
  }
  return traceBack(*workspace, states, count, channelNibbles);
}
