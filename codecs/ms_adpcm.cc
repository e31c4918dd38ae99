#include "codecs/ms_adpcm.h"

#include "base/little_endian.h"

namespace {

const int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                             768, 614, 512, 409, 307, 230, 230, 230};

const int kLargestDelta = 1 << 20;

struct MsAdpcmChannel {
  int first = 0;   // coefficient of the last sample
  int second = 0;  // coefficient of the one before
  int delta = 0;
  int last = 0;
  int beforeLast = 0;
};

int16_t decodeNibble(MsAdpcmChannel* channel, int nibble) {
  // Coefficients and samples of -32768 make products whose sum no int
  // holds: forged headers have them.
  const int predicted = static_cast<int>(
      (int64_t{channel->last} * channel->first + int64_t{channel->beforeLast} * channel->second) >>
      8);
  const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
  int sample = predicted + signedNibble * channel->delta;
  if (sample > INT16_MAX)
    sample = INT16_MAX;
  else if (sample < INT16_MIN)
    sample = INT16_MIN;
  channel->beforeLast = channel->last;
  channel->last = sample;
  channel->delta = (kAdaptation[nibble] * channel->delta) >> 8;
  if (channel->delta < 16)
    channel->delta = 16;
  // Real encoders keep the step within 16 bits; a damaged block could
  // otherwise grow it past what an int holds.
  if (channel->delta > kLargestDelta)
    channel->delta = kLargestDelta;
  return static_cast<int16_t>(sample);
}

}  // namespace

size_t msAdpcmSamplesPerBlock(size_t blockAlign, unsigned channels) {
  const size_t header = kMsAdpcmBlockHeaderBytes * channels;
  if (channels == 0 || blockAlign < header)
    return 0;
  return (blockAlign - header) * 2 / channels + 2;
}

bool decodeMsAdpcmBlock(const unsigned char* block, size_t blockBytes,
                        unsigned channels,
                        const std::vector<MsAdpcmCoefficients>& coefficients,
                        int16_t* frames, size_t* frameCount) {
  *frameCount = 0;
  const size_t header = kMsAdpcmBlockHeaderBytes * channels;
  if (blockBytes < header)
    return true;
  MsAdpcmChannel state[2];
  for (unsigned c = 0; c < channels; ++c) {
    const unsigned predictor = block[c];
    if (predictor >= coefficients.size())
      return false;
    state[c].first = coefficients[predictor].first;
    state[c].second = coefficients[predictor].second;
    state[c].delta = readLittleEndianSigned16(block + channels + 2 * c);
    state[c].last = readLittleEndianSigned16(block + 3 * channels + 2 * c);
    state[c].beforeLast = readLittleEndianSigned16(block + 5 * channels + 2 * c);
    // The older of the two header samples plays first.
    frames[c] = static_cast<int16_t>(state[c].beforeLast);
    frames[channels + c] = static_cast<int16_t>(state[c].last);
  }
  // Nibbles alternate between the channels, so in mono two follow each
  // other in one byte and in stereo each byte is one frame.
  size_t at = 2 * channels;
  for (size_t byte = header; byte < blockBytes; ++byte) {
    const int high = block[byte] >> 4, low = block[byte] & 0x0F;
    frames[at] = decodeNibble(&state[0], high);
    frames[at + 1] = decodeNibble(&state[channels - 1], low);
    at += 2;
  }
  *frameCount = at / channels;
  return true;
}
