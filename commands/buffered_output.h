// An output file written through one buffer, so that a stream of small
// pieces (a block, a stretch of samples) reaches the system in large
// writes.
#ifndef QUORVEL_COMMANDS_BUFFERED_OUTPUT_H_
#define QUORVEL_COMMANDS_BUFFERED_OUTPUT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

struct BufferedOutput {
  OutputFile file;
  std::vector<unsigned char> buffer;
  uint64_t written = 0;  ///< Bytes taken so far, buffered ones included.
  bool failed = false;   ///< A write failed; the rest are not tried.
};

/// Starts an output file in directory (see createOutputFile).
bool startBufferedOutput(const std::string& directory, BufferedOutput* output);

/// Appends count bytes.
void writeBuffered(BufferedOutput* output, const void* bytes, size_t count);

/// Writes what is buffered, then bytes at offset (a header written last,
/// once its counts are known); false when anything failed since the start.
bool finishBufferedOutput(BufferedOutput* output, uint64_t offset,
                          const void* bytes, size_t count);

#endif  // QUORVEL_COMMANDS_BUFFERED_OUTPUT_H_
