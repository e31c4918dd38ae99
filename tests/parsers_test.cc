// The readers on bytes in memory: the wave file's chunks and format, the
// frames it holds, the .cau header's checks, the command line, and the
// block pipeline's count of what it wrote.
#include <gtest/gtest.h>

#include <vector>

#include "app/arguments.h"
#include "formats/cau_header.h"
#include "formats/wave_file.h"
#include "output/streamed_output.h"
#include "tests/test_files.h"
#include "tests/wave_fixtures.h"
#include "transcode/adpcm_blocks.h"
#include "transcode/sample_reader.h"

namespace {

Fault readWave(const std::string& bytes, WaveFile* wave) {
  return readWaveFile(memoryBytes(bytes.data(), bytes.size()), wave);
}

// Gives both sides of a comparison as text, so a failed case prints a reason instead of a bare
// enum value. Two outcomes with the same reason text would compare as equal.
std::string faultName(const Fault& fault) {
  return fault ? outcomeReason(*fault, "") : "nothing wrong";
}

TEST(WaveReader, FindsTheFormatAndDataOrSaysWhyNot) {
  // The chunk comes with its eight bytes of tag and size, which the cases below count on:
  // substr(8, 14) is the first 14 bytes of the format itself, and substr(10) is what follows its
  // two-byte encoding tag.
  const std::string pcm = waveChunk("fmt ", pcmFormat(2, 44100, 16, 4));
  const std::string data = waveChunk("data", sampleBytes(8));
  // An expected std::nullopt means that the file is read without a fault. The forged chunks state
  // a size of their own choosing over the bytes they hold, such as 100 over 2. Of the two ADPCM
  // block sizes, 256 is a 4-byte header and 63 groups of 4 bytes, while 258 leaves 254 bytes
  // behind the header, which is no whole number of groups.
  const struct {
    const char* name;
    std::string bytes;
    Fault expected;
  } cases[] = {
      {"canonical PCM", riffWave(pcm + data), std::nullopt},
      {"behind a LIST chunk", riffWave(waveChunk("LIST", "abc") + pcm + data), std::nullopt},
      {"no RIFF tag", "RIFX" + riffWave(pcm + data).substr(4), ConversionOutcome::NotRiffWave},
      {"shorter than the RIFF header", "RIFF", ConversionOutcome::NotRiffWave},
      {"samples before the format", riffWave(data + pcm), ConversionOutcome::NoFormatChunk},
      {"no data chunk", riffWave(pcm), ConversionOutcome::InputDamaged},
      {"a chunk past the end", riffWave(pcm + forgedChunk("LIST", 100, "ab") + data),
       ConversionOutcome::InputDamaged},
      {"a data size past the end", riffWave(pcm + forgedChunk("data", 100, "ab")),
       ConversionOutcome::InputDamaged},
      {"a pipe's data size", riffWave(pcm + forgedChunk("data", 0xFFFFFFFFu, sampleBytes(8))),
       std::nullopt},
      {"sox's pipe data size", riffWave(pcm + forgedChunk("data", 0x7FFFF000u, sampleBytes(8))),
       std::nullopt},
      {"a format chunk of 100 kB",
       riffWave(waveChunk("fmt ", std::string(100000, '\0')) + data),
       ConversionOutcome::FormatChunkTooLarge},
      {"a format chunk of 14 bytes", riffWave(waveChunk("fmt ", pcm.substr(8, 14)) + data),
       ConversionOutcome::FormatTooShort},
      {"three channels", riffWave(waveChunk("fmt ", pcmFormat(3, 44100, 16, 6)) + data),
       ConversionOutcome::UnsupportedChannels},
      {"a rate of 0", riffWave(waveChunk("fmt ", pcmFormat(1, 0, 16, 2)) + data),
       ConversionOutcome::BadSampleRate},
      {"a rate whose byte rate wraps",
       riffWave(waveChunk("fmt ", pcmFormat(1, 0x40000000u, 16, 2)) + data),
       ConversionOutcome::BadSampleRate},
      {"12-bit PCM", riffWave(waveChunk("fmt ", pcmFormat(1, 8000, 12, 2)) + data),
       ConversionOutcome::UnsupportedBits},
      {"a frame of the wrong size", riffWave(waveChunk("fmt ", pcmFormat(2, 8000, 16, 2)) + data),
       ConversionOutcome::BadBlockLayout},
      {"MP3 in a wave", riffWave(waveChunk("fmt ", littleEndian16(0x55) + pcm.substr(10)) + data),
       ConversionOutcome::UnsupportedEncoding},
      {"IMA ADPCM of any block size",
       riffWave(waveChunk("fmt ", adpcmFormat(1, 22050, 256)) + waveChunk("data", std::string(256, '\0'))),
       std::nullopt},
      {"IMA ADPCM of a block size of no whole groups",
       riffWave(waveChunk("fmt ", adpcmFormat(1, 22050, 258)) + data),
       ConversionOutcome::BadBlockLayout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh struct for each case, so that nothing found in one file can carry over to the next.
    WaveFile wave;
    EXPECT_EQ(faultName(readWave(c.bytes, &wave)), faultName(c.expected));
  }
}

// Three fact chunks stand before the data: one of two bytes, too short for a 32-bit count, then
// 3000, then 9. The short one is noted and passed over, the first whole one counts, and the later
// one must not replace it.
TEST(WaveReader, FindsTheDataAndTheFirstFactWhereTheyStand) {
  const std::string format = waveChunk("fmt ", adpcmFormat(1, 22050, 1028));
  const std::string blocks = std::string(2 * 1028, '\0');
  WaveFile wave;
  const std::string bytes = riffWave(format + waveChunk("fact", "ab") +
                                     waveChunk("fact", littleEndian32(3000)) +
                                     waveChunk("fact", littleEndian32(9)) +
                                     waveChunk("data", blocks));
  // A Fault that holds nothing converts to false, so this asserts success. It is an ASSERT because
  // the fields checked below mean nothing after a failed read.
  ASSERT_FALSE(readWave(bytes, &wave));
  EXPECT_TRUE(wave.factTooShort);
  EXPECT_TRUE(wave.hasFact);
  EXPECT_EQ(wave.factFrames, 3000u);
  // The data chunk comes last and its 2056 bytes are an even number, so no padding follows them
  // and the offset can be counted back from the end of the file.
  EXPECT_EQ(wave.dataOffset, bytes.size() - blocks.size());
  EXPECT_EQ(wave.dataBytes, blocks.size());

  // A pipe's placeholder is read to the end of what the file holds.
  const std::string streamed = riffWave(waveChunk("fmt ", pcmFormat(1, 8000, 16, 2)) +
                                        forgedChunk("data", 0xFFFFFFFFu, sampleBytes(10)));
  // The same struct is filled a second time, so the 10 bytes expected below also show that the
  // 2056 of the first read are replaced.
  ASSERT_FALSE(readWave(streamed, &wave));
  EXPECT_EQ(wave.dataBytes, 10u);
}

TEST(WaveReader, WhatPipeWritersLeaveAsTheDataSizeIsReadToTheEnd) {
  // The sizes that tools writing to a pipe leave in the data chunk, over
  // 12 bytes of sound and a half frame; a true size past the end is a file
  // cut short.
  const std::string format = waveChunk("fmt ", pcmFormat(2, 44100, 16, 4));
  // Three stereo frames of 4 bytes make 12, and 2 bytes are left over.
  const std::string sound = sampleBytes(14);
  // A stated size of 0 is read in two ways. With sound right behind it, it counts as a placeholder
  // and all 14 bytes are data; with another chunk behind it, the sound really is empty and
  // dataBytes stays 0. The last case states 65536 bytes over 14, which is none of the
  // placeholders, so it is a fault.
  const struct {
    const char* writer;
    std::string bytes;
    Fault expected;
    uint32_t dataBytes;
  } cases[] = {
      {"ffmpeg", riffWave(format + forgedChunk("data", 0xFFFFFFFFu, sound)), std::nullopt, 14},
      {"sox", riffWave(format + forgedChunk("data", 0x7FFFF000u, sound)), std::nullopt, 14},
      {"lame --decode", riffWave(format + forgedChunk("data", 0x7FFFFFFFu, sound)), std::nullopt,
       14},
      {"oggdec", riffWave(format + forgedChunk("data", 0x7FFFFFD3u, sound)), std::nullopt, 14},
      {"arecord", riffWave(format + forgedChunk("data", 0x80000000u, sound)), std::nullopt, 14},
      {"mpg123", riffWave(format + forgedChunk("data", 0, sound)), std::nullopt, 14},
      {"an empty sound before its tags",
       riffWave(format + forgedChunk("data", 0, "") + waveChunk("LIST", "INFOabcd")),
       std::nullopt, 0},
      {"a download cut short", riffWave(format + forgedChunk("data", 0x10000, sound)),
       ConversionOutcome::InputDamaged, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    WaveFile wave;
    EXPECT_EQ(faultName(readWave(c.bytes, &wave)), faultName(c.expected));
    // Where a fault is expected, the 0 in the dataBytes column is a filler and is not compared.
    if (!c.expected) {
      EXPECT_EQ(wave.dataBytes, c.dataBytes);
      // The division drops the half frame: 14 / 4 is 3.
      EXPECT_EQ(framesInWave(wave), c.dataBytes / 4);
    }
  }
}

TEST(WaveReader, APlaceholderSizeIsReadToTheEndOrRefusedNeverCut) {
  // Sparse files, which take no room: what writers to a pipe leave, with
  // the file's data shorter and longer than the placeholder says.
  const uint64_t header = 44;
  // The file's real length decides, not the placeholder: 3 << 30 bytes behind a placeholder of
  // 0x7FFFF000 are all read, although that is over 1 GB more than it says. The limit is what 32
  // bits can count. 0xFFFFFFFF bytes are still accepted, and one frame of 4 bytes more is
  // InputTooLong. The column has 64 bits so that it can hold that last size.
  const struct {
    uint32_t placeholder;
    uint64_t dataBytes;
    Fault expected;
  } cases[] = {
      {0xFFFFFFFFu, 1000, std::nullopt},
      {0xFFFFFFFFu, uint64_t{3} << 30, std::nullopt},
      {0xFFFFFFFFu, 0xFFFFFFFFu, std::nullopt},
      {0xFFFFFFFFu, uint64_t{0xFFFFFFFFu} + 4, ConversionOutcome::InputTooLong},
      {0x7FFFF000u, 1000, std::nullopt},
      {0x7FFFF000u, 0x7FFFF000u, std::nullopt},
      {0x7FFFF000u, uint64_t{3} << 30, std::nullopt},
      {0x7FFFF000u, uint64_t{0xFFFFFFFFu} + 4, ConversionOutcome::InputTooLong},
  };
  TemporaryDirectory dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.placeholder) + " over " + std::to_string(c.dataBytes));
    const std::filesystem::path path = dir.path() / "streamed.wav";
    // Writes just the headers, with a data chunk that states the placeholder and holds nothing.
    writeFile(path, riffWave(waveChunk("fmt ", pcmFormat(2, 44100, 16, 4)) +
                             forgedChunk("data", c.placeholder, "")));
    // Sets the exact length of the file, so the same path serves every case. The added bytes read
    // as zeros.
    std::filesystem::resize_file(path, header + c.dataBytes);
    InputFile in;
    ASSERT_TRUE(openInputFile(path.string(), &in));
    WaveFile wave;
    // Read through the file and not from memory as in the other tests, since the largest cases are
    // over 4 GB.
    const Fault fault = readWaveFile(fileBytes(in), &wave);
    EXPECT_EQ(faultName(fault), faultName(c.expected));
    if (!fault) {
      EXPECT_EQ(wave.dataOffset, header);
      EXPECT_EQ(wave.dataBytes, c.dataBytes);
    }
  }
}

// A mono block of 1028 bytes has a 4-byte header, which holds one sample, and 1024 bytes of two
// samples each: 2049 frames. So two blocks hold 4098, and a fact of 3000 ends inside the second.
// By the same sum a block of 256 bytes holds 252 * 2 + 1 = 505 frames, and a short one of 8 bytes
// holds 4 * 2 + 1 = 9.
TEST(WaveReader, CountsTheFramesThatTheDataHolds) {
  const struct {
    const char* name;
    std::string bytes;
    uint64_t frames;
  } cases[] = {
      {"16-bit stereo", canonicalPcm(2, 8000, 16, sampleBytes(40)), 10},
      {"a partial frame at the end", canonicalPcm(2, 8000, 16, sampleBytes(42)), 10},
      {"ADPCM counted by its fact within the last block",
       canonicalAdpcm(1, 22050, 1028, 3000, std::string(2 * 1028, '\0')), 3000},
      {"ADPCM whose fact counts half (libsndfile's stereo)",
       canonicalAdpcm(2, 22050, 2056, 2049, std::string(2 * 2056, '\0')), 2 * 2049},
      {"ADPCM without a fact: every block's frames",
       riffWave(waveChunk("fmt ", adpcmFormat(1, 22050, 256)) +
                waveChunk("data", std::string(3 * 256, '\0'))),
       3 * 505},
      {"ADPCM ending in a short block of one group",
       riffWave(waveChunk("fmt ", adpcmFormat(1, 22050, 256)) +
                waveChunk("data", std::string(256 + 8, '\0'))),
       505 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFile wave;
    // An ASSERT leaves the whole test, so a file that fails to read here also keeps the cases
    // after it from running.
    ASSERT_FALSE(readWave(c.bytes, &wave));
    EXPECT_EQ(framesInWave(wave), c.frames);
  }
}

// Most cases take one of two sound headers and change as little as the fault needs, so that the
// outcome can be traced to that change. Where a change would upset a second check, the sizes are
// changed along with it.
TEST(CauReader, ChecksEveryFieldThatAWaveFileNeeds) {
  // Two stereo frames of 16 bits, 4 bytes each. At this frame size a rate of 0x40000000 gives 2^32
  // bytes a second, just past 32 bits.
  const CauHeader pcm = pcmCauHeader(2, 22050, 16, 8);
  // One whole mono block, with the 2049 samples that 1028 bytes hold, so a length of 2050 is
  // already one too many.
  const CauHeader adpcm = adpcmCauHeader(1, 22050, 1028, 1028, 2049);
  // The header is taken by value, so the two base headers stay as they are for the other cases.
  // The change is a plain function pointer, so the lambdas passed in cannot capture anything.
  auto with = [](CauHeader header, void (*change)(CauHeader*)) {
    change(&header);
    return header;
  };
  // The number of zero bytes written is independent of the header's dataBytes: 6 bytes behind a
  // header that says 8 make the truncated case. The parameter hides the helper function
  // sampleBytes in here.
  auto file = [](const CauHeader& header, size_t sampleBytes) {
    const auto bytes = encodeCauHeader(header);
    return std::string(bytes.begin(), bytes.end()) + std::string(sampleBytes, '\0');
  };
  const struct {
    const char* name;
    std::string bytes;
    Fault expected;
  } cases[] = {
      {"PCM", file(pcm, 8), std::nullopt},
      {"ADPCM", file(adpcm, 1028), std::nullopt},
      {"no magic", "RIFF" + file(pcm, 8).substr(4), ConversionOutcome::NotCau},
      {"the magic alone", "WBORn", ConversionOutcome::CauTooShort},
      {"fewer samples than it says", file(pcm, 6), ConversionOutcome::CauTruncated},
      {"a header size of 40", file(with(pcm, [](CauHeader* h) { h->headerSize = 40; }), 8),
       ConversionOutcome::CauBadHeaderSize},
      // What the plain drop writes of any PCM .wav is a .cau that a .wav
      // holds again, whether the game plays it or not.
      {"four channels of PCM",
       file(with(pcm, [](CauHeader* h) { h->channels = 4; }), 8), std::nullopt},
      {"12-bit PCM", file(with(pcm, [](CauHeader* h) { h->bitsPerSample = 12; }), 8),
       std::nullopt},
      {"24-bit PCM",
       file(with(pcm,
                 [](CauHeader* h) {
                   // Stereo frames of 24 bits take 6 bytes, so the 8 of the base header would end
                   // in a partial frame. One frame keeps the depth the sole difference.
                   h->bitsPerSample = 24;
                   h->dataBytes = h->sampleLength = 6;
                 }),
            6),
       std::nullopt},
      {"no channel", file(with(pcm, [](CauHeader* h) { h->channels = 0; }), 8),
       ConversionOutcome::CauBadHeader},
      {"40-bit PCM", file(with(pcm, [](CauHeader* h) { h->bitsPerSample = 40; }), 8),
       ConversionOutcome::CauBadHeader},
      {"three channels of ADPCM",
       file(with(adpcm, [](CauHeader* h) { h->channels = 3; }), 1028),
       ConversionOutcome::CauBadHeader},
      {"encoding 2", file(with(pcm, [](CauHeader* h) { h->encoding = 2; }), 8),
       ConversionOutcome::CauBadHeader},
      {"a rate of 0", file(with(pcm, [](CauHeader* h) { h->sampleRate = 0; }), 8),
       ConversionOutcome::CauBadSampleRate},
      {"a byte rate past 32 bits",
       file(with(pcm, [](CauHeader* h) { h->sampleRate = 0x40000000u; }), 8),
       ConversionOutcome::CauBadSampleRate},
      {"half a frame at the end", file(with(pcm, [](CauHeader* h) { h->dataBytes = 6; }), 6),
       ConversionOutcome::CauPartialBlocks},
      {"blocks of headers alone", file(with(adpcm, [](CauHeader* h) { h->blockAlign = 4; }), 1028),
       ConversionOutcome::CauBadBlockAlign},
      {"blocks of no whole groups",
       file(with(adpcm, [](CauHeader* h) { h->blockAlign = 1026; }), 1028),
       ConversionOutcome::CauBlockAlignUnfit},
      {"a length past its blocks",
       file(with(adpcm, [](CauHeader* h) { h->sampleLength = 2050; }), 1028),
       ConversionOutcome::CauLengthPastData},
      {"a length that no blocks hold",
       file(with(adpcm, [](CauHeader* h) { h->sampleLength = 0xFFFFFFFFu; }), 1028),
       ConversionOutcome::CauLengthPastData},
      {"blocks larger than a .wav's 16 bits",
       file(with(adpcm,
                 [](CauHeader* h) {
                   // 0xFFFC itself fits into 16 bits and is a 4-byte header with whole groups.
                   // What does not fit is the samples per block that a .wav states in 16 bits:
                   // 65528 * 2 + 1 = 131057. With no data at all, neither truncation nor a partial
                   // block can be the reason.
                   h->blockAlign = 0xFFFC;
                   h->dataBytes = h->sampleLength = 0;
                 }),
            0),
       ConversionOutcome::CauBlockAlignUnfit},
      {"a stereo byte rate past 32 bits",
       file(with(pcm, [](CauHeader* h) { h->sampleRate = 0x7FFFFFFF; }), 8),
       ConversionOutcome::CauBadSampleRate},
      // A short last block of whole groups is one that players take; one
      // that ends inside a group is not.
      {"a short last block of whole groups",
       file(with(adpcm,
                 [](CauHeader* h) {
                   // The short block of 500 bytes is a header and 124 groups, which hold 496 * 2 +
                   // 1 = 993 samples, so the 100 that the length asks of it are there.
                   h->dataBytes = 1028 + 500;
                   h->sampleLength = 2049 + 100;
                 }),
            1528),
       std::nullopt},
      {"a short last block that ends inside a group",
       file(with(adpcm,
                 [](CauHeader* h) {
                   // Behind the first block 474 bytes remain: a header and 470 bytes, which is 117
                   // groups and a half. The length of 2000 lies within the first block, so it
                   // cannot be what is refused.
                   h->dataBytes = 1502;
                   h->sampleLength = 2000;
                 }),
            1502),
       ConversionOutcome::CauPartialBlocks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CauHeader header;
    EXPECT_EQ(faultName(readCauHeader(memoryBytes(c.bytes.data(), c.bytes.size()), &header)),
              faultName(c.expected));
  }
}

// Two tables: command lines that must be refused, with their full message, and ones that must be
// read, with what they ask for.
TEST(CommandLine, ReadsOptionsBeforeFilesAndRefusesWhatIsNoCommandLine) {
  // The rates 999 and 192001 lie one step outside the range on either side. A missing value is
  // told apart from an option in its place for --out, while --rate reports NoRate for both. Both
  // spellings of --out count towards the limit of one folder.
  const struct {
    std::vector<std::string> words;
    Refusal refusal;
    const char* message;
  } refused[] = {
      {{"--pcm", "door.wav"}, Refusal::UnknownOption,
       "Unknown option --pcm: quorvel --help lists the options. Nothing was converted."},
      {{"--ADPCM", "door.wav"}, Refusal::UnknownOption,
       "Unknown option --ADPCM: quorvel --help lists the options. Nothing was converted."},
      {{"--wave", "door.cau"}, Refusal::UnknownOption,
       "Unknown option --wave: quorvel --help lists the options. Nothing was converted."},
      {{"door.wav", "--adpcm"}, Refusal::OptionAfterFiles,
       "Options go before the files, and --adpcm came after one. Nothing was converted."},
      {{"--pcm16", "door.wav", "--out", "mods"}, Refusal::OptionAfterFiles,
       "Options go before the files, and --out came after one. Nothing was converted."},
      // After a file, a word that looks like an option is refused all the
      // same: otherwise the plain drop would run where --adpcm was meant.
      {{"--out", ".", "door.wav", "--ADPCM"}, Refusal::UnknownOption,
       "Unknown option --ADPCM: quorvel --help lists the options. Nothing was converted."},
      // One dash is a mistyped option, not a file.
      {{"-adpcm", "door.wav"}, Refusal::UnknownOption,
       "Unknown option -adpcm: quorvel --help lists the options. Nothing was converted."},
      {{"-o", ".", "door.wav"}, Refusal::UnknownOption,
       "Unknown option -o: quorvel --help lists the options. Nothing was converted."},
      {{"--out", ".", "--out", "mods", "door.wav"}, Refusal::TwoOutputFolders,
       "One output folder at a time: --out came twice. Nothing was converted."},
      {{"--pcm16", "--fast", "door.wav"}, Refusal::FastWithoutAdpcm,
       "--fast goes with --adpcm: quorvel --adpcm --fast FILE... Nothing was converted."},
      {{"--fast", "door.wav"}, Refusal::FastWithoutAdpcm,
       "--fast goes with --adpcm: quorvel --adpcm --fast FILE... Nothing was converted."},
      {{"--adpcm", "--rate"}, Refusal::NoRate,
       "--rate needs a rate in hertz after it: quorvel --adpcm --rate 22050 FILE... Nothing "
       "was converted."},
      {{"--adpcm", "--rate", "--mono", "door.wav"}, Refusal::NoRate,
       "--rate needs a rate in hertz after it: quorvel --adpcm --rate 22050 FILE... Nothing "
       "was converted."},
      {{"--adpcm", "--rate", "22.05k", "door.wav"}, Refusal::RateOutOfRange,
       "--rate takes a whole number of hertz from 1000 to 192000, and 22.05k is none. Nothing "
       "was converted."},
      {{"--pcm16", "--rate=999", "door.wav"}, Refusal::RateOutOfRange,
       "--rate takes a whole number of hertz from 1000 to 192000, and 999 is none. Nothing "
       "was converted."},
      {{"--pcm16", "--rate=192001", "door.wav"}, Refusal::RateOutOfRange,
       "--rate takes a whole number of hertz from 1000 to 192000, and 192001 is none. Nothing "
       "was converted."},
      {{"--wav", "--rate", "22050", "door.cau"}, Refusal::RateWithoutCommand,
       "--rate goes with --pcm16 or --adpcm: quorvel --adpcm --rate 22050 FILE... Nothing was "
       "converted."},
      {{"--rate=22050", "door.wav"}, Refusal::RateWithoutCommand,
       "--rate goes with --pcm16 or --adpcm: quorvel --adpcm --rate 22050 FILE... Nothing was "
       "converted."},
      {{"--pcm16", "--adpcm", "door.wav"}, Refusal::TwoCommands,
       "One command at a time: --adpcm came after another. Nothing was converted."},
      {{"--adpcm", "--out"}, Refusal::NoOutputFolder,
       "--out needs a folder after it: quorvel --out FOLDER FILE... Nothing was converted."},
      {{"--out=", "door.wav"}, Refusal::NoOutputFolder,
       "--out needs a folder after it: quorvel --out FOLDER FILE... Nothing was converted."},
      {{"--out", "--adpcm", "door.wav"}, Refusal::OutputFolderIsOption,
       "--out needs a folder after it, and --adpcm is an option: quorvel --out FOLDER FILE... "
       "Nothing was converted."},
      {{"--out=mods", "--out", "more", "door.wav"}, Refusal::TwoOutputFolders,
       "One output folder at a time: --out came twice. Nothing was converted."},
      {{"door.wav", "--out=mods"}, Refusal::OptionAfterFiles,
       "Options go before the files, and --out=mods came after one. Nothing was converted."},
  };
  for (const auto& c : refused) {
    // Uses the first two words, so each row of this table needs at least two.
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    const Arguments arguments = parseArguments(c.words);
    EXPECT_EQ(arguments.request, Request::Refused);
    EXPECT_EQ(arguments.refusal, c.refusal);
    // The message is built from what parsing left behind, so this also checks the refused word
    // that it quotes.
    EXPECT_EQ(refusalReason(arguments.refusal, arguments.refusedWord, arguments.describing),
              c.message);
  }
  // --info converts nothing in any case.
  const Arguments info = parseArguments({"--info", "--bogus", "a.cau"});
  EXPECT_EQ(refusalReason(info.refusal, info.refusedWord, info.describing),
            "Unknown option --bogus: quorvel --help lists the options. Nothing was described.");

  // The form with an equals sign takes whatever follows it, so --out=--odd names a folder,
  // although --out followed by an option is refused above. A bare -- ends the options, which makes
  // --odd.wav a file.
  const struct {
    std::vector<std::string> words;
    Request request;
    Command command;
    const char* outputFolder;
    std::vector<std::string> files;
    // Rows that name no rate leave this out and so expect 0.
    uint32_t rate = 0;
  } read[] = {
      {{"--adpcm", "--rate", "22050", "a.wav"}, Request::RunCommand, Command::Adpcm, "",
       {"a.wav"}, 22050},
      {{"--rate=1000", "--mono", "--pcm16", "a.wav"}, Request::RunCommand, Command::Pcm16, "",
       {"a.wav"}, 1000},
      {{"door.wav", "more.wav"}, Request::PlainDrop, Command::Pcm16, "", {"door.wav", "more.wav"}},
      {{"--out", "mods", "--adpcm", "a.wav"}, Request::RunCommand, Command::Adpcm, "mods", {"a.wav"}},
      {{"--wav", "--out", "mods/", "a.cau"}, Request::RunCommand, Command::CauToWave, "mods/",
       {"a.cau"}},
      {{"--out=mods", "--adpcm", "a.wav"}, Request::RunCommand, Command::Adpcm, "mods", {"a.wav"}},
      {{"--out=--odd", "a.wav"}, Request::PlainDrop, Command::Pcm16, "--odd", {"a.wav"}},
      {{"--pcm16", "--", "--odd.wav"}, Request::RunCommand, Command::Pcm16, "", {"--odd.wav"}},
      {{"--info", "a.cau"}, Request::Info, Command::Pcm16, "", {"a.cau"}},
      {{"/?"}, Request::Help, Command::Pcm16, "", {}},
      {{"--version"}, Request::Version, Command::Pcm16, "", {}},
  };
  for (const auto& c : read) {
    // Just the first word here, since some rows have no second one.
    SCOPED_TRACE(c.words[0]);
    const Arguments arguments = parseArguments(c.words);
    EXPECT_EQ(arguments.request, c.request);
    // The command has a meaning only for RunCommand. In the other rows Pcm16 fills the column and
    // is not compared.
    if (c.request == Request::RunCommand) {
      EXPECT_EQ(arguments.command, c.command);
    }
    EXPECT_EQ(arguments.outputFolder, c.outputFolder);
    EXPECT_EQ(arguments.files, c.files);
    // Of the requested changes the rate alone is compared. The row with --mono shows that the
    // option is accepted before a command, not what it sets.
    EXPECT_EQ(arguments.changes.rate, c.rate);
  }
}

// What the block pipeline reported of a stretch, and what its sink held
// then.
struct Reported {
  // Not owned. It has to be set before encoding starts, because the callback reads through it on
  // each call.
  const BlockSink* sink = nullptr;
  uint64_t samplesPerBlock = 0;
  uint64_t frames = 0;
  // One entry in each per call, so the order and number of the calls can be checked afterwards as
  // well as the values.
  std::vector<uint64_t> written, of;
  // Once false it stays false, so a single count out of step is still seen at the end.
  bool framesKeptPace = true;
};

// The callback runs in the middle of encoding, so it records what it sees and leaves the checks to
// the test. The short last block is why the expected frames are capped: three blocks give 3 * 2049
// = 6147, but five give 8296 and not 10245. Nothing is locked here, so the calls have to come one
// at a time.
void noteBlocksWritten(void* context, uint64_t written, uint64_t of) {
  // The context must be the address of a Reported, as the test puts it into BlockProgress.
  Reported* reported = static_cast<Reported*>(context);
  reported->written.push_back(written);
  reported->of.push_back(of);
  // The frames counted are those of the blocks written, on one thread or
  // many.
  if (reported->sink->frames != std::min(written * reported->samplesPerBlock, reported->frames))
    reported->framesKeptPace = false;
}

TEST(BlockPipeline, CountsAStretchsOwnBlocksAsTheyAreWritten) {
  // Five of the game's blocks, the last one short.
  const uint64_t frames = 4 * 2049 + 100;
  // A fixed pattern that jumps about between 0 and 16383 (0, 7919, 15838, 7373 and so on), so each
  // run encodes the same varied samples.
  std::string samples;
  for (uint64_t i = 0; i < frames; ++i)
    samples += littleEndian16(static_cast<uint16_t>((i * 7919) & 0x3FFF));
  const std::string bytes = canonicalPcm(1, 22050, 16, samples);
  WaveFile wave;
  ASSERT_FALSE(readWave(bytes, &wave));
  TemporaryDirectory dir;
  const AdpcmLayout layout = adpcmLayoutOf(wave);
  // The stretch of 5 below is meant to be the whole file, so the test stops here if the layout
  // comes out differently.
  ASSERT_EQ(layout.blockCount, 5u);
  // The whole file and then a part of it. With 3 the total reported must be the stretch's own 3
  // and not the 5 blocks of the file.
  for (uint64_t stretch : {uint64_t{5}, uint64_t{3}}) {
    SCOPED_TRACE(stretch);
    StreamedOutput output;
    // The number goes into the name, so the two stretches write to different files.
    ASSERT_TRUE(startStreamedOutput((dir.path() / "blocks").string() + std::to_string(stretch),
                                    0, &output));
    // A new reader for each stretch, so both start at the first frame.
    SampleReader reader;
    startSampleReader(memoryBytes(bytes.data(), bytes.size()), wave, &reader);
    BlockSink sink;
    sink.output = &output;
    Reported reported;
    // The two refer to each other: the callback reaches the sink through reported, and the sink
    // holds the address of reported as its context. Both have to live until encoding is done.
    reported.sink = &sink;
    reported.samplesPerBlock = layout.samplesPerBlock;
    reported.frames = frames;
    sink.progress = BlockProgress{noteBlocksWritten, &reported};
    encodeAdpcmBlocks(&reader, layout, stretch, &sink);
    std::vector<uint64_t> expected;
    for (uint64_t k = 1; k <= stretch; ++k)
      expected.push_back(k);
    EXPECT_EQ(reported.written, expected);
    // The parentheses matter: this is a count and a value, so three entries of 3 for a stretch of
    // 3. Braces would make a list of two elements.
    EXPECT_EQ(reported.of, std::vector<uint64_t>(stretch, stretch));
    EXPECT_TRUE(reported.framesKeptPace);
    // 6147 frames for the stretch of 3, and all 8296 for the stretch of 5, whose last block is
    // short.
    EXPECT_EQ(sink.frames, std::min(stretch * layout.samplesPerBlock, frames));
    // The counts are all that this test looks at, so the output is given up and not finished.
    abandonStreamedOutput(&output, ConversionOutcome::Converted);
  }
}

}  // namespace
