/*
 * Reads a .cau file's header and words it as aligned lines of text, followed by remarks on what
 * the game cannot play or a modder may want to know. Two kinds of failure part ways: a header that
 * cannot be read ends the work with no text, while one whose fields fail the check is still
 * described, with the reason as its last line.
 */
#include "commands/describe_cau.h"

#include <cstdio>

#include "formats/cau_header.h"
#include "platform/platform.h"

namespace {

// Values start at column 19, counted from 0: "bits" with its indent takes 6 characters, so 13
// spaces follow. A name that reaches the column still gets one space.
std::string field(const char* name, const std::string& value) {
  std::string line = "  ";
  line += name;
  line += std::string(line.size() < 19 ? 19 - line.size() : 1, ' ');
  return line + value + "\n";
}

// The rates that players, editors and sound cards take as their own.
bool isUsualRate(uint32_t rate) {
  for (uint32_t usual : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u})
    if (rate == usual)
      return true;
  return false;
}

std::string seconds(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.3f s", value);
  return text;
}

}  // namespace

Fault describeCauFile(const std::string& path, const std::string& shownPath,
                      std::string* description) {
  InputFile in;
  if (!openInputFile(path, &in))
    return ConversionOutcome::InputUnreadable;
  CauHeader header;
  const Fault read = readCauFields(fileBytes(in), &header);
  if (read)
    return read;
  // Held back instead of returned at once, so that the caller gets the description as well as the
  // fault.
  const Fault fault = checkCauHeader(fileBytes(in), header);

  const bool adpcm = header.encoding == kCauImaAdpcm;
  std::string text = shownPath + "\n";
  text += field("sample rate", std::to_string(header.sampleRate) + " Hz");
  text += field("channels", std::to_string(header.channels) +
                                (header.channels == 1   ? " (mono)"
                                 : header.channels == 2 ? " (stereo)"
                                                        : ""));
  text += field("bits", std::to_string(header.bitsPerSample));
  text += field("encoding", adpcm                           ? "IMA ADPCM"
                            : header.encoding == kCauPcm ? "PCM"
                                                         : std::to_string(header.encoding) +
                                                               " (unknown)");
  text += field("block alignment", std::to_string(header.blockAlign) +
                                       (adpcm ? " bytes" : " (PCM has no blocks)"));
  // A PCM header's sample length repeats its data bytes, as the game's own
  // files do; its duration comes from the bytes of a frame.
  const uint64_t frameBytes = cauPcmFrameBytes(header);
  // The duration is added only where its divisors are not 0. For PCM the whole-number division
  // drops a partial frame at the end: at 4 bytes a frame and 44100 Hz, 176402 data bytes are 44100
  // frames, shown as 1.000 s.
  std::string length = std::to_string(header.sampleLength);
  if (header.sampleRate != 0 && adpcm)
    length += " samples a channel, " + seconds(double(header.sampleLength) / header.sampleRate);
  else if (header.sampleRate != 0 && !adpcm && frameBytes != 0)
    length += " (the data bytes), " +
              seconds(double(header.dataBytes / frameBytes) / header.sampleRate);
  text += field("sample length", length);
  text += field("data bytes", std::to_string(header.dataBytes));
  if (!adpcm && header.bitsPerSample != 8 && header.bitsPerSample != 16)
    text += "  The game cannot play it: " + std::to_string(header.bitsPerSample) +
            "-bit samples (it plays 8 and 16 bits).\n";
  if (header.channels > 2)
    text += "  The game cannot play it: " + std::to_string(header.channels) +
            " channels (it plays mono and stereo).\n";
  // What a modder may want to know before shipping it: neither is a fault.
  if (header.channels == 2)
    text += "  Stereo: made with --mono from its .wav, it takes half the bytes.\n";
  // A rate of 0 gets no remark here, just as it gets no duration above.
  if (header.sampleRate != 0 && !isUsualRate(header.sampleRate))
    text += "  An unusual rate: none of those that sound cards and editors use (8000, 11025, "
            "16000, 22050, 32000, 44100, 48000 Hz).\n";
  // What --wav refuses, as --wav says it.
  if (fault)
    text += "  " + outcomeReason(*fault, "") + "\n";
  *description = text;
  return fault;
}
