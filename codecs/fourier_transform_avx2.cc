// The transform's passes in AVX2's registers, four doubles at a time, on
// processors that have it: the butterflies of a pass are independent, so
// the bits are the baseline's.
#include "codecs/fourier_passes.h"

namespace {

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

bool passesToScrambledAvx2(const FourierTransform& transform, double* real, double* imaginary) {
  if (!hasAvx2())
    return false;
  passesToScrambled(transform, real, imaginary);
  return true;
}

bool passesFromScrambledAvx2(const FourierTransform& transform, double* real, double* imaginary) {
  if (!hasAvx2())
    return false;
  passesFromScrambled(transform, real, imaginary);
  return true;
}
