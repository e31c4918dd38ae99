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
  OutputFile out;
  if (!createOutputFile(directoryOf(outputPath), &out))
    return ConversionOutcome::OutputUnwritable;
  const std::array<unsigned char, kCauHeaderLength> headerBytes =
      encodeCauHeader(header);
  CopyResult copied = CopyResult::OutputFailed;
  if (appendOutput(&out, headerBytes.data(), headerBytes.size()))
    copied = copyInputToOutput(in, dataOffset, header.dataBytes, &out);
  if (copied != CopyResult::Copied) {
    discardOutputFile(&out);
    return copied == CopyResult::InputEnded ? ConversionOutcome::InputDamaged
                                            : ConversionOutcome::OutputUnwritable;
  }
  if (commitOutputFile(&out, outputPath, true) != CommitResult::Committed)
    return ConversionOutcome::OutputUnwritable;
  return ConversionOutcome::Converted;
}
