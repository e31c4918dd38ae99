/*
 * Turns a wave file's data into 16-bit frames through three layers, each pulling from the one
 * below. readFrames resamples what readMixedFrames gives, which averages the channels of what
 * readUnmixedFrames decodes; a layer that is not wanted hands the call straight down. The bottom
 * layer keeps the place in the file and counts framesLeft down in the file's own frames, before
 * any resampling. A failure stays in the reader, and reads after it give 0 frames, so a caller
 * that gets 0 must look at failure to tell damage from the end.
 */
#include "transcode/sample_reader.h"

#include <algorithm>

#include "codecs/g711.h"
#include "codecs/ima_adpcm.h"
#include "codecs/ms_adpcm.h"
#include "codecs/pcm_samples.h"

namespace {

bool isAdpcm(const WaveFormat& format) {
  return format.encoding == SampleEncoding::ImaAdpcm ||
         format.encoding == SampleEncoding::MsAdpcm;
}

// Frames that come in blocks of their own length: ADPCM's, and Vorbis's
// packets.
bool comesInBlocks(const WaveFormat& format) {
  return isAdpcm(format) || format.encoding == SampleEncoding::Vorbis;
}

// Decodes Vorbis packets until one gives frames; false at the end or when
// damaged. A stream that ends before the frames its last page counts was
// cut short, or lost packets on the way.
bool decodeNextPacket(SampleReader* reader) {
  reader->blockAt = reader->blockFrames = 0;
  // The decoder is made at the first read, once the header packets are passed over, so bad headers
  // show up there and not in startSampleReader.
  if (!reader->vorbis.decoder) {
    if (const Fault fault = skipOggVorbisHeaders(&reader->packets)) {
      reader->failure = fault;
      return false;
    }
    if (!startVorbisDecoder(reader->wave->vorbis.identification, reader->wave->vorbis.setup,
                            &reader->vorbis)) {
      reader->failure = ConversionOutcome::BadOggVorbis;
      return false;
    }
  }
  reader->block.clear();
  // A packet may decode to no frames, as the first audio packet of a Vorbis stream does, so one
  // packet is not always enough.
  while (reader->block.empty()) {
    bool ended = false;
    if (const Fault fault = nextOggPacket(&reader->packets, &reader->bytes, &ended)) {
      reader->failure = fault;
      return false;
    }
    // Packets are asked for only while framesLeft is above 0, so running out here means that
    // frames are missing.
    if (ended) {
      reader->failure = ConversionOutcome::InputDamaged;
      return false;
    }
    if (!decodeVorbisPacket(&reader->vorbis, reader->bytes.data(), reader->bytes.size(),
                            &reader->block)) {
      reader->failure = ConversionOutcome::InputDamaged;
      return false;
    }
  }
  const size_t frames = reader->block.size() / reader->wave->format.channels;
  // The block counts samples of all channels, hence the division. The last packet is cut to what
  // the sound still has: 1024 frames decoded with 300 left count as 300.
  reader->blockFrames = static_cast<size_t>(std::min<uint64_t>(frames, reader->framesLeft));
  return true;
}

// The frames that a block of blockBytes (short only at the end) decodes to.
uint64_t framesInBlock(const WaveFormat& format, uint64_t blockBytes) {
  const unsigned channels = format.channels;
  const size_t bytes = static_cast<size_t>(blockBytes);
  // An IMA block too short for its channels' headers holds no frames, and is kept away from
  // imaSamplesPerBlock.
  if (format.encoding == SampleEncoding::ImaAdpcm)
    return bytes < kImaBlockHeaderBytes * channels ? 0 : imaSamplesPerBlock(bytes, channels);
  return msAdpcmSamplesPerBlock(bytes, channels);
}

void decodePlain(const WaveFormat& format, const unsigned char* bytes, size_t samples,
                 int16_t* out) {
  const unsigned width = format.bitsPerSample / 8;
  switch (format.encoding) {
    case SampleEncoding::Float:
      floatSamplesToInt16(bytes, samples, width, out);
      break;
    case SampleEncoding::ALaw:
      for (size_t i = 0; i < samples; ++i)
        out[i] = aLawToInt16(bytes[i]);
      break;
    case SampleEncoding::MuLaw:
      for (size_t i = 0; i < samples; ++i)
        out[i] = muLawToInt16(bytes[i]);
      break;
    default:
      integerSamplesToInt16(bytes, samples, width, out);
      break;
  }
}

// Reads and decodes the next ADPCM block; false at the end or when damaged.
bool decodeNextBlock(SampleReader* reader) {
  const WaveFormat& format = reader->wave->format;
  const uint64_t left = reader->wave->dataBytes - reader->dataRead;
  // The last block may be short: 2500 bytes in blocks of 1024 are read as 1024, 1024 and 452.
  const size_t blockBytes = static_cast<size_t>(std::min<uint64_t>(left, format.blockAlign));
  reader->blockAt = reader->blockFrames = 0;
  // The end of the data is no failure: the caller gets 0 frames with failure still empty.
  if (blockBytes == 0)
    return false;
  reader->bytes.resize(format.blockAlign);
  reader->block.resize(format.samplesPerBlock * format.channels);
  if (readBytesAt(reader->in, reader->wave->dataOffset + reader->dataRead,
                  reader->bytes.data(), blockBytes) != blockBytes) {
    reader->failure = ConversionOutcome::InputDamaged;
    return false;
  }
  reader->dataRead += blockBytes;
  size_t frames = 0;
  if (format.encoding == SampleEncoding::ImaAdpcm) {
    frames = decodeImaBlock(reader->bytes.data(), blockBytes, format.channels,
                            reader->block.data());
  } else if (!decodeMsAdpcmBlock(reader->bytes.data(), blockBytes, format.channels,
                                 format.coefficients, reader->block.data(), &frames)) {
    reader->failure = ConversionOutcome::BadPredictor;
    return false;
  }
  // Cuts the padding off the last block where the fact chunk gave a smaller count.
  reader->blockFrames = static_cast<size_t>(std::min<uint64_t>(frames, reader->framesLeft));
  return reader->blockFrames > 0;
}

}  // namespace

uint64_t framesInWave(const WaveFile& wave) {
  const WaveFormat& format = wave.format;
  // Vorbis takes this branch too, so its count rests on the dataBytes and blockAlign set in wave.
  // blockAlign must not be 0 for any encoding.
  if (!isAdpcm(format))
    return wave.dataBytes / format.blockAlign;
  const uint64_t wholeBlocks = wave.dataBytes / format.blockAlign;
  const uint64_t partBytes = wave.dataBytes % format.blockAlign;
  const uint64_t lastBlockFrames =
      partBytes > 0 ? framesInBlock(format, partBytes)
                    : wholeBlocks > 0 ? format.samplesPerBlock : 0;
  const uint64_t frames = wholeBlocks * format.samplesPerBlock +
                          (partBytes > 0 ? lastBlockFrames : 0);
  // The fact count must fall within the last block. Ten whole blocks of 505 frames make 5050, so
  // 4546 to 5050 is taken, while 2525 is passed over and 5050 returned. Where the last block holds
  // no frames, no fact count can pass.
  if (wave.hasFact && wave.factFrames <= frames && wave.factFrames + lastBlockFrames > frames)
    return wave.factFrames;
  return frames;
}

SoundRead soundRead(const WaveFile& wave, const SoundChanges& changes) {
  SoundRead sound;
  sound.downMixed = changes.mono && wave.format.channels > 1;
  sound.channels = sound.downMixed ? 1 : wave.format.channels;
  sound.resampled = changes.rate != 0 && changes.rate != wave.format.sampleRate;
  sound.sampleRate = sound.resampled ? changes.rate : wave.format.sampleRate;
  sound.frames = framesInWave(wave);
  if (sound.resampled)
    sound.frames = resampledFrameCount(sound.frames, wave.format.sampleRate, changes.rate);
  return sound;
}

// Clears whatever an earlier use left in reader, which then keeps a pointer to wave rather than a
// copy.
void startSampleReader(const ByteSource& in, const WaveFile& wave, SampleReader* reader,
                       const SoundChanges& changes) {
  *reader = SampleReader();
  reader->in = in;
  const SoundRead sound = soundRead(wave, changes);
  reader->downMix = sound.downMixed;
  reader->wave = &wave;
  // The file's own frames, not sound.frames, which is the count after resampling.
  reader->framesLeft = framesInWave(wave);
  if (wave.format.encoding == SampleEncoding::Vorbis)
    startOggPackets(in, &reader->packets);
  reader->resampling = sound.resampled;
  // Takes the channel count after the mix, since the resampler is fed by readMixedFrames.
  if (sound.resampled)
    startResampler(wave.format.sampleRate, sound.sampleRate, sound.channels, reader->framesLeft,
                   &reader->resampler);
}

uint64_t clippedSamples(const SampleReader& reader) {
  return reader.resampling ? clippedSamplesTaken(reader.resampler) : 0;
}

namespace {

size_t readUnmixedFrames(SampleReader* reader, int16_t* frames, size_t maxFrames);
size_t readMixedFrames(SampleReader* reader, int16_t* frames, size_t maxFrames);

}  // namespace

size_t readFrames(SampleReader* reader, int16_t* frames, size_t maxFrames) {
  if (!reader->resampling)
    return readMixedFrames(reader, frames, maxFrames);
  // The resampler is fed until it has frames to give, or the sound ends.
  Resampler& resampler = reader->resampler;
  const unsigned channels = resampler.channels;
  reader->unresampled.resize(kReaderFramesAtATime * channels);
  for (;;) {
    // Frames left from earlier feeding are taken before more of the file is read. Getting 0 is the
    // end only when framesMade equals framesOut; otherwise the resampler needs more input.
    const size_t given = takeResampledFrames(&resampler, frames, maxFrames);
    if (given > 0 || resampler.framesMade == resampler.framesOut || reader->failure)
      return reader->failure ? 0 : given;
    const size_t count = readMixedFrames(reader, reader->unresampled.data(), kReaderFramesAtATime);
    if (count == 0) {
      if (reader->failure)
        return 0;
      // The input is over, but the loop goes round again to take what the resampler still holds.
      endResamplerInput(&resampler);
    } else {
      feedResampler(&resampler, reader->unresampled.data(), count);
    }
  }
}

namespace {

// The frames as the file holds them, or mixed down to one channel.
size_t readMixedFrames(SampleReader* reader, int16_t* frames, size_t maxFrames) {
  if (!reader->downMix)
    return readUnmixedFrames(reader, frames, maxFrames);
  const unsigned channels = reader->wave->format.channels;
  const size_t want = std::min(maxFrames, kReaderFramesAtATime);
  reader->unmixed.resize(want * channels);
  const size_t count = readUnmixedFrames(reader, reader->unmixed.data(), want);
  // Half the divisor is added away from zero because integer division cuts toward it: 3 and 4 give
  // (7 + 1) / 2 = 4, and -3 and -4 give (-7 - 1) / 2 = -4. The divisor is cast to int, or a
  // negative sum would be turned unsigned.
  const int half = static_cast<int>(channels / 2);
  for (size_t i = 0; i < count; ++i) {
    int sum = 0;
    for (unsigned c = 0; c < channels; ++c)
      sum += reader->unmixed[i * channels + c];
    frames[i] = static_cast<int16_t>((sum >= 0 ? sum + half : sum - half) /
                                     static_cast<int>(channels));
  }
  return count;
}

size_t readUnmixedFrames(SampleReader* reader, int16_t* frames, size_t maxFrames) {
  const WaveFormat& format = reader->wave->format;
  if (reader->failure || reader->framesLeft == 0 ||
      maxFrames == 0)
    return 0;
  size_t count = 0;
  if (comesInBlocks(format)) {
    // A new block is decoded only when the last is used up, so a small maxFrames takes one block
    // over several calls.
    if (reader->blockAt == reader->blockFrames &&
        !(isAdpcm(format) ? decodeNextBlock(reader) : decodeNextPacket(reader)))
      return 0;
    // Gives no more than the rest of this block, so fewer than maxFrames does not mean the end;
    // only 0 does.
    count = std::min(maxFrames, reader->blockFrames - reader->blockAt);
    std::copy_n(reader->block.data() + reader->blockAt * format.channels,
                count * format.channels, frames);
    reader->blockAt += count;
  } else {
    count = static_cast<size_t>(
        std::min<uint64_t>({maxFrames, reader->framesLeft, kReaderFramesAtATime}));
    const size_t byteCount = count * format.blockAlign;
    reader->bytes.resize(byteCount);
    // A short read gives no frames at all, not even the whole ones that did arrive.
    if (readBytesAt(reader->in, reader->wave->dataOffset + reader->dataRead,
                    reader->bytes.data(), byteCount) != byteCount) {
      reader->failure = ConversionOutcome::InputDamaged;
      return 0;
    }
    reader->dataRead += byteCount;
    decodePlain(format, reader->bytes.data(), count * format.channels, frames);
  }
  // Cannot go below 0: a block's frames were cut to framesLeft when it was decoded, and a plain
  // stretch is bounded by it above.
  reader->framesLeft -= count;
  return count;
}

}  // namespace

uint64_t skipFrames(SampleReader* reader, uint64_t count) {
  const WaveFormat& format = reader->wave->format;
  // Down-mixing does not prevent the jump, since it keeps one frame for each of the file's.
  // Skipping 1000 frames of 4 bytes moves dataRead on by 4000. Resampling does, as the resampler
  // must be fed the frames passed over.
  if (!comesInBlocks(format) && !reader->resampling) {
    // Each frame of the plain encodings is blockAlign bytes: nothing needs
    // reading, and the end of the file shows at the next read.
    const uint64_t skipped = std::min(count, reader->framesLeft);
    reader->dataRead += skipped * format.blockAlign;
    reader->framesLeft -= skipped;
    return skipped;
  }
  // Sized for the file's channels, which is enough after a down-mix too.
  std::vector<int16_t> frames(kReaderFramesAtATime * format.channels);
  uint64_t skipped = 0;
  while (skipped < count) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count - skipped, kReaderFramesAtATime));
    const size_t got = readFrames(reader, frames.data(), want);
    // The end or a failure: the count returned is then less than was asked for.
    if (got == 0)
      break;
    skipped += got;
  }
  return skipped;
}
