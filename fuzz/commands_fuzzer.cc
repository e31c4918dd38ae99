// Gives every input, as the bytes of a wave file (or of an Ogg file, which
// is known by its first bytes), to --pcm16 and --adpcm,
// and as the bytes of a .cau file to --wav, each into a program folder of
// its own, and checks what each left there: nothing at all and a reason,
// or one complete file whose header adds up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "commands/command.h"
#include "commands/make_wave.h"

namespace {

namespace fs = std::filesystem;

// The ADPCM search costs tens of milliseconds a block under the
// sanitizers, however short the sound, and seconds where a loud block
// spends the look-ahead's budget (a stereo block of 505 frames that the
// fuzzer made: 4.8 s): only an eighth of the inputs of one block go
// through it, so that the reader and decoders get most of the time.
const uint32_t kLargestAdpcmInput = 2049 * 2 * 2;

// The rates that a sound the commands took is resampled to, mixed to one
// channel, chosen by its last byte: down and up, whole and odd ratios, and
// the far ends that take several steps; and the sound's size at most this
// (the resampler's work is the sound's length).
const uint32_t kResampledRates[] = {1000, 8000, 11025, 22050, 22051, 44100, 48000, 96000, 192000};
const uint32_t kLargestResampledInput = 1 << 16;

bool searchesAdpcm(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ data[i]) * 16777619u;
  return hash % 8 == 0;
}

const fs::path& base() {
  // Never destroyed, so that the clean-up at exit can still name it.
  static const fs::path& made = *[] {
    fs::path* path = new fs::path(fs::temp_directory_path() /
                                  ("quorvel-commands-fuzz-" + std::to_string(getpid())));
    fs::create_directories(*path / "dropped");
    fs::create_directories(*path / "program");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(base(), ignored);
    });
    return path;
  }();
  return made;
}

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "command check failed: %s\n", what.c_str());
  abort();
}

uint32_t number32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program folder holds exactly name, or nothing when not converted.
void checkFolder(ConversionOutcome outcome, const std::string& name) {
  size_t entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(base() / "program")) {
    ++entries;
    if (outcome != ConversionOutcome::Converted || entry.path().filename() != name)
      fail("left " + entry.path().filename().string());
  }
  if (outcome == ConversionOutcome::Converted && entries != 1)
    fail("reported " + name + " as written, but it is not there");
  if (outcome != ConversionOutcome::Converted && outcomeReason(outcome, "x").empty())
    fail("a refusal without a reason");
}

// A .cau that --pcm16 or --adpcm wrote: its header against its length.
std::string checkCau(bool adpcm) {
  const std::string cau = contents(base() / "program" / "in.cau");
  if (cau.size() < 36 || cau.compare(0, 8, std::string("WBORn\0\0\0", 8)) != 0)
    fail("no .cau header");
  const uint32_t dataBytes = number32(cau, 16);
  if (cau.size() != 36 + uint64_t{dataBytes})
    fail("the length disagrees with the data size");
  const unsigned channels = static_cast<unsigned char>(cau[29]);
  if (channels < 1 || channels > 2 || cau[28] != 16 || cau[30] != (adpcm ? 1 : 0))
    fail("channels, bits or encoding are off");
  if (!adpcm && number32(cau, 20) != dataBytes)
    fail("a PCM sample length that is not the data size");
  if (adpcm && (number32(cau, 12) != 1028 * channels || dataBytes % (1028 * channels) != 0 ||
                number32(cau, 20) > uint64_t{dataBytes} / (1028 * channels) * 2049))
    fail("ADPCM blocks that are not the game's");
  return cau;
}

void write(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void clearProgramFolder() {
  for (const fs::directory_entry& entry : fs::directory_iterator(base() / "program"))
    fs::remove(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path program = base() / "program";
  const std::string wave = (base() / "dropped" / "in.wav").string();
  write(wave, data, size);

  ConversionOutcome outcome =
      runCommandOnFile(Command::Pcm16, wave, (program / "in.cau").string()).code;
  checkFolder(outcome, "in.cau");
  if (outcome == ConversionOutcome::Converted) {
    const std::string cau = checkCau(false);
    clearProgramFolder();
    if (number32(cau, 16) <= kLargestResampledInput) {
      SoundChanges changes;
      changes.mono = true;
      changes.rate = kResampledRates[data[size - 1] % std::size(kResampledRates)];
      outcome = runCommandOnFile(Command::Pcm16, wave, (program / "in.cau").string(), "",
                                 nullptr, changes).code;
      checkFolder(outcome, "in.cau");
      if (outcome == ConversionOutcome::Converted) {
        const std::string resampled = checkCau(false);
        if (resampled[29] != 1 || number32(resampled, 24) != changes.rate)
          fail("a resampled sound not of one channel at the rate asked");
      }
      clearProgramFolder();
    }
    if (number32(cau, 16) <= kLargestAdpcmInput && searchesAdpcm(data, size)) {
      outcome = runCommandOnFile(Command::Adpcm, wave, (program / "in.cau").string()).code;
      checkFolder(outcome, "in.cau");
      if (outcome == ConversionOutcome::Converted)
        checkCau(true);
      clearProgramFolder();
    }
  }

  const std::string cau = (base() / "dropped" / "in.cau").string();
  write(cau, data, size);
  outcome = makeWaveFromCau(cau, (program / "in.wav").string()).code;
  checkFolder(outcome, "in.wav");
  if (outcome == ConversionOutcome::Converted) {
    const std::string made = contents(program / "in.wav");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const uint32_t cauBytes = number32(input, 16);
    const bool adpcm = input[30] == 1;
    const size_t header = adpcm ? 60 : 44;
    // PCM keeps every byte; ADPCM the blocks up to the sound's last sample,
    // the last of them cut short there.
    const uint32_t dataBytes = made.size() >= header ? number32(made, header - 4) : 0;
    if ((adpcm ? dataBytes > cauBytes : dataBytes != cauBytes) ||
        made.size() != header + uint64_t{dataBytes} + (dataBytes & 1) ||
        made.compare(header, dataBytes, input, 36, dataBytes) != 0)
      fail(".wav samples that are not the .cau's");
  }
  clearProgramFolder();
  return 0;
}
