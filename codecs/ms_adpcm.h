// Microsoft ADPCM as wave files store it: blocks that start with, for each
// channel, a predictor number, the first step size and the first two
// samples, followed by nibbles, the high one first (in stereo the high
// nibble is the left channel's). Each predictor is a pair of coefficients
// that the format chunk lists.
#ifndef QUORVEL_CODECS_MS_ADPCM_H_
#define QUORVEL_CODECS_MS_ADPCM_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// One predictor: the weights of the last and the one-before-last sample,
/// in 256ths.
struct MsAdpcmCoefficients {
  int16_t first = 0;
  int16_t second = 0;
};

/// The bytes of a block's header for each channel.
const size_t kMsAdpcmBlockHeaderBytes = 7;

/// Samples per channel in a block of blockAlign bytes: the two in the
/// header and two for every byte per channel after it. 0 when blockAlign
/// does not hold the headers.
size_t msAdpcmSamplesPerBlock(size_t blockAlign, unsigned channels);

/// Decodes one block of blockBytes (the last block of a file may be short)
/// into interleaved frames, which has room for msAdpcmSamplesPerBlock
/// frames, and sets frameCount to the frames decoded. False when the block
/// names a predictor that coefficients does not hold.
bool decodeMsAdpcmBlock(const unsigned char* block, size_t blockBytes,
                        unsigned channels,
                        const std::vector<MsAdpcmCoefficients>& coefficients,
                        int16_t* frames, size_t* frameCount);

#endif  // QUORVEL_CODECS_MS_ADPCM_H_
