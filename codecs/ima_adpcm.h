// IMA ADPCM as wave files store it: blocks that start with one header per
// channel (the first sample, the step index, a zero byte), followed by
// groups of 4 bytes, 8 samples with the low nibble first, for each channel
// in turn. The decoder is the reference one in its shift-and-add form,
// the form that Windows' own codec and sox use.
#ifndef QUORVEL_CODECS_IMA_ADPCM_H_
#define QUORVEL_CODECS_IMA_ADPCM_H_

#include <cstddef>
#include <cstdint>

const int kImaLargestStepIndex = 88;

/// The step sizes, by step index.
extern const int16_t kImaStepSizes[kImaLargestStepIndex + 1];

/// How a nibble's magnitude (its low three bits) moves the step index.
extern const int8_t kImaStepIndexChanges[8];

/// The bytes of a block's header for each channel.
const size_t kImaBlockHeaderBytes = 4;

/// The difference that nibble magnitude (0 to 7) stands for at a step size,
/// in the shift-and-add form: step/8 plus step, step/2 and step/4 for the
/// magnitude's three bits.
inline int imaDifference(int step, int magnitude) {
  int difference = step >> 3;
  if (magnitude & 4)
    difference += step;
  if (magnitude & 2)
    difference += step >> 1;
  if (magnitude & 1)
    difference += step >> 2;
  return difference;
}

/// The sample that a difference with sign (8 for down) makes of
/// predictor, held to 16 bits: the one place where a decoder clamps.
inline int imaSampleAfter(int predictor, int sign, int difference) {
  const int sample = sign ? predictor - difference : predictor + difference;
  return sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample;
}

/// The sample that nibble (sign bit 8, magnitude 0 to 7) decodes to after
/// predictor at step, held to 16 bits.
inline int imaDecodedSample(int predictor, int step, int nibble) {
  return imaSampleAfter(predictor, nibble & 8, imaDifference(step, nibble & 7));
}

/// The step index after nibble, held to the table.
inline int imaNextStepIndex(int index, int nibble) {
  const int next = index + kImaStepIndexChanges[nibble & 7];
  return next < 0 ? 0 : next > kImaLargestStepIndex ? kImaLargestStepIndex : next;
}

/// True when blockAlign bytes make whole IMA ADPCM blocks for channels
/// (1 or 2): headers and at least one group of 4 bytes for each channel.
bool isImaBlockAlign(size_t blockAlign, unsigned channels);

/// Samples per channel in a block of blockAlign bytes (the header's sample
/// and 8 for every group).
size_t imaSamplesPerBlock(size_t blockAlign, unsigned channels);

/// The bytes of the shortest block that holds frames frames (at least 1):
/// the channels' headers and the groups of 8 samples that hold the rest,
/// as a short last block has them.
size_t imaBlockBytesFor(size_t frames, unsigned channels);

/// The frames of a short block of blockBytes: its headers' and 8 for each
/// whole group; 0 where blockBytes cannot end a block (fewer bytes than
/// the headers, or a group cut short).
size_t imaFramesInShortBlock(size_t blockBytes, unsigned channels);

/// True when every channel's header at the start of block holds a step
/// index of at most 88 and a zero byte. The game decodes any other header
/// too, but ffmpeg refuses a whole file for one.
bool imaBlockHeadersPlayable(const unsigned char* block, unsigned channels);

/// Decodes one block of blockBytes (at most a whole block; the last block
/// of a file may be short) into interleaved frames, which has room for
/// imaSamplesPerBlock frames. Returns the number of frames decoded: the
/// header's and 8 for each group present in full.
size_t decodeImaBlock(const unsigned char* block, size_t blockBytes,
                      unsigned channels, int16_t* frames);

#endif  // QUORVEL_CODECS_IMA_ADPCM_H_
