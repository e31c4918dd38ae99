// Writes a CAU file from a wave file that the probe accepted: the header,
// made from the fields at their fixed offsets, then the sample bytes
// unchanged.
#ifndef QUORVEL_CONVERTER_CAU_WRITER_H_
#define QUORVEL_CONVERTER_CAU_WRITER_H_

#include <string>

#include "base/conversion_outcome.h"
#include "converter/plain_drop_samples.h"
#include "converter/wave_probe.h"
#include "formats/cau_header.h"

/// The header of the CAU file made from a wave file of kind (Pcm or Adpcm).
CauHeader cauHeaderFor(SourceKind kind, const PlainDropFields& wave);

/// Makes the CAU file at outputPath from the wave file at inputPath, of
/// kind Pcm or Adpcm: the header, then the sample bytes unchanged. The file
/// is built where nobody sees it and takes outputPath's name only once
/// complete, so an existing file there is either replaced whole or left as
/// it was. Returns Converted, InputUnreadable, InputDamaged or
/// OutputUnwritable.
ConversionOutcome writeCauFile(const std::string& inputPath,
                               const std::string& outputPath, SourceKind kind);

#endif  // QUORVEL_CONVERTER_CAU_WRITER_H_
