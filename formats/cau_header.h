// The 36-byte header of a CAU file, the game's sound file, which the sample
// bytes follow: its layout, the two variants (PCM and IMA ADPCM), and how
// it is read back and checked.
#ifndef QUORVEL_FORMATS_CAU_HEADER_H_
#define QUORVEL_FORMATS_CAU_HEADER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/conversion_outcome.h"
#include "base/byte_source.h"

const unsigned kCauHeaderLength = 36;

/// The game's IMA ADPCM blocks: 1028 bytes for each channel, 2049 frames.
const size_t kGameBlockBytesPerChannel = 1028;

/// The most sample bytes that a .cau header's 32-bit data size counts.
const uint64_t kLargestCauData = 0xFFFFFFFFu;

/// The tag that every CAU file starts with: "WBORn" and three zero bytes.
extern const unsigned char kCauMagic[8];

/// The fields of a CAU header after the magic, in the order in which they
/// are stored.
struct CauHeader {
  uint32_t headerSize = kCauHeaderLength;
  uint32_t blockAlign = 0;     ///< The wave's block alignment (ADPCM), else 0.
  uint32_t dataBytes = 0;      ///< How many sample bytes follow the header.
  uint32_t sampleLength = 0;   ///< ADPCM: samples; PCM: dataBytes again.
  uint32_t sampleRate = 0;
  uint8_t bitsPerSample = 0;   ///< 16 for every ADPCM file.
  uint8_t channels = 0;
  uint8_t encoding = 0;        ///< kCauPcm or kCauImaAdpcm.
  uint8_t reserved1 = 0;
  uint32_t reserved2 = 0;
};

/// The values of CauHeader::encoding.
const uint8_t kCauPcm = 0;
const uint8_t kCauImaAdpcm = 1;

/// The bytes of one PCM frame of a .cau, as the wave file it was made of
/// stored it: a whole number of bytes for each channel's sample.
uint64_t cauPcmFrameBytes(const CauHeader& header);

/// The header of a PCM .cau holding dataBytes of samples.
CauHeader pcmCauHeader(uint8_t channels, uint32_t sampleRate, uint8_t bitsPerSample,
                       uint32_t dataBytes);

/// The header of an IMA ADPCM .cau: dataBytes of blocks of blockAlign
/// bytes, which decode to frames samples a channel.
CauHeader adpcmCauHeader(uint8_t channels, uint32_t sampleRate, uint32_t blockAlign,
                         uint32_t dataBytes, uint32_t frames);

/// The header's 36 bytes, each field little-endian at its own width.
std::array<unsigned char, kCauHeaderLength> encodeCauHeader(const CauHeader& header);

/// Reads the fields of the header of the .cau file in, as they stand.
/// Finds nothing wrong, or NotCau or CauTooShort.
Fault readCauFields(const ByteSource& in, CauHeader* header);

/// Checks header, read from in, so that a .wav made of it adds up.
/// Finds nothing wrong, or the first Cau... outcome that says which field
/// is wrong.
Fault checkCauHeader(const ByteSource& in, const CauHeader& header);

/// Reads and checks the header of the .cau file in, so that a .wav made
/// of it adds up. Finds nothing wrong, or the first Cau... outcome (or
/// NotCau) that says which field is wrong.
Fault readCauHeader(const ByteSource& in, CauHeader* header);

#endif  // QUORVEL_FORMATS_CAU_HEADER_H_
