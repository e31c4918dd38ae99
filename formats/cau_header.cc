#include "formats/cau_header.h"

#include <cstring>

#include "base/little_endian.h"
#include "codecs/ima_adpcm.h"
#include "formats/wave_format.h"

const unsigned char kCauMagic[8] = {'W', 'B', 'O', 'R', 'n', 0, 0, 0};

CauHeader pcmCauHeader(uint8_t channels, uint32_t sampleRate, uint8_t bitsPerSample,
                       uint32_t dataBytes) {
  CauHeader header;
  header.dataBytes = header.sampleLength = dataBytes;
  header.sampleRate = sampleRate;
  header.bitsPerSample = bitsPerSample;
  header.channels = channels;
  header.encoding = kCauPcm;
  return header;
}

CauHeader adpcmCauHeader(uint8_t channels, uint32_t sampleRate, uint32_t blockAlign,
                         uint32_t dataBytes, uint32_t frames) {
  CauHeader header;
  header.blockAlign = blockAlign;
  header.dataBytes = dataBytes;
  header.sampleLength = frames;
  header.sampleRate = sampleRate;
  // Always 16 for ADPCM: the width the samples decode to, not the 4 bits
  // the wave file stores for each.
  header.bitsPerSample = 16;
  header.channels = channels;
  header.encoding = kCauImaAdpcm;
  return header;
}

std::array<unsigned char, kCauHeaderLength> encodeCauHeader(const CauHeader& header) {
  std::array<unsigned char, kCauHeaderLength> bytes = {};
  memcpy(bytes.data(), kCauMagic, sizeof kCauMagic);
  writeLittleEndian32(&bytes[8], header.headerSize);
  writeLittleEndian32(&bytes[12], header.blockAlign);
  writeLittleEndian32(&bytes[16], header.dataBytes);
  writeLittleEndian32(&bytes[20], header.sampleLength);
  writeLittleEndian32(&bytes[24], header.sampleRate);
  bytes[28] = header.bitsPerSample;
  bytes[29] = header.channels;
  bytes[30] = header.encoding;
  bytes[31] = header.reserved1;
  writeLittleEndian32(&bytes[32], header.reserved2);
  return bytes;
}

Fault readCauFields(const ByteSource& in, CauHeader* header) {
  unsigned char bytes[kCauHeaderLength];
  const size_t got = readBytesAt(in, 0, bytes, sizeof bytes);
  const size_t magicBytes = got < sizeof kCauMagic ? got : sizeof kCauMagic;
  // "WBORn" alone already says what the file means to be.
  if (magicBytes < 5 || memcmp(bytes, kCauMagic, magicBytes) != 0)
    return ConversionOutcome::NotCau;
  if (got < sizeof bytes)
    return ConversionOutcome::CauTooShort;
  header->headerSize = readLittleEndian32(bytes + 8);
  header->blockAlign = readLittleEndian32(bytes + 12);
  header->dataBytes = readLittleEndian32(bytes + 16);
  header->sampleLength = readLittleEndian32(bytes + 20);
  header->sampleRate = readLittleEndian32(bytes + 24);
  header->bitsPerSample = bytes[28];
  header->channels = bytes[29];
  header->encoding = bytes[30];
  header->reserved1 = bytes[31];
  header->reserved2 = readLittleEndian32(bytes + 32);
  return std::nullopt;
}

uint64_t cauPcmFrameBytes(const CauHeader& header) {
  return uint64_t{header.channels} * ((header.bitsPerSample + 7u) / 8u);
}

Fault checkCauHeader(const ByteSource& in, const CauHeader& header) {
  if (header.headerSize != kCauHeaderLength)
    return ConversionOutcome::CauBadHeaderSize;
  // The plain drop copies any PCM format, of any channel count and bit
  // depth up to 32, which a .wav holds as well; the game plays fewer
  // (--info says which). IMA ADPCM is the game's, mono or stereo.
  if (header.channels < 1 || header.encoding > kCauImaAdpcm ||
      (header.encoding == kCauImaAdpcm && header.channels > 2))
    return ConversionOutcome::CauBadHeader;
  if (header.encoding == kCauPcm && (header.bitsPerSample == 0 || header.bitsPerSample > 32))
    return ConversionOutcome::CauBadHeader;

  // What a .wav made of it must say in 16 and 32 bits: its samples per
  // block and its byte rate.
  uint64_t frameBytes = 0, bytesPerSecond = 0, samplesPerBlock = 0;
  if (header.encoding == kCauImaAdpcm) {
    if (header.blockAlign <= kImaBlockHeaderBytes * header.channels)
      return ConversionOutcome::CauBadBlockAlign;
    if (header.blockAlign > 0xFFFF || !isImaBlockAlign(header.blockAlign, header.channels))
      return ConversionOutcome::CauBlockAlignUnfit;
    samplesPerBlock = imaSamplesPerBlock(header.blockAlign, header.channels);
    if (samplesPerBlock > 0xFFFF)
      return ConversionOutcome::CauBlockAlignUnfit;
    frameBytes = header.blockAlign;
    bytesPerSecond = uint64_t{header.sampleRate} * header.blockAlign / samplesPerBlock;
  } else {
    frameBytes = cauPcmFrameBytes(header);
    bytesPerSecond = uint64_t{header.sampleRate} * frameBytes;
  }
  // The same rule as for a wave file read, so that the .wav made of it is
  // one that Quorvel and players read back.
  if (!isUsableSampleRate(header.sampleRate) || bytesPerSecond > 0xFFFFFFFFu)
    return ConversionOutcome::CauBadSampleRate;
  if (in.length < kCauHeaderLength + uint64_t{header.dataBytes})
    return ConversionOutcome::CauTruncated;
  // ADPCM may end in a short block of whole groups, as the plain drop
  // copies it from a .wav that --wav or another encoder wrote.
  const uint64_t tail = header.dataBytes % frameBytes;
  const uint64_t framesInTail =
      header.encoding == kCauImaAdpcm && tail != 0
          ? imaFramesInShortBlock(static_cast<size_t>(tail), header.channels)
          : 0;
  if (tail != 0 && framesInTail == 0)
    return ConversionOutcome::CauPartialBlocks;
  if (header.encoding == kCauImaAdpcm &&
      header.sampleLength > header.dataBytes / frameBytes * samplesPerBlock + framesInTail)
    return ConversionOutcome::CauLengthPastData;
  return std::nullopt;
}

Fault readCauHeader(const ByteSource& in, CauHeader* header) {
  const Fault read = readCauFields(in, header);
  return read ? read : checkCauHeader(in, *header);
}
