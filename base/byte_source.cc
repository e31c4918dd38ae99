/*
 * Wraps an open file or a memory span in one view without copying either; readBytesAt takes the
 * file path whenever the file pointer is set.
 */
#include "base/byte_source.h"

#include <cstring>

ByteSource fileBytes(const InputFile& file) {
  ByteSource source;
  source.file = &file;
  source.length = file.length;
  return source;
}

ByteSource memoryBytes(const void* bytes, size_t size) {
  ByteSource source;
  source.memory = static_cast<const unsigned char*>(bytes);
  source.length = size;
  return source;
}

size_t readBytesAt(const ByteSource& source, uint64_t offset, void* buffer, size_t count) {
  if (source.file)
    return readInputAt(*source.file, offset, buffer, count);
  if (offset >= source.length)
    return 0;
  // The check above keeps this subtraction from wrapping: offset 6 in a span of 10 leaves 4, so a
  // count of 8 copies 4.
  const uint64_t left = source.length - offset;
  const size_t got = left < count ? static_cast<size_t>(left) : count;
  if (got > 0)
    memcpy(buffer, source.memory + offset, got);
  return got;
}
