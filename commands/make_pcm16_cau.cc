/*
 * Makes a 16-bit PCM .cau from an opened wave file in one of two ways. Where the source's bytes
 * already are the wanted samples, they are copied in one range; otherwise the sound is decoded
 * through a SampleReader in chunks and streamed out. Both ways share one header builder, and their
 * result goes through outcomeWriting with the output path.
 */
#include "commands/make_pcm16_cau.h"

#include <vector>

#include "codecs/pcm_samples.h"
#include "transcode/sample_reader.h"
#include "formats/cau_header.h"
#include "formats/wave_file.h"
#include "output/copied_output.h"
#include "output/streamed_output.h"

namespace {

CauHeader pcm16Header(uint32_t sampleRate, unsigned channels, uint32_t dataBytes) {
  return pcmCauHeader(static_cast<uint8_t>(channels), sampleRate, 16, dataBytes);
}

// clipped is set only after every frame was read without failure, so the caller must give it a
// starting value.
ConversionOutcome transcodeToPcm16(const OpenedWave& opened, const std::string& outputPath,
                                   const SoundChanges& changes, uint64_t* clipped) {
  const WaveFile& wave = opened.wave;
  const SoundRead sound = soundRead(wave, changes);
  const unsigned channels = sound.channels;
  // Checked before the output is started, so a refused sound leaves outputPath alone. 1000 stereo
  // frames count as 1000 * 2 * 2 = 4000 bytes.
  if (sound.frames * channels * 2 > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, kCauHeaderLength, &output))
    return unwritableOutcome(output.file.failure);

  SampleReader reader;
  startSampleReader(waveBytes(opened), wave, &reader, changes);
  std::vector<int16_t> frames(kReaderFramesAtATime * channels);
  std::vector<unsigned char> bytes(frames.size() * 2);
  uint64_t dataBytes = 0;
  // A count of 0 ends the loop at the sound's end and on a failed read alike, which is why
  // reader.failure is looked at afterwards.
  while (size_t count = readFrames(&reader, frames.data(), kReaderFramesAtATime)) {
    int16SamplesToBytes(frames.data(), count * channels, bytes.data());
    writeStreamed(&output, bytes.data(), count * channels * 2);
    if (output.failed)
      return abandonStreamedOutput(&output, unwritableOutcome(output.file.failure));
    dataBytes += count * channels * 2;
  }
  if (reader.failure)
    return abandonStreamedOutput(&output, *reader.failure);
  *clipped = clippedSamples(reader);
  // A sound written over while it was read would be half of each.
  if (inputFileChanged(opened.file))
    return abandonStreamedOutput(&output, ConversionOutcome::InputChanged);
  // The header comes last because its size is the count of bytes really written. Rate and channels
  // are those after the changes, not the source's.
  return finishStreamedCau(&output,
                           pcm16Header(sound.sampleRate, channels,
                                       static_cast<uint32_t>(dataBytes)),
                           outputPath);
}

}  // namespace

Outcome makePcm16Cau(const OpenedWave& opened, const std::string& outputPath,
                     const SoundChanges& changes) {
  const WaveFile& wave = opened.wave;
  const SoundRead sound = soundRead(wave, changes);
  if (wave.format.encoding != SampleEncoding::Pcm || wave.format.bitsPerSample != 16 ||
      sound.downMixed || sound.resampled) {
    // Stays 0 where transcoding stops early.
    uint64_t clipped = 0;
    Outcome outcome =
        outcomeWriting(transcodeToPcm16(opened, outputPath, changes, &clipped), outputPath);
    outcome.clippedSamples = clipped;
    return outcome;
  }
  // Whole frames only, as decoding would read them: a partial frame at the
  // end is no sound, and players refuse a file that ends in one.
  const uint32_t wholeFrameBytes =
      static_cast<uint32_t>(wave.dataBytes - wave.dataBytes % wave.format.blockAlign);
  return outcomeWriting(
      writeCauWithCopiedSamples(pcm16Header(wave.format.sampleRate, wave.format.channels,
                                            wholeFrameBytes),
                                opened.file, ByteRange{wave.dataOffset, wholeFrameBytes},
                                outputPath),
      outputPath);
}
