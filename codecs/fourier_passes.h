// The passes of the transform, as inline code that each build of them
// compiles for its own instructions: fourier_transform.cc for the
// baseline, fourier_transform_avx2.cc for AVX2. The same operations in the
// same order either way, and no fused multiply-adds: the same bits.
#ifndef QUORVEL_CODECS_FOURIER_PASSES_H_
#define QUORVEL_CODECS_FOURIER_PASSES_H_

#include <cstddef>

#include "codecs/fourier_transform.h"

// Of internal linkage: each build of the passes keeps its own.
namespace {

// The widest group of the last pass of radix 4: 4 where the length is an
// even power of two, else 8, before one pass of radix 2.
inline size_t narrowestGroup(size_t size) {
  size_t passes = 0;
  for (size_t n = 1; n < size; n *= 2)
    ++passes;
  return passes % 2 == 0 ? 4 : 8;
}

// Where the twiddles of the pass over groups of n points begin.
inline size_t twiddlesOfPass(size_t size, size_t n) {
  size_t at = 0;
  for (size_t wider = size; wider > n; wider /= 4)
    at += 3 * (wider / 4);
  return at;
}

// Groups of four quarters a, b, c, d become, by decimation in frequency,
// (a + c) + (b + d); ((a + c) - (b + d)) w^2k; ((a - c) - i (b - d)) w^k;
// ((a - c) + i (b - d)) w^3k: the output of two passes of radix 2.
inline void passesToScrambled(const FourierTransform& transform, double* real,
                              double* imaginary) {
  const size_t size = transform.size;
  const size_t last = narrowestGroup(size);
  for (size_t n = size; n >= last; n /= 4) {
    const size_t q = n / 4;
    const size_t at = twiddlesOfPass(size, n);
    const double* __restrict w1r = transform.twiddleReal.data() + at;
    const double* __restrict w1i = transform.twiddleImaginary.data() + at;
    const double* __restrict w2r = w1r + q;
    const double* __restrict w2i = w1i + q;
    const double* __restrict w3r = w2r + q;
    const double* __restrict w3i = w2i + q;
    for (size_t start = 0; start < size; start += n) {
      double* __restrict ar = real + start;
      double* __restrict ai = imaginary + start;
      double* __restrict br = ar + q;
      double* __restrict bi = ai + q;
      double* __restrict cr = br + q;
      double* __restrict ci = bi + q;
      double* __restrict dr = cr + q;
      double* __restrict di = ci + q;
      for (size_t k = 0; k < q; ++k) {
        const double sacR = ar[k] + cr[k], sacI = ai[k] + ci[k];
        const double dacR = ar[k] - cr[k], dacI = ai[k] - ci[k];
        const double sbdR = br[k] + dr[k], sbdI = bi[k] + di[k];
        const double dbdR = br[k] - dr[k], dbdI = bi[k] - di[k];
        ar[k] = sacR + sbdR;
        ai[k] = sacI + sbdI;
        const double xr = sacR - sbdR, xi = sacI - sbdI;
        br[k] = xr * w2r[k] - xi * w2i[k];
        bi[k] = xr * w2i[k] + xi * w2r[k];
        // -i (b - d) is (dbdI, -dbdR).
        const double yr = dacR + dbdI, yi = dacI - dbdR;
        cr[k] = yr * w1r[k] - yi * w1i[k];
        ci[k] = yr * w1i[k] + yi * w1r[k];
        const double zr = dacR - dbdI, zi = dacI + dbdR;
        dr[k] = zr * w3r[k] - zi * w3i[k];
        di[k] = zr * w3i[k] + zi * w3r[k];
      }
    }
  }
  if (last == 8) {
    for (size_t k = 0; k < size; k += 2) {
      const double r = real[k + 1], i = imaginary[k + 1];
      real[k + 1] = real[k] - r;
      imaginary[k + 1] = imaginary[k] - i;
      real[k] += r;
      imaginary[k] += i;
    }
  }
}

// The same passes in the other order, by decimation in time: quarters
// p, q, r, s, turned to q w^2k, r w^k, s w^3k, become (p + q) + (r + s);
// (p - q) - i (r - s); (p + q) - (r + s); (p - q) + i (r - s).
inline void passesFromScrambled(const FourierTransform& transform, double* real,
                                double* imaginary) {
  const size_t size = transform.size;
  const size_t first = narrowestGroup(size);
  if (first == 8) {
    for (size_t k = 0; k < size; k += 2) {
      const double r = real[k + 1], i = imaginary[k + 1];
      real[k + 1] = real[k] - r;
      imaginary[k + 1] = imaginary[k] - i;
      real[k] += r;
      imaginary[k] += i;
    }
  }
  for (size_t n = first; n <= size; n *= 4) {
    const size_t q = n / 4;
    const size_t at = twiddlesOfPass(size, n);
    const double* __restrict w1r = transform.twiddleReal.data() + at;
    const double* __restrict w1i = transform.twiddleImaginary.data() + at;
    const double* __restrict w2r = w1r + q;
    const double* __restrict w2i = w1i + q;
    const double* __restrict w3r = w2r + q;
    const double* __restrict w3i = w2i + q;
    for (size_t start = 0; start < size; start += n) {
      double* __restrict pr = real + start;
      double* __restrict pi = imaginary + start;
      double* __restrict qr = pr + q;
      double* __restrict qi = pi + q;
      double* __restrict rr = qr + q;
      double* __restrict ri = qi + q;
      double* __restrict sr = rr + q;
      double* __restrict si = ri + q;
      for (size_t k = 0; k < q; ++k) {
        const double q2r = qr[k] * w2r[k] - qi[k] * w2i[k];
        const double q2i = qr[k] * w2i[k] + qi[k] * w2r[k];
        const double r1r = rr[k] * w1r[k] - ri[k] * w1i[k];
        const double r1i = rr[k] * w1i[k] + ri[k] * w1r[k];
        const double s3r = sr[k] * w3r[k] - si[k] * w3i[k];
        const double s3i = sr[k] * w3i[k] + si[k] * w3r[k];
        const double spqR = pr[k] + q2r, spqI = pi[k] + q2i;
        const double dpqR = pr[k] - q2r, dpqI = pi[k] - q2i;
        const double srsR = r1r + s3r, srsI = r1i + s3i;
        const double drsR = r1r - s3r, drsI = r1i - s3i;
        pr[k] = spqR + srsR;
        pi[k] = spqI + srsI;
        rr[k] = spqR - srsR;
        ri[k] = spqI - srsI;
        // -i (r - s) is (drsI, -drsR).
        qr[k] = dpqR + drsI;
        qi[k] = dpqI - drsR;
        sr[k] = dpqR - drsI;
        si[k] = dpqI + drsR;
      }
    }
  }
}

}  // namespace

/// The passes built for AVX2, where this build has them: true where they
/// ran (the processor has AVX2).
bool passesToScrambledAvx2(const FourierTransform& transform, double* real, double* imaginary);
bool passesFromScrambledAvx2(const FourierTransform& transform, double* real, double* imaginary);

#endif  // QUORVEL_CODECS_FOURIER_PASSES_H_
