// The requests of the Test Explorer to the language server, which grades on its core as
// korin-cli test does: "korin/testCases" reads a test file's cases, "korin/grade" runs them on a
// program. Bytes cross as base64, so that the same requests serve the desktop (stdio) and VS Code
// for the Web (a worker).
import type { GradedCase, TestCaseEntry } from "../../../src/web/korin";

export interface TestCasesParams {
  /** The bytes of the test file, and its name in messages (its folder is the program's). */
  tests: string;
  testFile: string;
}

/** A test file's cases and the images it names; or why it cannot be used. */
export type TestCasesReply =
  { ok: true; cases: TestCaseEntry[]; images: string[] } | { ok: false; message: string };

export interface GradeParams extends TestCasesParams {
  /** The program's name in messages and the bytes of its file, or the text of its editor. */
  program: { name: string; bytes?: string; text?: string };
  /** The files of the images the test file names, by the names it gives them. */
  images: Record<string, string>;
}

/** A graded case with its pictures as base64. */
export type WireCase = Omit<GradedCase, "lcdDiff" | "lcdActual"> & {
  lcdDiff?: string;
  lcdActual?: string;
};

export type GradeReply = { ok: true; cases: WireCase[] } | { ok: false; message: string };

export function toBase64(bytes: Uint8Array): string {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(text);
}

/** The bytes of a base64 text; throws "not base64" for another text. */
export function fromBase64(text: string): Uint8Array {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    throw new Error("not base64");
  }
  return Uint8Array.from(binary, (character) => character.charCodeAt(0));
}
