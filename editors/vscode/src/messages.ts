// The language server's end of the wire, read with care: a message whose header has no usable
// Content-Length, whose body is no JSON-RPC object, or a document notification whose fields have
// the wrong types is answered with a JSON-RPC error and dropped, and reading goes on at the next
// message. An error that cannot name a request (a notification, a broken frame) carries id null.
import { Transform, type TransformCallback } from "node:stream";
import { ErrorCodes } from "vscode-jsonrpc/node";

/** The largest body read: a source the core would read (64 MiB) with room for its escapes. */
export const messageLimit = 256 << 20;
/** A header is a few short lines; longer is no header. */
const headerLimit = 8192;

export interface Refusal {
  id: number | string | null;
  code: number;
  message: string;
}

const headerEnd = Buffer.from("\r\n\r\n", "latin1");

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isPosition(value: unknown): boolean {
  return isObject(value) && Number.isInteger(value.line) && Number.isInteger(value.character);
}

/** Why the params of a document notification cannot be used, or undefined when they can. */
function badDocumentParams(method: string, params: unknown): string | undefined {
  if (!isObject(params) || !isObject(params.textDocument)) {
    return "params.textDocument must be an object";
  }
  const document = params.textDocument;
  if (typeof document.uri !== "string") {
    return "textDocument.uri must be a string";
  }
  switch (method) {
    case "textDocument/didOpen":
      if (typeof document.text !== "string") {
        return "textDocument.text must be a string";
      }
      if (typeof document.languageId !== "string" || !Number.isInteger(document.version)) {
        return "textDocument needs a languageId string and an integer version";
      }
      return undefined;
    case "textDocument/didChange": {
      const changes = params.contentChanges;
      if (!Number.isInteger(document.version) || !Array.isArray(changes)) {
        return "didChange needs an integer textDocument.version and contentChanges";
      }
      const bad = changes.some(
        (change) =>
          !isObject(change) ||
          typeof change.text !== "string" ||
          (change.range !== undefined &&
            !(
              isObject(change.range) &&
              isPosition(change.range.start) &&
              isPosition(change.range.end)
            )),
      );
      return bad ? "each content change needs a text string and at most a range" : undefined;
    }
    default:
      return undefined;
  }
}

const documentNotifications = new Set([
  "textDocument/didOpen",
  "textDocument/didChange",
  "textDocument/didClose",
  "textDocument/didSave",
]);

/** What is wrong with a message's body, or undefined for one to pass on. */
export function refusalOf(body: Buffer): Refusal | undefined {
  let message: unknown;
  try {
    message = JSON.parse(body.toString("utf8"));
  } catch (error) {
    return {
      id: null,
      code: ErrorCodes.ParseError,
      message: `no JSON: ${(error as Error).message}`,
    };
  }
  if (!isObject(message) || message.jsonrpc !== "2.0") {
    return { id: null, code: ErrorCodes.InvalidRequest, message: "not a JSON-RPC 2.0 message" };
  }
  const id = typeof message.id === "number" || typeof message.id === "string" ? message.id : null;
  if (typeof message.method === "string" && documentNotifications.has(message.method)) {
    const problem = badDocumentParams(message.method, message.params);
    if (problem) {
      return { id, code: ErrorCodes.InvalidParams, message: `${message.method}: ${problem}` };
    }
  }
  return undefined;
}

/**
 * A stream of the messages read from `input` that can be used, each framed again with its
 * Content-Length; every other one goes to `refuse`.
 */
export class CheckedMessages extends Transform {
  private head = Buffer.alloc(0);
  private body: Buffer[] = [];
  private bodyBytes = 0;
  private wanted: number | undefined;
  private lost = false; ///< after a broken frame: skipping to the next header

  constructor(private readonly refuse: (refusal: Refusal) => void) {
    super();
  }

  override _transform(chunk: Buffer, _encoding: BufferEncoding, done: TransformCallback): void {
    if (this.wanted === undefined) {
      this.head = Buffer.concat([this.head, chunk]);
    } else {
      this.body.push(chunk);
      this.bodyBytes += chunk.length;
    }
    this.drain();
    done();
  }

  private drain(): void {
    for (;;) {
      if (this.wanted !== undefined) {
        if (this.bodyBytes < this.wanted) {
          return;
        }
        const all = Buffer.concat(this.body);
        this.takeBody(all.subarray(0, this.wanted));
        this.head = all.subarray(this.wanted);
        this.body = [];
        this.bodyBytes = 0;
        this.wanted = undefined;
      }
      if (this.lost && !this.resynchronise()) {
        return;
      }
      const end = this.head.indexOf(headerEnd);
      if (end < 0) {
        if (this.head.length > headerLimit) {
          this.refuse({
            id: null,
            code: ErrorCodes.ParseError,
            message: "a header of more than 8192 bytes",
          });
          this.head = this.head.subarray(1);
          this.lost = true;
          continue;
        }
        return;
      }
      const header = this.head.subarray(0, end).toString("latin1");
      const length = contentLength(header);
      const rest = this.head.subarray(end + headerEnd.length);
      if (typeof length === "string") {
        this.refuse({ id: null, code: ErrorCodes.ParseError, message: length });
        // Bytes before a good header, as a broken write leaves them, cost only themselves.
        const inner = headerStarts(header).find(
          (at) => typeof contentLength(header.slice(at)) === "number",
        );
        if (inner === undefined) {
          this.head = rest;
          this.lost = true;
        } else {
          this.head = this.head.subarray(inner);
        }
        continue;
      }
      this.wanted = length;
      this.body = [rest];
      this.bodyBytes = rest.length;
      this.head = Buffer.alloc(0);
    }
  }

  private takeBody(body: Buffer): void {
    const refusal = refusalOf(body);
    if (refusal) {
      this.refuse(refusal);
      return;
    }
    this.push(
      Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`, "latin1"), body]),
    );
  }

  /** Drops what comes before the next header; false while none has come yet. */
  private resynchronise(): boolean {
    const at = this.head.toString("latin1").search(headerStart);
    if (at < 0) {
      // Keep what could be the start of a header cut by the chunk's end.
      this.head = this.head.subarray(Math.max(this.head.length - 15, 0));
      return false;
    }
    this.head = this.head.subarray(at);
    this.lost = false;
    return true;
  }
}

const headerStart = /content-(length|type):/i;

/** Where a header could start in the text after its first character. */
function headerStarts(header: string): number[] {
  const starts: number[] = [];
  const search = new RegExp(headerStart.source, "gi");
  for (let found = search.exec(header); found; found = search.exec(header)) {
    if (found.index > 0) {
      starts.push(found.index);
    }
  }
  return starts;
}

/** The body's length a header gives, or why it gives none. */
function contentLength(header: string): number | string {
  let length: number | string = "a header without Content-Length";
  for (const line of header.split("\r\n")) {
    const colon = line.indexOf(":");
    if (colon < 0) {
      return `a header line without a colon: ${JSON.stringify(line.slice(0, 80))}`;
    }
    if (line.slice(0, colon).trim().toLowerCase() !== "content-length") {
      continue;
    }
    const value = line.slice(colon + 1).trim();
    if (!/^\d+$/.test(value)) {
      return `Content-Length must be a number of bytes, not ${JSON.stringify(value.slice(0, 80))}`;
    }
    length = Number(value);
    if (length > messageLimit) {
      return `Content-Length ${value} is more than the ${messageLimit} bytes a message may have`;
    }
  }
  return length;
}
