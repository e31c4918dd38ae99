// Drops every input, as the bytes of a .wav file, on the whole conversion,
// into a program folder of its own, and checks what the run left there:
// either nothing at all and a reason, or one complete .cau file whose
// header agrees with the wave file and whose samples are the wave's own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "converter/driver.h"

namespace {

namespace fs = std::filesystem;

// Where one fuzzer process works: the wave goes into input, and program may hold only what the
// conversion leaves.
struct Folders {
  fs::path input;
  fs::path program;
};

// Creates both folders on the first call and returns the same pair on later ones. The process id
// in the path keeps fuzzers running side by side out of each other's folders.
const Folders& folders() {
  // Never destroyed, so that the clean-up at exit can still name it.
  static const Folders& made = *[] {
    Folders* made = new Folders;
    Folders& f = *made;
    fs::path base = fs::temp_directory_path() /
                    ("quorvel-fuzz-" + std::to_string(getpid()));
    f.input = base / "dropped";
    f.program = base / "program";
    fs::create_directories(f.input);
    fs::create_directories(f.program);
    // Registered once, as the enclosing lambda runs once. The handler finds the path by calling
    // folders() again, and takes the error_code form of remove_all so that a failed removal is
    // ignored instead of throwing during exit.
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folders().input.parent_path(), ignored);
    });
    return made;
  }();
  return made;
}

// Aborting is what makes libFuzzer treat a failed check as a crash and keep the input that caused
// it.
[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "conversion check failed: %s\n", what.c_str());
  abort();
}

// Each byte passes through unsigned char first, since a plain char of 0x80 or more may be negative
// and would fill the higher bits with ones. The caller makes sure that at + 3 lies within bytes.
uint32_t number32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

uint16_t number16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The inverse of number32: 0x0102 becomes the bytes 02 01 00 00.
std::string littleEndian32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Stops at the first disagreement. Both length checks stand before the fixed offsets they guard:
// the .cau header is read up to byte 35, the wave up to byte 34.
void checkCau(const std::string& wave, const std::string& cau) {
  if (cau.size() < 36)
    fail("the .cau file is shorter than its header");
  const uint32_t dataBytes = number32(cau, 16);
  // Added in 64 bits, because in 32 bits a data size of 0xFFFFFFDC plus 36 would wrap to 0.
  if (cau.size() != 36 + uint64_t{dataBytes})
    fail("the .cau file's length is not 36 plus its data bytes");
  // The explicit length of 8 keeps the zero bytes in the expected magic; without it the string
  // would end at the first of them.
  if (cau.compare(0, 8, std::string("WBORn\0\0\0", 8)) != 0 ||
      number32(cau, 8) != 36 || cau[31] != 0 || number32(cau, 32) != 0)
    fail("magic, header size or reserved fields are wrong");
  if (wave.size() < 36)
    fail("a file too short for its format fields was converted");

  // Bytes 16 to 19 are the first chunk's size when the format chunk leads the file. A size of 20
  // is taken as ADPCM and 16 as PCM, and any other must have been refused.
  const bool adpcm = number32(wave, 16) == 20;
  if (!adpcm && number32(wave, 16) != 16)
    fail("a file with another format chunk size was converted");
  if (cau[29] != wave[22] || number32(cau, 24) != number32(wave, 24))
    fail("channels or sample rate differ from the wave's");
  if (adpcm) {
    const uint16_t alignment = number16(wave, 32);
    // An ADPCM .cau states 16 bits whatever the wave's depth field holds, while the PCM branch
    // expects the wave's own depth.
    if ((alignment != 1028 && alignment != 2056) ||
        number32(cau, 12) != alignment || cau[28] != 16 || cau[30] != 1)
      fail("ADPCM alignment, bits or encoding are wrong");
  } else if (number32(cau, 12) != 0 || cau[28] != wave[34] || cau[30] != 0 ||
             number32(cau, 20) != dataBytes) {
    fail("PCM alignment, bits, encoding or sample length are wrong");
  }
  // The samples must be a data chunk of the wave, whole and unchanged.
  const std::string chunk = "data" + littleEndian32(dataBytes) + cau.substr(36);
  // The search starts where a 16-byte format chunk ends, 12 + 8 + 16 = 36, and passes over chunks
  // lying before the data. Because the pattern includes the size, samples that were cut short do
  // not match the wave's longer chunk.
  if (wave.find(chunk, 36) == std::string::npos)
    fail("the samples are not one of the wave's data chunks");
}

}  // namespace

// Counts on an empty program folder at the start of every run, so each run that returns has left
// it empty again. The dropped file keeps one name and is overwritten.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Folders& f = folders();
  const fs::path dropped = f.input / "door.wav";
  const std::string wave(reinterpret_cast<const char*>(data), size);
  {
    // The inner block closes the stream, and so flushes it, before the conversion opens the file.
    std::ofstream out(dropped, std::ios::binary | std::ios::trunc);
    out.write(wave.data(), static_cast<std::streamsize>(wave.size()));
  }

  const Outcome converted = convertDroppedFile(dropped.string(), f.program.string() + "/");
  const ConversionOutcome outcome = converted.code;

  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(f.program)) {
    ++entries;
    if (entry.path().filename() != "door.cau")
      fail("the program folder holds " + entry.path().filename().string());
  }
  if (outcome == ConversionOutcome::Converted) {
    if (entries != 1)
      fail("a conversion left no .cau file");
    checkCau(wave, contents(f.program / "door.cau"));
    // A file left here would make the next refused input look as if it had produced output.
    fs::remove(f.program / "door.cau");
  } else {
    if (entries != 0)
      fail("a refused file left a .cau file");
    if (outcomeMessage(outcome, converted.named).empty())
      fail("a refusal has no message");
  }
  return 0;
}
