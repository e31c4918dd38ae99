#include "commands/make_wave.h"

#include <vector>

#include "codecs/ima_adpcm.h"
#include "formats/cau_header.h"
#include "formats/ima_block_headers.h"
#include "formats/wave_header.h"
#include "output/copied_output.h"
#include "platform/platform.h"

namespace {

// The bytes of an ADPCM .cau's blocks that hold its sound: the blocks up to
// the last sample, the last of them cut after the group of 8 that holds
// it. Players ignore the fact chunk's count (sox, libsndfile and ffmpeg
// alike) and decode every group there is: with the whole last block, a
// sound came back up to a block longer, and a loop with a gap.
uint64_t soundBytesOfBlocks(const CauHeader& header) {
  const uint64_t samplesPerBlock = imaSamplesPerBlock(header.blockAlign, header.channels);
  if (header.sampleLength == 0)
    return header.dataBytes;
  const uint64_t blocks = (header.sampleLength + samplesPerBlock - 1) / samplesPerBlock;
  const uint64_t inLast = header.sampleLength - (blocks - 1) * samplesPerBlock;
  const uint64_t bytes = (blocks - 1) * header.blockAlign +
                         imaBlockBytesFor(static_cast<size_t>(inLast), header.channels);
  return bytes < header.dataBytes ? bytes : header.dataBytes;
}

}  // namespace

Outcome makeWaveFromCau(const std::string& inputPath, const std::string& outputPath) {
  InputFile in;
  if (!openInputFile(inputPath, &in))
    return Outcome{ConversionOutcome::InputUnreadable, ""};
  CauHeader header;
  if (const Fault fault = readCauHeader(fileBytes(in), &header))
    return Outcome{*fault, ""};
  // Modders keep their source sounds beside the program: a wave file of
  // that name is never replaced, and nothing is copied in vain.
  if (pathExists(outputPath))
    return outcomeWriting(ConversionOutcome::WaveExists, outputPath);
  // The game plays any step index, but the .wav is made for players.
  if (header.encoding != kCauPcm) {
    const uint64_t unplayable =
        firstUnplayableImaBlock(fileBytes(in), kCauHeaderLength, header.dataBytes,
                                header.blockAlign, header.channels);
    if (unplayable != 0)
      return Outcome{ConversionOutcome::UnplayableAdpcmBlock, std::to_string(unplayable)};
  }

  const uint32_t dataBytes = header.encoding == kCauPcm
                                 ? header.dataBytes
                                 : static_cast<uint32_t>(soundBytesOfBlocks(header));
  const std::vector<unsigned char> waveHeader =
      header.encoding == kCauPcm
          ? pcmWaveHeader(header.channels, header.sampleRate, header.bitsPerSample, dataBytes)
          : imaWaveHeader(header.channels, header.sampleRate,
                          static_cast<uint16_t>(header.blockAlign), header.sampleLength,
                          dataBytes);
  // A chunk of odd size is followed by a pad byte.
  return outcomeWriting(writeHeaderAndCopy(waveHeader, in, ByteRange{kCauHeaderLength, dataBytes},
                                           dataBytes & 1, ExistingOutput::Keep, outputPath),
                        outputPath);
}
