// The one walk over the chunks of a RIFF file: an 8-byte header (a
// four-letter name and a 32-bit size), the body, and a pad byte after a
// body of odd size. The plain drop walks from the chunk after its format
// chunk, the commands from the first chunk after "RIFF....WAVE"; each
// keeps its own policy on what it finds.
#ifndef QUORVEL_FORMATS_RIFF_CHUNKS_H_
#define QUORVEL_FORMATS_RIFF_CHUNKS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_source.h"

/// The offset of the first chunk after the RIFF header.
const uint64_t kFirstRiffChunk = 12;

/// One chunk header that the walk found.
struct RiffChunk {
  char id[4] = {};
  uint32_t size = 0;        ///< The body's length as the header states it.
  uint64_t bodyOffset = 0;  ///< Where the body starts.
  /// False when the stated body runs past the end of the file.
  bool complete = false;
};

/// Where a walk stands. Chunk headers are read through one buffer, so a
/// file of a million tiny chunks costs a handful of reads, not a million.
struct ChunkWalk {
  ByteSource in;
  uint64_t position = 0;  ///< Where the next chunk header stands.
  std::vector<unsigned char> buffer;
  uint64_t bufferStart = 0;
};

/// Starts a walk over in (which must outlive it) at firstChunk.
void startChunkWalk(const ByteSource& in, uint64_t firstChunk, ChunkWalk* walk);

/// Reads the next chunk header into chunk and moves past its body and pad
/// byte. False when the file holds no whole chunk header there. Every
/// position is computed in 64 bits, so a forged size can neither wrap
/// around nor send the walk back, and each step moves forward by at least
/// one chunk header: the walk always ends.
bool nextChunk(ChunkWalk* walk, RiffChunk* chunk);

/// True when chunk is named id (four characters, exactly).
bool chunkIs(const RiffChunk& chunk, const char* id);

/// The bytes of chunk's body that the file really holds.
uint64_t bodyBytesInFile(const ChunkWalk& walk, const RiffChunk& chunk);

/// Reads count bytes from offset, through the walk's buffer where they
/// fit in it; returns how many it read.
size_t readThroughWalk(ChunkWalk* walk, uint64_t offset, void* bytes, size_t count);

#endif  // QUORVEL_FORMATS_RIFF_CHUNKS_H_
