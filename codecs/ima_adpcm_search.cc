/*
 * Builds one shared set of decoder step tables on first use, then replays a finished nibble path
 * through them to total its squared misses under both decoders.
 */
#include "codecs/ima_adpcm_search.h"

namespace {

ImaStepTables makeStepTables() {
  ImaStepTables tables;
  for (int index = 0; index <= kImaLargestStepIndex; ++index)
    for (int magnitude = 0; magnitude < 8; ++magnitude) {
      const int step = kImaStepSizes[index];
      tables.difference[index][magnitude] = imaDifference(step, magnitude);
      // Rounds down once, after multiplying: step 7 at magnitude 7 gives 105 >> 3 = 13, where
      // shift-and-add gives 7 + 3 + 1 + 0 = 11.
      tables.multiplyingDifference[index][magnitude] = ((2 * magnitude + 1) * step) >> 3;
      tables.nextIndex[index][magnitude] =
          static_cast<uint8_t>(imaNextStepIndex(index, magnitude));
    }
  return tables;
}

}  // namespace

const ImaStepTables& imaStepTables() {
  static const ImaStepTables tables = makeStepTables();
  return tables;
}

ImaPathErrors imaPathErrors(const ImaChannelSamples& channel, int startIndex,
                            const uint8_t* nibbles) {
  const ImaStepTables& tables = imaStepTables();
  ImaPathErrors errors;
  ImaDecoderState state;
  state.predictor = state.multiplied = channel.frames[0];
  state.stepIndex = startIndex;
  // Filler samples past the sound add nothing here, unlike in the searches, which count them at a
  // reduced weight.
  for (size_t t = 0; t < channel.count && t < channel.soundSamples; ++t) {
    state = imaStateAfter(tables, state, nibbles[t]);
    // 64 bits, since a miss can reach 65535 and its square overflows a 32-bit int.
    const int64_t target = imaTargetOf(channel, t);
    const int64_t miss = target - state.predictor, multipliedMiss = target - state.multiplied;
    errors.reference += static_cast<uint64_t>(miss * miss);
    errors.multiplying += static_cast<uint64_t>(multipliedMiss * multipliedMiss);
  }
  return errors;
}
