#include "commands/make_adpcm_cau.h"

#include <chrono>
#include <vector>

#include "base/shown_text.h"
#include "codecs/ima_adpcm.h"
#include "codecs/ima_adpcm_encoder.h"
#include "formats/cau_header.h"
#include "formats/ima_block_headers.h"
#include "formats/wave_file.h"
#include "output/copied_output.h"
#include "output/paths.h"
#include "output/streamed_output.h"
#include "platform/platform.h"
#include "transcode/adpcm_blocks.h"
#include "transcode/sample_reader.h"

namespace {

// Blocks that were encoded elsewhere, in memory.
struct EncodedBlocks {
  const unsigned char* bytes;
  size_t size;
};

CauHeader adpcmHeader(uint32_t sampleRate, unsigned channels, uint32_t blockAlign,
                      uint32_t dataBytes, uint32_t frames) {
  return adpcmCauHeader(static_cast<uint8_t>(channels), sampleRate, blockAlign, dataBytes,
                        frames);
}

// A sound's line on the terminal while it is encoded, and the figure
// last shown on it.
struct ShownEncoding {
  std::string label;  // where a batch stands ("3 of 200"), or nothing
  std::string name;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  uint64_t percent = UINT64_MAX;
};

// "3 of 200 - Rock.wav 37 % - 0:41 left", the time left once a quarter of
// a second has gone by to reckon it from.
void showEncodingProgress(void* context, uint64_t written, uint64_t of) {
  ShownEncoding* shown = static_cast<ShownEncoding*>(context);
  const uint64_t percent = written * 100 / of;
  if (percent == shown->percent)
    return;
  shown->percent = percent;
  std::string line = (shown->label.empty() ? "" : shown->label + " - ") +
                     shownName(shown->name) + " " + std::to_string(percent) + " %";
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - shown->started).count();
  if (elapsed >= 0.25 && written > 0 && written < of) {
    const double left = elapsed * double(of - written) / double(written);
    line += " - " + minutesAndSeconds(left) + " left";
  }
  showProgress(line);
}

// True when the sound's blocks or its length do not fit a .cau header:
// more than 4 GiB of blocks, or more frames than its 32-bit sample length
// counts (an IMA source of small blocks holds twice the frames per byte
// that the game's blocks do).
bool tooLongForCau(const AdpcmLayout& layout) {
  return layout.blockCount * layout.blockAlign > kLargestCauData ||
         layout.frames > 0xFFFFFFFFu;
}

// True when makeAdpcmCau copies the file's blocks, never encoding them.
bool holdsGameBlocks(const WaveFile& wave) {
  return wave.format.encoding == SampleEncoding::ImaAdpcm &&
         wave.format.blockAlign == kGameBlockBytesPerChannel * wave.format.channels;
}

// Copied as the plain drop copies it, and so only where the plain drop
// would: the first fact chunk before the data must count the samples. The
// count written is one that the blocks hold, and a short last block is
// filled up with zeros, so that the .cau adds up.
Outcome copyGameReadyBlocks(const OpenedWave& opened, const AdpcmLayout& layout,
                            const std::string& outputPath) {
  const WaveFile& wave = opened.wave;
  // A tail too short for the blocks' headers holds no sample of the
  // sound: it is left out, not filled up to a block of nothing.
  const uint64_t blockBytes = layout.blockAlign;
  const uint64_t tail = wave.dataBytes % blockBytes;
  const uint64_t soundBytes =
      tail < kImaBlockHeaderBytes * layout.channels ? wave.dataBytes - tail : wave.dataBytes;
  const uint64_t blocks = (soundBytes + blockBytes - 1) / blockBytes;
  if (!wave.hasFact || wave.factTooShort)
    return Outcome{ConversionOutcome::AdpcmWithoutFact, ""};
  if (blocks * blockBytes > kLargestCauData || framesInWave(wave) > 0xFFFFFFFFu)
    return Outcome{ConversionOutcome::InputTooLong, ""};
  // The plain drop copies any header the game plays; a command makes
  // files for players too, which refuse some.
  const uint64_t unplayable = firstUnplayableImaBlock(
      waveBytes(opened), wave.dataOffset, soundBytes, layout.blockAlign, layout.channels);
  if (unplayable != 0)
    return Outcome{ConversionOutcome::UnplayableAdpcmBlock, std::to_string(unplayable)};
  return outcomeWriting(
      writeCauWithCopiedSamples(adpcmHeader(wave.format.sampleRate, layout.channels, static_cast<uint32_t>(blockBytes),
                                            static_cast<uint32_t>(blocks * blockBytes),
                                            static_cast<uint32_t>(framesInWave(wave))),
                                opened.file, ByteRange{wave.dataOffset, soundBytes}, outputPath),
      outputPath);
}

// The blocks of the whole sound into a .cau at outputPath: encoded here,
// showing how far under the input's name, or, where stretches are given,
// joined from there, where the same blocks were encoded before.
ConversionOutcome writeAdpcmBlocksCau(const OpenedWave& opened, const AdpcmLayout& layout,
                                      const EncodedBlocks* stretches,
                                      const std::string& outputPath,
                                      const std::string& progressLabel,
                                      AdpcmEncoderPool* encoders, uint64_t* clipped) {
  if (tooLongForCau(layout))
    return ConversionOutcome::InputTooLong;
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, kCauHeaderLength, &output))
    return unwritableOutcome(output.file.failure);
  BlockSink sink;
  sink.output = &output;
  SampleReader reader;
  if (stretches) {
    // Blocks that are not the sound's own would be a .cau of another.
    if (!appendEncodedBlocks(stretches->bytes, stretches->size, layout, &sink))
      return abandonStreamedOutput(&output, ConversionOutcome::BlocksDoNotFit);
  } else {
    // Shown once the sound takes more than a block for each core; the
    // line is cleared at the end either way, a batch's count with it.
    ShownEncoding shown;
    shown.label = progressLabel;
    shown.name = fileNameOf(opened.path);
    if (layout.blockCount > availableCores())
      sink.progress = BlockProgress{showEncodingProgress, &shown};
    startSampleReader(waveBytes(opened), opened.wave, &reader, layout.changes);
    encodeAdpcmBlocks(&reader, layout, layout.blockCount, &sink, encoders);
    clearProgress();
    *clipped = clippedSamples(reader);
  }
  if (output.failed)
    return abandonStreamedOutput(&output, unwritableOutcome(output.file.failure));
  if (reader.failure)
    return abandonStreamedOutput(&output, *reader.failure);
  // A sound written over while it was read would be half of each.
  if (inputFileChanged(opened.file))
    return abandonStreamedOutput(&output, ConversionOutcome::InputChanged);
  return finishStreamedCau(&output,
                           adpcmHeader(layout.sampleRate, layout.channels,
                                       static_cast<uint32_t>(layout.blockAlign),
                                       static_cast<uint32_t>(sink.blocks * layout.blockAlign),
                                       static_cast<uint32_t>(sink.frames)),
                           outputPath);
}

// makeAdpcmCau, taking the encoded blocks from stretches where they are
// given.
Outcome makeAdpcmCauFrom(const OpenedWave& opened, const EncodedBlocks* stretches,
                         const std::string& outputPath, const std::string& progressLabel,
                         AdpcmEncoderPool* encoders, bool fast,
                         const SoundChanges& changes) {
  AdpcmLayout layout = adpcmLayoutOf(opened.wave, changes);
  layout.fast = fast;
  if (holdsGameBlocks(opened.wave) && !layout.changed)
    return copyGameReadyBlocks(opened, layout, outputPath);
  uint64_t clipped = 0;
  Outcome outcome = outcomeWriting(
      writeAdpcmBlocksCau(opened, layout, stretches, outputPath, progressLabel, encoders,
                          &clipped),
      outputPath);
  outcome.clippedSamples = clipped;
  return outcome;
}

}  // namespace

Outcome makeAdpcmCau(const OpenedWave& opened, const std::string& outputPath,
                     const std::string& progressLabel, AdpcmEncoderPool* encoders, bool fast,
                     const SoundChanges& changes) {
  return makeAdpcmCauFrom(opened, nullptr, outputPath, progressLabel, encoders, fast, changes);
}

bool encodeAdpcmInMemory(const OpenedWave& opened, AdpcmEncoderPool* encoders,
                         BlockProgress progress, std::vector<unsigned char>* blocks, bool fast,
                         const SoundChanges& changes, uint64_t* clipped) {
  AdpcmLayout layout = adpcmLayoutOf(opened.wave, changes);
  layout.fast = fast;
  blocks->clear();
  if ((holdsGameBlocks(opened.wave) && !layout.changed) || tooLongForCau(layout))
    return false;
  blocks->reserve(static_cast<size_t>(layout.blockCount * layout.blockAlign));
  BlockSink sink;
  sink.memory = blocks;
  sink.progress = progress;
  SampleReader reader;
  startSampleReader(waveBytes(opened), opened.wave, &reader, layout.changes);
  encodeAdpcmBlocks(&reader, layout, layout.blockCount, &sink, encoders);
  if (reader.failure || sink.blocks != layout.blockCount) {
    blocks->clear();
    return false;
  }
  if (clipped)
    *clipped = clippedSamples(reader);
  return true;
}

uint64_t adpcmBlocksToEncode(const OpenedWave& opened, const SoundChanges& changes) {
  const AdpcmLayout layout = adpcmLayoutOf(opened.wave, changes);
  // A sound too long for a .cau is refused before anything is encoded.
  if ((holdsGameBlocks(opened.wave) && !layout.changed) || tooLongForCau(layout))
    return 0;
  return layout.blockCount;
}

Outcome encodeAdpcmStretch(const OpenedWave& opened, uint64_t firstBlock, uint64_t blockCount,
                           const std::string& outputPath, BlockProgress progress, bool fast,
                           const SoundChanges& changes) {
  AdpcmLayout layout = adpcmLayoutOf(opened.wave, changes);
  layout.fast = fast;
  // As makeAdpcmCau refuses it, a stretch of a sound too long is never
  // encoded, and none past the sound's end.
  if (tooLongForCau(layout))
    return Outcome{ConversionOutcome::InputTooLong, ""};
  if (firstBlock >= layout.blockCount || blockCount > layout.blockCount - firstBlock)
    return Outcome{ConversionOutcome::InputDamaged, ""};
  // The blocks of a group are chosen together, so a stretch holds whole
  // groups.
  const uint64_t end = firstBlock + blockCount;
  if (firstBlock % kImaBlocksPerLossGroup != 0 ||
      (end % kImaBlocksPerLossGroup != 0 && end != layout.blockCount))
    return Outcome{ConversionOutcome::InputDamaged, ""};
  StreamedOutput output;
  if (!startStreamedOutput(outputPath, 0, &output))
    return outcomeWriting(unwritableOutcome(output.file.failure), outputPath);
  SampleReader reader;
  startSampleReader(waveBytes(opened), opened.wave, &reader, layout.changes);
  const uint64_t skipped = firstBlock * layout.samplesPerBlock;
  if (skipFrames(&reader, skipped) != skipped)
    return Outcome{abandonStreamedOutput(
                       &output, reader.failure ? *reader.failure : ConversionOutcome::InputDamaged),
                   ""};
  // What was clipped in the frames passed over is the stretches' before.
  const uint64_t clippedBefore = clippedSamples(reader);
  BlockSink sink;
  sink.output = &output;
  sink.progress = progress;
  encodeAdpcmBlocks(&reader, layout, blockCount, &sink);
  if (output.failed)
    return outcomeWriting(abandonStreamedOutput(&output, unwritableOutcome(output.file.failure)),
                          outputPath);
  if (reader.failure)
    return Outcome{abandonStreamedOutput(&output, *reader.failure), ""};
  Outcome outcome = outcomeWriting(
      finishStreamedOutput(&output, std::vector<unsigned char>(), outputPath), outputPath);
  outcome.clippedSamples = clippedSamples(reader) - clippedBefore;
  return outcome;
}

Outcome joinAdpcmStretches(const OpenedWave& opened, const unsigned char* blocks, size_t bytes,
                           const std::string& outputPath, const SoundChanges& changes) {
  const EncodedBlocks stretches = {blocks, bytes};
  return makeAdpcmCauFrom(opened, &stretches, outputPath, "", nullptr, false, changes);
}
