/*
 * Converts sample bytes to 16-bit values and back, with no state kept between calls. Integers of 1
 * or 2 bytes fit exactly and take short loops; wider ones are sign-extended, rounded by a shift
 * and clipped. Floats are scaled as doubles. The caller provides room for count results.
 */
#include "codecs/pcm_samples.h"

#include <cmath>
#include <cstring>

#include "base/little_endian.h"

namespace {

int16_t clipToInt16(int64_t value) {
  if (value > INT16_MAX)
    return INT16_MAX;
  if (value < INT16_MIN)
    return INT16_MIN;
  return static_cast<int16_t>(value);
}

// The sign-extended integer of the `bytes` little-endian bytes at p.
int64_t signedLittleEndian(const unsigned char* p, unsigned bytes) {
  uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i)
    value |= static_cast<uint64_t>(p[i]) << (8 * i);
  // Moves the top byte's sign bit to bit 63, so the shift back copies it down: for 3 bytes the
  // shift is 40, and FF FF FF gives -1.
  const unsigned shift = 64 - 8 * bytes;
  return static_cast<int64_t>(value << shift) >> shift;
}

}  // namespace

void integerSamplesToInt16(const unsigned char* bytes, size_t count,
                           unsigned bytesPerSample, int16_t* out) {
  if (bytesPerSample == 1) {
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<int16_t>((bytes[i] - 128) * 256);
    return;
  }
  if (bytesPerSample == 2) {
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return;
  }
  // Rounding to nearest: add half of the dropped range, then shift. Only
  // values just below full scale round up past the top, and are clipped.
  const unsigned dropped = 8 * (bytesPerSample - 2);
  const int64_t half = dropped == 0 ? 0 : int64_t{1} << (dropped - 1);
  for (size_t i = 0; i < count; ++i) {
    // In 64 bits, adding half can't overflow even a 4-byte sample. At 3 bytes, 8388607 + 128
    // shifted by 8 is 32768, clipped to 32767; halves round up, so -384 gives -1.
    const int64_t sample = signedLittleEndian(bytes + i * bytesPerSample, bytesPerSample);
    out[i] = clipToInt16((sample + half) >> dropped);
  }
}

void floatSamplesToInt16(const unsigned char* bytes, size_t count,
                         unsigned bytesPerSample, int16_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* p = bytes + i * bytesPerSample;
    double value = 0;
    if (bytesPerSample == 4) {
      const uint32_t bits = readLittleEndian32(p);
      float single;
      memcpy(&single, &bits, sizeof single);
      value = single;
    } else {
      uint64_t bits = 0;
      for (unsigned b = 0; b < 8; ++b)
        bits |= static_cast<uint64_t>(p[b]) << (8 * b);
      memcpy(&value, &bits, sizeof value);
    }
    // Clipped before the conversion, which is undefined out of range.
    const double scaled = std::nearbyint(value * 32768.0);
    // NaN is tested first: it fails both comparisons below and would reach the cast.
    if (std::isnan(scaled))
      out[i] = 0;
    else if (scaled >= 32767.0)
      out[i] = INT16_MAX;
    else if (scaled <= -32768.0)
      out[i] = INT16_MIN;
    else
      out[i] = static_cast<int16_t>(scaled);
  }
}

void int16SamplesToBytes(const int16_t* samples, size_t count, unsigned char* bytes) {
  for (size_t i = 0; i < count; ++i)
    writeLittleEndian16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
}
