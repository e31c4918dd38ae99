#include "codecs/fourier_transform.h"

#include "codecs/fourier_passes.h"
#include "codecs/portable_math.h"

void planFourierTransform(size_t size, FourierTransform* transform) {
  transform->size = size;
  transform->twiddleReal.clear();
  transform->twiddleImaginary.clear();
  for (size_t n = size; n >= narrowestGroup(size); n /= 4) {
    for (int m = 1; m <= 3; ++m) {
      for (size_t k = 0; k < n / 4; ++k) {
        const double angle = -2 * kPortablePi * double(m) * double(k) / double(n);
        transform->twiddleReal.push_back(portableCos(angle));
        transform->twiddleImaginary.push_back(portableSin(angle));
      }
    }
  }
}

void transformToScrambled(const FourierTransform& transform, double* real, double* imaginary) {
  if (!passesToScrambledAvx2(transform, real, imaginary))
    passesToScrambled(transform, real, imaginary);
}

void transformFromScrambled(const FourierTransform& transform, double* real, double* imaginary) {
  if (!passesFromScrambledAvx2(transform, real, imaginary))
    passesFromScrambled(transform, real, imaginary);
}
