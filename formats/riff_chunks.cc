/*
 * Steps from chunk header to chunk header, with the position and a 64 KiB read buffer kept in
 * ChunkWalk. startChunkWalk must come first. nextChunk has already moved past the body when it
 * returns, so callers reach the body through bodyOffset, and readThroughWalk serves such reads
 * from the same buffer.
 */
#include "formats/riff_chunks.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"

namespace {

const uint64_t kChunkHeaderBytes = 8;
const size_t kWalkBufferBytes = 1 << 16;

}  // namespace

void startChunkWalk(const ByteSource& in, uint64_t firstChunk, ChunkWalk* walk) {
  walk->in = in;
  walk->position = firstChunk;
  // Emptied so that a reused walk cannot serve bytes of its former source.
  walk->buffer.clear();
  walk->bufferStart = 0;
}

size_t readThroughWalk(ChunkWalk* walk, uint64_t offset, void* bytes, size_t count) {
  if (count > kWalkBufferBytes)
    return readBytesAt(walk->in, offset, bytes, count);
  const bool buffered = offset >= walk->bufferStart &&
                        offset - walk->bufferStart + count <= walk->buffer.size();
  if (!buffered) {
    walk->buffer.resize(kWalkBufferBytes);
    // Shrunk to what was read, so the buffer's size counts valid bytes near the file's end.
    walk->buffer.resize(readBytesAt(walk->in, offset, walk->buffer.data(), kWalkBufferBytes));
    walk->bufferStart = offset;
  }
  const uint64_t from = offset - walk->bufferStart;
  const size_t have =
      from >= walk->buffer.size() ? 0 : std::min<size_t>(count, walk->buffer.size() - from);
  if (have > 0)
    memcpy(bytes, walk->buffer.data() + from, have);
  return have;
}

bool nextChunk(ChunkWalk* walk, RiffChunk* chunk) {
  const uint64_t length = walk->in.length;
  unsigned char header[kChunkHeaderBytes];
  // The position can lie past the end after an incomplete chunk; testing that first keeps the
  // subtraction from wrapping.
  if (walk->position > length || length - walk->position < kChunkHeaderBytes ||
      readThroughWalk(walk, walk->position, header, sizeof header) != sizeof header)
    return false;
  memcpy(chunk->id, header, 4);
  chunk->size = readLittleEndian32(header + 4);
  // A header at 12 with size 5 has its body at 20 and the next header at 26.
  chunk->bodyOffset = walk->position + kChunkHeaderBytes;
  chunk->complete = chunk->bodyOffset + chunk->size <= length;
  // Chunks are padded to an even length; the pad byte is not counted in
  // the size.
  walk->position = chunk->bodyOffset + chunk->size + (chunk->size & 1);
  return true;
}

bool chunkIs(const RiffChunk& chunk, const char* id) {
  return memcmp(chunk.id, id, 4) == 0;
}

uint64_t bodyBytesInFile(const ChunkWalk& walk, const RiffChunk& chunk) {
  // nextChunk found the whole header in the file, so bodyOffset is at most the length.
  return chunk.complete ? chunk.size : walk.in.length - chunk.bodyOffset;
}
