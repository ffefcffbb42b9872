// The three output files of an assembly in one archive, for a single download. The archive is
// the same bytes for the same files: every entry has one fixed date, and the entries come in
// one order.

import { zipSync } from "fflate";
import type { OutputFiles } from "./protocol";

/// The archive's name in the downloads.
export const kOutputZip = "program.zip";

/// The date of every entry: the first a ZIP archive can hold, in local time as ZIP dates are.
const kEntryDate = new Date(1980, 0, 1);

/// progH.bin, progL.bin and progbin.txt, as the separate downloads give them.
export function outputZip(files: OutputFiles): Uint8Array<ArrayBuffer> {
  return zipSync(
    { "progH.bin": files.progH, "progL.bin": files.progL, "progbin.txt": files.progbin },
    { level: 6, mtime: kEntryDate },
  );
}
