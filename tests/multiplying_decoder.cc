/*
 * Decodes a mono block in one pass, each nibble moving the predictor and step index that the next
 * starts from.
 */
#include "multiplying_decoder.h"

#include <algorithm>

#include "codecs/ima_adpcm.h"

std::vector<int16_t> decodedByFfmpeg(const unsigned char* block, size_t frames) {
  std::vector<int16_t> decoded(frames);
  int predictor = static_cast<int16_t>(block[0] | (block[1] << 8)), index = block[2];
  // The header itself holds frame 0, so frames must be at least 1.
  decoded[0] = static_cast<int16_t>(predictor);
  for (size_t i = 1; i < frames; ++i) {
    const size_t k = i - 1;
    const unsigned char byte = block[4 + k / 2];
    const int nibble = k % 2 ? byte >> 4 : byte & 15;
    // At step 7, magnitude 7 gives 105 >> 3 = 13; the shifted parts 7 + 3 + 1 + 0 give 11.
    const int difference = ((2 * (nibble & 7) + 1) * kImaStepSizes[index]) >> 3;
    predictor = std::min(32767, std::max(-32768, nibble & 8 ? predictor - difference
                                                            : predictor + difference));
    index = std::min(88, std::max(0, index + kImaStepIndexChanges[nibble & 7]));
    decoded[i] = static_cast<int16_t>(predictor);
  }
  return decoded;
}
