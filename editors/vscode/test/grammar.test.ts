// The TextMate grammar, run by the editor's own engine (vscode-textmate on Oniguruma): the colours
// a file has before the language server's tokens arrive.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import * as path from "node:path";
import { test } from "node:test";
import * as oniguruma from "vscode-oniguruma";
import * as textmate from "vscode-textmate";

const root = path.join(__dirname, "../..");

async function grammar(): Promise<textmate.IGrammar> {
  const wasm = readFileSync(require.resolve("vscode-oniguruma/release/onig.wasm"));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.length));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async () =>
      textmate.parseRawGrammar(
        readFileSync(path.join(root, "syntaxes/korin.tmLanguage.json"), "utf8"),
        "korin.tmLanguage.json",
      ),
  });
  return (await registry.loadGrammar("source.korin"))!;
}

/** Each token of a line that has a scope beyond the file's, with its last scope's first word. */
function scopes(rules: textmate.IGrammar, line: string): [string, string][] {
  return rules
    .tokenizeLine(line, textmate.INITIAL)
    .tokens.filter((token) => token.scopes.length > 1)
    .map((token) => [
      line.slice(token.startIndex, token.endIndex),
      token.scopes[token.scopes.length - 1]!.split(".").slice(0, 2).join("."),
    ]);
}

test("the grammar colours labels, mnemonics, registers, literals, references and comments", async () => {
  const rules = await grammar();
  const table: [string, [string, string][]][] = [
    [
      "loop    STR r0 r1   ' a black point",
      [
        ["loop", "entity.name"],
        ["STR", "keyword.other"],
        ["r0", "variable.language"],
        ["r1", "variable.language"],
        ["' a black point", "comment.line"],
      ],
    ],
    [
      "        addeq r1, r2, #&f",
      [
        ["addeq", "keyword.other"],
        ["r1", "variable.language"],
        ["r2", "variable.language"],
        ["#&f", "constant.numeric"],
      ],
    ],
    [
      "        bl box ! / call",
      [
        ["bl", "keyword.other"],
        ["box", "entity.name"],
        ["!", "keyword.operator"],
        ["/ call", "comment.line"],
      ],
    ],
    ["        foo r1", []],
  ];
  for (const [line, expected] of table) {
    assert.deepEqual(
      scopes(rules, line).filter(([text]) => text.trim() !== ""),
      expected,
      line,
    );
  }
});
