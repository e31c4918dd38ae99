// The G.711 laws of telephone audio, A-law and mu-law: one byte a sample,
// expanded to 16 bits as the ITU reference expands them.
#ifndef QUORVEL_CODECS_G711_H_
#define QUORVEL_CODECS_G711_H_

#include <cstdint>

/// The 16-bit sample that an A-law byte stands for (at most +-32256).
int16_t aLawToInt16(uint8_t code);

/// The 16-bit sample that a mu-law byte stands for (at most +-32124).
int16_t muLawToInt16(uint8_t code);

#endif  // QUORVEL_CODECS_G711_H_
