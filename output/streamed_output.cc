/*
 * Gathers small writes in a 64 KiB buffer and appends them to the output file a full buffer at a
 * time. A start comes first, then the writes, then one finish or abandon. The header's place
 * travels through the buffer as zeros until finishing overwrites it. A failed write sets a flag
 * that silences later ones and decides the final outcome.
 */
#include "output/streamed_output.h"

#include <array>

#include "output/copied_output.h"
#include "output/paths.h"

namespace {

const size_t kBufferLength = 1 << 16;

void flush(StreamedOutput* output) {
  if (!output->failed && !output->buffer.empty() &&
      !appendOutput(&output->file, output->buffer.data(), output->buffer.size()))
    output->failed = true;
  // Emptied after a failure too, so the buffer never stays full.
  output->buffer.clear();
}

}  // namespace

bool startStreamedOutput(const std::string& outputPath, size_t headerBytes,
                         StreamedOutput* output) {
  output->buffer.clear();
  output->failed = false;
  output->buffer.reserve(kBufferLength);
  if (!createOutputFile(directoryOf(outputPath), &output->file))
    return false;
  output->file.replacing = pathExists(outputPath);
  // At most kBufferLength, or the unsigned room in writeStreamed would wrap; the final header must
  // fit in these bytes too.
  output->buffer.assign(headerBytes, 0);
  return true;
}

void writeStreamed(StreamedOutput* output, const void* bytes, size_t count) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  while (count > 0 && !output->failed) {
    // With 65530 bytes buffered, 10 more split into 6, a flush, then 4.
    const size_t room = kBufferLength - output->buffer.size();
    const size_t step = count < room ? count : room;
    output->buffer.insert(output->buffer.end(), data, data + step);
    data += step;
    count -= step;
    if (output->buffer.size() == kBufferLength)
      flush(output);
  }
}

ConversionOutcome finishStreamedOutput(StreamedOutput* output,
                                       const std::vector<unsigned char>& header,
                                       const std::string& outputPath) {
  // Must precede the header: the placeholder zeros may still be buffered, and appending them
  // afterwards would overwrite it.
  flush(output);
  if (!output->failed &&
      !writeOutputAt(&output->file, 0, header.data(), header.size()))
    output->failed = true;
  if (output->failed)
    return abandonStreamedOutput(output, unwritableOutcome(output->file.failure));
  return outcomeOfCommit(commitOutputFile(&output->file, outputPath, true), output->file);
}

ConversionOutcome finishStreamedCau(StreamedOutput* output, const CauHeader& header,
                                    const std::string& outputPath) {
  const std::array<unsigned char, kCauHeaderLength> bytes = encodeCauHeader(header);
  return finishStreamedOutput(output, std::vector<unsigned char>(bytes.begin(), bytes.end()),
                              outputPath);
}

ConversionOutcome abandonStreamedOutput(StreamedOutput* output, ConversionOutcome outcome) {
  discardOutputFile(&output->file);
  return outcome;
}
