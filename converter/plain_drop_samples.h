// Finds what the plain drop's writer takes from a wave file that the probe
// accepted: the format chunk's fields at their fixed offsets, and the fact
// and data chunks by walking the chunks that follow the format chunk.
#ifndef QUORVEL_CONVERTER_PLAIN_DROP_SAMPLES_H_
#define QUORVEL_CONVERTER_PLAIN_DROP_SAMPLES_H_

#include <cstdint>

#include "converter/wave_probe.h"
#include "base/byte_source.h"

/// The fields of a wave file that a CAU header is made from, and where its
/// samples are.
struct PlainDropFields {
  uint16_t channels = 0;       ///< The header keeps one byte of it.
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;  ///< The PCM header keeps one byte of it.
  uint32_t dataBytes = 0;      ///< Size of the data chunk.
  uint32_t sampleLength = 0;   ///< Fact sample count (ADPCM), else dataBytes.
  uint64_t dataOffset = 0;     ///< Where the first sample byte stands.
};

/// Reads the wave file in as a file of the given kind (Pcm or Adpcm).
/// Returns false when it is damaged or incomplete: it ends before a field,
/// holds no data chunk, has a chunk that claims more bytes than the file
/// holds, or (for Adpcm) has no fact chunk of at least 4 bytes before the
/// data chunk: the samples are copied, never decoded, so nothing else can
/// tell how many of the last block's count.
bool findPlainDropSamples(const ByteSource& in, SourceKind kind, PlainDropFields* samples);

#endif  // QUORVEL_CONVERTER_PLAIN_DROP_SAMPLES_H_
