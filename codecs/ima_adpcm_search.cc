#include "codecs/ima_adpcm_search.h"

namespace {

ImaStepTables makeStepTables() {
  ImaStepTables tables;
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

}  // namespace

const ImaStepTables& imaStepTables() {
  static const ImaStepTables tables = makeStepTables();
  return tables;
}

int imaNearestMagnitude(int distance, int step) {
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

ImaPathErrors imaPathErrors(const ImaChannelSamples& channel, int startIndex,
                            const uint8_t* nibbles) {
  const ImaStepTables& tables = imaStepTables();
  ImaPathErrors errors;
  int decoded = channel.frames[0], twin = channel.frames[0], index = startIndex;
  for (size_t t = 0; t < channel.count && t < channel.soundSamples; ++t) {
    const int side = nibbles[t] & 8, magnitude = nibbles[t] & 7;
    decoded = imaSampleAfter(decoded, side, tables.difference[index][magnitude]);
    twin = imaSampleAfter(twin, side, tables.multiplyingDifference[index][magnitude]);
    index = tables.nextIndex[index][magnitude];
    const int64_t target = imaTargetOf(channel, t);
    errors.reference += static_cast<uint64_t>((target - decoded) * (target - decoded));
    errors.multiplying += static_cast<uint64_t>((target - twin) * (target - twin));
  }
  return errors;
}
