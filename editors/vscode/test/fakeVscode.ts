// The little of VS Code's API that the Test Explorer and the LCD panel use, on node's file
// system, so that they run headless against the real language server. Importing this file first
// makes `require("vscode")` give it.
import { readdir, readFile, stat } from "node:fs/promises";
import Module from "node:module";
import * as path from "node:path";

type Listener<T> = (value: T) => void;

/** An event with the means to fire it. */
export class Emitter<T> {
  private readonly listeners: Listener<T>[] = [];
  readonly event = (listener: Listener<T>) => {
    this.listeners.push(listener);
    return { dispose: () => this.listeners.splice(this.listeners.indexOf(listener), 1) };
  };
  fire(value: T): void {
    [...this.listeners].forEach((listener) => listener(value));
  }
}

export class Uri {
  private constructor(readonly path: string) {}
  static file(file: string): Uri {
    return new Uri(path.posix.normalize(file));
  }
  static joinPath(base: Uri, ...parts: string[]): Uri {
    return new Uri(path.posix.join(base.path, ...parts));
  }
  get fsPath(): string {
    return this.path;
  }
  toString(): string {
    return `file://${this.path}`;
  }
}

export class Position {
  constructor(
    readonly line: number,
    readonly character: number,
  ) {}
}

export class Range {
  readonly start: Position;
  readonly end: Position;
  constructor(line: number, character: number, endLine: number, endCharacter: number) {
    this.start = new Position(line, character);
    this.end = new Position(endLine, endCharacter);
  }
}

export class Location {
  constructor(
    readonly uri: Uri,
    readonly range: Range,
  ) {}
}

export class TestMessage {
  expectedOutput?: string;
  actualOutput?: string;
  location?: Location;
  constructor(readonly message: string) {}
  static diff(message: string, expected: string, actual: string): TestMessage {
    const made = new TestMessage(message);
    made.expectedOutput = expected;
    made.actualOutput = actual;
    return made;
  }
}

export class TestItemCollection {
  private readonly items = new Map<string, TestItem>();
  constructor(private readonly owner: TestItem | undefined) {}
  get size(): number {
    return this.items.size;
  }
  add(item: TestItem): void {
    item.parent = this.owner;
    this.items.set(item.id, item);
  }
  replace(items: TestItem[]): void {
    this.items.clear();
    items.forEach((item) => this.add(item));
  }
  get(id: string): TestItem | undefined {
    return this.items.get(id);
  }
  delete(id: string): void {
    this.items.delete(id);
  }
  forEach(callback: (item: TestItem) => void): void {
    [...this.items.values()].forEach(callback);
  }
}

export class TestItem {
  parent: TestItem | undefined;
  range: Range | undefined;
  error: string | undefined;
  description: string | undefined;
  readonly children = new TestItemCollection(this);
  constructor(
    readonly id: string,
    readonly label: string,
    readonly uri: Uri,
  ) {}
}

export enum TestRunProfileKind {
  Run = 1,
  Debug = 2,
}

/** What a run reported, in order: [state, item id, message]. */
export type Reported = [string, string, TestMessage?];

export class TestRun {
  readonly reported: Reported[] = [];
  ended = false;
  private report = (state: string) => (item: TestItem, message?: TestMessage) =>
    void this.reported.push(message ? [state, item.id, message] : [state, item.id]);
  enqueued = this.report("enqueued");
  started = this.report("started");
  skipped = this.report("skipped");
  passed = this.report("passed");
  failed = this.report("failed");
  errored = this.report("errored");
  appendOutput(): void {}
  end(): void {
    this.ended = true;
  }
}

export interface RunProfile {
  label: string;
  kind: TestRunProfileKind;
  handler: (request: object, token: object) => Promise<void>;
}

export class TestController {
  readonly items = new TestItemCollection(undefined);
  readonly profiles: RunProfile[] = [];
  readonly runs: TestRun[] = [];
  resolveHandler: ((item: TestItem | undefined) => Promise<void>) | undefined;
  refreshHandler: (() => Promise<void>) | undefined;
  createTestItem(id: string, label: string, uri: Uri): TestItem {
    return new TestItem(id, label, uri);
  }
  createRunProfile(label: string, kind: TestRunProfileKind, handler: RunProfile["handler"]) {
    this.profiles.push({ label, kind, handler });
  }
  createTestRun(): TestRun {
    const run = new TestRun();
    this.runs.push(run);
    return run;
  }
  dispose(): void {}
}

export const watchers: {
  glob: string;
  created: Emitter<Uri>;
  changed: Emitter<Uri>;
  deleted: Emitter<Uri>;
}[] = [];
export const controllers: TestController[] = [];
export const contexts = new Map<string, unknown>();
export const commands = new Map<string, (...args: unknown[]) => unknown>();
/** Where findFiles looks. */
export const workspaceRoot = { path: "/" };

async function filesBelow(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { withFileTypes: true });
  const found = await Promise.all(
    entries.map((entry) => {
      const full = path.join(folder, entry.name);
      return entry.isDirectory() ? filesBelow(full) : Promise.resolve([full]);
    }),
  );
  return found.flat();
}

export interface FakeWebview {
  html: string;
  posted: unknown[];
}
export const webviews: FakeWebview[] = [];

export const fake = {
  Uri,
  Position,
  Range,
  Location,
  TestMessage,
  TestRunProfileKind,
  ViewColumn: { Beside: -2 },
  Disposable: class {},
  tests: {
    createTestController(): TestController {
      const controller = new TestController();
      controllers.push(controller);
      return controller;
    },
  },
  workspace: {
    textDocuments: [] as { uri: Uri; isDirty: boolean; getText(): string }[],
    fs: {
      stat: (uri: Uri) => stat(uri.fsPath),
      readFile: async (uri: Uri) => new Uint8Array(await readFile(uri.fsPath)),
    },
    async findFiles(glob: string): Promise<Uri[]> {
      const extension = /^\*\*\/\*(\.\w+)$/.exec(glob)![1]!;
      const files = await filesBelow(workspaceRoot.path);
      return files.filter((file) => file.endsWith(extension)).map((file) => Uri.file(file));
    },
    createFileSystemWatcher(glob: string) {
      const watcher = {
        glob,
        created: new Emitter<Uri>(),
        changed: new Emitter<Uri>(),
        deleted: new Emitter<Uri>(),
      };
      watchers.push(watcher);
      return {
        onDidCreate: watcher.created.event,
        onDidChange: watcher.changed.event,
        onDidDelete: watcher.deleted.event,
        dispose() {},
      };
    },
  },
  commands: {
    registerCommand(name: string, run: (...args: unknown[]) => unknown) {
      commands.set(name, run);
      return { dispose: () => commands.delete(name) };
    },
    async executeCommand(name: string, key: string, value: unknown) {
      if (name === "setContext") {
        contexts.set(key, value);
      }
    },
  },
  debug: { activeDebugSession: undefined },
  window: {
    createWebviewPanel() {
      const webview: FakeWebview & Record<string, unknown> = {
        html: "",
        posted: [],
        cspSource: "'self'",
        asWebviewUri: (uri: Uri) => uri,
        onDidReceiveMessage: () => ({ dispose() {} }),
        postMessage: async (message: unknown) => void webview.posted.push(message),
      };
      webviews.push(webview);
      return { webview, reveal() {}, onDidDispose: () => ({ dispose() {} }), dispose() {} };
    },
  },
};

const load = (Module as unknown as { _load: (request: string, ...rest: unknown[]) => unknown })
  ._load;
(Module as unknown as { _load: typeof load })._load = function (request, ...rest) {
  return request === "vscode" ? fake : load.call(this, request, ...rest);
};
