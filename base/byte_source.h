// Where the readers take their bytes from: an open file, or bytes in
// memory, so that every parser runs the same on either (the tests hand it
// memory).
#ifndef QUORVEL_BASE_BYTE_SOURCE_H_
#define QUORVEL_BASE_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

/// Either an open file or a span of memory, neither owned: what it names
/// must outlive it.
struct ByteSource {
  const InputFile* file = nullptr;        ///< The file, where it is one.
  const unsigned char* memory = nullptr;  ///< Else the bytes.
  uint64_t length = 0;                    ///< The file's length when opened, or the span's.
};

/// The bytes of an open file.
ByteSource fileBytes(const InputFile& file);

/// The size bytes at bytes.
ByteSource memoryBytes(const void* bytes, size_t size);

/// Reads up to count bytes from offset; returns how many it read, fewer
/// only at the end or on a read error.
size_t readBytesAt(const ByteSource& source, uint64_t offset, void* buffer, size_t count);

#endif  // QUORVEL_BASE_BYTE_SOURCE_H_
