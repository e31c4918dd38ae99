// stb_vorbis's code, as its author ships it: one file of its own, compiled
// without this project's warnings, which are not its author's.
#define STB_VORBIS_NO_STDIO
#include "stb_vorbis.h"
