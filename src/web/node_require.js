// Outside the module's factory: this Emscripten writes its node support for CommonJS, so an ES
// module in node gets the `require` and `__dirname` it uses from here. Browsers and workers skip
// it; the module name is held in a variable so that bundlers for the web leave it alone.
let require, __dirname;
if (typeof process == "object" && typeof process.versions == "object" && process.versions.node) {
  const nodeModule = "module";
  const { createRequire } = await import(nodeModule);
  require = createRequire(import.meta.url);
  __dirname = require("path").dirname(require("url").fileURLToPath(import.meta.url));
}
