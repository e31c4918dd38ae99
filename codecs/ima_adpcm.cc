/*
 * Turns IMA ADPCM blocks into interleaved 16-bit frames and converts between block bytes and frame
 * counts. Decoding takes one channel at a time and carries a predictor and step index from its
 * header through its groups, so each nibble depends on those before it. No state outlives a call,
 * so blocks can be decoded in any order.
 */
#include "codecs/ima_adpcm.h"

#include "base/little_endian.h"

const int16_t kImaStepSizes[kImaLargestStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,
    19,    21,    23,    25,    28,    31,    34,    37,    41,    45,
    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,
    337,   371,   408,   449,   494,   544,   598,   658,   724,   796,
    876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,
    5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int8_t kImaStepIndexChanges[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

bool isImaBlockAlign(size_t blockAlign, unsigned channels) {
  const size_t header = kImaBlockHeaderBytes * channels;
  const size_t group = 4 * channels;
  // The tests run in this order so that zero channels never reach the modulo and the subtraction
  // cannot wrap.
  return channels > 0 && blockAlign > header && (blockAlign - header) % group == 0;
}

bool imaBlockHeadersPlayable(const unsigned char* block, unsigned channels) {
  for (unsigned channel = 0; channel < channels; ++channel) {
    const unsigned char* header = block + kImaBlockHeaderBytes * channel;
    if (header[2] > kImaLargestStepIndex || header[3] != 0)
      return false;
  }
  return true;
}

size_t imaSamplesPerBlock(size_t blockAlign, unsigned channels) {
  // Checks nothing: a size below the headers would wrap. Mono, 256 bytes: 252 / 4 * 8 + 1 = 505.
  return (blockAlign - kImaBlockHeaderBytes * channels) / (4 * channels) * 8 + 1;
}

size_t imaBlockBytesFor(size_t frames, unsigned channels) {
  // Rounds up, since the header already holds one frame: 10 frames leave 9, which take 2 groups.
  const size_t groups = frames > 1 ? (frames - 1 + 7) / 8 : 0;
  return (kImaBlockHeaderBytes + 4 * groups) * channels;
}

size_t imaFramesInShortBlock(size_t blockBytes, unsigned channels) {
  const size_t header = kImaBlockHeaderBytes * channels;
  if (blockBytes < header || (blockBytes - header) % (4 * channels) != 0)
    return 0;
  return imaSamplesPerBlock(blockBytes, channels);
}

size_t decodeImaBlock(const unsigned char* block, size_t blockBytes,
                      unsigned channels, int16_t* frames) {
  const size_t header = kImaBlockHeaderBytes * channels;
  if (blockBytes < header)
    return 0;
  const size_t groups = (blockBytes - header) / (4 * channels);
  for (unsigned channel = 0; channel < channels; ++channel) {
    const unsigned char* head = block + kImaBlockHeaderBytes * channel;
    int predictor = readLittleEndianSigned16(head);
    // Writers are meant to keep the index in range; a damaged one is held
    // to the table rather than read past it.
    int index = head[2] > kImaLargestStepIndex ? kImaLargestStepIndex : head[2];
    frames[channel] = static_cast<int16_t>(predictor);
    for (size_t group = 0; group < groups; ++group) {
      // Stereo, group 1, channel 1: 8 + (1 * 2 + 1) * 4 = byte 20.
      const unsigned char* bytes = block + header + (group * channels + channel) * 4;
      for (int i = 0; i < 8; ++i) {
        const int nibble = (bytes[i / 2] >> ((i & 1) * 4)) & 0x0F;
        // Uses the index as it stood before this nibble; moving it first would decode with the
        // wrong step.
        predictor = imaDecodedSample(predictor, kImaStepSizes[index], nibble);
        index = imaNextStepIndex(index, nibble);
        // The leading 1 skips the header's frame.
        frames[(1 + group * 8 + i) * channels + channel] = static_cast<int16_t>(predictor);
      }
    }
  }
  return 1 + groups * 8;
}
