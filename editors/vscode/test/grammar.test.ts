// The TextMate grammar, run by the editor's own engine (vscode-textmate on Oniguruma): the colours
// a file has before the language server's tokens arrive.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import * as path from "node:path";
import { test } from "node:test";
import * as oniguruma from "vscode-oniguruma";
import * as textmate from "vscode-textmate";

const root = path.join(__dirname, "../..");

const wasm = readFileSync(require.resolve("vscode-oniguruma/release/onig.wasm"));
const onigLoaded = oniguruma.loadWASM(
  wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.length),
);

function registry(): textmate.Registry {
  return new textmate.Registry({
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
}

async function grammar(from = registry()): Promise<textmate.IGrammar> {
  await onigLoaded;
  return (await from.loadGrammar("source.korin"))!;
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

// The themes VS Code bundles that the tm-themes package holds (Dark Modern is Dark+ with another
// frame; every other bundled theme was looked at in VS Code itself).
// Where the foreground's colour index sits in a token's metadata.
const foregroundMask = 0xff8000;
const foregroundOffset = 15;

const bundledThemes = [
  "dark-plus",
  "light-plus",
  "monokai",
  "red",
  "solarized-dark",
  "solarized-light",
];

test("every bundled theme colours labels and references, apart from mnemonics", async () => {
  const line = "loop    STR r0 r1\n        b loop";
  for (const name of bundledThemes) {
    const theme = JSON.parse(
      readFileSync(require.resolve(`tm-themes/themes/${name}.json`), "utf8"),
    ) as { colors: Record<string, string>; tokenColors: textmate.IRawTheme["settings"] };
    const themed = registry();
    themed.setTheme({
      name,
      settings: [
        { settings: { foreground: theme.colors["editor.foreground"] } },
        ...theme.tokenColors,
      ],
    });
    const rules = await grammar(themed);
    const colours = themed.getColorMap();
    const colourOf = (text: string, row: string): string => {
      const { tokens } = rules.tokenizeLine2(row, textmate.INITIAL);
      for (let n = 0; n < tokens.length; n += 2) {
        if (row.startsWith(text, tokens[n]!)) {
          return colours[(tokens[n + 1]! & foregroundMask) >>> foregroundOffset]!;
        }
      }
      throw new Error(`no token ${text} in ${row}`);
    };
    const [first, second] = line.split("\n") as [string, string];
    const plain = colours[1]!;
    const label = colourOf("loop", first);
    assert.notEqual(label, plain, `${name}: labels`);
    assert.notEqual(label, colourOf("STR", first), `${name}: labels and mnemonics`);
    assert.equal(colourOf("loop", second), label, `${name}: references`);
  }
});
