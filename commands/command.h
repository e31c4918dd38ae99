// The commands beyond the plain drop, each of which takes one file at a
// time: which one, and running it on one file.
#ifndef QUORVEL_COMMANDS_COMMAND_H_
#define QUORVEL_COMMANDS_COMMAND_H_

#include <string>

#include "base/conversion_outcome.h"
#include "transcode/encoder_pool.h"
#include "transcode/sample_reader.h"

enum class Command {
  Pcm16,      ///< --pcm16: any wave or Ogg Vorbis file as 16-bit PCM.
  Adpcm,      ///< --adpcm: any wave or Ogg Vorbis file as the game's IMA ADPCM.
  AdpcmFast,  ///< --adpcm --fast: the same, with the fast search.
  CauToWave,  ///< --wav: .cau files back to wave files.
};

/// True when the name of file is one that command takes: .cau for --wav,
/// .wav and .ogg for the others, in any letter case.
bool commandTakesName(Command command, const std::string& file);

/// The path of the file that command makes of file in outputDirectory
/// (ending in its separator); empty when file's name does not fit the
/// command (NotWaveName, NotCauName).
std::string commandOutputPath(Command command, const std::string& file,
                              const std::string& outputDirectory);

/// Runs command on one file, writing outputPath, as commandOutputPath
/// names it (empty: the name does not fit, NotWaveName or NotCauName).
/// The outcome names what its reason names (outcomeReason). A long
/// encoding shows how far it is after progressLabel, where a batch stands.
/// --adpcm encodes on the encoders' threads, where they are given.
/// changes (--pcm16 and --adpcm): --mono, one channel, the mean of the
/// sound's (then surround is taken too), and --rate.
Outcome runCommandOnFile(Command command, const std::string& file,
                         const std::string& outputPath, const std::string& progressLabel = "",
                         AdpcmEncoderPool* encoders = nullptr,
                         const SoundChanges& changes = SoundChanges());

#endif  // QUORVEL_COMMANDS_COMMAND_H_
