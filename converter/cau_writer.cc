#include "converter/cau_writer.h"

#include <cstdio>
#include <memory>

#include "converter/cau_header.h"
#include "converter/paths.h"
#include "converter/wave_chunks.h"
#include "platform/platform.h"

namespace {

// One buffer this size carries the samples: as fast as a plain file copy,
// and the memory used stays the same whatever the size of the file.
const size_t kCopyBufferLength = 1 << 20;

struct FileCloser {
  void operator()(FILE* stream) const { fclose(stream); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Creates a fresh file in directory under a name no other run uses, so
// that two runs at once never write into the same file.
FILE* createTemporaryFile(const std::string& directory, std::string* path) {
  const std::string prefix =
      directory + "quorvel-" + std::to_string(currentProcessId()) + "-";
  // A run that was killed can have left a file of the same name behind.
  for (int attempt = 0; attempt < 16; ++attempt) {
    *path = prefix + std::to_string(attempt) + ".tmp";
    if (FILE* stream = createNewFile(*path))
      return stream;
  }
  return nullptr;
}

enum class CopyResult { Copied, InputEnded, OutputFailed };

CopyResult copyBytes(FILE* in, FILE* out, uint64_t count) {
  // Left uninitialised: a short file touches only the pages it needs.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopyBufferLength]);
  while (count > 0) {
    size_t want = count < kCopyBufferLength ? static_cast<size_t>(count)
                                            : kCopyBufferLength;
    size_t got = fread(buffer.get(), 1, want, in);
    if (got > 0 && fwrite(buffer.get(), 1, got, out) != got)
      return CopyResult::OutputFailed;
    // The file was checked to be long enough, but it can shrink while it is
    // copied (another program still writing it, a removed USB stick).
    if (got != want)
      return CopyResult::InputEnded;
    count -= got;
  }
  return CopyResult::Copied;
}

// Writes header and samples into the fresh file out; closes out.
ConversionOutcome writeContents(FILE* in, FILE* out, const CauHeader& header) {
  const std::array<unsigned char, kCauHeaderLength> headerBytes =
      encodeCauHeader(header);
  CopyResult copied = CopyResult::OutputFailed;
  if (fwrite(headerBytes.data(), 1, headerBytes.size(), out) ==
      headerBytes.size())
    copied = copyBytes(in, out, header.dataBytes);
  // Closing flushes the last buffer: a full disk often shows only here.
  bool closed = fclose(out) == 0;
  if (copied == CopyResult::InputEnded)
    return ConversionOutcome::InputDamaged;
  if (copied != CopyResult::Copied || !closed)
    return ConversionOutcome::OutputUnwritable;
  return ConversionOutcome::Converted;
}

}  // namespace

ConversionOutcome writeCauFile(const std::string& inputPath,
                               const std::string& outputPath, SourceKind kind) {
  // Everything about the input is checked before anything is created, so a
  // damaged file leaves no trace in the program's folder.
  File in(openForReading(inputPath));
  if (!in)
    return ConversionOutcome::InputUnreadable;
  uint64_t length = 0;
  if (!fileLength(in.get(), &length))
    return ConversionOutcome::InputUnreadable;
  WaveSamples wave;
  if (!readWaveSamples(in.get(), length, kind, &wave))
    return ConversionOutcome::InputDamaged;

  std::string temporaryPath;
  FILE* out = createTemporaryFile(directoryOf(outputPath), &temporaryPath);
  if (!out)
    return ConversionOutcome::OutputUnwritable;
  ConversionOutcome outcome = writeContents(in.get(), out, cauHeaderFor(kind, wave));
  if (outcome == ConversionOutcome::Converted &&
      !replaceFile(temporaryPath, outputPath))
    outcome = ConversionOutcome::OutputUnwritable;
  if (outcome != ConversionOutcome::Converted)
    removeFile(temporaryPath);
  return outcome;
}
