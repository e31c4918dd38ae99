#include "commands/make_wave.h"

#include <cstring>
#include <vector>

#include "codecs/ima_adpcm.h"
#include "converter/cau_writer.h"
#include "converter/little_endian.h"
#include "wave/wave_header.h"

namespace {

const unsigned char kCauMagic[8] = {'W', 'B', 'O', 'R', 'n', 0, 0, 0};

}  // namespace

ConversionOutcome readCauHeader(const InputFile& in, CauHeader* header) {
  unsigned char bytes[kCauHeaderLength];
  if (readInputAt(in, 0, bytes, sizeof bytes) != sizeof bytes ||
      memcmp(bytes, kCauMagic, sizeof kCauMagic) != 0)
    return ConversionOutcome::NotCau;
  header->headerSize = readLittleEndian32(bytes + 8);
  header->blockAlign = readLittleEndian32(bytes + 12);
  header->dataBytes = readLittleEndian32(bytes + 16);
  header->sampleLength = readLittleEndian32(bytes + 20);
  header->sampleRate = readLittleEndian32(bytes + 24);
  header->bitsPerSample = bytes[28];
  header->channels = bytes[29];
  header->encoding = bytes[30];
  header->reserved1 = bytes[31];
  header->reserved2 = readLittleEndian32(bytes + 32);

  if (header->channels < 1 || header->channels > 2 || header->encoding > 1 ||
      header->headerSize != kCauHeaderLength)
    return ConversionOutcome::CauBadHeader;
  if (header->encoding == 0 &&
      (header->bitsPerSample == 0 || header->bitsPerSample % 8 != 0 ||
       header->bitsPerSample > 32))
    return ConversionOutcome::CauBadHeader;
  if (header->encoding == 1 &&
      (header->blockAlign > 0xFFFF ||
       !isImaBlockAlign(header->blockAlign, header->channels)))
    return ConversionOutcome::CauBadBlockAlign;
  if (in.length < kCauHeaderLength + uint64_t{header->dataBytes})
    return ConversionOutcome::CauTruncated;
  return ConversionOutcome::Converted;
}

ConversionOutcome makeWaveFromCau(const std::string& inputPath,
                                  const std::string& outputPath) {
  InputFile in;
  if (!openInputFile(inputPath, &in))
    return ConversionOutcome::InputUnreadable;
  CauHeader header;
  ConversionOutcome outcome = readCauHeader(in, &header);
  // Modders keep their source sounds beside the program: a wave file of
  // that name is never replaced, and nothing is copied in vain.
  if (outcome == ConversionOutcome::Converted && pathExists(outputPath))
    outcome = ConversionOutcome::WaveExists;
  if (outcome != ConversionOutcome::Converted) {
    closeInputFile(&in);
    return outcome;
  }

  const std::vector<unsigned char> waveHeader =
      header.encoding == 0
          ? pcmWaveHeader(header.channels, header.sampleRate, header.bitsPerSample,
                          header.dataBytes)
          : imaWaveHeader(header.channels, header.sampleRate,
                          static_cast<uint16_t>(header.blockAlign), header.sampleLength,
                          header.dataBytes);
  // A chunk of odd size is followed by a pad byte.
  outcome = writeHeaderAndSamples(in, kCauHeaderLength, header.dataBytes, waveHeader.data(),
                                  waveHeader.size(), true, outputPath, false);
  closeInputFile(&in);
  return outcome;
}
