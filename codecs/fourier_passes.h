// The passes of the transform, as inline code that each build of them
// compiles for its own instructions: fourier_transform.cc for the
// baseline, fourier_transform_avx2.cc for AVX2. The same operations in the
// same order either way, and no fused multiply-adds: the same bits.
//
// From the input in order to the output in bit-reversed order: where the
// length is an odd power of two, one pass of radix 2 over the whole, then
// passes of radix 4 over groups of n points, a quarter as wide each time,
// down to groups of 4, whose twiddles are all 1. The transform from the
// bit-reversed order runs the same passes backwards.
#ifndef QUORVEL_CODECS_FOURIER_PASSES_H_
#define QUORVEL_CODECS_FOURIER_PASSES_H_

#include <cstddef>

#include "codecs/fourier_transform.h"

// Of internal linkage: each build of the passes keeps its own.
namespace {

// True where the length is an odd power of two, and so takes a pass of
// radix 2.
inline bool takesRadix2Pass(size_t size) {
  size_t passes = 0;
  for (size_t n = 1; n < size; n *= 2)
    ++passes;
  return passes % 2 == 1;
}

// The widest group of the passes of radix 4.
inline size_t widestGroup(size_t size) { return takesRadix2Pass(size) ? size / 2 : size; }

// Where the twiddles of the pass of radix 4 over groups of n points begin,
// after those of the pass of radix 2, where there is one.
inline size_t twiddlesOfPass(size_t size, size_t n) {
  size_t at = takesRadix2Pass(size) ? size / 2 : 0;
  for (size_t wider = widestGroup(size); wider > n; wider /= 4)
    at += 3 * (wider / 4);
  return at;
}

// The groups of four of the last pass, twiddles all 1: a, b, c, d become
// (a + c) + (b + d), (a + c) - (b + d), (a - c) - i (b - d),
// (a - c) + i (b - d).
inline void lastPassToScrambled(size_t size, double* re, double* im) {
  for (size_t s = 0; s < size; s += 4) {
    const double sacR = re[s] + re[s + 2], sacI = im[s] + im[s + 2];
    const double dacR = re[s] - re[s + 2], dacI = im[s] - im[s + 2];
    const double sbdR = re[s + 1] + re[s + 3], sbdI = im[s + 1] + im[s + 3];
    const double dbdR = re[s + 1] - re[s + 3], dbdI = im[s + 1] - im[s + 3];
    re[s] = sacR + sbdR;
    im[s] = sacI + sbdI;
    re[s + 1] = sacR - sbdR;
    im[s + 1] = sacI - sbdI;
    re[s + 2] = dacR + dbdI;
    im[s + 2] = dacI - dbdR;
    re[s + 3] = dacR - dbdI;
    im[s + 3] = dacI + dbdR;
  }
}

// Groups of four quarters a, b, c, d become, by decimation in frequency,
// (a + c) + (b + d); ((a + c) - (b + d)) w^2k; ((a - c) - i (b - d)) w^k;
// ((a - c) + i (b - d)) w^3k: the output of two passes of radix 2.
inline void passesToScrambled(const FourierTransform& transform, double* real,
                              double* imaginary) {
  const size_t size = transform.size;
  if (takesRadix2Pass(size)) {
    const size_t half = size / 2;
    const double* __restrict wr = transform.twiddleReal.data();
    const double* __restrict wi = transform.twiddleImaginary.data();
    double* __restrict ar = real;
    double* __restrict ai = imaginary;
    double* __restrict br = real + half;
    double* __restrict bi = imaginary + half;
    for (size_t k = 0; k < half; ++k) {
      const double dr = ar[k] - br[k], di = ai[k] - bi[k];
      ar[k] += br[k];
      ai[k] += bi[k];
      br[k] = dr * wr[k] - di * wi[k];
      bi[k] = dr * wi[k] + di * wr[k];
    }
  }
  for (size_t n = widestGroup(size); n > 4; n /= 4) {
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
  lastPassToScrambled(size, real, imaginary);
}

// The first pass from the bit-reversed order, twiddles all 1: p, q, r, s
// become (p + q) + (r + s), (p - q) - i (r - s), (p + q) - (r + s),
// (p - q) + i (r - s).
inline void firstPassFromScrambled(size_t size, double* re, double* im) {
  for (size_t s = 0; s < size; s += 4) {
    const double spqR = re[s] + re[s + 1], spqI = im[s] + im[s + 1];
    const double dpqR = re[s] - re[s + 1], dpqI = im[s] - im[s + 1];
    const double srsR = re[s + 2] + re[s + 3], srsI = im[s + 2] + im[s + 3];
    const double drsR = re[s + 2] - re[s + 3], drsI = im[s + 2] - im[s + 3];
    re[s] = spqR + srsR;
    im[s] = spqI + srsI;
    re[s + 2] = spqR - srsR;
    im[s + 2] = spqI - srsI;
    re[s + 1] = dpqR + drsI;
    im[s + 1] = dpqI - drsR;
    re[s + 3] = dpqR - drsI;
    im[s + 3] = dpqI + drsR;
  }
}

// The same passes in the other order, by decimation in time: quarters
// p, q, r, s, turned to q w^2k, r w^k, s w^3k, become (p + q) + (r + s);
// (p - q) - i (r - s); (p + q) - (r + s); (p - q) + i (r - s).
inline void passesFromScrambled(const FourierTransform& transform, double* real,
                                double* imaginary) {
  const size_t size = transform.size;
  firstPassFromScrambled(size, real, imaginary);
  for (size_t n = 16; n <= widestGroup(size); n *= 4) {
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
  if (takesRadix2Pass(size)) {
    const size_t half = size / 2;
    const double* __restrict wr = transform.twiddleReal.data();
    const double* __restrict wi = transform.twiddleImaginary.data();
    double* __restrict ar = real;
    double* __restrict ai = imaginary;
    double* __restrict br = real + half;
    double* __restrict bi = imaginary + half;
    for (size_t k = 0; k < half; ++k) {
      const double r = br[k] * wr[k] - bi[k] * wi[k];
      const double i = br[k] * wi[k] + bi[k] * wr[k];
      br[k] = ar[k] - r;
      bi[k] = ai[k] - i;
      ar[k] += r;
      ai[k] += i;
    }
  }
}

}  // namespace

/// The passes built for AVX2, where this build has them: true where they
/// ran (the processor has AVX2).
bool passesToScrambledAvx2(const FourierTransform& transform, double* real, double* imaginary);
bool passesFromScrambledAvx2(const FourierTransform& transform, double* real, double* imaginary);

#endif  // QUORVEL_CODECS_FOURIER_PASSES_H_
