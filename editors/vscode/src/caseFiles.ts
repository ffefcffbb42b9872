// The files the debug adapter reads: a program, and a test file with the pictures it names, each
// read as korin-cli reads it.
import { constants } from "node:fs";
import { open } from "node:fs/promises";
import * as path from "node:path";
import { getSystemErrorMap } from "node:util";
import type { Korin } from "../../../src/web/korin";
import { decodeSource } from "./core";
import { lcdPixels } from "./lcdImages";

/** The system's reason for a failed file operation, as korin-cli words it. */
function systemReason(error: unknown): string {
  const errno = (error as NodeJS.ErrnoException).errno;
  const reason = errno === undefined ? undefined : getSystemErrorMap().get(errno)?.[1];
  return reason ? reason[0]!.toUpperCase() + reason.slice(1) : (error as Error).message;
}

/**
 * The bytes of a source file, or why it is not read: korin-cli's rules, from the module. The file
 * is opened without blocking (a FIFO waits for no writer) and looked at before a byte is read.
 */
export async function readSource(korin: Korin, file: string): Promise<Buffer | string> {
  let handle;
  try {
    handle = await open(file, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOCTTY);
  } catch (error) {
    return systemReason(error);
  }
  try {
    const status = await handle.stat();
    const refused = korin.readRefusal(status.isFile(), status.size);
    if (refused) {
      return refused;
    }
    // Room for one byte more shows whether the file has grown since.
    let bytes = Buffer.alloc(status.size + 1);
    let total = 0;
    for (;;) {
      const { bytesRead } = await handle.read(bytes, total, bytes.length - total);
      total += bytesRead;
      const grown = korin.readRefusal(true, total);
      if (grown) {
        return grown;
      }
      if (bytesRead === 0 || total < bytes.length) {
        return bytes.subarray(0, total);
      }
      bytes = Buffer.concat([bytes, Buffer.alloc(bytes.length)]);
    }
  } catch (error) {
    return systemReason(error);
  } finally {
    await handle.close();
  }
}

/** A test file's text with the pictures it names as grey levels, as the module takes them. */
export interface CaseFiles {
  tests: string;
  /** The test file's name, for the module's messages. */
  testFile: string;
  images: Record<string, Uint8Array>;
}

/**
 * A test file and every picture it names, read as the grader reads them (the pictures beside the
 * test file, PNG only); what is wrong, naming the file, when one cannot be used.
 */
export async function caseFiles(korin: Korin, file: string): Promise<CaseFiles | string> {
  const bytes = await readSource(korin, file);
  if (typeof bytes === "string") {
    return `Cannot read ${file}: ${bytes}`;
  }
  const tests = decodeSource(bytes);
  const testFile = path.basename(file);
  const images: Record<string, Uint8Array> = {};
  for (const name of korin.testImages(tests, testFile)) {
    const picture = await readSource(korin, path.resolve(path.dirname(file), name));
    if (typeof picture === "string") {
      return `${testFile}: cannot read ${name}: ${picture}`;
    }
    try {
      images[name] = await lcdPixels(picture, name);
    } catch (error) {
      return `${testFile}: ${(error as Error).message}`;
    }
  }
  return { tests, testFile, images };
}
