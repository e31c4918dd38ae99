#include "codecs/ima_adpcm_encoder.h"

#include <algorithm>
#include <cstdlib>

#include "base/little_endian.h"
#include "codecs/ima_adpcm.h"

namespace {

// Around the magnitude that comes nearest the next sample, the search also
// tries this many magnitudes up and down, and while the nearest is small
// it tries small magnitudes on the other side of the sample too: a step
// that undershoots now can pay off later. Tried on 44 recordings, these
// reaches did best: trying every nibble did worse, since locally good
// paths then crowd out the kept states; no magnitude below the nearest
// cost 0.2 dB on average; reaching one magnitude further to the other side
// (two for the largest steps) gained nothing and took a quarter more time.
const int kCandidateReach = 1;
const int kOtherSideReach = 2;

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
// times the largest swing (or kSmallestUsefulStep) are kept for their step
// index: in quiet or steady stretches a large step serves nothing, and
// keeping such paths cost five times the time on a decaying chord. Tried on
// 209 sounds of games, these kept every gain.
const int kUsefulStepsPerSwing = 4;
const int kSmallestUsefulStep = 256;

// Just before an attack (the loudest of the next kAttackWindow samples more
// than kAttackRise times the loudest of the last ones), the search also
// tries every larger magnitude on the sample's side: in the quiet before a
// shot, a door or a drum every kept state has a small step.
const size_t kAttackWindow = 16;
const int kAttackRise = 2;
const int kAttackFloor = 16;  // below this, quiet is silence

// The samples that only fill a short last block count this much less (a
// right shift): the .cau ends before them, so the sound itself comes
// first, but they are still followed, for players that play whole blocks.
const unsigned kFillerShift = 4;

// A path's error is at most 2^33 a sample (65535^2 under the reference
// decoder, as much again for the multiplying form's shares), so it fits
// beside a candidate's number in one 64-bit key, which ranks candidates
// the same way on every platform and standard library: keys are unique,
// so any selection algorithm keeps the same set.
const unsigned kCandidateBits = 12;
const unsigned kSampleErrorBits = 33;
static_assert(kSampleErrorBits + kCandidateBits < 64 &&
                  kImaEncoderLargestBlockSamples < (uint64_t{1} << (64 - kCandidateBits -
                                                                    kSampleErrorBits)),
              "a block's errors must fit beside a candidate's number");
// Each state tries at most every magnitude on the sample's side (before an
// attack) and three on the other side.
const size_t kMostCandidatesPerState = 8 + kOtherSideReach + 1;
static_assert(kImaTrellisWidth * kMostCandidatesPerState <= (1u << kCandidateBits),
              "candidate numbers must fit their bits");
// The rest of a seen entry's 32 bits tell the sample it was seen at.
const uint32_t kStampLimit = 1u << (32 - kCandidateBits);

// Paths are merged by the sample they decode to; at the rails many paths
// clip to the same sample with different steps, and those are told apart
// by their step index, so that the large steps survive a clipped peak.
const size_t kSampleValues = 65536;
const size_t kSeenEntries = kSampleValues + 2 * (kImaLargestStepIndex + 1);

size_t seenEntryOf(int decoded, int stepIndex) {
  if (decoded == 32767)
    return kSampleValues + static_cast<size_t>(stepIndex);
  if (decoded == -32768)
    return kSampleValues + kImaLargestStepIndex + 1 + static_cast<size_t>(stepIndex);
  return static_cast<size_t>(decoded + 32768);
}

// What each magnitude adds at each step index, under the reference's
// shift-and-add form and under the multiplying form, (2 * magnitude + 1) *
// step / 8, that ffmpeg decodes IMA ADPCM with, and the step index that
// follows: looked up, since the search decodes every candidate twice. The
// forms round otherwise, and a path tuned to one alone can drift far from
// the sound under the other: on quiet, clean recordings ffmpeg heard 20 to
// 34 dB more noise.
struct StepTables {
  int32_t difference[kImaLargestStepIndex + 1][8];
  int32_t multiplyingDifference[kImaLargestStepIndex + 1][8];
  uint8_t nextIndex[kImaLargestStepIndex + 1][8];
};

StepTables makeStepTables() {
  StepTables tables;
  for (int index = 0; index <= kImaLargestStepIndex; ++index)
    for (int magnitude = 0; magnitude < 8; ++magnitude) {
      const int step = kImaStepSizes[index];
      tables.difference[index][magnitude] = imaDifference(step, magnitude);
      tables.multiplyingDifference[index][magnitude] = ((2 * magnitude + 1) * step) >> 3;
      tables.nextIndex[index][magnitude] =
          static_cast<uint8_t>(imaNextStepIndex(index, magnitude));
    }
  return tables;
}

const StepTables& stepTables() {
  static const StepTables tables = makeStepTables();
  return tables;
}

// The sample that a difference on side (8 for down) makes of predictor,
// held to 16 bits.
int decodedSample(int predictor, int side, int difference) {
  const int sample = side ? predictor - difference : predictor + difference;
  return sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample;
}

// A path's error counts the miss under the reference decoder, and, in
// sixteenths, the miss under the multiplying form and how far the two
// decoders have drifted apart. Tried on 44 recordings, 8 and 8 kept every
// one within 1.7 dB under ffmpeg's decoder, and the reference's sound 0.3
// dB closer on average than 12 sixteenths of the miss alone, which cost a
// clean sound the most (0.7 dB on a chime 45 dB clean). Less weight left
// losses of 2 to 6 dB under ffmpeg; more cost the reference's sound more.
const uint64_t kMultiplyingFormWeight = 8;
const uint64_t kDriftWeight = 8;
static_assert(kMultiplyingFormWeight + kDriftWeight <= 16,
              "a sample's error must stay within kSampleErrorBits");

// The error that a decoded sample and its multiplying-form twin add.
uint64_t sampleError(int target, int decoded, int twin) {
  const int64_t miss = target - decoded, twinMiss = target - twin, drift = twin - decoded;
  return static_cast<uint64_t>(miss * miss) +
         ((static_cast<uint64_t>(twinMiss * twinMiss) * kMultiplyingFormWeight +
           static_cast<uint64_t>(drift * drift) * kDriftWeight) >> 4);
}

// The nibble magnitude (0 to 7) nearest to distance at step: the
// quantizer that matches the shift-and-add decoder.
int nearestMagnitude(int distance, int step) {
  int magnitude = 0;
  if (distance >= step) {
    magnitude = 4;
    distance -= step;
  }
  if (distance >= step >> 1) {
    magnitude |= 2;
    distance -= step >> 1;
  }
  if (distance >= step >> 2)
    magnitude |= 1;
  return magnitude;
}

// The candidate that a ranking key names.
const ImaTrellisNode& candidateOf(const ImaEncoderWorkspace* workspace, uint64_t key) {
  return workspace->candidates[key & ((1u << kCandidateBits) - 1)];
}

// Marks in workspace->attackAhead the samples (1 to count, at stride) just
// before an attack.
void findAttacks(const int16_t* frames, size_t stride, size_t count,
                 ImaEncoderWorkspace* workspace) {
  workspace->attackAhead.assign(count, 0);
  for (size_t t = 0; t < count; ++t) {
    const size_t at = t + 1;
    int before = 0, after = 0;
    for (size_t k = 0; k < kAttackWindow; ++k) {
      if (at >= k)
        before = std::max(before, std::abs(static_cast<int>(frames[(at - k) * stride])));
      if (at + k <= count)
        after = std::max(after, std::abs(static_cast<int>(frames[(at + k) * stride])));
    }
    workspace->attackAhead[t] = after > kAttackRise * (before + kAttackFloor);
  }
}

// Puts into workspace->swingAhead, for each of the count samples after the
// first, the largest step from one sample to the next over the next
// kAttackWindow samples: the steps that the decoder may need soon.
void findSwings(const int16_t* frames, size_t stride, size_t count,
                ImaEncoderWorkspace* workspace) {
  workspace->swingAhead.assign(count, 0);
  for (size_t t = 0; t < count; ++t) {
    int swing = 0;
    for (size_t at = t + 1; at <= count && at < t + 1 + kAttackWindow; ++at)
      swing = std::max(swing, std::abs(static_cast<int>(frames[at * stride]) -
                                       static_cast<int>(frames[(at - 1) * stride])));
    workspace->swingAhead[t] = swing;
  }
}

void prepare(ImaEncoderWorkspace* workspace, size_t count) {
  const size_t width = kImaTrellisWidth;
  workspace->states.resize(width);
  workspace->candidates.resize(1u << kCandidateBits);
  workspace->ranking.resize(1u << kCandidateBits);
  workspace->nearestErrors.resize(width);
  workspace->seen.resize(kSeenEntries);
  workspace->parents.resize(count * width);
  workspace->nibbles.resize(count * width);
}

// True when the count samples (at stride) after frames[0] all equal it:
// nibble 0 at step index 0 then decodes every one exactly, under both
// decoders, with no search at all (digital silence, a held value).
bool holdsOneValue(const int16_t* frames, size_t stride, size_t count) {
  for (size_t t = 1; t <= count; ++t)
    if (frames[t * stride] != frames[0])
      return false;
  return true;
}

// Searches the nibbles for count samples of one channel (at stride in
// frames) after its first, of which the first soundSamples hold the sound;
// returns the step index to start from and puts the nibbles into
// workspace->channelNibbles.
int encodeChannel(const int16_t* frames, size_t stride, size_t count, size_t soundSamples,
                  ImaEncoderWorkspace* workspace) {
  if (holdsOneValue(frames, stride, count)) {
    workspace->channelNibbles.assign(count, 0);
    return 0;
  }
  const size_t width = kImaTrellisWidth;
  const StepTables& tables = stepTables();
  prepare(workspace, count);
  findAttacks(frames, stride, count, workspace);
  findSwings(frames, stride, count, workspace);

  // The block's header sets both the first sample and the step index, so
  // every step index is a starting state.
  size_t states = kImaLargestStepIndex + 1;
  for (size_t i = 0; i < states; ++i) {
    ImaTrellisNode& start = workspace->states[i];
    start = ImaTrellisNode();
    start.predictor = frames[0];
    start.twin = frames[0];
    start.stepIndex = static_cast<uint8_t>(i);
  }

  // The first of the states were kept for their step index, the rest for
  // their error.
  size_t byStepStates = 0;
  for (size_t t = 0; t < count; ++t) {
    const int target = frames[(t + 1) * stride];
    const unsigned shift = t < soundSamples ? 0 : kFillerShift;
    const bool attack = workspace->attackAhead[t] != 0;
    const int swing = workspace->swingAhead[t];
    if (++workspace->stamp == kStampLimit) {
      std::fill(workspace->seen.begin(), workspace->seen.end(), 0);
      workspace->stamp = 1;
    }
    const uint32_t stamp = workspace->stamp;
    ImaTrellisNode* candidates = workspace->candidates.data();
    uint32_t* seen = workspace->seen.data();
    size_t reached = 0;

    // Each state's nearest nibble gives one path; with a full set of
    // states, the median of those paths' errors, from the states kept for
    // their error, bounds the errors worth keeping. Tried on 44
    // recordings, the worst of them in its place kept at most 0.07 dB more
    // of the sound, for a third more time; a lower quantile lost more.
    uint64_t bound = UINT64_MAX;
    if (states == width) {
      uint64_t* nearestErrors = workspace->nearestErrors.data();
      for (size_t parent = byStepStates; parent < states; ++parent) {
        const ImaTrellisNode& node = workspace->states[parent];
        const int distance = target - node.predictor;
        const int side = distance < 0 ? 8 : 0;
        const int magnitude =
            nearestMagnitude(distance < 0 ? -distance : distance, kImaStepSizes[node.stepIndex]);
        nearestErrors[parent] =
            node.error +
            (sampleError(target,
                         decodedSample(node.predictor, side,
                                       tables.difference[node.stepIndex][magnitude]),
                         decodedSample(node.twin, side,
                                       tables.multiplyingDifference[node.stepIndex][magnitude])) >>
             shift);
      }
      const size_t median = byStepStates + (states - byStepStates) / 2;
      std::nth_element(nearestErrors + byStepStates, nearestErrors + median,
                       nearestErrors + states);
      bound = nearestErrors[median];
    }

    for (size_t parent = 0; parent < states; ++parent) {
      const ImaTrellisNode& node = workspace->states[parent];
      // A state kept for its step index goes on whatever its error: it is
      // there for the samples to come.
      const bool bounded = parent >= byStepStates;
      if (bounded && node.error > bound)
        continue;
      const int step = kImaStepSizes[node.stepIndex];
      const int32_t* difference = tables.difference[node.stepIndex];
      const int32_t* multiplyingDifference = tables.multiplyingDifference[node.stepIndex];
      const uint8_t* nextIndex = tables.nextIndex[node.stepIndex];
      const int distance = target - node.predictor;
      const int sign = distance < 0 ? 8 : 0;
      const int nearest = nearestMagnitude(distance < 0 ? -distance : distance, step);
      const int upTo = attack ? kLargestMagnitude : std::min(kLargestMagnitude, nearest + kCandidateReach);
      // The largest magnitudes only where a larger step is wanted soon.
      const bool growing = step < swing;
      // Runs of nibbles: the nearest magnitude on the sample's side, the
      // ones above it and below it (the best lies at the nearest or one
      // above), small ones on the other side, and the largest on either
      // side where no run reached it. Along each run the decoded sample
      // moves away from the best, so its error only grows, and the run
      // ends at the first nibble out of bounds.
      const int noRun = 0;
      const int runs[6][4] = {
          // side, first magnitude, past the last, direction
          {sign, nearest, nearest + 1, 1},
          {sign, nearest + 1, upTo + 1, 1},
          {sign, nearest - 1, std::max(0, nearest - kCandidateReach) - 1, -1},
          {sign ^ 8, 0, std::max(0, kOtherSideReach - nearest), 1},
          {sign, kLargestMagnitude, growing && upTo < kLargestMagnitude ? kLargestMagnitude + 1 : noRun, 1},
          {sign ^ 8, kLargestMagnitude, growing ? kLargestMagnitude + 1 : noRun, 1},
      };
      for (const int* run : runs) {
        const int side = run[0];
        for (int magnitude = run[1]; run[3] > 0 ? magnitude < run[2] : magnitude > run[2];
             magnitude += run[3]) {
          const int nibble = side | magnitude;
          const int decoded = decodedSample(node.predictor, side, difference[magnitude]);
          const int twin = decodedSample(node.twin, side, multiplyingDifference[magnitude]);
          const uint64_t error = node.error + (sampleError(target, decoded, twin) >> shift);
          if (bounded && error > bound)
            break;
          // Paths that decode to the same sample now are kept once, the
          // best of them, so that the kept states spread over many samples.
          const int index = nextIndex[magnitude];
          const size_t entry = seenEntryOf(decoded, index);
          ImaTrellisNode* slot;
          if ((seen[entry] >> kCandidateBits) == stamp) {
            slot = &candidates[seen[entry] & ((1u << kCandidateBits) - 1)];
            // Between equal errors the smaller step index wins, then the
            // smaller previous sample: never the order of the search.
            if (slot->error < error)
              continue;
            if (slot->error == error &&
                (slot->stepIndex < index ||
                 (slot->stepIndex == index &&
                  workspace->states[slot->parent].predictor <= node.predictor)))
              continue;
          } else {
            seen[entry] = (stamp << kCandidateBits) | static_cast<uint32_t>(reached);
            slot = &candidates[reached++];
          }
          slot->error = error;
          slot->predictor = decoded;
          slot->twin = twin;
          slot->stepIndex = static_cast<uint8_t>(index);
          slot->parent = static_cast<uint8_t>(parent);
          slot->nibble = static_cast<uint8_t>(nibble);
        }
      }
    }

    // Where more were reached than are kept: first the best of each step
    // index that the next samples may use, whatever its error, so that
    // every such step size has a path ready for what comes (tried on 209 sounds of games: 1.1 dB more on
    // average, up to 12 dB on loud swings), then the best of the rest.
    uint64_t* ranking = workspace->ranking.data();
    for (size_t i = 0; i < reached; ++i)
      ranking[i] = (candidates[i].error << kCandidateBits) | static_cast<uint64_t>(i);
    size_t kept = std::min(reached, width);
    byStepStates = 0;
    if (reached > width) {
      // No key is UINT64_MAX, so an index without a useful best keeps none.
      uint64_t bestOfIndex[kImaLargestStepIndex + 1];
      std::fill(bestOfIndex, bestOfIndex + kImaLargestStepIndex + 1, UINT64_MAX);
      const int largestUseful = kUsefulStepsPerSwing * swing + kSmallestUsefulStep;
      for (size_t i = 0; i < reached; ++i) {
        const int index = candidates[i].stepIndex;
        if (kImaStepSizes[index] <= largestUseful)
          bestOfIndex[index] = std::min(bestOfIndex[index], ranking[i]);
      }
      for (size_t i = 0; i < reached; ++i)
        if (ranking[i] == bestOfIndex[candidateOf(workspace, ranking[i]).stepIndex])
          std::swap(ranking[i], ranking[byStepStates++]);
      std::nth_element(ranking + byStepStates, ranking + width, ranking + reached);
    }
    uint8_t* parents = &workspace->parents[t * width];
    uint8_t* nibbles = &workspace->nibbles[t * width];
    for (size_t i = 0; i < kept; ++i) {
      const ImaTrellisNode& chosen = candidateOf(workspace, ranking[i]);
      workspace->states[i] = chosen;
      parents[i] = chosen.parent;
      nibbles[i] = chosen.nibble;
    }
    states = kept;
  }

  // The best path; between equal errors, the one ending on the smaller
  // sample.
  size_t best = 0;
  for (size_t i = 1; i < states; ++i) {
    const ImaTrellisNode& node = workspace->states[i];
    const ImaTrellisNode& held = workspace->states[best];
    if (node.error < held.error ||
        (node.error == held.error && node.predictor < held.predictor))
      best = i;
  }
  workspace->channelNibbles.resize(count);
  for (size_t t = count; t-- > 0;) {
    workspace->channelNibbles[t] = workspace->nibbles[t * width + best];
    best = workspace->parents[t * width + best];
  }
  // The first sample's states were numbered by their step index.
  return static_cast<int>(best);
}

}  // namespace

void encodeImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace,
                    unsigned char* block) {
  const size_t samples = imaSamplesPerBlock(blockAlign, channels);
  const size_t header = kImaBlockHeaderBytes * channels;
  // The header's sample is exact; the search counts the rest.
  const size_t soundSamples = soundFrames > 0 ? std::min(soundFrames, samples) - 1 : 0;
  for (unsigned channel = 0; channel < channels; ++channel) {
    const int startIndex =
        encodeChannel(frames + channel, channels, samples - 1, soundSamples, workspace);
    unsigned char* head = block + kImaBlockHeaderBytes * channel;
    writeLittleEndian16(head, static_cast<uint16_t>(frames[channel]));
    head[2] = static_cast<unsigned char>(startIndex);
    head[3] = 0;
    const std::vector<uint8_t>& nibbles = workspace->channelNibbles;
    for (size_t group = 0; group * 8 < samples - 1; ++group) {
      unsigned char* bytes = block + header + (group * channels + channel) * 4;
      // Groups past the sound hold zeros: a short last block that leaves
      // them out (as --wav writes it) is filled up with zeros again to the
      // same bytes.
      const bool pastSound = group * 8 >= soundSamples;
      for (int i = 0; i < 4; ++i)
        bytes[i] = pastSound ? 0
                             : static_cast<unsigned char>(nibbles[group * 8 + 2 * i] |
                                                          (nibbles[group * 8 + 2 * i + 1] << 4));
    }
  }
}
