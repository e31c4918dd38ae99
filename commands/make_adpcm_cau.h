// --adpcm: a game-ready .cau of IMA ADPCM in the game's blocks from any
// wave file that can be decoded, its blocks encoded here, or copied where
// the file holds the game's blocks already, or joined from stretches that
// the page's workers encoded.
#ifndef QUORVEL_COMMANDS_MAKE_ADPCM_CAU_H_
#define QUORVEL_COMMANDS_MAKE_ADPCM_CAU_H_

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "base/conversion_outcome.h"
#include "formats/wave_file.h"
#include "transcode/adpcm_blocks.h"

/// Writes the samples of the opened wave file as IMA ADPCM in blocks of
/// 1028 bytes a channel, 2049 frames each, into a .cau at outputPath,
/// replacing any file there. A file in those blocks already has its
/// samples copied unchanged, never encoded again, and is refused where a
/// block's header is one that players refuse (UnplayableAdpcmBlock,
/// naming the first such block's number).
/// The blocks are encoded on the encoders' threads, where they are given
/// (a batch's, shared by its files), else on threads of its own.
/// On a terminal, how far the encoding is shows after progressLabel, where
/// a batch stands ("3 of 200"). fast takes the fast search
/// (ima_adpcm_fast.h) in place of the closest.
Outcome makeAdpcmCau(const OpenedWave& opened, const std::string& outputPath,
                     const std::string& progressLabel = "",
                     AdpcmEncoderPool* encoders = nullptr, bool fast = false,
                     const SoundChanges& changes = SoundChanges());

/// Encodes every block of the opened wave file as makeAdpcmCau does, on
/// the encoders' threads, into blocks in memory, telling progress: a
/// batch encodes its short sounds so ahead of their turn, then writes
/// each in its turn with joinAdpcmStretches. False, with nothing kept,
/// where makeAdpcmCau copies the file's blocks or refuses it as too long,
/// and where a read failed: makeAdpcmCau, in the file's turn, says why.
/// clipped, where given, is told how many samples the resampling clipped.
bool encodeAdpcmInMemory(const OpenedWave& opened, AdpcmEncoderPool* encoders,
                         BlockProgress progress, std::vector<unsigned char>* blocks,
                         bool fast = false, const SoundChanges& changes = SoundChanges(),
                         uint64_t* clipped = nullptr);

/// How many blocks makeAdpcmCau encodes for the opened wave file, to be
/// shared out in stretches: 0 when it copies the file's blocks or refuses
/// the file as too long.
uint64_t adpcmBlocksToEncode(const OpenedWave& opened,
                             const SoundChanges& changes = SoundChanges());

/// Encodes blockCount blocks of the opened wave file, from block
/// firstBlock on, as makeAdpcmCau encodes them, into outputPath: the
/// blocks' bytes alone. Every group of kImaBlocksPerLossGroup blocks
/// starts afresh, so stretches of whole groups of one sound can be encoded
/// apart (the page encodes them on several workers) and joined in order.
/// Refuses a sound too long for a .cau (InputTooLong), and a stretch past
/// its end or that splits a group (InputDamaged). progress is told of the
/// stretch's own blocks as they are written. What resampling clipped is
/// the stretch's own: the stretches' counts add up to the sound's.
Outcome encodeAdpcmStretch(const OpenedWave& opened, uint64_t firstBlock,
                           uint64_t blockCount, const std::string& outputPath,
                           BlockProgress progress = BlockProgress(),
                           bool fast = false, const SoundChanges& changes = SoundChanges());

/// makeAdpcmCau, taking the encoded blocks from the bytes of memory at
/// blocks: every stretch of the sound that encodeAdpcmStretch encoded,
/// joined in order (the page's workers). Refused (BlocksDoNotFit) where
/// they are any other number of blocks, never encoded again here. changes:
/// what was done to the sound that the blocks hold.
Outcome joinAdpcmStretches(const OpenedWave& opened, const unsigned char* blocks, size_t bytes,
                           const std::string& outputPath,
                           const SoundChanges& changes = SoundChanges());

#endif  // QUORVEL_COMMANDS_MAKE_ADPCM_CAU_H_
