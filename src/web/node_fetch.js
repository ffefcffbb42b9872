// Inside the module's factory, before it looks for korin.wasm. This Emscripten fetches the file
// whenever `fetch` exists, which node has, but node's fetch takes no file paths: under node the
// factory reads the file beside the module with its file system instead.
var fetch =
  typeof process == "object" && typeof process.versions == "object" && process.versions.node
    ? undefined
    : globalThis.fetch;
if (!fetch && !Module["locateFile"]) {
  Module["locateFile"] = (file, directory) => directory + file;
}
