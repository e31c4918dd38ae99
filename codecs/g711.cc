#include "codecs/g711.h"

int16_t aLawToInt16(uint8_t code) {
  // Even bits are inverted on the line.
  const int value = code ^ 0x55;
  const int exponent = (value >> 4) & 7;
  int magnitude = (value & 0x0F) << 4;
  if (exponent == 0)
    magnitude += 8;
  else
    magnitude = (magnitude + 0x108) << (exponent - 1);
  return static_cast<int16_t>((value & 0x80) ? magnitude : -magnitude);
}

int16_t muLawToInt16(uint8_t code) {
  // Every bit is inverted on the line; the bias of 132 is taken off again.
  const int value = ~code & 0xFF;
  const int exponent = (value >> 4) & 7;
  const int magnitude = ((((value & 0x0F) << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((value & 0x80) ? -magnitude : magnitude);
}
