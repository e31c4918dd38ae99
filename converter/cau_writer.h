// Writes a CAU file from a wave file that the probe accepted.
#ifndef QUORVEL_CONVERTER_CAU_WRITER_H_
#define QUORVEL_CONVERTER_CAU_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/cau_header.h"
#include "converter/conversion_outcome.h"
#include "converter/wave_probe.h"
#include "platform/platform.h"

/// Makes the CAU file at outputPath from the wave file at inputPath, of
/// kind Pcm or Adpcm: the header, then the sample bytes unchanged. The file
/// is built where nobody sees it and takes outputPath's name only once
/// complete, so an existing file there is either replaced whole or left as
/// it was. Returns Converted, InputUnreadable, InputDamaged or
/// OutputUnwritable.
ConversionOutcome writeCauFile(const std::string& inputPath,
                               const std::string& outputPath, SourceKind kind);

/// The same for samples already found: header, then header.dataBytes bytes
/// of in from dataOffset, copied unchanged. Returns Converted, InputDamaged
/// (in ended early) or OutputUnwritable.
ConversionOutcome writeCauFromSamples(const InputFile& in, uint64_t dataOffset,
                                      const CauHeader& header,
                                      const std::string& outputPath);

/// Writes header (headerLength bytes), then count bytes of in from offset
/// unchanged, and a zero byte after an odd count when padToEven is set (as
/// a RIFF chunk wants), into a file that takes outputPath's name only once
/// complete. A file already there is replaced when replace is set, and
/// kept when not (WaveExists). Returns Converted, InputDamaged (in ended
/// early), OutputUnwritable or WaveExists.
ConversionOutcome writeHeaderAndSamples(const InputFile& in, uint64_t offset,
                                        uint64_t count, const unsigned char* header,
                                        size_t headerLength, bool padToEven,
                                        const std::string& outputPath, bool replace);

#endif  // QUORVEL_CONVERTER_CAU_WRITER_H_
