#include "formats/wave_format.h"

#include <cstring>

#include "base/little_endian.h"
#include "codecs/ima_adpcm.h"

namespace {

// The fields of the extensible format's sub-format GUID after its first
// two bytes, which hold the real format tag.
const unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

const size_t kBaseFormatBytes = 16;

// The extra bytes after the 16 that every format has: their announced
// count, held to what the chunk really has.
bool extraBytes(const unsigned char* body, size_t size, size_t* count) {
  *count = 0;
  if (size < kBaseFormatBytes + 2)
    return true;  // no count: no extra bytes
  *count = readLittleEndian16(body + kBaseFormatBytes);
  return kBaseFormatBytes + 2 + *count <= size;
}

Fault checkFrames(WaveFormat* format, unsigned bitsAllowed) {
  if (format->bitsPerSample % 8 != 0 || format->bitsPerSample > 64 ||
      !(bitsAllowed & (1u << (format->bitsPerSample / 8))))
    return ConversionOutcome::UnsupportedBits;
  if (format->blockAlign != format->channels * format->bitsPerSample / 8)
    return ConversionOutcome::BadBlockLayout;
  return std::nullopt;
}

// Bit masks of the sample widths in bytes that checkFrames takes.
const unsigned kBytes1 = 1u << 1, kBytes2 = 1u << 2, kBytes3 = 1u << 3,
               kBytes4 = 1u << 4, kBytes8 = 1u << 8;

}  // namespace

bool isUsableSampleRate(uint32_t sampleRate) {
  return sampleRate != 0 && uint64_t{sampleRate} * 4 <= 0xFFFFFFFFu;
}

Fault parseWaveFormat(const unsigned char* body, size_t size, WaveFormat* format,
                      bool takesSurround) {
  if (size < kBaseFormatBytes)
    return ConversionOutcome::FormatTooShort;
  uint16_t tag = readLittleEndian16(body);
  format->channels = readLittleEndian16(body + 2);
  format->sampleRate = readLittleEndian32(body + 4);
  format->blockAlign = readLittleEndian16(body + 12);
  format->bitsPerSample = readLittleEndian16(body + 14);
  format->samplesPerBlock = 1;
  size_t extra = 0;
  const bool extraFits = extraBytes(body, size, &extra);

  if (tag == kExtensibleFormatTag) {
    // 22 extra bytes: valid bits, channel mask, and the sub-format GUID
    // whose first two bytes are the format tag proper.
    if (!extraFits || extra < 22)
      return ConversionOutcome::FormatTooShort;
    const unsigned char* guid = body + kBaseFormatBytes + 2 + 6;
    if (memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) != 0)
      return ConversionOutcome::UnsupportedEncoding;
    tag = readLittleEndian16(guid);
    if (tag != kPcmFormatTag && tag != kFloatFormatTag)
      return ConversionOutcome::UnsupportedEncoding;
    const unsigned validBits = readLittleEndian16(body + kBaseFormatBytes + 2);
    if (validBits > format->bitsPerSample)
      return ConversionOutcome::UnsupportedBits;
  }

  const bool knownTag = tag == kPcmFormatTag || tag == kFloatFormatTag ||
                        tag == kALawFormatTag || tag == kMuLawFormatTag ||
                        tag == kImaAdpcmFormatTag || tag == kMsAdpcmFormatTag;
  if (!knownTag)
    return ConversionOutcome::UnsupportedEncoding;
  // Surround is taken where it is mixed down to one channel, and only in
  // the plain encodings: no ADPCM file of more than two is known.
  const bool adpcm = tag == kImaAdpcmFormatTag || tag == kMsAdpcmFormatTag;
  const unsigned most = takesSurround && !adpcm ? kMostDownMixedChannels : 2;
  if (format->channels < 1 || format->channels > most)
    return ConversionOutcome::UnsupportedChannels;
  // The .cau keeps the rate, and the .wav that --wav makes of it must
  // hold it too.
  if (!isUsableSampleRate(format->sampleRate))
    return ConversionOutcome::BadSampleRate;

  switch (tag) {
    case kPcmFormatTag:
      format->encoding = SampleEncoding::Pcm;
      return checkFrames(format, kBytes1 | kBytes2 | kBytes3 | kBytes4);
    case kFloatFormatTag:
      format->encoding = SampleEncoding::Float;
      return checkFrames(format, kBytes4 | kBytes8);
    case kALawFormatTag:
    case kMuLawFormatTag:
      format->encoding = tag == kALawFormatTag ? SampleEncoding::ALaw : SampleEncoding::MuLaw;
      return checkFrames(format, kBytes1);
    case kImaAdpcmFormatTag: {
      format->encoding = SampleEncoding::ImaAdpcm;
      if (format->bitsPerSample != 4)
        return ConversionOutcome::UnsupportedBits;
      if (!isImaBlockAlign(format->blockAlign, format->channels))
        return ConversionOutcome::BadBlockLayout;
      format->samplesPerBlock = imaSamplesPerBlock(format->blockAlign, format->channels);
      // Writers give the samples per block; where they do, it must agree.
      if (!extraFits)
        return ConversionOutcome::FormatTooShort;
      if (extra >= 2 && readLittleEndian16(body + kBaseFormatBytes + 2) !=
                            format->samplesPerBlock)
        return ConversionOutcome::BadBlockLayout;
      return std::nullopt;
    }
    default: {  // Microsoft ADPCM
      format->encoding = SampleEncoding::MsAdpcm;
      if (format->bitsPerSample != 4)
        return ConversionOutcome::UnsupportedBits;
      // Samples per block and the coefficient count, then the pairs.
      if (!extraFits || extra < 4)
        return ConversionOutcome::FormatTooShort;
      const unsigned char* fields = body + kBaseFormatBytes + 2;
      format->samplesPerBlock = msAdpcmSamplesPerBlock(format->blockAlign, format->channels);
      if (format->samplesPerBlock <= 2 ||
          readLittleEndian16(fields) != format->samplesPerBlock)
        return ConversionOutcome::BadBlockLayout;
      const size_t count = readLittleEndian16(fields + 2);
      if (count == 0 || 4 + 4 * count > extra)
        return ConversionOutcome::FormatTooShort;
      format->coefficients.resize(count);
      for (size_t i = 0; i < count; ++i) {
        format->coefficients[i].first =
            readLittleEndianSigned16(fields + 4 + 4 * i);
        format->coefficients[i].second =
            readLittleEndianSigned16(fields + 6 + 4 * i);
      }
      return std::nullopt;
    }
  }
}
