# Writes the worker's code (the converter's JavaScript, then the worker's
# own script) as the body of one function that the page loads with a plain
# script tag: the page makes its workers from that function's source, as a
# Blob URL, which works from file:// where a worker script file does not.
# The WebAssembly goes beside it in hex, for the page to compile once.
file(READ "${MODULE}" module)
file(READ "${WORKER}" worker)
file(READ "${WASM}" wasm HEX)
file(WRITE "${OUTPUT}" "// Generated from the compiled converter and worker.js.\nvar quorvelWorkerCode = function () {\n${module}\n${worker}\n};\nvar quorvelWasmHex = '${wasm}';\n")
