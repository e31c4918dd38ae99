// stb_vorbis's code, as its author ships it: one file of its own, compiled
// without this project's warnings, which are not its author's.
//
// The decoder builds its tables (the window, the transform's twiddles, the
// codebooks' lattices) with sin, cos, exp, log and pow: here they are the
// portable ones, so that every build decodes a file to the same samples.
// The file is compiled without fused multiply-adds for the same reason,
// and with one pi.
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "codecs/portable_math.h"

// The decoder falls back on a pi of float precision where the C library
// leaves M_PI out (mingw's, in ISO C++): a double's pi in every build.
#undef M_PI
#define M_PI 3.14159265358979323846

#define sin(x) portableSin(x)
#define cos(x) portableCos(x)
#define exp(x) portableExp(x)
#define log(x) portableLog(x)
#define pow(x, y) portablePow(x, y)

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PULLDATA_API
#include "stb_vorbis.h"
