// The names of the temporary files that runs write, on every platform
// alike, so that the clean-up of a later run removes exactly those.
#ifndef QUORVEL_PLATFORM_TEMPORARY_NAMES_H_
#define QUORVEL_PLATFORM_TEMPORARY_NAMES_H_

#include <cstdint>
#include <string>

/// "quorvel-<pid>-<attempt>.tmp".
std::string temporaryName(uint64_t pid, int attempt);

/// True for exactly the names that temporaryName makes: the pid above 0
/// and at most 2^32 - 1, both numbers digits alone, with no sign, blank or
/// leading zero.
bool isTemporaryName(const std::string& name);

#endif  // QUORVEL_PLATFORM_TEMPORARY_NAMES_H_
