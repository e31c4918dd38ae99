// An output file written as a stream of small pieces (a block, a stretch
// of samples) through one buffer, so that they reach the system in large
// writes, with room at its start for a header that is written last, once
// its counts are known.
#ifndef QUORVEL_OUTPUT_STREAMED_OUTPUT_H_
#define QUORVEL_OUTPUT_STREAMED_OUTPUT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/conversion_outcome.h"
#include "formats/cau_header.h"
#include "platform/platform.h"

/// Discarded with the object unless it was finished.
struct StreamedOutput {
  OutputFile file;
  std::vector<unsigned char> buffer;
  bool failed = false;   ///< A write failed; the rest are not tried.
};

/// Starts an output file in the folder of outputPath (see
/// createOutputFile), with headerBytes zeros for the header to come.
bool startStreamedOutput(const std::string& outputPath, size_t headerBytes,
                         StreamedOutput* output);

/// Appends count bytes. Once a write has failed, output->failed is set and
/// nothing more is written: callers stop at the first failure.
void writeStreamed(StreamedOutput* output, const void* bytes, size_t count);

/// Writes what is buffered and the header over the zeros at the start,
/// then gives the file outputPath's name, replacing any file there.
/// Returns Converted or OutputUnwritable; on failure nothing is left.
ConversionOutcome finishStreamedOutput(StreamedOutput* output,
                                       const std::vector<unsigned char>& header,
                                       const std::string& outputPath);

/// finishStreamedOutput with header as the .cau header.
ConversionOutcome finishStreamedCau(StreamedOutput* output, const CauHeader& header,
                                    const std::string& outputPath);

/// Leaves nothing of the output behind and returns outcome.
ConversionOutcome abandonStreamedOutput(StreamedOutput* output, ConversionOutcome outcome);

#endif  // QUORVEL_OUTPUT_STREAMED_OUTPUT_H_
