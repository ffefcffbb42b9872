// What the language server knows about a source text, read through the core's own line
// colouring: a token is a label, a reference or a register exactly when the assembler takes it as
// one, so go to definition, references and rename follow the assembler and never a guess.
import type { Span, SpanKind } from "../../../src/web/korin";
import { sourceLines } from "./core";

export interface Token {
  line: number; // 0-based
  start: number; // UTF-16 column in the line
  length: number;
  kind: SpanKind;
  text: string;
}

export interface LineColouring {
  spans(line: string): Span[];
}

export function tokensOfLine(core: LineColouring, line: string, lineNumber: number): Token[] {
  return core.spans(line).map((span) => ({
    line: lineNumber,
    start: span.start,
    length: span.length,
    kind: span.kind,
    text: line.slice(span.start, span.start + span.length),
  }));
}

export function tokensOfText(core: LineColouring, text: string): Token[] {
  return sourceLines(text).flatMap((line, index) => tokensOfLine(core, line, index));
}

/** The assembler lower-cases every line before it reads it, so labels match without case. */
export function labelKey(name: string): string {
  return name.toLowerCase();
}

function isLabelToken(token: Token): boolean {
  return token.kind === "label" || token.kind === "labelReference";
}

export function tokenAt(tokens: Token[], line: number, character: number): Token | undefined {
  return tokens.find(
    (token) =>
      token.line === line && token.start <= character && character <= token.start + token.length,
  );
}

/** The label under the cursor and every definition of and reference to it. */
export function labelOccurrences(
  tokens: Token[],
  line: number,
  character: number,
): { name: string; definitions: Token[]; references: Token[] } | undefined {
  const here = tokenAt(tokens, line, character);
  if (!here || !isLabelToken(here)) {
    return undefined;
  }
  const key = labelKey(here.text);
  const same = tokens.filter((token) => isLabelToken(token) && labelKey(token.text) === key);
  return {
    name: here.text,
    definitions: same.filter((token) => token.kind === "label"),
    references: same.filter((token) => token.kind === "labelReference"),
  };
}

/** The definition of another label that a new name would be the same label as, if any. */
export function takenLabel(tokens: Token[], renamed: string, newName: string): Token | undefined {
  const key = labelKey(newName);
  return key === labelKey(renamed)
    ? undefined
    : tokens.find((token) => token.kind === "label" && labelKey(token.text) === key);
}

/**
 * What the word at a column of a line is, as the assembler reads the line: a label (a word in
 * column one is one), the mnemonic, a branch's target, another operand, or nothing to complete
 * (a comment).
 */
export type CompletionPlace = "label" | "mnemonic" | "target" | "operand" | "none";

export function completionPlace(line: string, character: number): CompletionPlace {
  const before = line.slice(0, character);
  if (!/\s/.test(before) && !/^\s/.test(line)) {
    return "label";
  }
  // The label, if any, then the words up to the cursor; the last is the one being typed.
  const words = before
    .replace(/^\S+/, "")
    .trim()
    .split(/[\s,]+/)
    .filter((word) => word !== "");
  if (/[\s,]$/.test(before)) {
    words.push("");
  }
  const [mnemonic = "", ...operands] = words;
  if (operands.length === 0) {
    return "mnemonic";
  }
  if (operands.some((word) => /^['/-]/.test(word))) {
    return "none";
  }
  if (/^b/i.test(mnemonic)) {
    return operands.length === 1 ? "target" : "none";
  }
  return "operand";
}

/** The columns of the examples' layout: the instruction after a label, then the comment. */
const instructionColumn = 8;
const commentColumn = 27;

/**
 * A line laid out as the examples are: the label in column one, the instruction from column 9
 * with one blank between its words, the comment from column 28 (or one blank after the
 * instruction). Only blanks change; the tokens are the module's reading of the line.
 */
export function formatLine(core: LineColouring, line: string): string {
  if (line.trim() === "") {
    return "";
  }
  const label = /^\S+/.exec(line)?.[0] ?? "";
  const comment = core
    .spans(line)
    .find(
      (span) => span.kind === "ignored" && /^['/-]/.test(line.slice(span.start)) && span.start > 0,
    );
  const commentText = comment ? line.slice(comment.start).trimEnd() : "";
  const instruction = line
    .slice(label.length, comment?.start ?? line.length)
    .trim()
    .replace(/\s+/g, " ");
  let text = label;
  if (instruction !== "") {
    text =
      (label.length < instructionColumn ? label.padEnd(instructionColumn) : label + " ") +
      instruction;
  }
  if (commentText !== "") {
    text = (text.length < commentColumn ? text.padEnd(commentColumn) : text + " ") + commentText;
  }
  return text;
}

/** The first line of each run of two or more lines that end in a comment, and the last. */
export function commentBlocks(
  tokens: Token[],
  lineCount: number,
): { start: number; end: number }[] {
  const commented = new Array<boolean>(lineCount).fill(false);
  for (const token of tokens) {
    if (token.kind === "ignored" && /^['/-]/.test(token.text)) {
      commented[token.line] = true;
    }
  }
  const blocks: { start: number; end: number }[] = [];
  let start = -1;
  for (let line = 0; line <= lineCount; line++) {
    if (line < lineCount && commented[line]) {
      if (start < 0) {
        start = line;
      }
    } else {
      if (start >= 0 && line - 1 > start) {
        blocks.push({ start, end: line - 1 });
      }
      start = -1;
    }
  }
  return blocks;
}
