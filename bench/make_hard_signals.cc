// Writes the signals on which an IMA ADPCM search most easily loses its
// way or its time, as 16-bit wave files into a folder, the same bytes on
// every run:
//   impulses   one full-scale sample in 50 over silence (2 s, 22050 Hz)
//   kicks      a flat level with a spike every 25 samples that decays
//              quickly, as a kick drum's (2 s, 22050 Hz)
//   rails      full scale held for 40 samples, then swung to the other
//              rail within 4 (2 s, 22050 Hz)
//   bursts     bursts of full-scale noise after quiet (2 s, 22050 Hz)
//   binary     every sample at one rail or the other (2 s, 22050 Hz)
//   clipnoise  loud stereo noise, clipped (2 s, 44100 Hz)
//   dither     ±1 around zero, what an editor's "silence" holds (4 s, 44100 Hz)
//   quorvel-hard-signals FOLDER
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "formats/wave_header.h"

namespace {

// A small generator of its own, so that every platform makes the same noise.
struct Noise {
  uint32_t state = 12345;
  int next(int least, int most) {
    state = state * 1664525u + 1013904223u;
    return least + static_cast<int>((state >> 8) % static_cast<uint32_t>(most - least + 1));
  }
};

int16_t clamped(long value) {
  return static_cast<int16_t>(std::max(-32768L, std::min(32767L, value)));
}

bool writeWave(const std::string& path, unsigned rate, unsigned channels,
               const std::vector<int16_t>& samples) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<unsigned char> bytes = pcmWaveHeader(channels, rate, 16, dataBytes);
  const size_t header = bytes.size();
  bytes.resize(header + dataBytes);
  for (size_t i = 0; i < samples.size(); ++i)
    writeLittleEndian16(&bytes[header + 2 * i], static_cast<uint16_t>(samples[i]));
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel-hard-signals FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const size_t second = 22050;
  Noise noise;
  std::vector<int16_t> impulses(2 * second), kicks(2 * second), rails(2 * second),
      bursts(2 * second), binary(2 * second), clipnoise(2 * 2 * 2 * second),
      dither(4 * 2 * second);
  for (size_t i = 0; i < impulses.size(); ++i)
    impulses[i] = i % 50 == 0 ? 32767 : 0;
  for (size_t i = 0; i < kicks.size(); ++i) {
    const double since = static_cast<double>(i % 25);
    kicks[i] = clamped(std::lround(-1850 + 20000 * std::exp(-since / 2)) + noise.next(-5, 5));
  }
  for (size_t i = 0; i < rails.size(); ++i) {
    const size_t at = i % 88;  // 40 held, 4 falling, 40 held, 4 rising
    const long high = 32512, low = -32768;
    long value = at < 40 ? high : at < 44 ? high + (low - high) * static_cast<long>(at - 39) / 4
               : at < 84 ? low : low + (high - low) * static_cast<long>(at - 83) / 4;
    rails[i] = clamped(value);
  }
  for (size_t i = 0; i < bursts.size(); ++i)
    bursts[i] = static_cast<int16_t>(i % 2205 < 1800 ? noise.next(-60, 60) : noise.next(-32768, 32767));
  for (size_t i = 0; i < binary.size(); ++i)
    binary[i] = noise.next(0, 1) ? 32767 : -32768;
  for (size_t i = 0; i < clipnoise.size(); ++i)
    clipnoise[i] = clamped(3L * noise.next(-32768, 32767));
  for (size_t i = 0; i < dither.size(); ++i)
    dither[i] = static_cast<int16_t>(noise.next(-1, 1));
  const struct {
    const char* name;
    unsigned rate;
    unsigned channels;
    const std::vector<int16_t>& samples;
  } signals[] = {{"impulses", 22050, 1, impulses}, {"kicks", 22050, 1, kicks},
                 {"rails", 22050, 1, rails},       {"bursts", 22050, 1, bursts},
                 {"binary", 22050, 1, binary},     {"clipnoise", 44100, 2, clipnoise},
                 {"dither", 44100, 1, dither}};
  for (const auto& signal : signals) {
    const std::string path = folder + "/" + signal.name + ".wav";
    if (!writeWave(path, signal.rate, signal.channels, signal.samples)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
