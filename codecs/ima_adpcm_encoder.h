// The IMA ADPCM encoder: for each block and channel, the nibbles whose
// decoded signal lies closest to the input in squared error under the
// reference decoder (the game's), while ffmpeg's decoder, which rounds
// otherwise, hears at most kImaMostMultiplyingLoss more of the miss over
// each group of blocks, and at most kImaMostBlockMultiplyingLoss in any
// block that some weight brings within it.
//
// Two searches make each channel: a look-ahead (ima_adpcm_lookahead.h)
// where the block swings loud, at two depths where its budget allows, and
// a trellis (ima_adpcm_trellis.h) that keeps the look-aheads' paths among
// its states; where the second look-ahead runs, a third, wider one runs
// too, and the better of its path and the trellis's is kept. Where
// ffmpeg's decoder would hear too much, the trellis searches the block
// again with the multiplying decoder counted more.
//
// What goes in is one block of interleaved 16-bit frames and how many of
// them hold the sound; what comes out is the block's bytes. A block's
// search depends on its own frames alone, and the paths of a group are
// chosen from their searches' errors alone, so blocks can be searched in
// any order, on any number of threads, to the same bytes.
#ifndef QUORVEL_CODECS_IMA_ADPCM_ENCODER_H_
#define QUORVEL_CODECS_IMA_ADPCM_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/ima_adpcm_fast.h"
#include "codecs/ima_adpcm_lookahead.h"
#include "codecs/ima_adpcm_trellis.h"

/// The most that ffmpeg's decoder may hear of a block's miss, as a ratio to
/// what the reference decoder hears, in hundredths: 10^0.17, 1.7 dB.
const uint64_t kImaMostMultiplyingLoss = 147;

/// The second look-ahead's settings, from the first's: one sample deeper,
/// and branching over one more, but with a sixteenth of the first's
/// budget for each choice: its tree is several times the first's, and
/// with the full budget, choosing the start took most of a short sound's
/// time, for no closer path (docs/adpcm-encoder.md).
constexpr ImaLookaheadSettings imaDeeperLookahead(ImaLookaheadSettings first) {
  ImaLookaheadSettings deeper = first;
  deeper.depth = first.depth + 1;
  deeper.branchingDepth = first.branchingDepth + 1;
  deeper.triesPerChoice = first.triesPerChoice / 16;
  return deeper;
}

/// The third look-ahead's settings, from the first's: as deep as the
/// second, branching over two more samples than the first, with the
/// first's tries for each choice: on loud clicks and drums it finds paths
/// that neither the trellis nor the other two find, and a choice cut
/// short by fewer tries loses them (docs/adpcm-encoder.md).
constexpr ImaLookaheadSettings imaWiderLookahead(ImaLookaheadSettings first) {
  ImaLookaheadSettings wider = first;
  wider.depth = first.depth + 1;
  wider.branchingDepth = first.branchingDepth + 2;
  return wider;
}

/// The states that the trellis keeps on a loud block; the kinds of block
/// that need fewer take a share of them (ima_adpcm_encoder.cc).
const size_t kImaLoudTrellisWidth = 192;

/// How hard the encoder searches, in one value, so that a test or a
/// benchmark can try another width or depth without changing the code.
/// What it holds by default is what the program uses; which search runs
/// on which kind of block is the table in ima_adpcm_encoder.cc (measured:
/// docs/adpcm-encoder.md).
struct ImaSearchSettings {
  /// The trellis's states after each sample on a loud block, at most
  /// kImaTrellisWidth.
  size_t trellisWidth = kImaLoudTrellisWidth;
  /// The first look-ahead; the second and third are made from it.
  ImaLookaheadSettings lookahead;
  /// Whether the second and the third look-ahead run where the table
  /// says they may.
  bool secondLookahead = true;
  bool thirdLookahead = true;
};

/// The most that ffmpeg's decoder may hear of one block's miss, in
/// hundredths of what the reference decoder hears, where the blocks of its
/// group hold kImaMostMultiplyingLoss together: 10^0.6, 6 dB.
const uint64_t kImaMostBlockMultiplyingLoss = 400;

/// The blocks that hold kImaMostMultiplyingLoss together, from the
/// sound's first block on: a block that misses more under ffmpeg's decoder
/// may keep its closer path where the others of its group miss less. On
/// the quiet blocks of a sound, and on dither, the next weight costs the
/// game's decoder more than the loss is worth (docs/adpcm-encoder.md).
const size_t kImaBlocksPerLossGroup = 16;

static_assert(kImaMostBlockMultiplyingLoss >= kImaMostMultiplyingLoss,
              "a block's own loss is the looser");

/// One path of a channel: its nibbles from startIndex, and what each
/// decoder misses along it.
struct ImaChannelPath {
  bool any = false;
  int startIndex = 0;
  std::vector<uint8_t> nibbles;
  ImaPathErrors errors;
};

/// One channel's search of a block, kept while the block's group is
/// chosen: the path that holds kImaMostMultiplyingLoss alone and the one
/// that holds kImaMostBlockMultiplyingLoss, and where the search goes on
/// from.
struct ImaChannelSearch {
  ImaChannelPath kept;   ///< Within kImaMostMultiplyingLoss, else the least missed.
  ImaChannelPath loose;  ///< Within kImaMostBlockMultiplyingLoss, else the least missed.
  bool finished = false; ///< kept is final: no weight is left that would change it.
  bool usesKept = false; ///< The block is written with kept, not loose.
  size_t nextWeight = 0;
  int previousStart = -1;
  std::vector<uint8_t> previousNibbles;  ///< The trellis's path at the weight before.
  std::vector<uint8_t> guideNibbles[kImaTrellisMostGuides];  ///< The look-aheads' paths.
  int guideStarts[kImaTrellisMostGuides] = {};
  size_t guideCount = 0;
  size_t width = 0;
  bool quiet = false;            ///< Climbs the quiet weights,
  size_t lowestQuietStart = 0;   ///< from this one of them at the least.
  bool keepStatesApart = false;  ///< The trellis's (searchImaTrellis).
};

/// The search of one block, a channel each.
struct ImaBlockSearch {
  std::vector<ImaChannelSearch> channels;
  /// For each channel, the first channel whose samples in the block are
  /// its own, and whose search it takes: itself, or one before it.
  std::vector<unsigned> sameAs;
};

/// The encoder's working memory, taken once and used for every block, and
/// the settings it searches with.
struct ImaEncoderWorkspace {
  ImaSearchSettings settings;
  ImaTrellisWorkspace trellis;
  std::vector<uint8_t> searchNibbles;  ///< The trellis's path.
  std::vector<uint8_t> thirdNibbles;   ///< The third look-ahead's.
  int thirdStart = -1;                 ///< ... and its start, where it ran.
  ImaBlockSearch block;                ///< For encodeImaBlock.
  ImaFastWorkspace fast;               ///< For the fast level.
};

/// Encodes one block alone: imaSamplesPerBlock(blockAlign, channels)
/// interleaved frames into blockAlign bytes, each channel within
/// kImaMostMultiplyingLoss. The first soundFrames of them hold the sound;
/// the rest fill a short last block (the caller repeats the last frame
/// there) and weigh little in the search, since the .cau's sample count
/// ends before them, and the groups of 8 samples that hold none of the
/// sound are written as zeros. Each channel's header holds its first
/// sample exactly and the step index that the search found best to start
/// from.
void encodeImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace,
                    unsigned char* block);

/// The first pass over a block of a group, as encodeImaBlock takes it:
/// searches each channel until its loose path holds
/// kImaMostBlockMultiplyingLoss (or the weights run out), and its kept
/// path as far as that.
void searchImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace, ImaBlockSearch* search);

/// Goes on with the search of each channel of a block searched by
/// searchImaBlock that takes its kept path (usesKept), until that path is
/// final.
void finishImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                    size_t soundFrames, ImaEncoderWorkspace* workspace, ImaBlockSearch* search);

/// True where a channel of the block takes its kept path and that path is
/// not final yet: the block must go through finishImaBlock.
bool imaBlockGoesOn(const ImaBlockSearch& search);

/// Chooses the paths of a group's count blocks (at most
/// kImaBlocksPerLossGroup) so that together they hold
/// kImaMostMultiplyingLoss: the loose paths, but for the channels that miss
/// most beyond it, which take their kept paths (usesKept). True where some
/// of those are not final yet: finish them, then choose again. Depends on
/// the searches' errors alone, so the same blocks are chosen alike on any
/// thread.
bool chooseImaGroupPaths(ImaBlockSearch* const* blocks, size_t count);

/// Writes a searched block's bytes, each channel with the path chosen.
void writeImaBlock(const int16_t* frames, unsigned channels, size_t blockAlign,
                   size_t soundFrames, const ImaBlockSearch& search, unsigned char* block);

#endif  // QUORVEL_CODECS_IMA_ADPCM_ENCODER_H_
