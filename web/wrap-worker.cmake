# Writes the worker's code (the compiled module, then the worker's own
# script) as the body of one function that the page loads with a plain
# script tag: the page makes its worker from that function's source, as a
# Blob URL, which works from file:// where a worker script file does not.
file(READ "${MODULE}" module)
file(READ "${WORKER}" worker)
file(WRITE "${OUTPUT}" "// Generated from the compiled converter and worker.js.\nvar quorvelWorkerCode = function () {\n${module}\n${worker}\n};\n")
