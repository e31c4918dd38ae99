#include "codecs/portable_math.h"

#include <cmath>

namespace {

// pi / 2 and ln 2, each in a part of few bits, so that a small multiple
// of it is exact, and the rest.
const double kTwoOverPi = 0.63661977236758134308;
const double kHalfPiHigh = 1.57079632673412561417e+00;
const double kHalfPiLow = 6.07710050650619224932e-11;
const double kLn2High = 6.93147180369123816490e-01;
const double kLn2Low = 1.90821492927058770002e-10;

// sin(r) and cos(r) for |r| <= pi / 4, by their Taylor series in Horner's
// form, far past the last bit.
double sineNearZero(double r) {
  const double r2 = r * r;
  double t = 1.0;
  for (int n = 23; n >= 3; n -= 2)
    t = 1.0 - r2 / (double(n - 1) * double(n)) * t;
  return r * t;
}

double cosineNearZero(double r) {
  const double r2 = r * r;
  double t = 1.0;
  for (int n = 22; n >= 2; n -= 2)
    t = 1.0 - r2 / (double(n - 1) * double(n)) * t;
  return t;
}

// The sine of x moved on by quarter turns of pi / 2.
double sineOfTurned(double x, long quarterTurns) {
  const double k = std::floor(x * kTwoOverPi + 0.5);
  const double r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
  switch (((static_cast<long>(k) + quarterTurns) % 4 + 4) % 4) {
    case 0: return sineNearZero(r);
    case 1: return cosineNearZero(r);
    case 2: return -sineNearZero(r);
    default: return -cosineNearZero(r);
  }
}

}  // namespace

double portableSin(double x) { return sineOfTurned(x, 0); }
double portableCos(double x) { return sineOfTurned(x, 1); }

double portableExp(double x) {
  const double k = std::floor(x / kLn2High + 0.5);
  const double r = (x - k * kLn2High) - k * kLn2Low;
  double t = 1.0;
  for (int n = 24; n >= 1; --n)
    t = 1.0 + r / n * t;
  return std::ldexp(t, static_cast<int>(k));
}

double portableLog(double x) {
  if (!(x > 0))
    return x == 0 ? -HUGE_VAL : NAN;
  int exponent = 0;
  double m = std::frexp(x, &exponent);
  if (m < 0.70710678118654752440) {
    m *= 2;
    --exponent;
  }
  // log m = 2 atanh s, s = (m - 1) / (m + 1), |s| < 0.172.
  const double s = (m - 1) / (m + 1), s2 = s * s;
  double t = 0.0;
  for (int n = 41; n >= 3; n -= 2)
    t = (1.0 / n + t) * s2;
  const double logM = 2 * s * (1.0 + t);
  return exponent * kLn2High + (logM + exponent * kLn2Low);
}

// The decoder raises whole numbers to whole powers: exact by repeated
// products where the result fits a double's bits.
double portablePow(double base, double power) {
  if (power == std::floor(power) && std::fabs(power) <= 1024) {
    double result = 1.0, factor = base;
    for (long n = static_cast<long>(std::fabs(power)); n > 0; n >>= 1) {
      if (n & 1)
        result *= factor;
      factor *= factor;
    }
    return power < 0 ? 1.0 / result : result;
  }
  return portableExp(power * portableLog(base));
}
