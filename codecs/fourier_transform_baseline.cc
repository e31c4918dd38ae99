// Where the build has no AVX2 (the browser's): the baseline passes alone.
#include "codecs/fourier_passes.h"

bool passesToScrambledAvx2(const FourierTransform&, double*, double*) { return false; }

bool passesFromScrambledAvx2(const FourierTransform&, double*, double*) { return false; }
