/*
 * Fills a PlainDropFields in two steps: the format fields come from one read at fixed offsets,
 * then a chunk walk looks for the fact count and the data chunk. The first data chunk ends the
 * search. On false, samples may already hold some fields, so callers must not use it.
 */
#include "converter/plain_drop_samples.h"

#include "base/little_endian.h"
#include "formats/riff_chunks.h"

bool findPlainDropSamples(const ByteSource& in, SourceKind kind, PlainDropFields* samples) {
  const bool adpcm = kind == SourceKind::Adpcm;
  const uint64_t chunksStart = adpcm ? kAdpcmChunksStart : kPcmChunksStart;

  // Sized for the longer ADPCM layout; PCM fills just the first 36 bytes.
  unsigned char header[kAdpcmChunksStart];
  if (in.length < chunksStart || readBytesAt(in, 0, header, chunksStart) != chunksStart)
    return false;
  samples->channels = readLittleEndian16(header + kChannelsOffset);
  samples->sampleRate = readLittleEndian32(header + kSampleRateOffset);
  samples->blockAlign = readLittleEndian16(header + kBlockAlignOffset);
  samples->bitsPerSample = readLittleEndian16(header + kBitsPerSampleOffset);

  // Writers put other chunks (LIST, bext, JUNK, cue ...) between the format
  // chunk and the data chunk, so walk them. Only the first fact chunk
  // counts.
  bool haveFact = false;
  ChunkWalk walk;
  startChunkWalk(in, chunksStart, &walk);
  RiffChunk chunk;
  while (nextChunk(&walk, &chunk)) {
    if (!chunk.complete)
      return false;
    if (chunkIs(chunk, "data")) {
      // The walk stops here, so a fact chunk after the data cannot help.
      if (adpcm && !haveFact)
        return false;
      samples->dataBytes = chunk.size;
      if (!adpcm)
        samples->sampleLength = samples->dataBytes;
      samples->dataOffset = chunk.bodyOffset;
      return true;
    }
    if (adpcm && !haveFact && chunkIs(chunk, "fact")) {
      unsigned char count[4];
      // A first fact chunk under 4 bytes fails the file, even if a good one follows.
      if (chunk.size < sizeof count ||
          readThroughWalk(&walk, chunk.bodyOffset, count, sizeof count) != sizeof count)
        return false;
      samples->sampleLength = readLittleEndian32(count);
      haveFact = true;
    }
  }
  return false;
}
