#include "output/copied_output.h"

#include "output/paths.h"

ConversionOutcome outcomeOfCommit(CommitResult result) {
  switch (result) {
    case CommitResult::Committed:
      return ConversionOutcome::Converted;
    case CommitResult::TargetExists:
      return ConversionOutcome::WaveExists;
    case CommitResult::Failed:
      break;
  }
  return ConversionOutcome::OutputUnwritable;
}

ConversionOutcome writeHeaderAndCopy(const std::vector<unsigned char>& header,
                                     const InputFile& in, ByteRange range,
                                     OddLengthPadding padding, ExistingOutput existing,
                                     const std::string& outputPath) {
  OutputFile out;
  if (!createOutputFile(directoryOf(outputPath), &out))
    return ConversionOutcome::OutputUnwritable;
  CopyResult copied = CopyResult::OutputFailed;
  if (appendOutput(&out, header.data(), header.size()))
    copied = copyInputToOutput(in, range.offset, range.count, &out);
  const unsigned char pad = 0;
  if (copied == CopyResult::Copied && padding == OddLengthPadding::ZeroByte &&
      (range.count & 1) && !appendOutput(&out, &pad, 1))
    copied = CopyResult::OutputFailed;
  if (copied != CopyResult::Copied) {
    discardOutputFile(&out);
    return copied == CopyResult::InputEnded ? ConversionOutcome::InputDamaged
                                            : ConversionOutcome::OutputUnwritable;
  }
  return outcomeOfCommit(
      commitOutputFile(&out, outputPath, existing == ExistingOutput::Replace));
}

ConversionOutcome writeCauWithCopiedSamples(const CauHeader& header, const InputFile& in,
                                            uint64_t dataOffset,
                                            const std::string& outputPath) {
  const std::array<unsigned char, kCauHeaderLength> bytes = encodeCauHeader(header);
  return writeHeaderAndCopy(std::vector<unsigned char>(bytes.begin(), bytes.end()), in,
                            ByteRange{dataOffset, header.dataBytes}, OddLengthPadding::None,
                            ExistingOutput::Replace, outputPath);
}
