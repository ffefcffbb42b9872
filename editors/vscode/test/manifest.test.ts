// The .vsix that `make vscode` builds: what the editor reads from its manifest, and servers that
// start from the package alone.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { before, describe, test } from "node:test";
import { DebugClient } from "@vscode/debugadapter-testsupport";
import * as yauzl from "yauzl";
import { type CliTaskDefinition, cliArguments, problemMatchers } from "../src/tasks";

const root = path.join(__dirname, "../..");
const version = JSON.parse(readFileSync(path.join(root, "package.json"), "utf8")).version as string;
const vsix = process.env.KORIN_VSIX ?? path.join(root, `../../build/vscode/korin-${version}.vsix`);

/** Every file of the package by its path inside the zip. */
function unzip(file: string): Promise<Map<string, Buffer>> {
  return new Promise((resolve, reject) => {
    const files = new Map<string, Buffer>();
    yauzl.open(file, { lazyEntries: true }, (error, zip) => {
      if (error || !zip) {
        reject(error);
        return;
      }
      zip.on("entry", (entry: yauzl.Entry) => {
        zip.openReadStream(entry, (streamError, stream) => {
          if (streamError || !stream) {
            reject(streamError);
            return;
          }
          const chunks: Buffer[] = [];
          stream.on("data", (chunk: Buffer) => chunks.push(chunk));
          stream.on("end", () => {
            files.set(entry.fileName, Buffer.concat(chunks));
            zip.readEntry();
          });
        });
      });
      zip.on("end", () => resolve(files));
      zip.readEntry();
    });
  });
}

let files: Map<string, Buffer>;
let manifest: {
  version: string;
  main: string;
  browser: string;
  icon: string;
  license: string;
  repository?: unknown;
  categories: string[];
  keywords: string[];
  capabilities: {
    untrustedWorkspaces: { supported: boolean | "limited"; description?: string };
    virtualWorkspaces: { supported: boolean | "limited"; description?: string };
  };
  contributes: {
    languages: { id: string; extensions: string[]; filenames: string[] }[];
    grammars: { language: string; scopeName: string; path: string }[];
    debuggers: {
      type: string;
      when?: string;
      languages: string[];
      configurationAttributes: {
        launch: { required: string[]; properties: Record<string, { enum?: string[] }> };
      };
    }[];
    breakpoints: { language: string }[];
    commands: { command: string; title: string; category: string }[];
    keybindings: { command: string; key: string; when: string }[];
    menus: Record<string, { command: string; when: string }[]>;
    taskDefinitions: { type: string; required: string[] }[];
    problemMatchers: {
      name: string;
      pattern: { regexp: string; file: number; line?: number; message: number };
    }[];
    configuration: { properties: Record<string, { enum: string[]; default: string }> };
  };
};

before(async () => {
  files = await unzip(vsix);
  manifest = JSON.parse(files.get("extension/package.json")!.toString("utf8"));
});

describe("the package", () => {
  test("is named after the project's version and holds the bundles and the core", () => {
    assert.equal(path.basename(vsix), `korin-${process.env.KORIN_VERSION ?? version}.vsix`);
    assert.equal(manifest.version, version);
    for (const name of [
      "extension/dist/extension.js",
      "extension/dist/server.js",
      "extension/dist/debug-adapter.js",
      "extension/dist/lcd-view.js",
      "extension/dist/browser-extension.js",
      "extension/dist/browser-server.js",
      "extension/dist/korin.mjs",
      "extension/dist/korin.wasm",
      "extension.vsixmanifest",
    ]) {
      assert.ok(files.has(name), name);
    }
    assert.equal(`extension/${path.normalize(manifest.main)}`, "extension/dist/extension.js");
    const strays = [...files.keys()].filter((name) =>
      /node_modules|\/src\/|\/test\/|\.ts$/.test(name),
    );
    assert.deepEqual(strays, []);
  });

  test("contributes the language, its grammar, the debugger and the Assemble command", () => {
    const { languages, grammars, debuggers, breakpoints, commands } = manifest.contributes;
    assert.deepEqual(
      languages.map(({ id, extensions, filenames }) => ({ id, extensions, filenames })),
      [{ id: "korin", extensions: [".korin", ".kasm"], filenames: ["program.txt"] }],
    );
    const grammar = grammars.find((entry) => entry.language === "korin")!;
    const rules = JSON.parse(
      files.get(`extension/${path.normalize(grammar.path)}`)!.toString("utf8"),
    );
    assert.equal(rules.scopeName, grammar.scopeName);

    const [debuggerEntry] = debuggers;
    assert.equal(debuggerEntry!.type, "korin");
    assert.deepEqual(debuggerEntry!.languages, ["korin"]);
    const launch = debuggerEntry!.configurationAttributes.launch;
    assert.deepEqual(launch.required, ["program"]);
    assert.deepEqual(Object.keys(launch.properties).sort(), [
      "given",
      "program",
      "stopOnEntry",
      "testCase",
      "valueForm",
    ]);
    assert.deepEqual(breakpoints, [{ language: "korin" }]);
    assert.ok(
      commands.some((entry) => entry.command === "korin.assemble" && entry.title === "Assemble"),
    );
  });

  test("has what the marketplaces show: icon, licence, categories, keywords", () => {
    const icon = files.get(`extension/${path.normalize(manifest.icon)}`)!;
    assert.ok(icon, manifest.icon);
    assert.equal(icon.subarray(1, 4).toString("latin1"), "PNG");
    assert.ok(icon.readUInt32BE(16) >= 128 && icon.readUInt32BE(20) >= 128, "at least 128 x 128");
    assert.equal(manifest.license, "MIT");
    assert.match(files.get("extension/LICENSE.txt")!.toString("utf8"), /^MIT License/);
    const vsixManifest = files.get("extension.vsixmanifest")!.toString("utf8");
    assert.match(vsixManifest, /<License>extension\/LICENSE.txt<\/License>/);
    assert.match(vsixManifest, /<Icon>extension\/media\/icon.png<\/Icon>/);
    // The project has no public address, so the manifest names none.
    assert.equal(manifest.repository, undefined);
    // The categories VS Code's marketplace knows.
    const known = ["Programming Languages", "Debuggers", "Education", "Snippets", "Other"];
    assert.deepEqual(
      manifest.categories.filter((category) => !known.includes(category)),
      [],
    );
    assert.ok(manifest.categories.includes("Programming Languages"));
    assert.ok(manifest.keywords.length > 0 && manifest.keywords.length <= 30);
    assert.ok(manifest.keywords.includes("assembly"));
    assert.match(
      files.get("extension/CHANGELOG.md")!.toString("utf8"),
      new RegExp(`^## ${version.replace(/\./g, "\\.")}$`, "m"),
    );
    assert.match(files.get("extension/README.md")!.toString("utf8"), /^# Korin for VS Code/);
  });

  test("says what works in Restricted Mode, in virtual workspaces and in VS Code for the Web", () => {
    const { untrustedWorkspaces, virtualWorkspaces } = manifest.capabilities;
    assert.equal(untrustedWorkspaces.supported, "limited");
    assert.match(untrustedWorkspaces.description!, /Restricted Mode/);
    assert.equal(virtualWorkspaces.supported, "limited");
    assert.ok(virtualWorkspaces.description);
    // The web extension host loads the browser entry; the debugger, which needs node, is hidden.
    assert.equal(
      `extension/${path.normalize(manifest.browser)}`,
      "extension/dist/browser-extension.js",
    );
    assert.match(
      files.get("extension.vsixmanifest")!.toString("utf8"),
      /Id="Microsoft.VisualStudio.Code.ExtensionKind" Value="workspace,web"/,
    );
    assert.deepEqual(
      manifest.contributes.debuggers.map((entry) => entry.when),
      ["!isWeb"],
    );
  });

  test("keeps its entries in name order, the two manifests first, as every build does", () => {
    // make vscode dates every entry with the last commit's time and keeps them in name order.
    const names = [...files.keys()];
    assert.deepEqual(names.slice(0, 2), ["[Content_Types].xml", "extension.vsixmanifest"]);
    assert.deepEqual(names.slice(2), [...names.slice(2)].sort());
  });

  test("F3 assembles a Korin file and leaves Find Next to the find widget", () => {
    const bindings = manifest.contributes.keybindings.filter(({ key }) => key === "f3");
    assert.deepEqual(bindings, [
      { command: "korin.assemble", key: "f3", when: "editorLangId == korin && !findWidgetVisible" },
    ]);
  });

  test("the Variables' menu offers every value form the setting and the launch take", () => {
    const { commands, menus, configuration, debuggers } = manifest.contributes;
    const setting = configuration.properties["korin.debug.valueForm"]!;
    assert.deepEqual(setting.enum, ["dec", "hex", "bin", "signed", "grey"]);
    assert.equal(setting.default, "dec");
    assert.deepEqual(
      debuggers[0]!.configurationAttributes.launch.properties.valueForm!.enum,
      setting.enum,
    );
    assert.deepEqual(
      menus["debug/variables/context"]!.map(({ command, when }) => [command, when]),
      setting.enum.map((form) => [`korin.showValuesAs.${form}`, "debugType == korin"]),
    );
    const contributed = new Set(commands.map((entry) => entry.command));
    const extension = files.get("extension/dist/extension.js")!.toString("utf8");
    for (const entry of Object.values(menus).flat()) {
      assert.ok(contributed.has(entry.command), entry.command);
    }
    assert.match(extension, /korin\.showValuesAs\./);
  });

  test("the korin-cli tasks' problem matchers link korin-cli's messages to the source", () => {
    const cli = process.env.KORIN_CLI ?? path.join(root, "../../build/bin/korin-cli");
    const folder = mkdtempSync(path.join(tmpdir(), "korin-task-"));
    const program = path.join(folder, "bad.korin");
    writeFileSync(program, "        mov r1 #1\r\n        add r1 r2 #16\r\n");
    copyFileSync(path.join(root, "../../examples/multiply.toml"), path.join(folder, "bad.toml"));
    const { taskDefinitions, problemMatchers: contributed } = manifest.contributes;
    assert.deepEqual(
      taskDefinitions.map(({ type, required }) => [type, required]),
      [["korin-cli", ["command", "program"]]],
    );
    /** What each of the task's matchers finds in korin-cli's output: file, line, message. */
    const problems = (task: CliTaskDefinition) => {
      const run = spawnSync(cli, cliArguments(task), { encoding: "utf8" });
      const lines = (run.stdout + run.stderr).split("\n");
      return problemMatchers(task).map((name) => {
        const { pattern } = contributed.find((matcher) => `$${matcher.name}` === name)!;
        return lines.flatMap((line) => {
          const match = new RegExp(pattern.regexp).exec(line);
          return match
            ? [[match[pattern.file], pattern.line && match[pattern.line], match[pattern.message]]]
            : [];
        });
      });
    };
    const tests = path.join(folder, "bad.toml");
    const picture = path.join(folder, "multiply.png");
    assert.deepEqual(problems({ type: "korin-cli", command: "test", program }), [
      [[tests, "7", `cannot read ${picture}: No such file or directory`]],
      [],
    ]);
    copyFileSync(path.join(root, "../../examples/multiply.png"), picture);
    const assembly = [program, "2", "Bad immediate - '#16'"];
    assert.deepEqual(problems({ type: "korin-cli", command: "asm", program }), [[assembly]]);
    assert.deepEqual(problems({ type: "korin-cli", command: "test", program }), [
      [assembly],
      [[program, undefined, "paints column times row and stops in its end loop (0 of 1 points)"]],
    ]);
  });

  test("runs its debug adapter from the package alone", async () => {
    const unpacked = mkdtempSync(path.join(tmpdir(), "korin-vsix-"));
    for (const [name, data] of files) {
      mkdirSync(path.dirname(path.join(unpacked, name)), { recursive: true });
      writeFileSync(path.join(unpacked, name), data);
    }
    const program = path.join(unpacked, "end.korin");
    writeFileSync(program, "        mov r1 #5\r\nend     b end\r\n");
    const client = new DebugClient(
      process.execPath,
      path.join(unpacked, "extension/dist/debug-adapter.js"),
      "korin",
    );
    await client.start();
    try {
      const [stopped] = await Promise.all([
        client.waitForEvent("stopped"),
        client.configurationSequence(),
        client.launch({ program }),
      ]);
      assert.equal(stopped.body.description, "The program halted");
    } finally {
      await client.stop();
    }
  });
});
