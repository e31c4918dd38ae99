#include "converter/cau_writer.h"

#include "converter/cau_header.h"
#include "converter/paths.h"
#include "converter/wave_chunks.h"
#include "platform/platform.h"

ConversionOutcome writeCauFile(const std::string& inputPath,
                               const std::string& outputPath, SourceKind kind) {
  // Everything about the input is checked before anything is created, so a
  // damaged file leaves no trace in the program's folder.
  InputFile in;
  if (!openInputFile(inputPath, &in))
    return ConversionOutcome::InputUnreadable;
  WaveSamples wave;
  ConversionOutcome outcome = ConversionOutcome::InputDamaged;
  if (readWaveSamples(in, kind, &wave))
    outcome = writeCauFromSamples(in, wave.dataOffset, cauHeaderFor(kind, wave),
                                  outputPath);
  closeInputFile(&in);
  return outcome;
}

ConversionOutcome writeCauFromSamples(const InputFile& in, uint64_t dataOffset,
                                      const CauHeader& header,
                                      const std::string& outputPath) {
  const std::array<unsigned char, kCauHeaderLength> headerBytes =
      encodeCauHeader(header);
  return writeHeaderAndSamples(in, dataOffset, header.dataBytes, headerBytes.data(),
                               headerBytes.size(), false, outputPath, true);
}

ConversionOutcome writeHeaderAndSamples(const InputFile& in, uint64_t offset,
                                        uint64_t count, const unsigned char* header,
                                        size_t headerLength, bool padToEven,
                                        const std::string& outputPath, bool replace) {
  OutputFile out;
  if (!createOutputFile(directoryOf(outputPath), &out))
    return ConversionOutcome::OutputUnwritable;
  CopyResult copied = CopyResult::OutputFailed;
  if (appendOutput(&out, header, headerLength))
    copied = copyInputToOutput(in, offset, count, &out);
  const unsigned char pad = 0;
  if (copied == CopyResult::Copied && padToEven && (count & 1) &&
      !appendOutput(&out, &pad, 1))
    copied = CopyResult::OutputFailed;
  if (copied != CopyResult::Copied) {
    discardOutputFile(&out);
    return copied == CopyResult::InputEnded ? ConversionOutcome::InputDamaged
                                            : ConversionOutcome::OutputUnwritable;
  }
  switch (commitOutputFile(&out, outputPath, replace)) {
    case CommitResult::Committed:
      return ConversionOutcome::Converted;
    case CommitResult::TargetExists:
      return ConversionOutcome::WaveExists;
    case CommitResult::Failed:
      break;
  }
  return ConversionOutcome::OutputUnwritable;
}
