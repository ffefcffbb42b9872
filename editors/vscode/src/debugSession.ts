// The Korin debug adapter: one thread, the machine of the WebAssembly core with its history, so
// the editor can step back and run back as the workbench's window does.
import {
  Breakpoint,
  InitializedEvent,
  LoggingDebugSession,
  Event,
  Scope,
  Source,
  StackFrame,
  StoppedEvent,
  TerminatedEvent,
  Thread,
  InvalidatedEvent,
  MemoryEvent,
} from "@vscode/debugadapter";
import type { DebugProtocol } from "@vscode/debugprotocol";
import { readFile } from "node:fs/promises";
import * as path from "node:path";
import type { Given, Outcome } from "../../../src/web/korin";
import { decodeSource, DebugMachine, loadDebugMachine, programWords } from "./core";

export interface LaunchArguments extends DebugProtocol.LaunchRequestArguments {
  /** The source file to assemble and run. */
  program: string;
  stopOnEntry?: boolean;
  /** Registers and flags before the first word, as a test file's `given`. */
  given?: Given;
}

const threadId = 1;
const frameId = 1;
const registersReference = 1;
const flagsReference = 2;
/** The one frame's program address, as the disassembly view knows it. */
const programReference = "program";
/** Data memory as bytes: address a is bytes 2a (high) and 2a + 1 (low). */
const dataReference = "data";
const dataBytes = 2 * 65536;
/** Time the machine runs between two looks at the editor's requests. */
const sliceMs = 10;
/** A run shows the LCD at most this often. */
const lcdIntervalMs = 16;
/** The most words "On to the next run of line" runs before it gives up. */
const gotoBudget = 50_000_000;

export const illegalText = "Illegal Instruction!";
export const haltedText = "The program halted";

function hex(value: number, digits: number): string {
  return "0x" + value.toString(16).toUpperCase().padStart(digits, "0");
}

function flagText(value: boolean): string {
  return value ? "True" : "False";
}

export class KorinDebugSession extends LoggingDebugSession {
  private machine: DebugMachine | undefined;
  private launch: LaunchArguments | undefined;
  private breakpointLines: number[] = [];
  private configured: Promise<void>;
  private markConfigured: () => void = () => {};
  /** The run in progress, if any. */
  private loop: Promise<void> | undefined;
  private pauseRequested = false;
  private cancelled = false;
  private stepsPerSlice = 20000;

  constructor() {
    super();
    this.setDebuggerLinesStartAt1(true);
    this.setDebuggerColumnsStartAt1(true);
    this.configured = new Promise((resolve) => (this.markConfigured = resolve));
  }

  protected override initializeRequest(response: DebugProtocol.InitializeResponse): void {
    response.body = {
      supportsConfigurationDoneRequest: true,
      supportsStepBack: true,
      supportsRestartRequest: true,
      supportsGotoTargetsRequest: true,
      supportsValueFormattingOptions: true,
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

  protected override async restartRequest(response: DebugProtocol.RestartResponse): Promise<void> {
    await this.stopRunning();
    const problem = await this.assemble();
    if (problem) {
      this.sendErrorResponse(response, { id: 1, format: problem, showUser: true });
      return;
    }
    this.sendResponse(response);
    this.begin();
  }

  /** Reads and assembles the program; the assembler's message when it fails. */
  private async assemble(): Promise<string | undefined> {
    const program = this.launch?.program;
    if (!program) {
      return "The launch configuration names no program";
    }
    let text: string;
    try {
      text = decodeSource(await readFile(program));
    } catch (error) {
      return `Cannot read ${program}: ${(error as Error).message}`;
    }
    this.machine ??= await loadDebugMachine();
    const result = this.machine.assemble(text);
    if (!result.ok) {
      return `${path.basename(program)}:${result.line}: ${result.message}`;
    }
    const given = this.machine.give(this.launch?.given ?? {});
    if (given) {
      return `given: ${given}`;
    }
    for (const line of this.breakpointLines) {
      this.machine.setBreakpoint(line, true);
    }
    return undefined;
  }

  private begin(): void {
    if (this.launch?.stopOnEntry) {
      this.sendEvent(new StoppedEvent("entry", threadId));
    } else {
      void this.runForward();
    }
  }

  private get ready(): DebugMachine {
    if (!this.machine) {
      throw new Error("No program is running");
    }
    return this.machine;
  }

  protected override setBreakPointsRequest(
    response: DebugProtocol.SetBreakpointsResponse,
    args: DebugProtocol.SetBreakpointsArguments,
  ): void {
    const lines = (args.breakpoints ?? []).map((breakpoint) => breakpoint.line);
    const machine = this.machine;
    for (const line of this.breakpointLines) {
      machine?.setBreakpoint(line, false);
    }
    this.breakpointLines = lines;
    response.body = {
      breakpoints: lines.map((line) => {
        const verified = machine ? machine.setBreakpoint(line, true) : false;
        const breakpoint: DebugProtocol.Breakpoint = new Breakpoint(verified, line);
        if (!verified) {
          breakpoint.message = "No word is assembled from this line";
        }
        return breakpoint;
      }),
    };
    this.sendResponse(response);
  }

  protected override threadsRequest(response: DebugProtocol.ThreadsResponse): void {
    response.body = { threads: [new Thread(threadId, "Korin")] };
    this.sendResponse(response);
  }

  protected override stackTraceRequest(response: DebugProtocol.StackTraceResponse): void {
    const machine = this.ready;
    const state = machine.state();
    const address = state.page * 256 + state.pc;
    const row = machine.programRow(address);
    const frame: DebugProtocol.StackFrame = new StackFrame(
      frameId,
      row.instruction,
      row.line > 0 && this.launch
        ? new Source(path.basename(this.launch.program), this.launch.program)
        : undefined,
      row.line,
      1,
    );
    frame.instructionPointerReference = hex(address, 3);
    response.body = { stackFrames: [frame], totalFrames: 1 };
    this.sendResponse(response);
  }

  protected override scopesRequest(response: DebugProtocol.ScopesResponse): void {
    response.body = {
      scopes: [
        new Scope("Registers", registersReference, false),
        new Scope("Flags", flagsReference, false),
      ],
    };
    this.sendResponse(response);
  }

  protected override variablesRequest(
    response: DebugProtocol.VariablesResponse,
    args: DebugProtocol.VariablesArguments,
  ): void {
    const state = this.ready.state();
    const value = (word: number) => (args.format?.hex ? hex(word, 4) : String(word));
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
          : [];
    response.body = { variables };
    this.sendResponse(response);
  }

  protected override continueRequest(response: DebugProtocol.ContinueResponse): void {
    response.body = { allThreadsContinued: true };
    this.sendResponse(response);
    void this.runForward();
  }

  protected override pauseRequest(response: DebugProtocol.PauseResponse): void {
    this.pauseRequested = true;
    this.sendResponse(response);
    if (!this.loop) {
      this.sendEvent(new StoppedEvent("pause", threadId));
    }
  }

  /** Refuses a request that needs a stopped machine while a run goes on. */
  private refusedWhileRunning(response: DebugProtocol.Response): boolean {
    if (this.loop) {
      this.sendErrorResponse(response, { id: 6, format: "The program is running: pause it first" });
    }
    return this.loop !== undefined;
  }

  protected override nextRequest(response: DebugProtocol.NextResponse): void {
    if (this.refusedWhileRunning(response)) {
      return;
    }
    this.sendResponse(response);
    this.stopAfter(this.ready.step().outcome, "step");
  }

  protected override stepInRequest(response: DebugProtocol.StepInResponse): void {
    this.nextRequest(response);
  }

  protected override stepOutRequest(response: DebugProtocol.StepOutResponse): void {
    this.nextRequest(response);
  }

  protected override stepBackRequest(response: DebugProtocol.StepBackResponse): void {
    if (this.refusedWhileRunning(response)) {
      return;
    }
    this.sendResponse(response);
    this.ready.stepBack();
    this.sendEvent(new StoppedEvent("step", threadId));
  }

  protected override reverseContinueRequest(response: DebugProtocol.ReverseContinueResponse): void {
    this.sendResponse(response);
    const machine = this.ready;
    machine.runBack();
    const state = machine.state();
    this.sendEvent(
      state.step === 0
        ? this.stopped("entry", "At the start of the run")
        : new StoppedEvent("breakpoint", threadId),
    );
  }

  /** Jump to Cursor travels in time: back to the last run of the line's word, or on to the next. */
  protected override gotoTargetsRequest(
    response: DebugProtocol.GotoTargetsResponse,
    args: DebugProtocol.GotoTargetsArguments,
  ): void {
    const line = args.line;
    response.body = {
      targets: this.ready.hasWord(line)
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
    if (this.refusedWhileRunning(response)) {
      return;
    }
    const machine = this.ready;
    const line = args.targetId >> 1;
    this.sendResponse(response);
    if (args.targetId % 2 === 1) {
      this.stopAfter(machine.runToLine(line, gotoBudget).outcome, "goto");
      return;
    }
    // Run back stops at breakpoint words: for this once, the line's words are the only ones.
    for (const other of this.breakpointLines) {
      machine.setBreakpoint(other, false);
    }
    machine.setBreakpoint(line, true);
    machine.runBack();
    machine.setBreakpoint(line, false);
    for (const other of this.breakpointLines) {
      machine.setBreakpoint(other, true);
    }
    this.sendEvent(new StoppedEvent("goto", threadId));
  }

  private goToStep(response: DebugProtocol.Response, step: number): void {
    if (this.refusedWhileRunning(response)) {
      return;
    }
    if (!Number.isInteger(step) || step < 0 || !this.ready.goTo(step)) {
      this.sendErrorResponse(response, {
        id: 2,
        format: `There is no step ${step}: the run has ${this.ready.historyLength()} steps`,
      });
      return;
    }
    this.sendResponse(response);
    this.sendEvent(new StoppedEvent("goto", threadId));
  }

  protected override exceptionInfoRequest(response: DebugProtocol.ExceptionInfoResponse): void {
    response.body = { exceptionId: "illegal", description: illegalText, breakMode: "always" };
    this.sendResponse(response);
  }

  protected override readMemoryRequest(
    response: DebugProtocol.ReadMemoryResponse,
    args: DebugProtocol.ReadMemoryArguments,
  ): void {
    const start = this.byteAddress(args.memoryReference, args.offset);
    if (start === undefined) {
      this.sendErrorResponse(response, { id: 3, format: "Unknown memory" });
      return;
    }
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
    const start = this.byteAddress(args.memoryReference, args.offset);
    const bytes = Buffer.from(args.data, "base64");
    if (start === undefined || start < 0 || start + bytes.length > dataBytes) {
      this.sendErrorResponse(response, { id: 3, format: "Outside data memory" });
      return;
    }
    const machine = this.ready;
    const firstWord = start >> 1;
    const words = machine.readData(firstWord, ((start + bytes.length + 1) >> 1) - firstWord);
    bytes.forEach((byte, index) => {
      const at = start + index;
      const word = words[(at >> 1) - firstWord] ?? 0;
      words[(at >> 1) - firstWord] =
        at % 2 === 0 ? (byte << 8) | (word & 0xff) : (word & 0xff00) | byte;
    });
    if (!machine.writeData(firstWord, words)) {
      this.sendErrorResponse(response, {
        id: 5,
        format: "Data memory can be written only before the first word runs",
      });
      return;
    }
    response.body = { bytesWritten: bytes.length };
    this.sendResponse(response);
    this.sendEvent(new MemoryEvent(args.memoryReference, args.offset ?? 0, bytes.length));
    this.sendEvent(new InvalidatedEvent(["variables"]));
  }

  /** A memory reference is "data" or a byte address, as the registers give it. */
  private byteAddress(reference: string, offset = 0): number | undefined {
    const base = reference === dataReference ? 0 : Number(reference);
    return Number.isInteger(base) ? base + offset : undefined;
  }

  protected override disassembleRequest(
    response: DebugProtocol.DisassembleResponse,
    args: DebugProtocol.DisassembleArguments,
  ): void {
    const machine = this.ready;
    const base =
      (args.memoryReference === programReference ? 0 : Number(args.memoryReference)) +
      (args.offset ?? 0);
    const first = base + (args.instructionOffset ?? 0);
    const source = this.launch
      ? new Source(path.basename(this.launch.program), this.launch.program)
      : undefined;
    const instructions: DebugProtocol.DisassembledInstruction[] = [];
    for (let address = first; address < first + args.instructionCount; address++) {
      if (!Number.isInteger(address) || address < 0 || address >= programWords) {
        instructions.push({
          address: hex(Math.max(0, address), 3),
          instruction: "",
          presentationHint: "invalid",
        });
        continue;
      }
      const row = machine.programRow(address);
      instructions.push({
        address: hex(address, 3),
        instructionBytes: row.word,
        instruction: row.instruction,
        ...(row.line > 0 && source ? { location: source, line: row.line } : {}),
      });
    }
    response.body = { instructions };
    this.sendResponse(response);
  }

  protected override customRequest(
    command: string,
    response: DebugProtocol.Response,
    args: { step?: number; x?: number; y?: number; theme?: "light" | "dark" },
  ): void {
    const machine = this.ready;
    switch (command) {
      case "korin/lcd":
        response.body = {
          pixels: Buffer.from(machine.lcd()).toString("base64"),
          ...this.history(),
        };
        this.sendResponse(response);
        return;
      case "korin/pixel":
        response.body = { text: machine.pixelReadout(args.x ?? 0, args.y ?? 0) };
        this.sendResponse(response);
        return;
      case "korin/travelToPixel": {
        const step = machine.beforeLastStore((args.y ?? 0) * 256 + (args.x ?? 0));
        if (step === undefined) {
          this.sendErrorResponse(response, { id: 4, format: "Nothing was stored to this pixel" });
          return;
        }
        this.goToStep(response, step);
        return;
      }
      case "korin/goToStep":
        this.goToStep(response, args.step ?? -1);
        return;
      case "korin/wordPicture":
        response.body = { svg: machine.wordPicture(args.theme === "dark" ? "dark" : "light") };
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

  private history(): { step: number; length: number } {
    return { step: this.ready.state().step, length: this.ready.historyLength() };
  }

  protected override async terminateRequest(
    response: DebugProtocol.TerminateResponse,
  ): Promise<void> {
    await this.stopRunning();
    this.sendResponse(response);
    this.sendEvent(new TerminatedEvent());
  }

  protected override async disconnectRequest(
    response: DebugProtocol.DisconnectResponse,
  ): Promise<void> {
    await this.stopRunning();
    this.machine?.delete();
    this.machine = undefined;
    this.sendResponse(response);
  }

  private stopped(reason: string, description: string, text?: string): DebugProtocol.StoppedEvent {
    const event = new StoppedEvent(reason, threadId) as DebugProtocol.StoppedEvent;
    event.body.description = description;
    if (text) {
      event.body.text = text;
    }
    return event;
  }

  /** The stop that ends a step or a run with this outcome. */
  private stopAfter(outcome: Outcome, reason: string): void {
    switch (outcome) {
      case "illegal":
        this.sendEvent(this.stopped("exception", "Paused on an illegal word", illegalText));
        return;
      case "halted":
        this.sendEvent(this.stopped("halt", haltedText));
        return;
      case "breakpoint":
        this.sendEvent(new StoppedEvent("breakpoint", threadId));
        return;
      case "budget":
        this.sendEvent(new StoppedEvent(reason, threadId));
        return;
    }
  }

  private atBreakpoint(): boolean {
    const machine = this.ready;
    const state = machine.state();
    const line = machine.programRow(state.page * 256 + state.pc).line;
    return machine.hasWord(line) && this.breakpointLines.includes(line);
  }

  /** Ends the run in progress without a stop event: a restart or the end of the session. */
  private async stopRunning(): Promise<void> {
    this.cancelled = true;
    await this.loop;
    this.cancelled = false;
  }

  private runForward(): void {
    this.loop ??= this.runSlices().finally(() => (this.loop = undefined));
  }

  /**
   * Runs in slices of about sliceMs, so that a pause, a restart or the end of the session is
   * seen between two of them; the LCD goes to the editor at most every lcdIntervalMs.
   */
  private async runSlices(): Promise<void> {
    this.pauseRequested = false;
    let lcdShown = performance.now();
    for (;;) {
      await new Promise((resolve) => setImmediate(resolve));
      const machine = this.machine;
      if (!machine || this.cancelled) {
        return;
      }
      if (this.pauseRequested) {
        this.sendEvent(new StoppedEvent("pause", threadId));
        return;
      }
      const began = performance.now();
      const result = machine.run(this.stepsPerSlice);
      const took = performance.now() - began;
      if (result.outcome !== "budget") {
        this.stopAfter(result.outcome, "pause");
        return;
      }
      // A slice that ends on its budget does not look at the word it stops before.
      if (this.atBreakpoint()) {
        this.sendEvent(new StoppedEvent("breakpoint", threadId));
        return;
      }
      // Aim the next slice at sliceMs from this one's speed.
      this.stepsPerSlice = Math.max(
        1000,
        Math.min(50_000_000, Math.round((this.stepsPerSlice * sliceMs) / Math.max(took, 0.1))),
      );
      if (performance.now() - lcdShown >= lcdIntervalMs) {
        lcdShown = performance.now();
        this.sendEvent(
          new Event("korin/lcd", { pixels: Buffer.from(machine.lcd()).toString("base64") }),
        );
      }
    }
  }
}
