/*
 * Gathers appended bytes and passes them on 65536 at a time; a failed write is only remembered
 * until finishBufferedOutput reports it.
 */
#include "commands/buffered_output.h"

namespace {

const size_t kBufferLength = 1 << 16;

// Empties the buffer even after a failure, so the loop in writeBuffered always finds room and
// ends.
void flush(BufferedOutput* output) {
  if (!output->failed && !output->buffer.empty() &&
      !appendOutput(&output->file, output->buffer.data(), output->buffer.size()))
    output->failed = true;
  output->buffer.clear();
}

}  // namespace

bool startBufferedOutput(const std::string& directory, BufferedOutput* output) {
  *output = BufferedOutput();
  output->buffer.reserve(kBufferLength);
  return createOutputFile(directory, &output->file);
}

void writeBuffered(BufferedOutput* output, const void* bytes, size_t count) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  output->written += count;
  while (count > 0) {
    // With 65530 bytes held, 10 more go in as 6, a flush, then 4.
    const size_t room = kBufferLength - output->buffer.size();
    const size_t step = count < room ? count : room;
    output->buffer.insert(output->buffer.end(), data, data + step);
    data += step;
    count -= step;
    if (output->buffer.size() == kBufferLength)
      flush(output);
  }
}

bool finishBufferedOutput(BufferedOutput* output, uint64_t offset,
                          const void* bytes, size_t count) {
  // Flushed first, so that the bytes at offset are written after everything appended.
  flush(output);
  if (!output->failed && !writeOutputAt(&output->file, offset, bytes, count))
    output->failed = true;
  return !output->failed;
}
