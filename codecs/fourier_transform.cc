/*
 * Plans a transform's twiddles, then runs it in place through the AVX2 passes; where those return
 * false they have left the arrays untouched, so the baseline passes start from the same input.
 */
#include "codecs/fourier_transform.h"

#include "codecs/fourier_passes.h"
#include "codecs/portable_math.h"

void planFourierTransform(size_t size, FourierTransform* transform) {
  transform->size = size;
  // The twiddles are only appended below, so a reused plan must be emptied first.
  transform->twiddleReal.clear();
  transform->twiddleImaginary.clear();
  const auto add = [transform](double turns) {
    const double angle = -2 * kPortablePi * turns;
    transform->twiddleReal.push_back(portableCos(angle));
    transform->twiddleImaginary.push_back(portableSin(angle));
  };
  if (takesRadix2Pass(size))
    for (size_t k = 0; k < size / 2; ++k)
      add(double(k) / double(size));
  // A group of 16 adds 3 * 4 = 12 twiddles; groups of 4 need none, since k could only be 0 and
  // every factor 1.
  for (size_t n = widestGroup(size); n > 4; n /= 4)
    for (int m = 1; m <= 3; ++m)
      for (size_t k = 0; k < n / 4; ++k)
        add(double(m) * double(k) / double(n));
}

void transformToScrambled(const FourierTransform& transform, double* real, double* imaginary) {
  if (!passesToScrambledAvx2(transform, real, imaginary))
    passesToScrambled(transform, real, imaginary);
}

void transformFromScrambled(const FourierTransform& transform, double* real, double* imaginary) {
  if (!passesFromScrambledAvx2(transform, real, imaginary))
    passesFromScrambled(transform, real, imaginary);
}
