/*
 * Builds an output front to back: header, a copied stretch of input, zero padding, all into one
 * OutputFile named in the last step. Every earlier return skips the commit. The .cau writer
 * encodes its header, works out the padding and hands over to the general writer.
 */
#include "output/copied_output.h"

#include "output/paths.h"

ConversionOutcome outcomeOfCommit(CommitResult result, const OutputFile& file) {
  switch (result) {
    case CommitResult::Committed:
      return ConversionOutcome::Converted;
    case CommitResult::TargetExists:
      return ConversionOutcome::WaveExists;
    case CommitResult::Failed:
      break;
  }
  return unwritableOutcome(file.failure);
}

ConversionOutcome writeHeaderAndCopy(const std::vector<unsigned char>& header,
                                     const InputFile& in, ByteRange range,
                                     uint64_t zerosAfter, ExistingOutput existing,
                                     const std::string& outputPath) {
  OutputFile out;
  if (!createOutputFile(directoryOf(outputPath), &out))
    return unwritableOutcome(out.failure);
  // Set before the first append: on Linux the writes check it to start writeback early for a
  // replacing file.
  out.replacing = existing == ExistingOutput::Replace && pathExists(outputPath);
  // Stands if the header cannot be appended, so the copy is skipped and the result is unwritable.
  CopyResult copied = CopyResult::OutputFailed;
  if (appendOutput(&out, header.data(), header.size()))
    copied = copyInputToOutput(in, range.offset, range.count, &out);
  const std::vector<unsigned char> zeros(static_cast<size_t>(zerosAfter), 0);
  if (copied == CopyResult::Copied && !zeros.empty() &&
      !appendOutput(&out, zeros.data(), zeros.size()))
    copied = CopyResult::OutputFailed;
  // An output left uncommitted goes with its object.
  if (copied != CopyResult::Copied)
    return copied == CopyResult::InputEnded ? ConversionOutcome::InputDamaged
                                            : unwritableOutcome(out.failure);
  // What was copied may be half the old file and half the new.
  if (inputFileChanged(in))
    return ConversionOutcome::InputChanged;
  // out goes in by reference, so outcomeOfCommit sees the failure that the commit stores in it.
  return outcomeOfCommit(
      commitOutputFile(&out, outputPath, existing == ExistingOutput::Replace), out);
}

ConversionOutcome writeCauWithCopiedSamples(const CauHeader& header, const InputFile& in,
                                            ByteRange samples,
                                            const std::string& outputPath) {
  const std::array<unsigned char, kCauHeaderLength> bytes = encodeCauHeader(header);
  // Keeps the unsigned subtraction from wrapping: 100 data bytes with 90 copied give 10 zeros, 90
  // with 100 give none.
  const uint64_t zeros = header.dataBytes > samples.count ? header.dataBytes - samples.count : 0;
  return writeHeaderAndCopy(std::vector<unsigned char>(bytes.begin(), bytes.end()), in,
                            samples, zeros, ExistingOutput::Replace, outputPath);
}
