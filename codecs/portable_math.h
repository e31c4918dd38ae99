// sin, cos, exp, log and pow of plain arithmetic and the exact floor,
// frexp and ldexp alone: the C library's last bits differ between glibc,
// mingw's runtime and the browser's, and a table built from them one bit
// off moves a sample by one. Every build gets the same bits from these.
// Their callers compile without fused multiply-adds for the same reason.
#ifndef QUORVEL_CODECS_PORTABLE_MATH_H_
#define QUORVEL_CODECS_PORTABLE_MATH_H_

/// pi to a double's precision, in every build.
const double kPortablePi = 3.14159265358979323846;

/// sin(x), within an ulp or two for |x| up to about a million.
double portableSin(double x);
/// cos(x), as portableSin.
double portableCos(double x);
/// e to the x.
double portableExp(double x);
/// The natural logarithm; -inf at 0, NaN below.
double portableLog(double x);
/// base to the power: exact by repeated products for whole powers.
double portablePow(double base, double power);

#endif  // QUORVEL_CODECS_PORTABLE_MATH_H_
