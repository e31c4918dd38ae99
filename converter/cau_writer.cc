#include "converter/cau_writer.h"

#include "output/copied_output.h"
#include "platform/platform.h"

CauHeader cauHeaderFor(SourceKind kind, const WaveSamples& wave) {
  if (kind == SourceKind::Adpcm)
    return adpcmCauHeader(wave.channels, wave.sampleRate, wave.blockAlign, wave.dataBytes,
                          wave.sampleLength);
  return pcmCauHeader(wave.channels, wave.sampleRate, wave.bitsPerSample, wave.dataBytes);
}

ConversionOutcome writeCauFile(const std::string& inputPath,
                               const std::string& outputPath, SourceKind kind) {
  // Everything about the input is checked before anything is created, so a
  // damaged file leaves no trace in the program's folder.
  InputFile in;
  if (!openInputFile(inputPath, &in))
    return ConversionOutcome::InputUnreadable;
  WaveSamples wave;
  ConversionOutcome outcome = ConversionOutcome::InputDamaged;
  if (findPlainDropSamples(in, kind, &wave))
    outcome = writeCauWithCopiedSamples(cauHeaderFor(kind, wave), in,
                                        ByteRange{wave.dataOffset, wave.dataBytes}, outputPath);
  closeInputFile(&in);
  return outcome;
}
