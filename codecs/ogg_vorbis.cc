/*
 * Decodes a whole in-memory stream in one pass: open it, copy its format, append chunks until none
 * come, then close the decoder.
 */
#include "codecs/ogg_vorbis.h"

#include <climits>
#include <cstring>

// The decoder's declarations alone; stb_vorbis.cc compiles its code.
#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#include "stb_vorbis.h"

bool looksLikeOgg(const unsigned char* bytes, size_t size) {
  return size >= 4 && memcmp(bytes, "OggS", 4) == 0;
}

bool decodeOggVorbis(const unsigned char* bytes, size_t size, VorbisSound* sound) {
  // stb_vorbis takes the length as an int, so a larger size would not survive the cast below.
  if (size > static_cast<size_t>(INT_MAX))
    return false;
  int error = 0;
  stb_vorbis* decoder = stb_vorbis_open_memory(bytes, static_cast<int>(size), &error, nullptr);
  if (!decoder)
    return false;
  const stb_vorbis_info info = stb_vorbis_get_info(decoder);
  sound->channels = static_cast<unsigned>(info.channels);
  sound->sampleRate = info.sample_rate;
  sound->samples.clear();
  // A frame at a time; the length that the last page states is a hint.
  std::vector<short> chunk(4096 * static_cast<size_t>(info.channels > 0 ? info.channels : 1));
  for (;;) {
    // The size passed in counts shorts across all channels, but the result counts frames per
    // channel: 1024 stereo frames append 2048 samples.
    const int frames = stb_vorbis_get_samples_short_interleaved(
        decoder, info.channels, chunk.data(), static_cast<int>(chunk.size()));
    if (frames <= 0)
      break;
    sound->samples.insert(sound->samples.end(), chunk.begin(),
                          chunk.begin() + static_cast<ptrdiff_t>(frames) * info.channels);
  }
  stb_vorbis_close(decoder);
  return sound->channels > 0;
}
