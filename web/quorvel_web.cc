// What the page's worker calls: the same conversions as the program, on
// files that the worker holds by path (see platform/platform-web.cc), and
// what the page shows of a file. Strings handed back live until the next
// call.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "codecs/ima_adpcm_encoder.h"
#include "commands/command.h"
#include "commands/make_adpcm_cau.h"
#include "commands/make_wave.h"
#include "transcode/sample_reader.h"
#include "converter/driver.h"
#include "formats/cau_header.h"
#include "formats/wave_file.h"
#include "output/paths.h"

// Tells the worker (Module.quorvelBlocksEncoded) how many blocks of the
// stretch are done, so that the page's bar moves before a stretch ends.
EM_JS(void, quorvelTellBlocksEncoded, (double written), {
  if (Module.quorvelBlocksEncoded)
    Module.quorvelBlocksEncoded(written);
});

static void tellBlocksEncoded(void*, uint64_t written, uint64_t) {
  quorvelTellBlocksEncoded(static_cast<double>(written));
}

namespace {

const char kProgramDirectory[] = "/program/";

// The commands of quorvel_convert, by the number the worker passes and the
// name the page gives them; the worker asks quorvel_commands for both.
enum PageCommand { kPlainDrop = 0, kPcm16 = 1, kAdpcm = 2, kCauToWave = 3 };
const struct {
  const char* name;
  PageCommand number;
} kPageCommands[] = {
    {"plain", kPlainDrop}, {"pcm16", kPcm16}, {"adpcm", kAdpcm}, {"wav", kCauToWave}};

// Where quorvel_decode puts what it decodes.
const char kDecodedWave[] = "/decoded/play.wav";
const char kDecodedCau[] = "/decoded/play.cau";

std::string lastText;
std::string lastOutput;
// Of the last conversion or stretch: the samples that resampling clipped.
uint64_t lastClipped = 0;

const char* kept(const std::string& text) {
  lastText = text;
  return lastText.c_str();
}

const char* encodingName(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::Pcm:
      return "PCM";
    case SampleEncoding::Float:
      return "float";
    case SampleEncoding::ALaw:
      return "A-law";
    case SampleEncoding::MuLaw:
      return "mu-law";
    case SampleEncoding::ImaAdpcm:
      return "IMA ADPCM";
    case SampleEncoding::MsAdpcm:
      return "Microsoft ADPCM";
    case SampleEncoding::Vorbis:
      return "Ogg Vorbis";
  }
  return "";
}

// text as a JSON string, quotes included.
std::string jsonString(const std::string& text) {
  std::string json = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

std::string describeFields(unsigned channels, uint32_t rate, unsigned bits,
                           const char* encoding, uint32_t blockAlign, uint64_t frames) {
  char json[512];
  snprintf(json, sizeof json,
           "{\"channels\":%u,\"sampleRate\":%u,\"bits\":%u,\"encoding\":\"%s\","
           "\"blockAlign\":%u,\"frames\":%llu,\"seconds\":%.3f}",
           channels, rate, bits, encoding, blockAlign,
           static_cast<unsigned long long>(frames),
           rate == 0 ? 0.0 : static_cast<double>(frames) / rate);
  return json;
}

// The page's two controls beside the command: mono, and a rate (0: the
// sound's own).
SoundChanges changesOf(int mono, int rate) {
  SoundChanges changes;
  changes.mono = mono != 0;
  changes.rate = rate > 0 ? static_cast<uint32_t>(rate) : 0;
  return changes;
}

}  // namespace

extern "C" {

// The commands' names and numbers, as JSON: {"plain":0,...}.
EMSCRIPTEN_KEEPALIVE const char* quorvel_commands() {
  std::string json = "{";
  for (const auto& command : kPageCommands)
    json += (json.size() > 1 ? "," : "") + jsonString(command.name) + ":" +
            std::to_string(command.number);
  return kept(json + "}");
}

// Converts the file at path with command: a number of kPageCommands. Returns the outcome's text, as the program shows it,
// or an empty text on success, when the output stands at the path that
// quorvel_output gives.
EMSCRIPTEN_KEEPALIVE const char* quorvel_convert(int command, const char* path, int fast,
                                                 int mono, int rate) {
  std::string outputPath;
  lastClipped = 0;
  if (command == kPlainDrop) {
    const Outcome outcome = convertDroppedFile(path, kProgramDirectory);
    outputPath = outcome.named;
    lastText = outcome.code == ConversionOutcome::Converted
                   ? ""
                   : outcomeMessage(outcome.code, outcome.named);
  } else {
    const Command chosen = command == kPcm16   ? Command::Pcm16
                           : command == kAdpcm ? (fast ? Command::AdpcmFast : Command::Adpcm)
                                               : Command::CauToWave;
    outputPath = commandOutputPath(chosen, path, kProgramDirectory);
    const Outcome outcome =
        runCommandOnFile(chosen, path, outputPath, "", nullptr,
                         chosen == Command::CauToWave ? SoundChanges() : changesOf(mono, rate));
    lastClipped = outcome.clippedSamples;
    // As a line of the program's list of failures.
    lastText = outcome.code == ConversionOutcome::Converted
                   ? ""
                   : fileNameOf(path) + ": " + outcomeReason(outcome.code, outcome.named);
  }
  lastOutput = outputPath;
  return lastText.c_str();
}

// How many blocks --adpcm encodes for the file at path, which the page
// shares among its workers: 0 when it copies the file's blocks or refuses
// the file. A double, since a count past 2^31 is possible.
EMSCRIPTEN_KEEPALIVE double quorvel_adpcm_blocks(const char* path, int mono, int rate) {
  OpenedWave opened;
  if (openWave(path, &opened, mono))
    return 0;
  return static_cast<double>(adpcmBlocksToEncode(opened, changesOf(mono, rate)));
}

// How many blocks a stretch of quorvel_encode_blocks holds a whole number
// of, but for the last one of a file: a group's blocks are chosen together.
EMSCRIPTEN_KEEPALIVE double quorvel_adpcm_group_blocks() {
  return static_cast<double>(kImaBlocksPerLossGroup);
}

// Encodes count blocks of the file at path, from block first on, as --adpcm
// does, into the bytes at encodedPath. Returns the reason it could not, or
// an empty text.
EMSCRIPTEN_KEEPALIVE const char* quorvel_encode_blocks(const char* path, double first,
                                                       double count, const char* encodedPath,
                                                       int fast, int mono, int rate) {
  OpenedWave opened;
  lastClipped = 0;
  if (const Fault fault = openWave(path, &opened, mono))
    return kept(outcomeReason(*fault, ""));
  BlockProgress progress;
  progress.blocksWritten = tellBlocksEncoded;
  const Outcome outcome =
      encodeAdpcmStretch(opened, static_cast<uint64_t>(first), static_cast<uint64_t>(count),
                         encodedPath, progress, fast, changesOf(mono, rate));
  lastClipped = outcome.clippedSamples;
  return kept(outcome.code == ConversionOutcome::Converted ? "" : outcomeReason(outcome.code, ""));
}

// --adpcm on the file at path, as quorvel_convert runs it, with the blocks
// that the workers encoded, joined in order in the bytes of memory at
// blocks, which the worker hands over and frees again.
EMSCRIPTEN_KEEPALIVE const char* quorvel_convert_encoded(const char* path,
                                                         const unsigned char* blocks,
                                                         double bytes, int mono, int rate) {
  std::string outputPath = commandOutputPath(Command::Adpcm, path, kProgramDirectory);
  OpenedWave opened;
  Outcome outcome{ConversionOutcome::NotWaveName, ""};
  if (!outputPath.empty()) {
    const Fault fault = openWave(path, &opened, mono);
    outcome = fault ? Outcome{*fault, ""}
                    : joinAdpcmStretches(opened, blocks, static_cast<size_t>(bytes), outputPath,
                                         changesOf(mono, rate));
  }
  lastText = outcome.code == ConversionOutcome::Converted
                 ? ""
                 : fileNameOf(path) + ": " + outcomeReason(outcome.code, outcome.named);
  lastOutput = outputPath;
  return lastText.c_str();
}

// Where the last conversion put its output.
EMSCRIPTEN_KEEPALIVE const char* quorvel_output() {
  return lastOutput.c_str();
}

// The samples that resampling clipped at full scale in the last
// quorvel_convert or quorvel_encode_blocks: a stretch counts its own.
EMSCRIPTEN_KEEPALIVE double quorvel_clipped() {
  return static_cast<double>(lastClipped);
}

// What the page shows of a .wav or .cau file, as JSON; {"error": ...}
// when it cannot be read as either.
EMSCRIPTEN_KEEPALIVE const char* quorvel_describe(const char* path) {
  InputFile in;
  if (!openInputFile(path, &in))
    return kept("{\"error\":" + jsonString(outcomeReason(ConversionOutcome::InputUnreadable, "")) +
                "}");
  // A file that starts as a .cau is one, damaged or not: its fault is the
  // field at fault, never that it is no wave file.
  CauHeader cau;
  const Fault cauFault = readCauHeader(fileBytes(in), &cau);
  if (!cauFault)
    return kept(describeFields(cau.channels, cau.sampleRate, cau.bitsPerSample,
                               cau.encoding == 1 ? "IMA ADPCM" : "PCM", cau.blockAlign,
                               cau.encoding == 1
                                   ? cau.sampleLength
                                   : cau.dataBytes / cauPcmFrameBytes(cau)));
  if (*cauFault != ConversionOutcome::NotCau)
    return kept("{\"error\":" + jsonString(outcomeReason(*cauFault, "")) + "}");
  // A wave file, or an Ogg Vorbis one as the commands open it.
  OpenedWave opened;
  if (const Fault fault = openWave(path, &opened))
    return kept("{\"error\":" + jsonString(outcomeReason(*fault, "")) + "}");
  const WaveFile& wave = opened.wave;
  return kept(describeFields(wave.format.channels, wave.format.sampleRate,
                             wave.format.bitsPerSample, encodingName(wave.format.encoding),
                             static_cast<uint32_t>(wave.format.blockAlign), framesInWave(wave)));
}

// Decodes the .wav or .cau at path with the program's own decoders, for
// the page to play and draw, as JSON: {"channels", "sampleRate", and
// "samples", the file whose bytes from "offset" on, "bytes" of them, are
// the interleaved 16-bit samples, and "made", the files to let go of once
// read} or {"message": the reason it could not, "made"}.
EMSCRIPTEN_KEEPALIVE const char* quorvel_decode(const char* path) {
  const std::string made = std::string("\"made\":[") + jsonString(kDecodedWave) + "," +
                           jsonString(kDecodedCau) + "]";
  std::string wave = path;
  bool isCau = false;
  {
    InputFile in;
    CauHeader fields;
    isCau = openInputFile(path, &in) &&
            readCauFields(fileBytes(in), &fields) != ConversionOutcome::NotCau;
  }
  if (isCau) {
    wave = kDecodedWave;
    const Outcome outcome = makeWaveFromCau(path, wave);
    if (outcome.code != ConversionOutcome::Converted)
      return kept("{\"message\":" + jsonString(outcomeReason(outcome.code, outcome.named)) +
                  "," + made + "}");
  }
  ConversionOutcome outcome = runCommandOnFile(Command::Pcm16, wave, kDecodedCau).code;
  InputFile decoded;
  CauHeader header;
  if (outcome == ConversionOutcome::Converted &&
      (!openInputFile(kDecodedCau, &decoded) ||
       readCauHeader(fileBytes(decoded), &header)))
    outcome = ConversionOutcome::InputUnreadable;
  if (outcome != ConversionOutcome::Converted)
    return kept("{\"message\":" + jsonString(outcomeReason(outcome, "")) + "," + made + "}");
  return kept("{\"channels\":" + std::to_string(header.channels) +
              ",\"sampleRate\":" + std::to_string(header.sampleRate) +
              ",\"samples\":" + jsonString(kDecodedCau) +
              ",\"offset\":" + std::to_string(kCauHeaderLength) +
              ",\"bytes\":" + std::to_string(header.dataBytes) + "," + made + "}");
}

}  // extern "C"
