#include "converter/wave_chunks.h"

#include <cstring>

#include "converter/little_endian.h"

namespace {

const uint64_t kChunkHeaderLength = 8;

// Moves in forward by count bytes. Steps stay far below 2 GiB because
// `long`, which fseek takes, has 32 bits on Windows.
bool skipForward(FILE* in, uint64_t count) {
  const uint64_t kLargestStep = 1u << 30;
  while (count > 0) {
    uint64_t step = count < kLargestStep ? count : kLargestStep;
    if (fseek(in, static_cast<long>(step), SEEK_CUR) != 0)
      return false;
    count -= step;
  }
  return true;
}

}  // namespace

bool readWaveSamples(FILE* in, uint64_t fileLength, SourceKind kind,
                     WaveSamples* samples) {
  const bool adpcm = kind == SourceKind::Adpcm;
  const uint64_t chunksStart = adpcm ? kAdpcmChunksStart : kPcmChunksStart;

  unsigned char header[kAdpcmChunksStart];
  if (fileLength < chunksStart || fread(header, 1, chunksStart, in) != chunksStart)
    return false;
  samples->channels = header[kChannelsOffset];
  samples->sampleRate = readLittleEndian32(header + kSampleRateOffset);
  samples->blockAlign = readLittleEndian16(header + kBlockAlignOffset);
  samples->bitsPerSample = header[kBitsPerSampleOffset];

  // Writers put other chunks (LIST, bext, JUNK, cue ...) between the format
  // chunk and the data chunk, so walk them. Every position is checked
  // against the file's length in 64 bits before it is used: a forged size
  // can neither wrap around nor send the walk back, and each step moves
  // forward by at least one chunk header, so the walk ends.
  bool haveFact = false;
  uint64_t position = chunksStart;
  for (;;) {
    unsigned char chunk[kChunkHeaderLength];
    if (position + kChunkHeaderLength > fileLength ||
        fread(chunk, 1, sizeof chunk, in) != sizeof chunk)
      return false;
    position += kChunkHeaderLength;
    const uint64_t size = readLittleEndian32(chunk + 4);
    if (position + size > fileLength)
      return false;

    if (memcmp(chunk, "data", 4) == 0) {
      if (adpcm && !haveFact)
        return false;
      samples->dataBytes = static_cast<uint32_t>(size);
      if (!adpcm)
        samples->sampleLength = samples->dataBytes;
      samples->dataOffset = position;
      return true;
    }

    uint64_t skip = size;
    if (adpcm && !haveFact && memcmp(chunk, "fact", 4) == 0) {
      unsigned char count[4];
      if (size < sizeof count || fread(count, 1, sizeof count, in) != sizeof count)
        return false;
      samples->sampleLength = readLittleEndian32(count);
      haveFact = true;
      skip -= sizeof count;
    }
    // Chunks are padded to an even length; the pad byte is not counted in
    // the size.
    skip += size & 1;
    if (!skipForward(in, skip))
      return false;
    position += size + (size & 1);
  }
}
