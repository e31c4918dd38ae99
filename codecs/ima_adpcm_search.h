// What the IMA ADPCM encoder's searches share: one channel's samples as
// they come in, one decoder step under both decoders that players use,
// what a sample's miss costs, and what a whole path of nibbles costs under
// each decoder.
#ifndef QUORVEL_CODECS_IMA_ADPCM_SEARCH_H_
#define QUORVEL_CODECS_IMA_ADPCM_SEARCH_H_

#include <cstddef>
#include <cstdint>

#include "codecs/ima_adpcm.h"

/// One channel of a block: count samples at stride after frames[0] (the
/// header's, which is exact), of which the first soundSamples hold the
/// sound and the rest only fill a short last block.
struct ImaChannelSamples {
  const int16_t* frames = nullptr;
  size_t stride = 1;
  size_t count = 0;
  size_t soundSamples = 0;
};

/// The sample to aim at, the one after the header's sample t.
inline int imaTargetOf(const ImaChannelSamples& channel, size_t t) {
  return channel.frames[(t + 1) * channel.stride];
}

/// The samples that only fill a short last block count this much less (a
/// right shift): the .cau ends before them, so the sound itself comes
/// first, but they are still followed, for players that play whole blocks.
const unsigned kImaFillerShift = 4;

inline unsigned imaShiftOf(const ImaChannelSamples& channel, size_t t) {
  return t < channel.soundSamples ? 0 : kImaFillerShift;
}

/// What each magnitude adds at each step index, under the reference
/// decoder's shift-and-add and under the multiplying decoder's
/// (2 * magnitude + 1) * step / 8, as ffmpeg decodes IMA ADPCM, and the
/// step index that follows: looked up, since the searches decode every
/// candidate twice. The two round otherwise, and a path tuned to one alone
/// can drift far from the sound under the other (docs/adpcm-encoder.md).
struct ImaStepTables {
  int32_t difference[kImaLargestStepIndex + 1][8];
  int32_t multiplyingDifference[kImaLargestStepIndex + 1][8];
  uint8_t nextIndex[kImaLargestStepIndex + 1][8];
};

const ImaStepTables& imaStepTables();

/// A decoder as the searches follow it: its last sample under both forms,
/// and its step index.
struct ImaDecoderState {
  int predictor = 0;
  int multiplied = 0;  ///< The last sample as the multiplying decoder decodes.
  int stepIndex = 0;
};

/// The state after nibble (sign bit 8, magnitude 0 to 7).
inline ImaDecoderState imaStateAfter(const ImaStepTables& tables, const ImaDecoderState& state,
                                     int nibble) {
  const int sign = nibble & 8, magnitude = nibble & 7;
  ImaDecoderState next;
  next.predictor =
      imaSampleAfter(state.predictor, sign, tables.difference[state.stepIndex][magnitude]);
  next.multiplied = imaSampleAfter(state.multiplied, sign,
                                   tables.multiplyingDifference[state.stepIndex][magnitude]);
  next.stepIndex = tables.nextIndex[state.stepIndex][magnitude];
  return next;
}

/// How much, in sixteenths of the reference decoder's miss, a path's error
/// also counts the multiplying decoder's miss and the drift between the two
/// decoders. The encoder raises it for a block whose sound drifts too far
/// under ffmpeg's decoder; the searches' error bits are sized for the
/// largest.
const unsigned kImaLargestMultiplyingWeight = 128;

/// The error that a decoded sample and the multiplying decoder's sample
/// add: the reference's miss, and, at weight sixteenths each, the
/// multiplying decoder's miss and the drift between them.
inline uint64_t imaSampleError(int target, int decoded, int multiplied, unsigned weight) {
  const int64_t miss = target - decoded, multipliedMiss = target - multiplied;
  const int64_t drift = multiplied - decoded;
  return static_cast<uint64_t>(miss * miss) +
         ((static_cast<uint64_t>(multipliedMiss * multipliedMiss + drift * drift) * weight) >> 4);
}

/// The most that imaSampleError adds for one sample, in bits.
const unsigned kImaSampleErrorBits = 37;
static_assert((uint64_t{65535} * 65535 * (16 + 2 * kImaLargestMultiplyingWeight)) / 16 <
                  (uint64_t{1} << kImaSampleErrorBits),
              "a sample's error must fit its bits at the largest weight");

/// The nibble magnitude (0 to 7) nearest to distance (0 or more) at step:
/// the quantizer that matches the shift-and-add decoder. Inline, since the
/// searches ask it for every state at every sample.
inline int imaNearestMagnitude(int distance, int step) {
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

/// The nibble nearest to target from a decoder at predictor and stepIndex:
/// the sign of the distance (8 for down) and its nearest magnitude. The one
/// choice that every search tries first.
inline int imaNearestNibble(int target, int predictor, int stepIndex) {
  const int distance = target - predictor;
  return (distance < 0 ? 8 : 0) |
         imaNearestMagnitude(distance < 0 ? -distance : distance, kImaStepSizes[stepIndex]);
}

/// The squared misses of a path of count nibbles from startIndex over the
/// sound's samples, under the reference decoder and the multiplying decoder.
struct ImaPathErrors {
  uint64_t reference = 0;
  uint64_t multiplying = 0;
};

ImaPathErrors imaPathErrors(const ImaChannelSamples& channel, int startIndex,
                            const uint8_t* nibbles);

#endif  // QUORVEL_CODECS_IMA_ADPCM_SEARCH_H_
