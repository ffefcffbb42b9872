// The Test Explorer: every test file beside a program (NAME.toml beside NAME.txt, .korin or
// .kasm, as korin-cli test and the window's Tests tab pair them) with its cases, graded by the
// language server's core as korin-cli test grades them. The texts of the results are the core's;
// a failed LCD case's difference picture goes to the LCD panel. Files are read through the
// editor's file system, so the same code serves VS Code for the Web.
import * as vscode from "vscode";
import {
  type GradeParams,
  type GradeReply,
  type TestCasesParams,
  type TestCasesReply,
  toBase64,
  type WireCase,
} from "./gradeRequests";

/** The extensions of a program a test file can be beside, in the order they are looked for. */
export const programExtensions = [".txt", ".korin", ".kasm"];

/** The language server's grading requests. */
export interface Grading {
  testCases(params: TestCasesParams): Promise<TestCasesReply>;
  grade(params: GradeParams): Promise<GradeReply>;
}

/** The grading requests of a language client. */
export function gradingOf(client: {
  sendRequest<R>(method: string, params: unknown): Promise<R>;
}): Grading {
  return {
    testCases: (params) => client.sendRequest<TestCasesReply>("korin/testCases", params),
    grade: (params) => client.sendRequest<GradeReply>("korin/grade", params),
  };
}

/** A failed case's difference picture as the LCD panel shows it. */
export interface DifferencePicture {
  /** The case's line ("FAIL name (0 of 1 points)"). */
  title: string;
  /** The expected LCD with the differing pixels in red: 256 x 256 RGB, base64. */
  expected: string;
  /** The LCD the run left: 65536 grey levels, base64. */
  actual: string;
}

/** Where a difference picture is shown. */
export interface DifferenceView {
  showDifference(picture: DifferencePicture): void;
}

/** A case the Debug profile starts its program on: case `index` (from 0) of the test file. */
export interface DebuggedCase {
  program: vscode.Uri;
  tests: vscode.Uri;
  index: number;
  name: string;
}

/** What the Debug profile starts: a case's program from the whole of the case's inputs. */
export type StartDebugging = (debugged: DebuggedCase) => Promise<void>;

/** A test file with its program, as the file's item knows it. */
interface TestFileEntry {
  program: vscode.Uri;
  images: string[];
}

/** The context key listing the cases whose last run left a difference picture. */
const differenceKey = "korin.testsWithLcdDifference";

function folderOf(uri: vscode.Uri): vscode.Uri {
  return vscode.Uri.joinPath(uri, "..");
}

function nameOf(uri: vscode.Uri): string {
  return uri.path.slice(uri.path.lastIndexOf("/") + 1);
}

async function exists(uri: vscode.Uri): Promise<boolean> {
  try {
    await vscode.workspace.fs.stat(uri);
    return true;
  } catch {
    return false;
  }
}

/** The failed case's message: its lines from the core, its comparisons as expected and actual. */
function failureMessage(result: WireCase, location: vscode.Location): vscode.TestMessage {
  const text = [result.text.line, ...result.text.details].join("\n");
  const side = (value: "expected" | "actual") =>
    result.differences.map((difference) => `${difference.what}: ${difference[value]}`).join("\n");
  const message =
    result.differences.length > 0
      ? vscode.TestMessage.diff(text, side("expected"), side("actual"))
      : new vscode.TestMessage(text);
  message.location = location;
  return message;
}

export class KorinTests implements vscode.Disposable {
  readonly controller: vscode.TestController;
  private readonly files = new Map<string, TestFileEntry>();
  /** Each case's index in its test file. */
  private readonly cases = new WeakMap<vscode.TestItem, number>();
  private readonly pictures = new Map<string, DifferencePicture>();
  /** The cases of the current run that left a difference picture, in the order reported. */
  private pictured: string[] = [];
  /** The reading of the files changed so far. */
  private reading = Promise.resolve();
  private readonly disposables: vscode.Disposable[] = [];

  constructor(
    private readonly grading: Grading,
    private readonly view: DifferenceView,
    startDebugging?: StartDebugging,
  ) {
    this.controller = vscode.tests.createTestController("korin", "Korin");
    this.controller.resolveHandler = async (item) => {
      if (!item) {
        await this.discover();
      }
    };
    this.controller.refreshHandler = () => this.discover();
    this.controller.createRunProfile(
      "Run",
      vscode.TestRunProfileKind.Run,
      (request, token) => this.run(request, token),
      true,
    );
    if (startDebugging) {
      this.controller.createRunProfile("Debug", vscode.TestRunProfileKind.Debug, (request) =>
        this.debug(request, startDebugging),
      );
    }
    const watcher = vscode.workspace.createFileSystemWatcher(
      `**/*.{toml,${programExtensions.map((extension) => extension.slice(1)).join(",")}}`,
    );
    // One change is read after the other, so that the last one stands.
    const changed = (uri: vscode.Uri) =>
      void (this.reading = this.reading.then(() => this.fileChanged(uri)));
    this.disposables.push(
      this.controller,
      watcher,
      watcher.onDidCreate(changed),
      watcher.onDidChange(changed),
      watcher.onDidDelete(changed),
      vscode.commands.registerCommand("korin.showTestDifference", (item?: vscode.TestItem) =>
        this.showDifference(item),
      ),
    );
  }

  /** Resolves once the changed files seen so far have been read. */
  settled(): Promise<void> {
    return this.reading;
  }

  /** Finds every test file of the workspace that has a program beside it. */
  async discover(): Promise<void> {
    const found = await vscode.workspace.findFiles("**/*.toml", "**/node_modules/**");
    const kept = new Set(found.map((uri) => uri.toString()));
    this.controller.items.forEach((item) => {
      if (!kept.has(item.id)) {
        this.forget(item.id);
      }
    });
    await Promise.all(found.map((uri) => this.readTestFile(uri)));
  }

  /** A test file or a program changed: the test file it belongs to is read again. */
  private async fileChanged(uri: vscode.Uri): Promise<void> {
    const name = nameOf(uri);
    const dot = name.lastIndexOf(".");
    const tests = name.endsWith(".toml")
      ? uri
      : vscode.Uri.joinPath(folderOf(uri), `${name.slice(0, dot)}.toml`);
    await this.readTestFile(tests);
  }

  private forget(id: string): void {
    this.controller.items.delete(id);
    this.files.delete(id);
  }

  /** The program beside a test file: the first of NAME.txt, NAME.korin and NAME.kasm there. */
  private async programOf(tests: vscode.Uri): Promise<vscode.Uri | undefined> {
    const base = nameOf(tests).slice(0, -".toml".length);
    for (const extension of programExtensions) {
      const program = vscode.Uri.joinPath(folderOf(tests), base + extension);
      if (await exists(program)) {
        return program;
      }
    }
    return undefined;
  }

  /** Shows a test file's cases under its item, or the core's message where it cannot be used. */
  async readTestFile(tests: vscode.Uri): Promise<void> {
    const id = tests.toString();
    const program = await this.programOf(tests);
    let bytes: Uint8Array | undefined;
    try {
      bytes = program && (await vscode.workspace.fs.readFile(tests));
    } catch {
      bytes = undefined;
    }
    if (!program || !bytes) {
      this.forget(id);
      return;
    }
    const file =
      this.controller.items.get(id) ?? this.controller.createTestItem(id, nameOf(program), tests);
    file.description = nameOf(tests);
    this.controller.items.add(file);
    let reply: TestCasesReply;
    try {
      reply = await this.grading.testCases({ tests: toBase64(bytes), testFile: nameOf(tests) });
    } catch (error) {
      // The language server did not answer (it has stopped, say).
      reply = { ok: false, message: (error as Error).message };
    }
    if (!reply.ok) {
      file.error = reply.message;
      file.children.replace([]);
      this.files.set(id, { program, images: [] });
      return;
    }
    file.error = undefined;
    this.files.set(id, { program, images: reply.images });
    file.children.replace(
      reply.cases.map((entry, index) => {
        const item = this.controller.createTestItem(`${id}#${entry.name}`, entry.name, tests);
        item.range = new vscode.Range(entry.line - 1, 0, entry.line - 1, 0);
        this.cases.set(item, index);
        return item;
      }),
    );
  }

  /** The test files of a request, each with the cases of it to report. */
  private chosen(request: vscode.TestRunRequest): Map<vscode.TestItem, vscode.TestItem[]> {
    const excluded = new Set((request.exclude ?? []).map((item) => item.id));
    const chosen = new Map<vscode.TestItem, vscode.TestItem[]>();
    const add = (file: vscode.TestItem, cases: vscode.TestItem[]) => {
      if (!excluded.has(file.id)) {
        const kept = cases.filter((item) => !excluded.has(item.id));
        chosen.set(file, [...new Set([...(chosen.get(file) ?? []), ...kept])]);
      }
    };
    const everyCase = (file: vscode.TestItem) => {
      const cases: vscode.TestItem[] = [];
      file.children.forEach((item) => void cases.push(item));
      return cases;
    };
    if (request.include) {
      for (const item of request.include) {
        if (item.parent) {
          add(item.parent, [item]);
        } else {
          add(item, everyCase(item));
        }
      }
    } else {
      this.controller.items.forEach((file) => add(file, everyCase(file)));
    }
    return chosen;
  }

  /** Grades the chosen test files, each on its program once, and reports the chosen cases. */
  async run(request: vscode.TestRunRequest, token: vscode.CancellationToken): Promise<void> {
    const run = this.controller.createTestRun(request);
    const chosen = this.chosen(request);
    this.pictured = [];
    for (const cases of chosen.values()) {
      cases.forEach((item) => run.enqueued(item));
    }
    for (const [file, cases] of chosen) {
      if (token.isCancellationRequested) {
        break;
      }
      cases.forEach((item) => run.started(item));
      const failed = await this.gradeFile(file, cases, run);
      if (failed !== undefined) {
        const message = new vscode.TestMessage(failed);
        cases.forEach((item) => run.errored(item, message));
        if (cases.length === 0) {
          run.appendOutput(`${failed}\r\n`);
        }
      }
    }
    await vscode.commands.executeCommand("setContext", differenceKey, [...this.pictures.keys()]);
    const first = this.pictured[0];
    if (first !== undefined) {
      this.view.showDifference(this.pictures.get(first)!);
    }
    run.end();
  }

  /** Grades one test file and reports its cases; the reason when it could not be graded. */
  private async gradeFile(
    file: vscode.TestItem,
    cases: vscode.TestItem[],
    run: vscode.TestRun,
  ): Promise<string | undefined> {
    const entry = this.files.get(file.id);
    if (!entry || file.error !== undefined) {
      return typeof file.error === "string" ? file.error : file.error?.value;
    }
    let params: GradeParams;
    try {
      params = await this.gradeParams(file.uri!, entry);
    } catch (error) {
      return (error as Error).message;
    }
    let reply: GradeReply;
    try {
      reply = await this.grading.grade(params);
    } catch (error) {
      return (error as Error).message;
    }
    if (!reply.ok) {
      return reply.message;
    }
    for (const item of cases) {
      const result = reply.cases.find((graded) => graded.name === item.label);
      if (!result) {
        run.skipped(item);
        continue;
      }
      this.pictures.delete(item.id);
      if (result.status === "passed") {
        run.passed(item);
        continue;
      }
      const location = new vscode.Location(file.uri!, item.range ?? new vscode.Range(0, 0, 0, 0));
      if (result.status === "error") {
        // Not graded: no verdict on the program, as korin-cli test's JUnit report says.
        run.errored(item, failureMessage(result, location));
        continue;
      }
      run.failed(item, failureMessage(result, location));
      if (result.lcdDiff && result.lcdActual) {
        const picture = {
          title: result.text.line,
          expected: result.lcdDiff,
          actual: result.lcdActual,
        };
        this.pictures.set(item.id, picture);
        this.pictured.push(item.id);
      }
    }
    return undefined;
  }

  /** The program (as its editor holds it, where one is open), the test file and its pictures. */
  private async gradeParams(tests: vscode.Uri, entry: TestFileEntry): Promise<GradeParams> {
    const read = async (uri: vscode.Uri) => {
      try {
        return toBase64(await vscode.workspace.fs.readFile(uri));
      } catch (error) {
        throw new Error(`cannot read ${nameOf(uri)}: ${(error as Error).message}`);
      }
    };
    const open = vscode.workspace.textDocuments.find(
      (document) => document.uri.toString() === entry.program.toString(),
    );
    const name = nameOf(entry.program);
    const program = open?.isDirty
      ? { name, text: open.getText() }
      : { name, bytes: await read(entry.program) };
    const images: Record<string, string> = {};
    for (const image of entry.images) {
      images[image] = await read(vscode.Uri.joinPath(folderOf(tests), image));
    }
    return { program, tests: await read(tests), testFile: nameOf(tests), images };
  }

  /** Starts the debugger on the first chosen case, with its inputs at step 0. */
  private async debug(request: vscode.TestRunRequest, start: StartDebugging): Promise<void> {
    for (const [file, cases] of this.chosen(request)) {
      const item = cases[0];
      const index = item && this.cases.get(item);
      const program = this.files.get(file.id)?.program;
      if (item && index !== undefined && program && file.uri) {
        await start({ program, tests: file.uri, index, name: item.label });
        return;
      }
    }
  }

  /** Shows the difference picture of a case of the last run (the Test Explorer's menu). */
  showDifference(item?: vscode.TestItem): void {
    const picture = item && this.pictures.get(item.id);
    if (picture) {
      this.view.showDifference(picture);
    }
  }

  dispose(): void {
    this.disposables.forEach((disposable) => disposable.dispose());
  }
}
