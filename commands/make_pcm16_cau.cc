#include "commands/make_pcm16_cau.h"

#include <vector>

#include "codecs/pcm_samples.h"
#include "transcode/sample_reader.h"
#include "formats/cau_header.h"
#include "formats/wave_file.h"
#include "output/copied_output.h"
#include "output/streamed_output.h"

namespace {

CauHeader pcm16Header(const WaveFile& wave, unsigned channels, uint32_t dataBytes) {
  return pcmCauHeader(static_cast<uint8_t>(channels), wave.format.sampleRate, 16, dataBytes);
}

ConversionOutcome transcodeToPcm16(const OpenedWave& opened, const std::string& outputPath,
                                   bool mono) {
  const WaveFile& wave = opened.wave;
  const unsigned channels = mono ? 1 : wave.format.channels;
  if (framesInWave(wave) * channels * 2 > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, kCauHeaderLength, &output))
    return unwritableOutcome(output.file.failure);

  SampleReader reader;
  startSampleReader(waveBytes(opened), wave, &reader, mono);
  std::vector<int16_t> frames(kReaderFramesAtATime * channels);
  std::vector<unsigned char> bytes(frames.size() * 2);
  uint64_t dataBytes = 0;
  while (size_t count = readFrames(&reader, frames.data(), kReaderFramesAtATime)) {
    int16SamplesToBytes(frames.data(), count * channels, bytes.data());
    writeStreamed(&output, bytes.data(), count * channels * 2);
    if (output.failed)
      return abandonStreamedOutput(&output, unwritableOutcome(output.file.failure));
    dataBytes += count * channels * 2;
  }
  if (reader.failure)
    return abandonStreamedOutput(&output, *reader.failure);
  // A sound written over while it was read would be half of each.
  if (inputFileChanged(opened.file))
    return abandonStreamedOutput(&output, ConversionOutcome::InputChanged);
  return finishStreamedCau(&output,
                           pcm16Header(wave, channels, static_cast<uint32_t>(dataBytes)),
                           outputPath);
}

}  // namespace

ConversionOutcome makePcm16Cau(const OpenedWave& opened, const std::string& outputPath,
                               bool mono) {
  const WaveFile& wave = opened.wave;
  const bool downMix = mono && wave.format.channels > 1;
  if (wave.format.encoding != SampleEncoding::Pcm || wave.format.bitsPerSample != 16 || downMix)
    return transcodeToPcm16(opened, outputPath, downMix);
  // Whole frames only, as decoding would read them: a partial frame at the
  // end is no sound, and players refuse a file that ends in one.
  const uint32_t wholeFrameBytes =
      static_cast<uint32_t>(wave.dataBytes - wave.dataBytes % wave.format.blockAlign);
  return writeCauWithCopiedSamples(pcm16Header(wave, wave.format.channels, wholeFrameBytes),
                                   opened.file,
                                   ByteRange{wave.dataOffset, wholeFrameBytes}, outputPath);
}
