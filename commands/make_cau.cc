#include "commands/make_cau.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_encoder.h"
#include "codecs/pcm_samples.h"
#include "commands/sample_reader.h"
#include "formats/cau_header.h"
#include "formats/wave_file.h"
#include "output/copied_output.h"
#include "output/paths.h"
#include "output/streamed_output.h"

namespace {

// The game's IMA ADPCM block: 1028 bytes for each channel.
const size_t kGameBlockBytesPerChannel = 1028;

// Frames decoded at a time on the way to 16-bit PCM.
const size_t kFramesAtATime = 4096;

const uint64_t kLargestCauData = 0xFFFFFFFFu;

CauHeader pcm16Header(const WaveFile& wave, uint32_t dataBytes) {
  return pcmCauHeader(static_cast<uint8_t>(wave.format.channels), wave.format.sampleRate,
                      16, dataBytes);
}

CauHeader adpcmHeader(const WaveFile& wave, uint32_t blockAlign, uint32_t dataBytes,
                      uint32_t frames) {
  return adpcmCauHeader(static_cast<uint8_t>(wave.format.channels), wave.format.sampleRate,
                        blockAlign, dataBytes, frames);
}

// Puts the header in front of what output holds and the file in place.
ConversionOutcome finishCau(StreamedOutput* output, const CauHeader& header,
                            const std::string& outputPath) {
  const std::array<unsigned char, kCauHeaderLength> bytes = encodeCauHeader(header);
  return finishStreamedOutput(output, std::vector<unsigned char>(bytes.begin(), bytes.end()),
                              outputPath);
}

ConversionOutcome transcodeToPcm16(const InputFile& in, const WaveFile& wave,
                                   const std::string& outputPath) {
  const unsigned channels = wave.format.channels;
  if (framesInWave(wave) * channels * 2 > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, kCauHeaderLength, &output))
    return ConversionOutcome::OutputUnwritable;

  SampleReader reader;
  startSampleReader(in, wave, &reader);
  std::vector<int16_t> frames(kFramesAtATime * channels);
  std::vector<unsigned char> bytes(frames.size() * 2);
  uint64_t dataBytes = 0;
  while (size_t count = readFrames(&reader, frames.data(), kFramesAtATime)) {
    int16SamplesToBytes(frames.data(), count * channels, bytes.data());
    writeStreamed(&output, bytes.data(), count * channels * 2);
    if (output.failed)
      return abandonStreamedOutput(&output, ConversionOutcome::OutputUnwritable);
    dataBytes += count * channels * 2;
  }
  if (reader.failure != ConversionOutcome::Converted)
    return abandonStreamedOutput(&output, reader.failure);
  return finishCau(&output, pcm16Header(wave, static_cast<uint32_t>(dataBytes)),
                   outputPath);
}

// A block waiting to be encoded, with the encoder's memory for it.
struct PendingBlock {
  std::vector<int16_t> frames;
  size_t soundFrames = 0;  // the frames that hold the sound, before the filling
  std::vector<unsigned char> bytes;
  ImaEncoderWorkspace workspace;
};

// Every block starts from its own header, so blocks are encoded apart, as
// many at a time as there are cores, each on a thread of its own. Each
// thread's search keeps about 1.4 MiB, whatever the sound's length.
unsigned encoderThreads() {
  return availableCores();
}

// The game's blocks for a wave file's channels, and how many its frames
// fill.
struct AdpcmLayout {
  unsigned channels = 0;
  size_t blockAlign = 0;
  size_t samplesPerBlock = 0;
  uint64_t blockCount = 0;
};

AdpcmLayout adpcmLayoutOf(const WaveFile& wave) {
  AdpcmLayout layout;
  layout.channels = wave.format.channels;
  layout.blockAlign = kGameBlockBytesPerChannel * layout.channels;
  layout.samplesPerBlock = imaSamplesPerBlock(layout.blockAlign, layout.channels);
  layout.blockCount =
      (framesInWave(wave) + layout.samplesPerBlock - 1) / layout.samplesPerBlock;
  return layout;
}

// True when makeAdpcmCau copies the file's blocks, never encoding them.
bool holdsGameBlocks(const WaveFile& wave) {
  return wave.format.encoding == SampleEncoding::ImaAdpcm &&
         wave.format.blockAlign == kGameBlockBytesPerChannel * wave.format.channels;
}

// Fills block with the next frames of reader, padding a short last block
// with its last frame, which is cheap for the search to follow. Returns
// the frames that were read, 0 at the end.
size_t takeBlock(SampleReader* reader, const AdpcmLayout& layout, PendingBlock* block) {
  const unsigned channels = layout.channels;
  block->frames.resize(layout.samplesPerBlock * channels);
  int16_t* frames = block->frames.data();
  size_t have = 0;
  while (have < layout.samplesPerBlock) {
    size_t got = readFrames(reader, frames + have * channels, layout.samplesPerBlock - have);
    if (got == 0)
      break;
    have += got;
  }
  for (size_t at = have; have > 0 && at < layout.samplesPerBlock; ++at)
    std::copy_n(frames + (have - 1) * channels, channels, frames + at * channels);
  block->soundFrames = have;
  return have;
}

// What streamAdpcmBlocks wrote.
struct StreamedBlocks {
  uint64_t blocks = 0;
  uint64_t frames = 0;
};

// Encodes up to blockLimit blocks from where reader stands into output, or
// takes each block's bytes from encodedBlocks, where the same blocks were
// encoded before. Shows how far it is under name, unless name is empty.
// Stops at the end of the frames or at the first failed write.
void streamAdpcmBlocks(SampleReader* reader, const AdpcmLayout& layout, uint64_t blockLimit,
                       const InputFile* encodedBlocks, const std::string& name,
                       StreamedOutput* output, StreamedBlocks* done) {
  const size_t blockAlign = layout.blockAlign;
  const size_t threads = encodedBlocks ? 1 : static_cast<size_t>(std::min<uint64_t>(
      encoderThreads(), std::max<uint64_t>(blockLimit, 1)));
  std::vector<PendingBlock> pending(threads);
  while (done->blocks < blockLimit) {
    size_t taken = 0;
    while (taken < threads && done->blocks + taken < blockLimit) {
      const size_t have = takeBlock(reader, layout, &pending[taken]);
      if (have == 0)
        break;
      done->frames += have;
      ++taken;
    }
    if (taken == 0)
      break;
    std::vector<std::thread> workers;
    for (size_t i = 0; i < taken; ++i) {
      PendingBlock* block = &pending[i];
      block->bytes.resize(blockAlign);
      if (encodedBlocks) {
        readInputAt(*encodedBlocks, (done->blocks + i) * blockAlign, block->bytes.data(),
                    blockAlign);
        continue;
      }
      auto encode = [block, &layout] {
        encodeImaBlock(block->frames.data(), layout.channels, layout.blockAlign,
                       block->soundFrames, &block->workspace, block->bytes.data());
      };
      if (i + 1 < taken)
        workers.emplace_back(encode);
      else
        encode();
    }
    for (std::thread& worker : workers)
      worker.join();
    for (size_t i = 0; i < taken; ++i)
      writeStreamed(output, pending[i].bytes.data(), blockAlign);
    // A full disk ends the run at once, not a whole file's search later.
    if (output->failed)
      break;
    done->blocks += taken;
    // Shown a round of blocks at a time, once the sound takes more than one.
    if (!name.empty() && layout.blockCount > threads)
      showProgress(name + ": " + std::to_string(done->blocks * 100 / layout.blockCount) + "%");
  }
  if (!name.empty())
    clearProgress();
}

ConversionOutcome encodeToAdpcm(const InputFile& in, const WaveFile& wave,
                                const AdpcmLayout& layout, const InputFile* encodedBlocks,
                                const std::string& name, const std::string& outputPath) {
  if (layout.blockCount * layout.blockAlign > kLargestCauData)
    return ConversionOutcome::InputTooLong;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, kCauHeaderLength, &output))
    return ConversionOutcome::OutputUnwritable;

  SampleReader reader;
  startSampleReader(in, wave, &reader);
  StreamedBlocks done;
  streamAdpcmBlocks(&reader, layout, layout.blockCount, encodedBlocks, name, &output, &done);
  if (output.failed)
    return abandonStreamedOutput(&output, ConversionOutcome::OutputUnwritable);
  if (reader.failure != ConversionOutcome::Converted)
    return abandonStreamedOutput(&output, reader.failure);
  return finishCau(&output,
                   adpcmHeader(wave, static_cast<uint32_t>(layout.blockAlign),
                               static_cast<uint32_t>(done.blocks * layout.blockAlign),
                               static_cast<uint32_t>(done.frames)),
                   outputPath);
}

// Opens and walks the wave file at path; on Converted, in is open.
ConversionOutcome openWave(const std::string& path, InputFile* in, WaveFile* wave) {
  if (!openInputFile(path, in))
    return ConversionOutcome::InputUnreadable;
  ConversionOutcome outcome = readWaveFile(*in, wave);
  if (outcome != ConversionOutcome::Converted)
    closeInputFile(in);
  return outcome;
}

// makeAdpcmCau, taking the encoded blocks from encodedBlocks where it is
// open.
ConversionOutcome makeAdpcmCauWith(const std::string& inputPath,
                                   const InputFile* encodedBlocks,
                                   const std::string& outputPath) {
  InputFile in;
  WaveFile wave;
  ConversionOutcome outcome = openWave(inputPath, &in, &wave);
  if (outcome != ConversionOutcome::Converted)
    return outcome;
  const AdpcmLayout layout = adpcmLayoutOf(wave);
  if (holdsGameBlocks(wave)) {
    // Copied as the plain drop copies it, and so only where the plain drop
    // would: the first fact chunk before the data must count the samples.
    // The count written is one that the blocks hold, and a short last
    // block is filled up with zeros, so that the .cau adds up.
    const uint64_t blockBytes = layout.blockAlign;
    const uint64_t blocks = (uint64_t{wave.dataBytes} + blockBytes - 1) / blockBytes;
    if (!wave.hasFact || wave.factTooShort)
      outcome = ConversionOutcome::AdpcmWithoutFact;
    else if (blocks * blockBytes > kLargestCauData)
      outcome = ConversionOutcome::InputTooLong;
    else
      outcome = writeCauWithCopiedSamples(
          adpcmHeader(wave, static_cast<uint32_t>(blockBytes),
                      static_cast<uint32_t>(blocks * blockBytes),
                      static_cast<uint32_t>(framesInWave(wave))),
          in, ByteRange{wave.dataOffset, wave.dataBytes}, outputPath);
  } else {
    // Blocks encoded elsewhere are taken only where they are all there;
    // else they are encoded here, to the same bytes.
    const bool whole =
        encodedBlocks && encodedBlocks->length == layout.blockCount * layout.blockAlign;
    outcome = encodeToAdpcm(in, wave, layout, whole ? encodedBlocks : nullptr,
                            whole ? std::string() : fileNameOf(inputPath), outputPath);
  }
  closeInputFile(&in);
  return outcome;
}

}  // namespace

ConversionOutcome makePcm16Cau(const std::string& inputPath,
                               const std::string& outputPath) {
  InputFile in;
  WaveFile wave;
  ConversionOutcome outcome = openWave(inputPath, &in, &wave);
  if (outcome != ConversionOutcome::Converted)
    return outcome;
  if (wave.format.encoding == SampleEncoding::Pcm && wave.format.bitsPerSample == 16) {
    // Whole frames only, as decoding would read them: a partial frame at
    // the end is no sound, and players refuse a file that ends in one.
    const uint32_t wholeFrames = static_cast<uint32_t>(
        wave.dataBytes - wave.dataBytes % wave.format.blockAlign);
    outcome = writeCauWithCopiedSamples(pcm16Header(wave, wholeFrames), in,
                                        ByteRange{wave.dataOffset, wholeFrames}, outputPath);
  }
  else
    outcome = transcodeToPcm16(in, wave, outputPath);
  closeInputFile(&in);
  return outcome;
}

ConversionOutcome makeAdpcmCau(const std::string& inputPath,
                               const std::string& outputPath) {
  return makeAdpcmCauWith(inputPath, nullptr, outputPath);
}

uint64_t adpcmBlocksToEncode(const std::string& inputPath) {
  InputFile in;
  WaveFile wave;
  if (openWave(inputPath, &in, &wave) != ConversionOutcome::Converted)
    return 0;
  closeInputFile(&in);
  const AdpcmLayout layout = adpcmLayoutOf(wave);
  // A sound too long for a .cau is refused before anything is encoded.
  if (holdsGameBlocks(wave) || layout.blockCount * layout.blockAlign > kLargestCauData)
    return 0;
  return layout.blockCount;
}

ConversionOutcome encodeAdpcmBlocks(const std::string& inputPath, uint64_t firstBlock,
                                    uint64_t blockCount, const std::string& outputPath) {
  InputFile in;
  WaveFile wave;
  ConversionOutcome outcome = openWave(inputPath, &in, &wave);
  if (outcome != ConversionOutcome::Converted)
    return outcome;
  const AdpcmLayout layout = adpcmLayoutOf(wave);
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, 0, &output)) {
    closeInputFile(&in);
    return ConversionOutcome::OutputUnwritable;
  }
  SampleReader reader;
  startSampleReader(in, wave, &reader);
  skipFrames(&reader, firstBlock * layout.samplesPerBlock);
  StreamedBlocks done;
  streamAdpcmBlocks(&reader, layout, blockCount, nullptr, std::string(), &output, &done);
  if (output.failed)
    outcome = abandonStreamedOutput(&output, ConversionOutcome::OutputUnwritable);
  else if (reader.failure != ConversionOutcome::Converted)
    outcome = abandonStreamedOutput(&output, reader.failure);
  else
    outcome = finishStreamedOutput(&output, std::vector<unsigned char>(), outputPath);
  closeInputFile(&in);
  return outcome;
}

ConversionOutcome makeAdpcmCauFromBlocks(const std::string& inputPath,
                                         const std::string& encodedBlocksPath,
                                         const std::string& outputPath) {
  InputFile encoded;
  const bool opened = openInputFile(encodedBlocksPath, &encoded);
  const ConversionOutcome outcome =
      makeAdpcmCauWith(inputPath, opened ? &encoded : nullptr, outputPath);
  if (opened)
    closeInputFile(&encoded);
  return outcome;
}
