#include "converter/cau_writer.h"

#include "output/copied_output.h"
#include "platform/platform.h"

namespace {

// The header holds the channel count, and for PCM the bits per sample, in
// one byte each: a larger count would come out as another sound's (257
// channels as mono, 272 bits as 16), so such a file is refused.
bool fitsTheHeader(SourceKind kind, const PlainDropFields& wave) {
  return wave.channels <= 0xFF && (kind == SourceKind::Adpcm || wave.bitsPerSample <= 0xFF);
}

}  // namespace

CauHeader cauHeaderFor(SourceKind kind, const PlainDropFields& wave) {
  const uint8_t channels = static_cast<uint8_t>(wave.channels);
  if (kind == SourceKind::Adpcm)
    return adpcmCauHeader(channels, wave.sampleRate, wave.blockAlign, wave.dataBytes,
                          wave.sampleLength);
  return pcmCauHeader(channels, wave.sampleRate, static_cast<uint8_t>(wave.bitsPerSample),
                      wave.dataBytes);
}

ConversionOutcome writeCauFile(const std::string& inputPath,
                               const std::string& outputPath, SourceKind kind) {
  // Everything about the input is checked before anything is created, so a
  // damaged file leaves no trace in the program's folder.
  InputFile in;
  if (!openInputFile(inputPath, &in))
    return ConversionOutcome::InputUnreadable;
  PlainDropFields wave;
  ConversionOutcome outcome = ConversionOutcome::InputDamaged;
  if (findPlainDropSamples(fileBytes(in), kind, &wave))
    outcome = fitsTheHeader(kind, wave)
                  ? writeCauWithCopiedSamples(cauHeaderFor(kind, wave), in,
                                              ByteRange{wave.dataOffset, wave.dataBytes},
                                              outputPath)
                  : ConversionOutcome::BadAdpcmType;
  return outcome;
}
