// Writes a CAU file from a wave file that the probe accepted.
#ifndef QUORVEL_CONVERTER_CAU_WRITER_H_
#define QUORVEL_CONVERTER_CAU_WRITER_H_

#include <string>

#include "converter/conversion_outcome.h"
#include "converter/wave_probe.h"

/// Makes the CAU file at outputPath from the wave file at inputPath, of
/// kind Pcm or Adpcm: the header, then the sample bytes unchanged. The file
/// is built under a temporary name beside outputPath and moved over it only
/// once complete, so an existing file there is either replaced whole or
/// left as it was. Returns Converted, InputUnreadable, InputDamaged or
/// OutputUnwritable.
ConversionOutcome writeCauFile(const std::string& inputPath,
                               const std::string& outputPath, SourceKind kind);

#endif  // QUORVEL_CONVERTER_CAU_WRITER_H_
