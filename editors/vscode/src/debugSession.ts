// The Korin debug adapter: a router on the session of the WebAssembly core. Requests become the
// session's commands, its slices run on the event loop and its stops become stopped events; how
// a run proceeds, what is refused while one goes on and every text come from the session.
import {
  Breakpoint,
  BreakpointEvent,
  DebugSession,
  Event,
  InitializedEvent,
  InvalidatedEvent,
  MemoryEvent,
  OutputEvent,
  Response,
  Scope,
  Source,
  StackFrame,
  StoppedEvent,
  TerminatedEvent,
  Thread,
} from "@vscode/debugadapter";
import type { DebugProtocol } from "@vscode/debugprotocol";
import * as path from "node:path";
import type {
  BreakpointAnswer,
  Given,
  Korin,
  StopCause,
  StopReport,
  ValueForm,
  Workbench,
} from "../../../src/web/korin";
import { decodeSource, loadModule, programWords } from "./core";
import { caseFiles, readSource } from "./caseFiles";

/** The session's call stack: its frames, and whether they are of the current step yet. */
type CallStackAnswer = ReturnType<Workbench["callStack"]>;

export interface LaunchArguments extends DebugProtocol.LaunchRequestArguments {
  /** The source file to assemble and run. */
  program: string;
  stopOnEntry?: boolean;
  /** Registers and flags before the first word, as a test file's `given`. */
  given?: Given;
  /** A test case whose inputs (registers, flags, LCD picture and pixels) the program starts
   * from: case `index` (from 0) of the test file `file`; `given` is set after them. */
  testCase?: { file: string; index: number };
  /** The form the Variables show words in. */
  valueForm?: ValueForm;
}

const threadId = 1;
const frameId = 1;
const registersReference = 1;
const flagsReference = 2;
/** Data memory as indexed variables "[0]" to "[65535]". */
const memoryReference = 3;
const dataWords = 65536;
/** The one frame's program address, as the disassembly view knows it. */
const programReference = "program";
/** Data memory as bytes: address a is bytes 2a (high) and 2a + 1 (low). */
const dataReference = "data";
const dataBytes = 2 * 65536;
/** The most words "On to the next run of line" runs before it gives up. */
const gotoBudget = 50_000_000;
/** A run with no end but its stops: the most steps the module counts exactly. */
const endless = 2 ** 53;

/** The stopped event's reason for each end; budget and reached take the operation's own. */
const stopReasons: Record<StopCause, string | undefined> = {
  stopped: "pause",
  breakpoint: "breakpoint",
  halted: "halt",
  illegal: "exception",
  start: "entry",
  watch: "data breakpoint",
  stepped: "step",
  budget: undefined,
  reached: undefined,
};

// Every argument the adapter reads is checked before its request runs: a rule gives its
// complaint, or undefined when the value is good.
type Rule = (value: unknown) => string | undefined;

function quoted(value: unknown): string {
  const text = JSON.stringify(value) ?? String(value);
  return text.length > 64 ? text.slice(0, 64) + "..." : text;
}

function whole(least: number, most: number): Rule {
  return (value) =>
    typeof value === "number" && Number.isInteger(value) && value >= least && value <= most
      ? undefined
      : `takes a whole number from ${least} to ${most}`;
}

function optional(rule: Rule): Rule {
  return (value) => (value === undefined ? undefined : rule(value));
}

function matching(pattern: RegExp, what: string): Rule {
  return (value) =>
    typeof value === "string" && pattern.test(value) ? undefined : `takes ${what}`;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const object: Rule = (value) => (isObject(value) ? undefined : "takes an object");
const boolean: Rule = (value) => (typeof value === "boolean" ? undefined : "takes true or false");
const text: Rule = (value) =>
  typeof value === "string" && value !== "" ? undefined : "takes a non-empty string";
const line = whole(1, 2 ** 31);
const offset = whole(-(2 ** 31), 2 ** 31);
const count = whole(0, Number.MAX_SAFE_INTEGER);
const address = "an address (0x1F0 or 496)";
const dataAddress = matching(/^(data|0x[0-9a-f]{1,8}|[0-9]{1,10})$/i, `"data" or ${address}`);
const programAddress = matching(
  /^(program|0x[0-9a-f]{1,8}|[0-9]{1,10})$/i,
  `"program" or ${address}`,
);
const base64 = matching(/^[A-Za-z0-9+/]*={0,2}$/, "base64 data");
const pixel = whole(0, 255);
const valueForms: ValueForm[] = ["dec", "hex", "bin", "signed", "grey"];
const valueForm: Rule = (value) =>
  valueForms.includes(value as ValueForm) ? undefined : `takes one of ${valueForms.join(", ")}`;
const dataBreakpoints: Rule = (value) =>
  Array.isArray(value) &&
  value.every((entry) => isObject(entry) && /^\d+-\d+$/.test(String(entry.dataId)))
    ? undefined
    : "takes a list of data breakpoints, each with a dataId from dataBreakpointInfo";
const sourceBreakpoints: Rule = (value) =>
  Array.isArray(value) && value.every((entry) => isObject(entry) && line(entry.line) === undefined)
    ? undefined
    : "takes a list of breakpoints, each with a line from 1";

const testCase: Rule = (value) =>
  isObject(value) && text(value.file) === undefined && whole(0, 2 ** 31)(value.index) === undefined
    ? undefined
    : "takes an object with the test file's path (file) and the case's index from 0 (index)";

const argumentRules: Record<string, Record<string, Rule>> = {
  launch: {
    program: text,
    stopOnEntry: optional(boolean),
    given: optional(object),
    testCase: optional(testCase),
    valueForm: optional(valueForm),
  },
  setBreakpoints: { source: object, breakpoints: optional(sourceBreakpoints) },
  variables: {
    variablesReference: whole(0, 2 ** 31),
    start: optional(whole(0, dataWords)),
    count: optional(whole(0, dataWords)),
  },
  setVariable: { variablesReference: whole(0, 2 ** 31), name: text, value: text },
  evaluate: { expression: text },
  dataBreakpointInfo: { name: text, bytes: optional(whole(1, dataBytes)) },
  setDataBreakpoints: { breakpoints: dataBreakpoints },
  gotoTargets: { source: object, line },
  goto: { targetId: whole(0, 2 ** 32) },
  readMemory: { memoryReference: dataAddress, offset: optional(offset), count },
  writeMemory: { memoryReference: dataAddress, offset: optional(offset), data: base64 },
  disassemble: {
    memoryReference: programAddress,
    offset: optional(offset),
    instructionOffset: optional(offset),
    instructionCount: count,
  },
  stackTrace: { startFrame: optional(count), levels: optional(count) },
  "korin/pixel": { x: pixel, y: pixel },
  "korin/travelToPixel": { x: pixel, y: pixel },
  "korin/goToStep": { step: whole(0, endless) },
  "korin/valueForm": { form: valueForm },
  "korin/wordPicture": { theme: matching(/^(light|dark)$/, '"light" or "dark"') },
};

/** The complaint about a request's arguments, if any. */
function argumentProblem(command: string, args: unknown): string | undefined {
  const rules = argumentRules[command];
  if (!rules) {
    return undefined;
  }
  if (!isObject(args)) {
    return `${command}: the arguments must be an object`;
  }
  for (const [name, rule] of Object.entries(rules)) {
    const problem = rule(args[name]);
    if (problem) {
      return `${command}: '${name}' ${problem}, not ${quoted(args[name])}`;
    }
  }
  return undefined;
}

/** The requests that need no program. */
const beforeLaunch = new Set([
  "initialize",
  "launch",
  "configurationDone",
  "disconnect",
  "terminate",
  "threads",
  "setExceptionBreakpoints",
]);

function hex(value: number, digits: number): string {
  return "0x" + value.toString(16).toUpperCase().padStart(digits, "0");
}

function flagText(value: boolean): string {
  return value ? "True" : "False";
}

/** The data words a data breakpoint watches: its dataId is "first-last". */
function watchedWords(dataId: string): { first: number; last: number } {
  const [first, last] = dataId.split("-").map(Number) as [number, number];
  return { first, last };
}

function wordsText(first: number, last: number): string {
  return first === last ? `[${first}]` : `[${first}] to [${last}]`;
}

export class KorinDebugSession extends DebugSession {
  private korin: Korin | undefined;
  private workbench: Workbench | undefined;
  private launch: LaunchArguments | undefined;
  /** The program's resolved path: the session's source. */
  private program = "";
  /** The lines a word is assembled from, which Jump to Cursor can reach. */
  private wordLines = new Set<number>();
  /** The ids of the program's breakpoints, by line. */
  private breakpointIds = new Map<number, number>();
  private nextBreakpointId = 1;
  /** The box of the last stop, for the exception view. */
  private lastBox = "";
  private configured: Promise<void>;
  private markConfigured: () => void = () => {};
  /** Cancels the next slice of the operation going on. */
  private cancelSlice: (() => void) | undefined;
  private cancelCount: (() => void) | undefined;
  /** The form of the words in the Variables and the answers of evaluate. */
  private valueForm: ValueForm = "dec";
  /** The logpoints' messages, by line: their stops log and go on. */
  private logMessages = new Map<number, string>();
  /** The editor takes an invalidated event: the frames of a call stack still being followed go at once. */
  private invalidates = false;
  /** Ends the following of the calls, answering with them as they stand. */
  private cancelFollow: (() => void) | undefined;

  constructor() {
    super();
    this.setDebuggerLinesStartAt1(true);
    this.setDebuggerColumnsStartAt1(true);
    this.configured = new Promise((resolve) => (this.markConfigured = resolve));
  }

  protected override dispatchRequest(request: DebugProtocol.Request): void {
    const problem =
      argumentProblem(request.command, request.arguments) ??
      (!this.workbench && !beforeLaunch.has(request.command) ? "No program is running" : undefined);
    if (problem) {
      this.sendErrorResponse(new Response(request), { id: 7, format: problem, showUser: true });
      return;
    }
    super.dispatchRequest(request);
  }

  protected override initializeRequest(
    response: DebugProtocol.InitializeResponse,
    args: DebugProtocol.InitializeRequestArguments,
  ): void {
    this.invalidates = args.supportsInvalidatedEvent === true;
    response.body = {
      supportsConfigurationDoneRequest: true,
      supportsStepBack: true,
      supportsRestartRequest: true,
      supportsGotoTargetsRequest: true,
      supportsValueFormattingOptions: true,
      supportsSetVariable: true,
      supportsEvaluateForHovers: true,
      supportsConditionalBreakpoints: true,
      supportsHitConditionalBreakpoints: true,
      supportsLogPoints: true,
      supportsDataBreakpoints: true,
      supportsDataBreakpointBytes: true,
      supportsReadMemoryRequest: true,
      supportsWriteMemoryRequest: true,
      supportsDisassembleRequest: true,
      supportsInstructionBreakpoints: false,
      supportsExceptionInfoRequest: true,
      supportsTerminateRequest: true,
      supportsSteppingGranularity: false,
    };
    this.sendResponse(response);
  }

  protected override configurationDoneRequest(
    response: DebugProtocol.ConfigurationDoneResponse,
  ): void {
    this.markConfigured();
    this.sendResponse(response);
  }

  protected override async launchRequest(
    response: DebugProtocol.LaunchResponse,
    args: LaunchArguments,
  ): Promise<void> {
    this.launch = args;
    this.program = path.resolve(args.program);
    this.valueForm = args.valueForm ?? "dec";
    const problem = await this.assemble();
    if (problem) {
      this.sendErrorResponse(response, { id: 1, format: problem, showUser: true });
      return;
    }
    this.sendEvent(new InitializedEvent());
    await this.configured;
    this.sendResponse(response);
    this.begin();
  }

  /** Restart: a source that no longer assembles ends the session with its message. */
  protected override async restartRequest(response: DebugProtocol.RestartResponse): Promise<void> {
    this.endOperation();
    const problem = await this.assemble();
    if (problem) {
      this.sendErrorResponse(response, { id: 1, format: problem, showUser: true });
      this.sendEvent(new TerminatedEvent());
      return;
    }
    this.sendResponse(response);
    this.begin();
  }

  /** Reads and assembles the program; what went wrong when it fails. */
  private async assemble(): Promise<string | undefined> {
    this.korin ??= await loadModule();
    const bytes = await readSource(this.korin, this.program);
    if (typeof bytes === "string") {
      return `Cannot read ${this.program}: ${bytes}`;
    }
    this.workbench ??= new this.korin.Workbench();
    const workbench = this.workbench;
    const before = workbench.sessionBreakpoints();
    workbench.setSource(this.program);
    const result = workbench.assemble(decodeSource(bytes));
    if (!result.ok) {
      return "refused" in result
        ? result.refused
        : `${path.basename(this.program)}:${result.line}: ${result.message.replace(/\r\n/g, " ")}`;
    }
    this.wordLines = new Set(
      workbench.programRows(0, result.words.length, "hex").map((row) => row.line),
    );
    this.sendChangedBreakpoints(before, workbench.sessionBreakpoints());
    const problem = await this.giveCase();
    if (problem) {
      return problem;
    }
    const given = this.korin.parseGiven(this.launch?.given);
    if (!given.ok) {
      return given.message;
    }
    for (const { name, value } of given.inputs) {
      workbench.setInput(name, value);
    }
    return undefined;
  }

  /** Gives the launch's test case's inputs at step 0; what is wrong when they cannot be given. */
  private async giveCase(): Promise<string | undefined> {
    const chosen = this.launch?.testCase;
    if (!chosen) {
      return undefined;
    }
    const file = path.resolve(chosen.file);
    const files = await caseFiles(this.korin!, file);
    if (typeof files === "string") {
      return files;
    }
    try {
      return (
        this.ready.giveCase(files.tests, files.images, files.testFile, chosen.index) ?? undefined
      );
    } catch (error) {
      return (error as Error).message;
    }
  }

  /** Tells the editor of every breakpoint that gained or lost its word in an assembly. */
  private sendChangedBreakpoints(before: BreakpointAnswer[], after: BreakpointAnswer[]): void {
    const was = new Map(before.map((answer) => [answer.line, answer.verified]));
    for (const answer of after) {
      const id = this.breakpointIds.get(answer.line);
      if (id !== undefined && was.get(answer.line) !== answer.verified) {
        this.sendEvent(new BreakpointEvent("changed", this.breakpoint(answer, id)));
      }
    }
  }

  private breakpoint(answer: BreakpointAnswer, id: number): DebugProtocol.Breakpoint {
    const breakpoint: DebugProtocol.Breakpoint = new Breakpoint(answer.verified, answer.line);
    breakpoint.id = id;
    if (answer.message) {
      breakpoint.message = answer.message;
    }
    return breakpoint;
  }

  private begin(): void {
    if (this.launch?.stopOnEntry) {
      this.sendEvent(new StoppedEvent("entry", threadId));
      this.countLines();
    } else if (this.ready.beginRun(0, true, endless) === null) {
      this.startOperation("pause", () => this.ready.beginRun(0, true, endless));
    }
  }

  private get ready(): Workbench {
    if (!this.workbench) {
      throw new Error("No program is running");
    }
    return this.workbench;
  }

  protected override setBreakPointsRequest(
    response: DebugProtocol.SetBreakpointsResponse,
    args: DebugProtocol.SetBreakpointsArguments,
  ): void {
    const wanted = args.breakpoints ?? [];
    const source = typeof args.source.path === "string" ? path.resolve(args.source.path) : "";
    const answers = this.ready.setBreakpointsWith(
      source,
      wanted.map(({ line, condition, hitCondition }) => ({
        line,
        ...(typeof condition === "string" ? { condition } : {}),
        ...(typeof hitCondition === "string" ? { hitCondition } : {}),
      })),
    );
    const ids = answers.map(() => this.nextBreakpointId++);
    if (source === this.program) {
      this.breakpointIds = new Map(answers.map((answer, index) => [answer.line, ids[index]!]));
      this.logMessages = new Map(
        wanted.flatMap(({ line, logMessage }) =>
          typeof logMessage === "string" && logMessage !== "" ? [[line, logMessage]] : [],
        ),
      );
    }
    response.body = {
      breakpoints: answers.map((answer, index) => this.breakpoint(answer, ids[index]!)),
    };
    this.sendResponse(response);
  }

  protected override threadsRequest(response: DebugProtocol.ThreadsResponse): void {
    response.body = { threads: [new Thread(threadId, "Korin")] };
    this.sendResponse(response);
  }

  private get source(): Source {
    return new Source(path.basename(this.program), this.program);
  }

  /**
   * One frame per open call, innermost first, each at its word's line; the program's last. The
   * editor asks for a few at a time (startFrame, levels: 0 for all). After a long run the session
   * follows the calls a slice at a time, requests heard between: an editor that takes an
   * invalidated event gets the one frame at PC the session names at once, and the event for the
   * stacks once the calls are known; another gets the frames once they are known.
   */
  protected override stackTraceRequest(
    response: DebugProtocol.StackTraceResponse,
    args: DebugProtocol.StackTraceArguments,
  ): void {
    const calls = this.ready.callStack();
    if (calls.complete || this.invalidates) {
      this.sendFrames(response, args, calls.frames);
    }
    if (!calls.complete) {
      this.followCalls((known) => {
        if (!this.invalidates) {
          this.sendFrames(response, args, known.frames);
        } else if (known.complete) {
          this.sendEvent(new InvalidatedEvent(["stacks"]));
        }
      });
    }
  }

  /**
   * Asks the session for the calls again a slice at a time; `known` gets them once complete, or
   * as they stand when an operation begins or the session ends first.
   */
  private followCalls(known: (calls: CallStackAnswer) => void): void {
    this.cancelFollow?.();
    const again = () => {
      this.cancelFollow = undefined;
      const calls = this.ready.callStack();
      if (calls.complete) {
        known(calls);
        return;
      }
      const immediate = setImmediate(again);
      this.cancelFollow = () => {
        clearImmediate(immediate);
        this.cancelFollow = undefined;
        known(calls);
      };
    };
    again();
  }

  private sendFrames(
    response: DebugProtocol.StackTraceResponse,
    args: DebugProtocol.StackTraceArguments,
    calls: CallStackAnswer["frames"],
  ): void {
    const first = args.startFrame ?? 0;
    const shown = calls.slice(first, args.levels ? first + args.levels : undefined);
    const stackFrames = shown.map((call, index) => {
      const frame: DebugProtocol.StackFrame = new StackFrame(
        frameId + first + index,
        call.name,
        call.line > 0 ? this.source : undefined,
        call.line,
        1,
      );
      frame.instructionPointerReference = hex(call.address, 3);
      return frame;
    });
    response.body = { stackFrames, totalFrames: calls.length };
    this.sendResponse(response);
  }

  protected override scopesRequest(response: DebugProtocol.ScopesResponse): void {
    response.body = {
      scopes: [
        new Scope("Registers", registersReference, false),
        new Scope("Flags", flagsReference, false),
        Object.assign(new Scope("Memory", memoryReference, true), {
          indexedVariables: dataWords,
        }),
      ],
    };
    this.sendResponse(response);
  }

  protected override variablesRequest(
    response: DebugProtocol.VariablesResponse,
    args: DebugProtocol.VariablesArguments,
  ): void {
    const state = this.ready.state();
    const value = (word: number) => this.wordText(word, args.format);
    const variables: DebugProtocol.Variable[] =
      args.variablesReference === registersReference
        ? [
            ...state.r.map((word, index) => ({
              name: `r${index}`,
              value: value(word),
              variablesReference: 0,
              // A register often holds a data address: the memory view opens there.
              memoryReference: hex(2 * word, 5),
            })),
            { name: "pc", value: value(state.pc), variablesReference: 0 },
            { name: "page", value: String(state.page), variablesReference: 0 },
          ]
        : args.variablesReference === flagsReference
          ? [
              { name: "z", value: flagText(state.z), variablesReference: 0 },
              { name: "c", value: flagText(state.c), variablesReference: 0 },
            ]
          : args.variablesReference === memoryReference
            ? this.memoryVariables(args.start ?? 0, args.count ?? dataWords, args.format)
            : [];
    response.body = { variables };
    this.sendResponse(response);
  }

  /** A word in the form chosen, or in hexadecimal when the editor asks for it. */
  private wordText(word: number, format?: DebugProtocol.ValueFormat): string {
    const form = format?.hex === true ? "hex" : this.valueForm;
    const text = this.korin!.valueText(word, form) ?? String(word);
    return form === "hex" ? "0x" + text : text;
  }

  private memoryVariables(
    start: number,
    count: number,
    format?: DebugProtocol.ValueFormat,
  ): DebugProtocol.Variable[] {
    const first = Math.min(start, dataWords);
    const words = this.ready.readData(first, Math.min(count, dataWords - first));
    return [...words].map((word, index) => ({
      name: `[${first + index}]`,
      value: this.wordText(word, format),
      variablesReference: 0,
      memoryReference: hex(2 * (first + index), 5),
    }));
  }

  /**
   * Inputs by hand: a register, a flag or a data word, given where the session takes inputs
   * (step 0); the run starts again from them.
   */
  protected override setVariableRequest(
    response: DebugProtocol.SetVariableResponse,
    args: DebugProtocol.SetVariableArguments,
  ): void {
    const workbench = this.ready;
    const refused = workbench.inputRefusal();
    if (refused !== null) {
      this.sendErrorResponse(response, { id: 8, format: refused, showUser: true });
      return;
    }
    const memory = /^\[(\d+)\]$/.exec(args.name);
    let shown: string;
    if (args.variablesReference === memoryReference && memory) {
      const value = this.korin!.parseAddress(args.value);
      if (value === null) {
        this.sendErrorResponse(response, {
          id: 8,
          format: `'${args.value}' is no value from 0 to 65535`,
          showUser: true,
        });
        return;
      }
      workbench.writeData(Number(memory[1]), [value]);
      shown = this.wordText(value, args.format);
    } else {
      const given = this.korin!.parseGiven({ [args.name]: args.value });
      if (!given.ok) {
        this.sendErrorResponse(response, { id: 8, format: given.message, showUser: true });
        return;
      }
      const { name, value } = given.inputs[0]!;
      workbench.setInput(name, value);
      shown =
        name === "z" || name === "c" ? flagText(value === 1) : this.wordText(value, args.format);
    }
    response.body = { value: shown };
    this.sendResponse(response);
    this.sendEvent(new InvalidatedEvent(["variables"]));
  }

  /** Watch expressions, the Debug Console and hovers: the session's expressions. */
  protected override evaluateRequest(
    response: DebugProtocol.EvaluateResponse,
    args: DebugProtocol.EvaluateArguments,
  ): void {
    const result = this.ready.evaluate(args.expression);
    if (!result.ok) {
      this.sendErrorResponse(response, { id: 9, format: result.message });
      return;
    }
    const memory = /^\s*\[(.*)\]\s*$/.exec(args.expression);
    const address = memory ? this.ready.evaluate(memory[1]!) : undefined;
    response.body = {
      result: this.wordText(result.value, args.format),
      variablesReference: 0,
      ...(address?.ok ? { memoryReference: hex(2 * (address.value & 0xffff), 5) } : {}),
    };
    this.sendResponse(response);
  }

  /**
   * What a data breakpoint can watch: a word of the Memory scope, an expression "[address]",
   * or bytes of the memory view from an address (word a is bytes 2a and 2a + 1).
   */
  protected override dataBreakpointInfoRequest(
    response: DebugProtocol.DataBreakpointInfoResponse,
    args: DebugProtocol.DataBreakpointInfoArguments,
  ): void {
    const words = this.watchable(args);
    response.body =
      typeof words === "string"
        ? { dataId: null, description: words }
        : {
            dataId: `${words.first}-${words.last}`,
            description: wordsText(words.first, words.last),
            accessTypes: ["write"],
            canPersist: true,
          };
    this.sendResponse(response);
  }

  /** The data words a data breakpoint request names, or why it names none. */
  private watchable(
    args: DebugProtocol.DataBreakpointInfoArguments,
  ): { first: number; last: number } | string {
    const none = "Only data memory can be watched: a word [address] or an address";
    if (args.asAddress === true) {
      const byte = /^0x[0-9a-f]+$/i.test(args.name)
        ? Number(args.name)
        : this.korin!.parseAddress(args.name);
      const bytes = args.bytes ?? 2;
      if (byte === null || byte + bytes > dataBytes) {
        return none;
      }
      return { first: byte >> 1, last: (byte + bytes - 1) >> 1 };
    }
    if (args.variablesReference !== undefined && args.variablesReference !== memoryReference) {
      return none;
    }
    const memory = /^\s*\[(.*)\]\s*$/.exec(args.name);
    const address = memory ? this.ready.evaluate(memory[1]!) : undefined;
    if (!address?.ok || address.value >= dataWords) {
      return none;
    }
    return { first: address.value, last: address.value };
  }

  protected override setDataBreakpointsRequest(
    response: DebugProtocol.SetDataBreakpointsResponse,
    args: DebugProtocol.SetDataBreakpointsArguments,
  ): void {
    const watched = args.breakpoints.map(({ dataId, condition }) => {
      const words = watchedWords(dataId);
      const value = condition ? this.korin!.parseAddress(condition) : null;
      const bad = condition !== undefined && condition !== "" && value === null;
      return { words, value, bad, condition };
    });
    this.ready.setWatchpoints(
      watched
        .filter((watch) => !watch.bad)
        .map(({ words, value }) => ({ first: words.first, last: words.last, value })),
    );
    response.body = {
      breakpoints: watched.map(({ words, bad, condition }) => ({
        verified: !bad && words.first <= words.last && words.last < dataWords,
        ...(bad
          ? { message: `A data breakpoint's condition is the value stored, not '${condition}'` }
          : {}),
        id: this.nextBreakpointId++,
      })),
    };
    this.sendResponse(response);
  }

  /** Answers a command the session refused with its text, or lets the operation begin. */
  private began(
    response: DebugProtocol.Response,
    refused: string | null,
    reason: string,
    resume?: () => string | null,
  ): void {
    if (refused !== null) {
      this.sendErrorResponse(response, { id: 6, format: refused });
      return;
    }
    this.sendResponse(response);
    this.startOperation(reason, resume);
  }

  protected override continueRequest(response: DebugProtocol.ContinueResponse): void {
    response.body = { allThreadsContinued: true };
    const run = () => this.ready.beginRun(0, true, endless);
    this.began(response, run(), "pause", run);
  }

  protected override pauseRequest(response: DebugProtocol.PauseResponse): void {
    this.sendResponse(response);
    this.sendStop(this.endOperation(), "pause");
  }

  /** Step Over: a call runs with its subroutine up to the word after it, another word alone. */
  protected override nextRequest(response: DebugProtocol.NextResponse): void {
    this.began(response, this.ready.beginStepOver(), "step", () => this.ready.carryOn());
  }

  protected override stepInRequest(response: DebugProtocol.StepInResponse): void {
    const { refused, stop } = this.ready.sessionStep();
    if (refused !== null) {
      this.sendErrorResponse(response, { id: 6, format: refused });
      return;
    }
    this.sendResponse(response);
    this.sendStop(stop, "step");
  }

  protected override stepOutRequest(response: DebugProtocol.StepOutResponse): void {
    this.began(response, this.ready.beginStepOut(), "step", () => this.ready.carryOn());
  }

  protected override stepBackRequest(response: DebugProtocol.StepBackResponse): void {
    const refused = this.ready.sessionStepBack();
    if (refused !== null) {
      this.sendErrorResponse(response, { id: 6, format: refused });
      return;
    }
    this.sendResponse(response);
    this.sendStop(null, "step");
  }

  protected override reverseContinueRequest(response: DebugProtocol.ReverseContinueResponse): void {
    const runBack = () => this.ready.beginRunBack(0);
    this.began(response, runBack(), "entry", runBack);
  }

  /** Jump to Cursor travels in time: back to the last run of the line's word, or on to the next. */
  protected override gotoTargetsRequest(
    response: DebugProtocol.GotoTargetsResponse,
    args: DebugProtocol.GotoTargetsArguments,
  ): void {
    const line = args.line;
    response.body = {
      targets: this.wordLines.has(line)
        ? [
            { id: 2 * line, label: `Back to the last run of line ${line}`, line },
            { id: 2 * line + 1, label: `On to the next run of line ${line}`, line },
          ]
        : [],
    };
    this.sendResponse(response);
  }

  protected override gotoRequest(
    response: DebugProtocol.GotoResponse,
    args: DebugProtocol.GotoArguments,
  ): void {
    const line = Math.floor(args.targetId / 2);
    const workbench = this.ready;
    this.began(
      response,
      args.targetId % 2 === 1
        ? workbench.beginRun(line, true, gotoBudget)
        : workbench.beginRunBack(line),
      "goto",
    );
  }

  protected override exceptionInfoRequest(response: DebugProtocol.ExceptionInfoResponse): void {
    response.body = { exceptionId: "illegal", description: this.lastBox, breakMode: "always" };
    this.sendResponse(response);
  }

  protected override readMemoryRequest(
    response: DebugProtocol.ReadMemoryResponse,
    args: DebugProtocol.ReadMemoryArguments,
  ): void {
    const start = byteAddress(args.memoryReference, args.offset);
    const first = Math.max(0, Math.min(start, dataBytes));
    const end = Math.max(first, Math.min(start + args.count, dataBytes));
    const words = this.ready.readData(first >> 1, ((end + 1) >> 1) - (first >> 1));
    const bytes = Buffer.alloc(end - first);
    for (let byte = first; byte < end; byte++) {
      const word = words[(byte >> 1) - (first >> 1)] ?? 0;
      bytes[byte - first] = byte % 2 === 0 ? word >> 8 : word & 0xff;
    }
    response.body = {
      address: hex(first, 5),
      data: bytes.toString("base64"),
      unreadableBytes: args.count - bytes.length,
    };
    this.sendResponse(response);
  }

  protected override writeMemoryRequest(
    response: DebugProtocol.WriteMemoryResponse,
    args: DebugProtocol.WriteMemoryArguments,
  ): void {
    const start = byteAddress(args.memoryReference, args.offset);
    const bytes = Buffer.from(args.data, "base64");
    if (start < 0 || start + bytes.length > dataBytes) {
      this.sendErrorResponse(response, { id: 3, format: "Outside data memory" });
      return;
    }
    const workbench = this.ready;
    const firstWord = start >> 1;
    const words = workbench.readData(firstWord, ((start + bytes.length + 1) >> 1) - firstWord);
    bytes.forEach((byte, index) => {
      const at = start + index;
      const word = words[(at >> 1) - firstWord] ?? 0;
      words[(at >> 1) - firstWord] =
        at % 2 === 0 ? (byte << 8) | (word & 0xff) : (word & 0xff00) | byte;
    });
    const refused = workbench.inputRefusal();
    if (refused !== null) {
      this.sendErrorResponse(response, { id: 5, format: refused });
      return;
    }
    workbench.writeData(firstWord, words);
    response.body = { bytesWritten: bytes.length };
    this.sendResponse(response);
    this.sendEvent(new MemoryEvent(args.memoryReference, args.offset ?? 0, bytes.length));
    this.sendEvent(new InvalidatedEvent(["variables"]));
  }

  /**
   * Program memory's words with their lines. Addresses outside program memory have no row: every
   * row has an address of its own, so the view scrolls to the ends of program memory and stops.
   */
  protected override disassembleRequest(
    response: DebugProtocol.DisassembleResponse,
    args: DebugProtocol.DisassembleArguments,
  ): void {
    const base = args.memoryReference === programReference ? 0 : Number(args.memoryReference);
    const first = base + (args.offset ?? 0) + (args.instructionOffset ?? 0);
    const from = Math.max(0, Math.min(first, programWords));
    const to = Math.max(
      from,
      Math.min(first + Math.min(args.instructionCount, programWords), programWords),
    );
    const rows = this.ready.programRows(from, to - from, "hex");
    response.body = {
      instructions: rows.map((row, index) => ({
        address: hex(from + index, 3),
        instructionBytes: row.word,
        instruction: row.instruction,
        ...(row.line > 0 ? { location: this.source, line: row.line } : {}),
      })),
    };
    this.sendResponse(response);
  }

  protected override customRequest(
    command: string,
    response: DebugProtocol.Response,
    args: { step?: number; x?: number; y?: number; form?: ValueForm; theme?: "light" | "dark" },
  ): void {
    const workbench = this.ready;
    switch (command) {
      case "korin/lcd":
        response.body = { pixels: this.pixels(), ...this.history() };
        this.sendResponse(response);
        return;
      case "korin/pixel":
        response.body = { text: workbench.pixelReadout(args.x!, args.y!, "hex") };
        this.sendResponse(response);
        return;
      case "korin/travelToPixel": {
        const step = workbench.beforeLastStore(args.y! * 256 + args.x!);
        if (step === null) {
          this.sendErrorResponse(response, { id: 4, format: "Nothing was stored to this pixel" });
          return;
        }
        this.began(response, workbench.beginGoTo(step), "goto");
        return;
      }
      case "korin/goToStep":
        this.began(response, workbench.beginGoTo(args.step!), "goto");
        return;
      case "korin/valueForm":
        this.valueForm = args.form!;
        this.sendResponse(response);
        this.sendEvent(new InvalidatedEvent(["variables"]));
        return;
      case "korin/wordPicture":
        response.body = { svg: workbench.wordPicture(-1, args.theme!) };
        this.sendResponse(response);
        return;
      case "korin/history":
        response.body = this.history();
        this.sendResponse(response);
        return;
      default:
        super.customRequest(command, response, args);
    }
  }

  private pixels(): string {
    return Buffer.from(this.ready.lcd()).toString("base64");
  }

  private history(): { step: number; length: number } {
    return { step: this.ready.state().step, length: this.ready.length() };
  }

  protected override terminateRequest(response: DebugProtocol.TerminateResponse): void {
    this.endOperation();
    this.sendResponse(response);
    this.sendEvent(new TerminatedEvent());
  }

  protected override disconnectRequest(response: DebugProtocol.DisconnectResponse): void {
    this.endOperation();
    this.workbench?.delete();
    this.workbench = undefined;
    this.sendResponse(response);
  }

  /** The stopped event of a stop (or of a plain one, null), with the session's texts. */
  private sendStop(stop: StopReport | null, reason: string): void {
    const event = new StoppedEvent(
      (stop && stopReasons[stop.cause]) ?? reason,
      threadId,
    ) as DebugProtocol.StoppedEvent;
    if (stop?.description) {
      event.body.description = stop.description;
    }
    if (stop?.box) {
      event.body.text = stop.box.text;
      this.lastBox = stop.box.text;
    }
    this.sendEvent(event);
    this.countLines();
  }

  /**
   * After a stop: how often each line of the program ran up to it, as the custom event
   * korin/lineCounts, once the session has counted (a slice at a time, requests heard between).
   */
  private countLines(): void {
    this.cancelCount?.();
    const count = () => {
      this.cancelCount = undefined;
      const counts = this.workbench?.lineCounts();
      if (counts && !counts.complete) {
        const immediate = setImmediate(count);
        this.cancelCount = () => clearImmediate(immediate);
      } else if (counts) {
        this.sendEvent(new Event("korin/lineCounts", { path: this.program, lines: counts.lines }));
      }
    };
    count();
  }

  /**
   * Drives the operation the session began: one slice, then the next after the wait it asks, so
   * that every request is heard in between; the LCD goes to the editor when the session asks for
   * a redraw, at most once a frame. `reason` names the ends the session gives no reason for.
   * A stop at a logpoint logs its message and, with `resume`, begins the operation again.
   */
  private startOperation(reason: string, resume?: () => string | null): void {
    this.cancelFollow?.();
    const schedule = (waitMs: number) => {
      if (waitMs > 0) {
        const timer = setTimeout(slice, waitMs);
        this.cancelSlice = () => clearTimeout(timer);
      } else {
        const immediate = setImmediate(slice);
        this.cancelSlice = () => clearImmediate(immediate);
      }
    };
    const slice = () => {
      this.cancelSlice = undefined;
      const result = this.ready.slice();
      if (result.stop) {
        const message = result.stop.cause === "breakpoint" ? this.logMessageAtPc() : undefined;
        if (message === undefined) {
          this.sendStop(result.stop, reason);
          return;
        }
        this.sendEvent(new OutputEvent(this.ready.logMessage(message) + "\n", "console"));
        if (!resume || resume() !== null) {
          this.sendStop(result.stop, reason);
        } else {
          schedule(0);
        }
        return;
      }
      if (result.redraw) {
        this.sendEvent(new Event("korin/lcd", { pixels: this.pixels(), ...this.history() }));
      }
      if (result.active) {
        schedule(result.waitMs);
      }
    };
    schedule(0);
  }

  /** The message of the logpoint on the line at PC, if there is one. */
  private logMessageAtPc(): string | undefined {
    const state = this.ready.state();
    const row = this.ready.programRows(state.page * 256 + state.pc, 1, "hex")[0];
    return row ? this.logMessages.get(row.line) : undefined;
  }

  /** Ends the operation going on at once; its stop, or null when there was none. */
  private endOperation(): StopReport | null {
    this.cancelFollow?.();
    this.cancelCount?.();
    this.cancelCount = undefined;
    this.cancelSlice?.();
    this.cancelSlice = undefined;
    return this.workbench?.stop() ?? null;
  }
}

/** A memory reference is "data" or a byte address, as the registers give it. */
function byteAddress(reference: string, offset = 0): number {
  return (reference === dataReference ? 0 : Number(reference)) + offset;
}
