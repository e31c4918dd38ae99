// Plain sample formats turned into 16-bit samples: integers of 8 to 32
// bits and IEEE floats, as wave files store them (little-endian, 8-bit
// unsigned, the rest signed).
#ifndef QUORVEL_CODECS_PCM_SAMPLES_H_
#define QUORVEL_CODECS_PCM_SAMPLES_H_

#include <cstddef>
#include <cstdint>

/// Turns count integer samples of bytesPerSample bytes (1 to 4) into 16
/// bits: 8-bit as (x - 128) * 256, wider ones rounded to the nearest
/// 16-bit value and clipped, with no dither.
void integerSamplesToInt16(const unsigned char* bytes, size_t count,
                           unsigned bytesPerSample, int16_t* out);

/// Turns count IEEE float samples of 4 or 8 bytes into 16 bits: multiplied
/// by 32768, rounded and clipped; NaN becomes 0.
void floatSamplesToInt16(const unsigned char* bytes, size_t count,
                         unsigned bytesPerSample, int16_t* out);

/// Stores count samples as 16-bit little-endian bytes (2 * count of them).
void int16SamplesToBytes(const int16_t* samples, size_t count, unsigned char* bytes);

#endif  // QUORVEL_CODECS_PCM_SAMPLES_H_
