// Source text as the window keeps it: Windows-1252 bytes with CR LF line ends in files, LF in
// the editor. The module converts, as the window does.

import type { SourceEncoding } from "../../src/web/korin";
import { loadedKorin } from "./korin";

/// The largest file Open... takes, as the window's reader.
export const kReadLimit = 64 * 1024 * 1024;

/// A file's bytes as editor text, Windows-1252 unless told otherwise: CR LF, a lone CR and a
/// lone LF each end a line.
export function fromFileBytes(
  bytes: Uint8Array,
  encoding: SourceEncoding = "windows-1252",
): string {
  return loadedKorin().sourceFromBytes(bytes, encoding);
}

/// Editor text as the bytes the window saves: Windows-1252 with CR LF line ends.
export function toFileBytes(text: string): Uint8Array<ArrayBuffer> {
  return loadedKorin().sourceToBytes(text);
}

/// Editor text as the core reads it: lines separated by CR LF.
export function toCoreText(text: string): string {
  return text.replace(/\n/g, "\r\n");
}

/// Why a file cannot be opened as source, or null when it can. A NUL byte marks a binary file,
/// which no source holds.
export function unreadableReason(bytes: Uint8Array): string | null {
  if (bytes.length > kReadLimit) {
    return "File too large (the limit is 64 MiB)";
  }
  if (bytes.includes(0)) {
    return "Not a text file";
  }
  return null;
}

export function download(name: string, bytes: Uint8Array<ArrayBuffer>, type: string): void {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}
