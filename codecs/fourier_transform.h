// The discrete Fourier transform of a power-of-two length, in doubles, of
// the real and imaginary parts kept apart, so that the butterflies of a
// pass run side by side in vector registers. Radix 4, with one pass of
// radix 2 where the length is an odd power of two (fourier_passes.h). A convolution needs no
// reordering: the transform there leaves its output in bit-reversed order,
// the spectra are multiplied in that order, and the transform back takes
// it so. The same arithmetic in every build: twiddles of the portable
// sine, and no fused multiply-adds.
#ifndef QUORVEL_CODECS_FOURIER_TRANSFORM_H_
#define QUORVEL_CODECS_FOURIER_TRANSFORM_H_

#include <cstddef>
#include <vector>

/// The twiddles of one length's transform.
struct FourierTransform {
  size_t size = 0;
  /// For the pass of radix 2, where there is one: exp(-2 pi i k / size)
  /// for k < size / 2. Then for each pass of radix 4 but the last, over
  /// groups of n points from the widest: exp(-2 pi i m k / n) for k < n / 4,
  /// for m = 1, 2, 3 in turn.
  std::vector<double> twiddleReal, twiddleImaginary;
};

/// Builds the twiddles for size points, a power of two from 4 up.
void planFourierTransform(size_t size, FourierTransform* transform);

/// The forward transform of (real, imaginary) in place, unscaled, its
/// output in bit-reversed order.
void transformToScrambled(const FourierTransform& transform, double* real, double* imaginary);

/// The forward transform of an input in bit-reversed order, in place,
/// unscaled, its output in order. Given the two parts' arrays the other way
/// round, it is the inverse transform times size.
void transformFromScrambled(const FourierTransform& transform, double* real, double* imaginary);

#endif  // QUORVEL_CODECS_FOURIER_TRANSFORM_H_
