#include "commands/make_wave.h"

#include <vector>

#include "formats/cau_header.h"
#include "formats/ima_block_headers.h"
#include "formats/wave_header.h"
#include "output/copied_output.h"
#include "platform/platform.h"

ConversionOutcome makeWaveFromCau(const std::string& inputPath,
                                  const std::string& outputPath, std::string* detail) {
  InputFile in;
  if (!openInputFile(inputPath, &in))
    return ConversionOutcome::InputUnreadable;
  CauHeader header;
  ConversionOutcome outcome = readCauHeader(in, &header);
  // Modders keep their source sounds beside the program: a wave file of
  // that name is never replaced, and nothing is copied in vain.
  if (outcome == ConversionOutcome::Converted && pathExists(outputPath))
    outcome = ConversionOutcome::WaveExists;
  // The game plays any step index, but the .wav is made for players.
  uint64_t unplayable = 0;
  if (outcome == ConversionOutcome::Converted && header.encoding != kCauPcm)
    unplayable = firstUnplayableImaBlock(in, kCauHeaderLength, header.dataBytes,
                                         header.blockAlign, header.channels);
  if (unplayable != 0)
    outcome = ConversionOutcome::UnplayableAdpcmBlock;
  if (outcome != ConversionOutcome::Converted) {
    closeInputFile(&in);
    if (unplayable != 0 && detail)
      *detail = std::to_string(unplayable);
    return outcome;
  }

  const std::vector<unsigned char> waveHeader =
      header.encoding == kCauPcm
          ? pcmWaveHeader(header.channels, header.sampleRate, header.bitsPerSample,
                          header.dataBytes)
          : imaWaveHeader(header.channels, header.sampleRate,
                          static_cast<uint16_t>(header.blockAlign), header.sampleLength,
                          header.dataBytes);
  // A chunk of odd size is followed by a pad byte.
  outcome = writeHeaderAndCopy(waveHeader, in, ByteRange{kCauHeaderLength, header.dataBytes},
                               header.dataBytes & 1, ExistingOutput::Keep, outputPath);
  closeInputFile(&in);
  return outcome;
}
