// Little-endian numbers, read and written one byte at a time so that the
// host's byte order and alignment never matter. Every number in a wave
// file and in a .cau file is stored this way.
#ifndef QUORVEL_BASE_LITTLE_ENDIAN_H_
#define QUORVEL_BASE_LITTLE_ENDIAN_H_

#include <cstdint>

/// The unsigned 16-bit number stored at bytes[0..1].
inline uint16_t readLittleEndian16(const unsigned char* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

/// The signed 16-bit number (a sample, a coefficient) stored at bytes[0..1].
inline int16_t readLittleEndianSigned16(const unsigned char* bytes) {
  return static_cast<int16_t>(readLittleEndian16(bytes));
}

/// The unsigned 32-bit number stored at bytes[0..3].
inline uint32_t readLittleEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

/// Stores value at bytes[0..1]; a negative sample as its two's complement.
inline void writeLittleEndian16(unsigned char* bytes, uint16_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
}

/// Stores value at bytes[0..3].
inline void writeLittleEndian32(unsigned char* bytes, uint32_t value) {
  writeLittleEndian16(bytes, static_cast<uint16_t>(value));
  writeLittleEndian16(bytes + 2, static_cast<uint16_t>(value >> 16));
}

#endif  // QUORVEL_BASE_LITTLE_ENDIAN_H_
