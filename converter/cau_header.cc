/*
 * Builds the start of a .cau in two steps: the wave's fields go into a CauHeader according to
 * kind, which is then written out at fixed offsets, so struct padding never reaches the file.
 */
#include "converter/cau_header.h"

#include "converter/little_endian.h"

CauHeader cauHeaderFor(SourceKind kind, const WaveSamples& wave) {
  CauHeader header;
  header.dataBytes = wave.dataBytes;
  // Copied as it stands, so for PCM the wave must already carry its byte count here.
  header.sampleLength = wave.sampleLength;
  header.sampleRate = wave.sampleRate;
  header.channels = wave.channels;
  if (kind == SourceKind::Adpcm) {
    header.blockAlign = wave.blockAlign;
    // Always 16 for ADPCM: the width the samples decode to, not the 4
    // bits the wave file stores for each.
    header.bitsPerSample = 16;
    header.encoding = 1;
  } else {
    // blockAlign and encoding keep their default 0 for PCM.
    header.bitsPerSample = wave.bitsPerSample;
  }
  return header;
}

std::array<unsigned char, kCauHeaderLength> encodeCauHeader(
    const CauHeader& header) {
  std::array<unsigned char, kCauHeaderLength> bytes = {
      'W', 'B', 'O', 'R', 'n', 0, 0, 0};
  writeLittleEndian32(&bytes[8], header.headerSize);
  writeLittleEndian32(&bytes[12], header.blockAlign);
  // A count of 0x1234 is stored as 34 12 00 00.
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
