// "Korin: Assemble": the three files of an assembly, written beside the source as korin-cli asm
// writes them, each to a temporary file first and renamed over the old one, so that a failed
// write never leaves a half-written file or a set that mixes two programs.
import { randomBytes } from "node:crypto";
import { rename, rm, writeFile } from "node:fs/promises";
import * as path from "node:path";
import type { OutputFiles } from "../../../src/web/korin";
import { outputNames } from "./outputNames";

export type AssembleReply =
  { ok: true; words: number } | { ok: false; line: number; message: string };

export { outputNames };

export async function writeOutputFiles(files: OutputFiles, directory: string): Promise<void> {
  const suffix = `.${randomBytes(6).toString("hex")}.tmp`;
  const entries = Object.entries(outputNames) as [keyof OutputFiles, string][];
  const temporary = entries.map(([, name]) => path.join(directory, name + suffix));
  try {
    await Promise.all(entries.map(([key], index) => writeFile(temporary[index]!, files[key])));
    for (const [index, [, name]] of entries.entries()) {
      await rename(temporary[index]!, path.join(directory, name));
    }
  } finally {
    await Promise.all(temporary.map((file) => rm(file, { force: true })));
  }
}
