// The 36-byte header of a CAU file, the game's sound file, which the sample
// bytes follow unchanged.
#ifndef QUORVEL_CONVERTER_CAU_HEADER_H_
#define QUORVEL_CONVERTER_CAU_HEADER_H_

#include <array>
#include <cstdint>

#include "converter/wave_chunks.h"
#include "converter/wave_probe.h"

const unsigned kCauHeaderLength = 36;

/// The fields of a CAU header, in the order in which they are stored.
struct CauHeader {
  // magic, "WBORn" and three zero bytes, is the same in every file.
  uint32_t headerSize = kCauHeaderLength;
  uint32_t blockAlign = 0;     ///< The wave's block alignment (ADPCM), else 0.
  uint32_t dataBytes = 0;      ///< How many sample bytes follow the header.
  uint32_t sampleLength = 0;   ///< ADPCM: samples; PCM: dataBytes again.
  uint32_t sampleRate = 0;
  uint8_t bitsPerSample = 0;   ///< 16 for every ADPCM file.
  uint8_t channels = 0;
  uint8_t encoding = 0;        ///< 0 for PCM, 1 for IMA ADPCM.
  uint8_t reserved1 = 0;
  uint32_t reserved2 = 0;
};

/// The header of the CAU file made from a wave file of kind (Pcm or Adpcm).
CauHeader cauHeaderFor(SourceKind kind, const WaveSamples& wave);

/// The header's 36 bytes, each field little-endian at its own width.
std::array<unsigned char, kCauHeaderLength> encodeCauHeader(
    const CauHeader& header);

#endif  // QUORVEL_CONVERTER_CAU_HEADER_H_
