#include "converter/wave_chunks.h"

#include <cstring>

#include "converter/little_endian.h"

namespace {

const uint64_t kChunkHeaderLength = 8;

}  // namespace

bool readWaveSamples(const InputFile& in, SourceKind kind, WaveSamples* samples) {
  const uint64_t fileLength = in.length;
  const bool adpcm = kind == SourceKind::Adpcm;
  const uint64_t chunksStart = adpcm ? kAdpcmChunksStart : kPcmChunksStart;

  unsigned char header[kAdpcmChunksStart];
  if (fileLength < chunksStart || readInputAt(in, 0, header, chunksStart) != chunksStart)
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
        readInputAt(in, position, chunk, sizeof chunk) != sizeof chunk)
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

    if (adpcm && !haveFact && memcmp(chunk, "fact", 4) == 0) {
      unsigned char count[4];
      if (size < sizeof count ||
          readInputAt(in, position, count, sizeof count) != sizeof count)
        return false;
      samples->sampleLength = readLittleEndian32(count);
      haveFact = true;
    }
    // Chunks are padded to an even length; the pad byte is not counted in
    // the size.
    position += size + (size & 1);
  }
}
