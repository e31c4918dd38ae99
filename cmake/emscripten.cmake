# Compiles for the browser with the emscripten found on PATH (Debian's
# package emscripten): its own toolchain file stands beside the real emcc.
find_program(QUORVEL_EMCC emcc REQUIRED)
file(REAL_PATH "${QUORVEL_EMCC}" QUORVEL_EMCC_REAL)
get_filename_component(QUORVEL_EMSCRIPTEN_ROOT "${QUORVEL_EMCC_REAL}" DIRECTORY)
include("${QUORVEL_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
