#include "codecs/fourier_transform.h"

#include "codecs/portable_math.h"

void planFourierTransform(size_t size, FourierTransform* transform) {
  transform->size = size;
  transform->twiddleReal.clear();
  transform->twiddleImaginary.clear();
  for (size_t half = 1; half < size; half *= 2) {
    for (size_t k = 0; k < half; ++k) {
      const double angle = -kPortablePi * static_cast<double>(k) / static_cast<double>(half);
      transform->twiddleReal.push_back(portableCos(angle));
      transform->twiddleImaginary.push_back(portableSin(angle));
    }
  }
}

namespace {

// The butterflies of the decimation in frequency: the sum, and the
// difference turned by the twiddle.
inline void sumAndTurnedDifference(double& ar, double& ai, double& br, double& bi, double wr,
                                   double wi) {
  const double dr = ar - br, di = ai - bi;
  ar += br;
  ai += bi;
  br = dr * wr - di * wi;
  bi = dr * wi + di * wr;
}

// ... and of the decimation in time: the second turned, then the sum and
// the difference.
inline void turnThenSumAndDifference(double& ar, double& ai, double& br, double& bi, double wr,
                                     double wi) {
  const double r = br * wr - bi * wi;
  const double i = br * wi + bi * wr;
  br = ar - r;
  bi = ai - i;
  ar += r;
  ai += i;
}

}  // namespace

// Two passes at a time, each the same butterflies as alone, so that the
// data go through memory half as often.
void transformToScrambled(const FourierTransform& transform, double* real, double* imaginary) {
  const size_t size = transform.size;
  const double* twiddleReal = transform.twiddleReal.data();
  const double* twiddleImaginary = transform.twiddleImaginary.data();
  size_t half = size / 2;
  for (; half >= 4; half /= 4) {
    const size_t quarter = half / 2;
    const double* __restrict wr1 = twiddleReal + (half - 1);
    const double* __restrict wi1 = twiddleImaginary + (half - 1);
    const double* __restrict wr2 = twiddleReal + (quarter - 1);
    const double* __restrict wi2 = twiddleImaginary + (quarter - 1);
    for (size_t start = 0; start < size; start += 2 * half) {
      double* __restrict r0 = real + start;
      double* __restrict i0 = imaginary + start;
      double* __restrict r1 = r0 + quarter;
      double* __restrict i1 = i0 + quarter;
      double* __restrict r2 = r0 + half;
      double* __restrict i2 = i0 + half;
      double* __restrict r3 = r2 + quarter;
      double* __restrict i3 = i2 + quarter;
      for (size_t k = 0; k < quarter; ++k) {
        double ar = r0[k], ai = i0[k], br = r1[k], bi = i1[k];
        double cr = r2[k], ci = i2[k], dr = r3[k], di = i3[k];
        sumAndTurnedDifference(ar, ai, cr, ci, wr1[k], wi1[k]);
        sumAndTurnedDifference(br, bi, dr, di, wr1[k + quarter], wi1[k + quarter]);
        sumAndTurnedDifference(ar, ai, br, bi, wr2[k], wi2[k]);
        sumAndTurnedDifference(cr, ci, dr, di, wr2[k], wi2[k]);
        r0[k] = ar, i0[k] = ai, r1[k] = br, i1[k] = bi;
        r2[k] = cr, i2[k] = ci, r3[k] = dr, i3[k] = di;
      }
    }
  }
  if (half == 2) {
    const double wr = twiddleReal[2], wi = twiddleImaginary[2];
    for (size_t start = 0; start < size; start += 4) {
      double* r = real + start;
      double* i = imaginary + start;
      sumAndTurnedDifference(r[0], i[0], r[2], i[2], twiddleReal[1], twiddleImaginary[1]);
      sumAndTurnedDifference(r[1], i[1], r[3], i[3], wr, wi);
      sumAndTurnedDifference(r[0], i[0], r[1], i[1], twiddleReal[0], twiddleImaginary[0]);
      sumAndTurnedDifference(r[2], i[2], r[3], i[3], twiddleReal[0], twiddleImaginary[0]);
    }
  } else {
    for (size_t start = 0; start < size; start += 2)
      sumAndTurnedDifference(real[start], imaginary[start], real[start + 1],
                             imaginary[start + 1], twiddleReal[0], twiddleImaginary[0]);
  }
}

void transformFromScrambled(const FourierTransform& transform, double* real, double* imaginary) {
  const size_t size = transform.size;
  const double* twiddleReal = transform.twiddleReal.data();
  const double* twiddleImaginary = transform.twiddleImaginary.data();
  size_t half = 1;
  // An odd count of passes takes the first alone.
  size_t passes = 0;
  for (size_t h = 1; h < size; h *= 2)
    ++passes;
  if (passes % 2 == 1) {
    for (size_t start = 0; start < size; start += 2)
      turnThenSumAndDifference(real[start], imaginary[start], real[start + 1],
                               imaginary[start + 1], twiddleReal[0], twiddleImaginary[0]);
    half = 2;
  }
  for (; half < size; half *= 4) {
    const size_t wide = half * 2;
    const double* __restrict wr1 = twiddleReal + (half - 1);
    const double* __restrict wi1 = twiddleImaginary + (half - 1);
    const double* __restrict wr2 = twiddleReal + (wide - 1);
    const double* __restrict wi2 = twiddleImaginary + (wide - 1);
    for (size_t start = 0; start < size; start += 2 * wide) {
      double* __restrict r0 = real + start;
      double* __restrict i0 = imaginary + start;
      double* __restrict r1 = r0 + half;
      double* __restrict i1 = i0 + half;
      double* __restrict r2 = r0 + wide;
      double* __restrict i2 = i0 + wide;
      double* __restrict r3 = r2 + half;
      double* __restrict i3 = i2 + half;
      for (size_t k = 0; k < half; ++k) {
        double ar = r0[k], ai = i0[k], br = r1[k], bi = i1[k];
        double cr = r2[k], ci = i2[k], dr = r3[k], di = i3[k];
        turnThenSumAndDifference(ar, ai, br, bi, wr1[k], wi1[k]);
        turnThenSumAndDifference(cr, ci, dr, di, wr1[k], wi1[k]);
        turnThenSumAndDifference(ar, ai, cr, ci, wr2[k], wi2[k]);
        turnThenSumAndDifference(br, bi, dr, di, wr2[k + half], wi2[k + half]);
        r0[k] = ar, i0[k] = ai, r1[k] = br, i1[k] = bi;
        r2[k] = cr, i2[k] = ci, r3[k] = dr, i3[k] = di;
      }
    }
  }
}
