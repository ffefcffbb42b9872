// Rewrites a .vsix so that every build of one commit gives the same bytes: the entries sorted by
// name (the package's two manifests first), each dated SOURCE_DATE_EPOCH (the last commit's time,
// from the Makefile) and stored with the same permissions. vsce dates them by the files'
// modification times and the build's clock.
// Usage: node reproducible.mjs FILE.vsix
process.env.TZ = "UTC"; // zip dates are local times
import { readFileSync, renameSync, createWriteStream } from "node:fs";
import yauzl from "yauzl";
import yazl from "yazl";

const [file] = process.argv.slice(2);
const epoch = Number(process.env.SOURCE_DATE_EPOCH ?? 315532800);
// Zip dates begin in 1980.
const date = new Date(Math.max(epoch, 315532800) * 1000);
const first = ["[Content_Types].xml", "extension.vsixmanifest"];

const entries = await new Promise((resolve, reject) => {
  const read = new Map();
  yauzl.fromBuffer(readFileSync(file), { lazyEntries: true }, (error, zip) => {
    if (error) {
      reject(error);
      return;
    }
    zip.on("entry", (entry) => {
      if (entry.fileName.endsWith("/")) {
        zip.readEntry();
        return;
      }
      zip.openReadStream(entry, (streamError, stream) => {
        if (streamError) {
          reject(streamError);
          return;
        }
        const chunks = [];
        stream.on("data", (chunk) => chunks.push(chunk));
        stream.on("end", () => {
          read.set(entry.fileName, Buffer.concat(chunks));
          zip.readEntry();
        });
      });
    });
    zip.on("end", () => resolve(read));
    zip.on("error", reject);
    zip.readEntry();
  });
});

const rank = (name) => (first.includes(name) ? first.indexOf(name) : first.length);
const names = [...entries.keys()].sort((a, b) => rank(a) - rank(b) || (a < b ? -1 : a > b));
const zip = new yazl.ZipFile();
for (const name of names) {
  zip.addBuffer(entries.get(name), name, { mtime: date, mode: 0o100644, compress: true });
}
zip.end();
const temporary = `${file}.tmp`;
await new Promise((resolve, reject) => {
  zip.outputStream.pipe(createWriteStream(temporary)).on("close", resolve).on("error", reject);
});
renameSync(temporary, file);
