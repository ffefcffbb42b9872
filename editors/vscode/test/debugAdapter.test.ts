// The debug adapter as the editor starts it (node dist/debug-adapter.js), driven through
// DebugClient the way the editor drives it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { afterEach, beforeEach, describe, test } from "node:test";
import { DebugClient } from "@vscode/debugadapter-testsupport";
import type { DebugProtocol } from "@vscode/debugprotocol";

const adapter = path.join(__dirname, "../../dist/debug-adapter.js");
const directory = mkdtempSync(path.join(tmpdir(), "korin-dap-"));

function source(name: string, lines: string[]): string {
  const file = path.join(directory, name);
  writeFileSync(file, lines.join("\r\n") + "\r\n", "latin1");
  return file;
}

// r1 counts down from 3 in the loop (line 4 runs with r1 = 2, 1, 0), then grey &40 is stored at
// address &40 and the program halts in its end loop.
const countdown = source("countdown.korin", [
  "        mov r0 #1",
  "        mov r1 #3",
  "loop    subs r1 r0 r1      ' r1 - 1",
  "        bne loop",
  "        mov r2 #&40",
  "        str r2 r2",
  "end     b end",
]);

// Counts r1 up for ever; the nop after the loop never runs, so Reverse Continue with a
// breakpoint on it goes back through the whole run.
const forever = source("forever.korin", ["loop    add r1 r1 #1", "        b loop", "        nop"]);

let client: DebugClient;

beforeEach(async () => {
  client = new DebugClient(process.execPath, adapter, "korin");
  await client.start();
});

afterEach(async () => {
  await client.stop();
});

async function registers(format?: DebugProtocol.ValueFormat): Promise<Record<string, string>> {
  const { body } = await client.variablesRequest({ variablesReference: 1, format });
  const flags = await client.variablesRequest({ variablesReference: 2 });
  return Object.fromEntries(
    [...body.variables, ...flags.body.variables].map((variable) => [variable.name, variable.value]),
  );
}

async function line(): Promise<number> {
  const { body } = await client.stackTraceRequest({ threadId: 1 });
  return body.stackFrames[0]!.line;
}

async function step(): Promise<number> {
  return ((await client.customRequest("korin/history")).body as { step: number }).step;
}

function readMemory(args: DebugProtocol.ReadMemoryArguments) {
  return client.send("readMemory", args) as Promise<DebugProtocol.ReadMemoryResponse>;
}

function writeMemory(args: DebugProtocol.WriteMemoryArguments) {
  return client.send("writeMemory", args) as Promise<DebugProtocol.WriteMemoryResponse>;
}

/** Sends a request and waits for the stopped event it leads to. */
async function stopAfter(request: Promise<unknown>): Promise<DebugProtocol.StoppedEvent> {
  const [event] = await Promise.all([client.waitForEvent("stopped"), request]);
  return event as DebugProtocol.StoppedEvent;
}

async function launchStopped(program: string, extra: Record<string, unknown> = {}) {
  return stopAfter(
    Promise.all([
      client.configurationSequence(),
      client.launch({ program, stopOnEntry: true, ...extra }),
    ]),
  );
}

describe("running", () => {
  test("a breakpoint stops before its line's word with the registers of that moment", async () => {
    await client.hitBreakpoint({ program: countdown }, { path: countdown, line: 4 });
    const shown = await registers();
    assert.equal(shown.r1, "2");
    assert.equal(shown.pc, "3");
    assert.equal(shown.z, "False");
  });

  test("step, step back and reverse continue travel through the run", async () => {
    await client.hitBreakpoint({ program: countdown }, { path: countdown, line: 4 });
    assert.equal((await stopAfter(client.nextRequest({ threadId: 1 }))).body.reason, "step");
    assert.equal(await line(), 3); // the branch was taken
    await stopAfter(client.stepInRequest({ threadId: 1 }));
    assert.deepEqual([await line(), (await registers()).r1], [4, "1"]);

    const back = await stopAfter(client.stepBackRequest({ threadId: 1 }));
    assert.equal(back.body.reason, "step");
    assert.deepEqual([await line(), (await registers()).r1], [3, "2"]);

    await stopAfter(client.continueRequest({ threadId: 1 }));
    assert.deepEqual([await line(), (await registers()).r1], [4, "1"]);
    const reverse = await stopAfter(client.reverseContinueRequest({ threadId: 1 }));
    assert.equal(reverse.body.reason, "breakpoint");
    assert.deepEqual([await line(), (await registers()).r1], [4, "2"]);
    const start = await stopAfter(client.reverseContinueRequest({ threadId: 1 }));
    assert.equal(start.body.reason, "entry");
    assert.deepEqual([await line(), (await registers()).r1], [1, "0"]);
  });

  test("a halting word stops the run with its state on show", async () => {
    await launchStopped(countdown);
    const halted = await stopAfter(client.continueRequest({ threadId: 1 }));
    assert.equal(halted.body.description, "The program halted");
    assert.equal(await line(), 7);
    const hex = await registers({ hex: true });
    assert.deepEqual([hex.r1, hex.r2, hex.pc, hex.z], ["0x0000", "0x0040", "0x0006", "True"]);
    const memory = await readMemory({ memoryReference: "data", offset: 0x80, count: 2 });
    assert.deepEqual([...Buffer.from(memory.body!.data!, "base64")], [0x00, 0x40]);
  });

  test("an illegal word stops with an exception and stays at its word", async () => {
    const program = source("illegal.korin", ["        mov r1 #1", "        equ #&e100"]);
    await launchStopped(program);
    const stopped = await stopAfter(client.continueRequest({ threadId: 1 }));
    assert.deepEqual(
      [stopped.body.reason, stopped.body.text],
      ["exception", "Illegal Instruction!"],
    );
    assert.equal(await line(), 2);
    const info = await client.exceptionInfoRequest({ threadId: 1 });
    assert.equal(info.body.description, "Illegal Instruction!");
    await stopAfter(client.nextRequest({ threadId: 1 }));
    assert.equal((await registers()).pc, "1");
  });

  test("pause ends a run that goes on forever; a step waits for it", async () => {
    await launchStopped(forever);
    const frame = client.waitForEvent("korin/lcd");
    await client.continueRequest({ threadId: 1 });
    // The frames of a run tell how far it got, for the LCD panel's step line.
    const { body } = (await frame) as DebugProtocol.Event;
    assert.ok(body.step > 0 && body.length === body.step, JSON.stringify(body.step));
    await new Promise((resolve) => setTimeout(resolve, 100));
    await assert.rejects(client.nextRequest({ threadId: 1 }), /running: pause it first/);
    const paused = await stopAfter(client.pauseRequest({ threadId: 1 }));
    assert.equal(paused.body.reason, "pause");
    assert.ok(Number((await registers()).r1) > 0);
  });
});

// outer keeps r6 in r5 over its call of inner; the end loop is line 2.
const calls = source("calls.korin", [
  "        bl outer",
  "end     b end",
  "outer   add r5 r6 #0",
  "        bl inner",
  "        add pc r5 #1",
  "inner   nop",
  "        ret",
]);

describe("subroutines", () => {
  async function frames(): Promise<[string, number][]> {
    const { body } = await client.stackTraceRequest({ threadId: 1 });
    assert.equal(body.totalFrames, body.stackFrames.length);
    return body.stackFrames.map((frame) => [frame.name, frame.line]);
  }

  test("a logpoint inside the call a Step Over runs logs and the step goes on to the return", async () => {
    await launchStopped(calls);
    const output: string[] = [];
    client.on("output", (event: DebugProtocol.OutputEvent) => output.push(event.body.output));
    await client.setBreakpointsRequest({
      source: { path: calls },
      breakpoints: [{ line: 6, logMessage: "in inner r5={r5}" }],
    });
    assert.equal((await stopAfter(client.nextRequest({ threadId: 1 }))).body.reason, "step");
    assert.deepEqual(await frames(), [["program", 2]]);
    assert.deepEqual(output, ["in inner r5=0\n"]);
  });

  test("after a long run the frames come once the calls are followed, with an invalidated event for an editor that takes it", async () => {
    // A call and a return every four words.
    const loop = source("callLoop.korin", [
      "loop    bl sub",
      "        b loop",
      "sub     add r1 r1 #1",
      "        ret",
    ]);
    for (const invalidates of [true, false]) {
      await client.stop();
      client = new DebugClient(process.execPath, adapter, "korin");
      client.defaultTimeout = 60_000;
      await client.start();
      await client.initializeRequest({
        adapterID: "korin",
        linesStartAt1: true,
        columnsStartAt1: true,
        pathFormat: "path",
        supportsInvalidatedEvent: invalidates,
      });
      await stopAfter(
        Promise.all([
          client.waitForEvent("initialized").then(() => client.configurationDoneRequest()),
          client.launchRequest({
            program: loop,
            stopOnEntry: true,
          } as DebugProtocol.LaunchRequestArguments),
        ]),
      );
      await client.continueRequest({ threadId: 1 });
      await new Promise((resolve) => setTimeout(resolve, 100));
      await stopAfter(client.pauseRequest({ threadId: 1 }));
      const invalidated = invalidates ? client.waitForEvent("invalidated") : undefined;
      const first = await frames();
      if (invalidated) {
        assert.deepEqual(
          first.map(([name]) => name),
          ["(following the run...)"],
        );
        assert.deepEqual((await invalidated).body.areas, ["stacks"]);
      }
      const known = await frames();
      assert.equal(known.at(-1)![0], "program");
      assert.ok(known.length <= 2 && known[0]![0] !== "(following the run...)");
    }
  });

  test("the call stack has a frame per open call; Step Over runs a call, Step Out to its return", async () => {
    await launchStopped(calls);
    await assert.rejects(client.stepOutRequest({ threadId: 1 }), /not in a subroutine/);
    for (let i = 0; i < 3; i++) await stopAfter(client.stepInRequest({ threadId: 1 }));
    assert.deepEqual(await frames(), [
      ["inner", 6],
      ["outer", 4],
      ["program", 1],
    ]);
    // The editor asks for the frames a few at a time.
    const { body } = await client.stackTraceRequest({ threadId: 1, startFrame: 1, levels: 1 });
    assert.deepEqual(
      [body.stackFrames.map((frame) => frame.name), body.totalFrames],
      [["outer"], 3],
    );
    await assert.rejects(client.stackTraceRequest({ threadId: 1, startFrame: -1 }), /startFrame/);
    assert.equal((await stopAfter(client.stepOutRequest({ threadId: 1 }))).body.reason, "step");
    assert.deepEqual(await frames(), [
      ["outer", 5],
      ["program", 1],
    ]);
    // Back to the first word, then over its call with both subroutines.
    await stopAfter(client.customRequest("korin/goToStep", { step: 0 }));
    assert.deepEqual(await frames(), [["program", 1]]);
    assert.equal((await stopAfter(client.nextRequest({ threadId: 1 }))).body.reason, "step");
    assert.deepEqual([await frames(), await step()], [[["program", 2]], 6]);
  });

  test("a breakpoint in the subroutine stops Step Over there", async () => {
    await launchStopped(calls);
    await client.setBreakpointsRequest({ source: { path: calls }, breakpoints: [{ line: 7 }] });
    const stopped = await stopAfter(client.nextRequest({ threadId: 1 }));
    assert.equal(stopped.body.reason, "breakpoint");
    assert.deepEqual(await frames(), [
      ["inner", 7],
      ["outer", 4],
      ["program", 1],
    ]);
  });
});

describe("line counts", () => {
  test("every stop sends how often each line ran up to it, also after a step back", async () => {
    const entry = client.waitForEvent("korin/lineCounts");
    await launchStopped(forever);
    assert.deepEqual(((await entry) as DebugProtocol.Event).body.lines, []);
    const counted = async (request: Promise<unknown>) => {
      const event = client.waitForEvent("korin/lineCounts");
      await request;
      return ((await event) as DebugProtocol.Event).body as {
        path: string;
        lines: { line: number; count: number; heat: number; text: string }[];
      };
    };
    for (let i = 0; i < 2; i++) {
      await counted(client.nextRequest({ threadId: 1 }));
    }
    const counts = await counted(client.nextRequest({ threadId: 1 }));
    assert.equal(counts.path, forever);
    assert.deepEqual(counts.lines, [
      { line: 1, count: 2, heat: 5, text: "Ran 2 times" },
      { line: 2, count: 1, heat: 1, text: "Ran once" },
    ]);
    const back = await counted(client.stepBackRequest({ threadId: 1 }));
    assert.deepEqual(
      back.lines.map((l) => [l.line, l.count]),
      [
        [1, 1],
        [2, 1],
      ],
    );
  });
});

describe("long operations", () => {
  test("Reverse Continue after a long run goes in slices and Pause ends it", async () => {
    await launchStopped(forever);
    await client.setBreakpointsRequest({ source: { path: forever }, breakpoints: [{ line: 3 }] });
    await client.continueRequest({ threadId: 1 });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await stopAfter(client.pauseRequest({ threadId: 1 }));
    const end = await step();
    assert.ok(end > 1_000_000);

    const stops: DebugProtocol.StoppedEvent[] = [];
    client.on("stopped", (event: DebugProtocol.StoppedEvent) => stops.push(event));
    await client.reverseContinueRequest({ threadId: 1 });
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(stops.length, 0);
    const paused = await stopAfter(client.pauseRequest({ threadId: 1 }));
    assert.equal(paused.body.reason, "pause");
    const back = await step();
    assert.ok(back > 0 && back < end, `paused at step ${back} of ${end}`);
    assert.equal(stops.length, 1);
  });

  test("Reverse Continue is refused while a run goes on, with no stop", async () => {
    await launchStopped(forever);
    await client.continueRequest({ threadId: 1 });
    const stops: DebugProtocol.StoppedEvent[] = [];
    client.on("stopped", (event: DebugProtocol.StoppedEvent) => stops.push(event));
    await assert.rejects(
      client.reverseContinueRequest({ threadId: 1 }),
      (error: Error) => error.message === "The program is running: pause it first",
    );
    const paused = await stopAfter(client.pauseRequest({ threadId: 1 }));
    assert.deepEqual(
      stops.map((stop) => stop.body.reason),
      ["pause"],
    );
    assert.equal(paused.body.reason, "pause");
  });
});

describe("breakpoints", () => {
  test("another file's breakpoints are refused and leave the program's as they are", async () => {
    const other = source("line.korin", ["        mov r4 #1", "        mov r4 #2"]);
    await launchStopped(countdown);
    const own = await client.setBreakpointsRequest({
      source: { path: countdown },
      breakpoints: [{ line: 4 }],
    });
    assert.equal(own.body.breakpoints[0]!.verified, true);
    const refused = await client.setBreakpointsRequest({
      source: { path: other },
      breakpoints: [{ line: 2 }],
    });
    assert.deepEqual(
      refused.body.breakpoints.map(({ verified, line, message }) => ({ verified, line, message })),
      [
        {
          verified: false,
          line: 2,
          message: `Only the program being debugged (${countdown}) stops at breakpoints`,
        },
      ],
    );
    await stopAfter(client.continueRequest({ threadId: 1 }));
    assert.deepEqual([await line(), (await registers()).r1], [4, "2"]);
  });

  test("a Restart checks every breakpoint again and tells which changed", async () => {
    const program = source("changing.korin", ["        mov r1 #1", "", "        mov r2 #2"]);
    await launchStopped(program);
    const set = await client.setBreakpointsRequest({
      source: { path: program },
      breakpoints: [{ line: 1 }, { line: 2 }, { line: 3 }],
    });
    assert.deepEqual(
      set.body.breakpoints.map((breakpoint) => breakpoint.verified),
      [true, false, true],
    );
    const ids = set.body.breakpoints.map((breakpoint) => breakpoint.id);
    source("changing.korin", ["        mov r1 #1", "        mov r2 #2", "here"]);
    const changes: DebugProtocol.BreakpointEvent[] = [];
    client.on("breakpoint", (event: DebugProtocol.BreakpointEvent) => changes.push(event));
    await stopAfter(client.restartRequest({}));
    assert.deepEqual(
      changes.map(({ body }) => [body.reason, body.breakpoint.id, body.breakpoint.verified]),
      [
        ["changed", ids[1], true],
        ["changed", ids[2], false],
      ],
    );
    assert.equal(changes[1]!.body.breakpoint.message, "No word is assembled from this line");
  });
});

describe("launch", () => {
  test("a program that does not assemble fails with the assembler's message", async () => {
    const program = source("bad.korin", ["        mov r1 #1", "        add r1 r2 #16"]);
    await assert.rejects(
      client.launch({ program }),
      (error: Error) => error.message === "bad.korin:2: Bad immediate - '#16'",
    );
  });

  test("a Restart on a source that no longer assembles ends the session with its message", async () => {
    const program = source("broken.korin", ["        mov r1 #1"]);
    await launchStopped(program);
    source("broken.korin", ["        mov r1 #1", "        add r1 r2 #16"]);
    const [ended] = await Promise.all([
      client.waitForEvent("terminated"),
      assert.rejects(
        client.restartRequest({}),
        (error: Error) => error.message === "broken.korin:2: Bad immediate - '#16'",
      ),
    ]);
    assert.equal(ended.event, "terminated");
  });

  test("a program that is no regular file or too large is refused before it is read", async () => {
    const fifo = path.join(directory, "fifo.korin");
    execFileSync("mkfifo", [fifo]);
    const folder = path.join(directory, "folder.korin");
    mkdirSync(folder);
    const huge = source("huge.korin", []);
    truncateSync(huge, 64 * 1024 * 1024 + 1);
    const cases: [string, string][] = [
      ["/dev/zero", "Not a regular file"],
      [fifo, "Not a regular file"],
      [folder, "Not a regular file"],
      [huge, "File too large (the limit is 64 MiB)"],
      [path.join(directory, "missing.korin"), "No such file or directory"],
    ];
    for (const [program, reason] of cases) {
      await assert.rejects(
        client.launch({ program }),
        (error: Error) => error.message === `Cannot read ${program}: ${reason}`,
      );
    }
  });

  test("given registers and flags are set before the first word", async () => {
    await launchStopped(countdown, { given: { r3: 0x0100, r5: "0x20", c: true } });
    const shown = await registers();
    assert.deepEqual([shown.r3, shown.r5, shown.c], ["256", "32", "True"]);
  });

  test("a bad given value fails the launch and names it", async () => {
    await assert.rejects(
      Promise.all([
        client.configurationSequence(),
        client.launch({ program: countdown, given: { r9: 1 } }),
      ]),
      /unknown name 'r9'/,
    );
  });

  test("a test case gives all its inputs at step 0, its LCD picture and pixels too", async () => {
    const { encode } = await import("fast-png");
    const picture = new Uint8Array(65536).fill(200);
    picture[5] = 17;
    const folder = path.join(directory, "case");
    mkdirSync(folder, { recursive: true });
    writeFileSync(
      path.join(folder, "in.png"),
      encode({ width: 256, height: 256, data: picture, depth: 8, channels: 1 }),
    );
    const tests = path.join(folder, "countdown.toml");
    writeFileSync(
      tests,
      '[[case]]\nname = "first"\n[[case]]\nname = "drawn"\ngiven.r3 = 0x0100\ngiven.c = true\n' +
        'given.lcd = "in.png"\ngiven.pixels = { "0x0102" = 9 }\n',
    );
    const atStart = async () => {
      const shown = await registers();
      const lcd = (await client.customRequest("korin/lcd")).body as { pixels: string };
      const pixels = Buffer.from(lcd.pixels, "base64");
      const pixel = async (x: number, y: number) =>
        (await client.evaluateRequest({ expression: `pixel ${x} ${y}`, context: "watch" })).body
          .result;
      return [
        await step(),
        shown.r3,
        shown.c,
        pixels[0],
        pixels[5],
        pixels[0x0102],
        await pixel(5, 0),
        await pixel(2, 1),
      ];
    };
    const expected = [0, "256", "True", 200, 17, 9, "17", "9"];
    const stopped = await launchStopped(countdown, { testCase: { file: tests, index: 1 } });
    assert.equal(stopped.body.reason, "entry");
    assert.deepEqual(await atStart(), expected);
    // A step back returns to them, and the run goes on from them.
    await stopAfter(client.nextRequest({ threadId: 1 }));
    await stopAfter(client.stepBackRequest({ threadId: 1 }));
    assert.deepEqual(await atStart(), expected);
    // given is set after the case's inputs.
    await client.stop();
    client = new DebugClient(process.execPath, adapter, "korin");
    await client.start();
    await launchStopped(countdown, { testCase: { file: tests, index: 1 }, given: { r3: 5 } });
    assert.deepEqual((await atStart()).slice(1, 3), ["5", "True"]);
  });

  test("a test case that cannot be used fails the launch with what is wrong", async () => {
    const folder = path.join(directory, "bad-case");
    mkdirSync(folder, { recursive: true });
    const write = (name: string, text: string) => {
      writeFileSync(path.join(folder, name), text);
      return path.join(folder, name);
    };
    const good = write("good.toml", '[[case]]\nname = "only"\n');
    const notPng = write("not-png.toml", '[[case]]\ngiven.lcd = "in.png"\n');
    write("in.png", "not a picture");
    const absent = write("absent.toml", '[[case]]\nexpect.lcd = "gone.png"\n');
    const broken = write("broken.toml", "[[case]]\nexpect.r9 = 1\n");
    const missing = path.join(folder, "missing.toml");
    const cases: [unknown, string | RegExp][] = [
      [{ file: missing, index: 0 }, `Cannot read ${missing}: No such file or directory`],
      [{ file: folder, index: 0 }, `Cannot read ${folder}: Not a regular file`],
      [{ file: good, index: 1 }, "no case 1 in good.toml"],
      [
        { file: notPng, index: 0 },
        "not-png.toml: cannot read in.png: not a PNG picture (wrong PNG signature)",
      ],
      [{ file: absent, index: 0 }, "absent.toml: cannot read gone.png: No such file or directory"],
      [{ file: broken, index: 0 }, "broken.toml:2: unknown key 'expect.r9'"],
      [{ file: good, index: -1 }, /^launch: 'testCase' takes an object with the test file's path/],
      [{ file: "" }, /^launch: 'testCase' takes /],
      ["good.toml", /^launch: 'testCase' takes /],
    ];
    for (const [testCase, message] of cases) {
      await assert.rejects(
        client.launch({ program: countdown, testCase }),
        (error: Error) =>
          typeof message === "string" ? error.message === message : message.test(error.message),
        JSON.stringify(testCase),
      );
    }
    // The adapter goes on: a good case launches after them.
    await launchStopped(countdown, { testCase: { file: good, index: 0 } });
    assert.equal(await step(), 0);
  });

  test("breakpoints on lines without a word are unverified", async () => {
    const program = source("gaps.korin", [
      "        mov r1 #1",
      "",
      "here",
      "        org #4",
      "        b here",
    ]);
    await launchStopped(program);
    const { body } = await client.setBreakpointsRequest({
      source: { path: program },
      breakpoints: [1, 2, 3, 4, 5].map((at) => ({ line: at })),
    });
    assert.deepEqual(
      body.breakpoints.map((breakpoint) => breakpoint.verified),
      [true, false, false, false, true],
    );
  });

  test("restart assembles the file again and starts over", async () => {
    await launchStopped(countdown);
    await stopAfter(client.nextRequest({ threadId: 1 }));
    assert.equal((await registers()).r0, "1");
    await stopAfter(client.restartRequest({}));
    assert.deepEqual([await line(), (await registers()).r0], [1, "0"]);
  });
});

// r1 counts up and each round stores it to [100]: at step 3n + 2 the n-th store is done.
const painter = source("painter.korin", [
  "        mov r2 #100",
  "loop    add r1 r1 #1",
  "        str r1 r2",
  "        b loop",
]);

describe("inputs by hand", () => {
  async function setVariable(variablesReference: number, name: string, value: string) {
    return (await client.setVariableRequest({ variablesReference, name, value })).body.value;
  }

  test("registers, flags and data words are set at step 0 and the run starts from them", async () => {
    await launchStopped(painter);
    assert.equal(await setVariable(1, "r1", "0x10"), "16");
    assert.equal(await setVariable(2, "z", "true"), "True");
    assert.equal(await setVariable(3, "[7]", "%101"), "5");
    await stopAfter(client.nextRequest({ threadId: 1 }));
    await stopAfter(client.nextRequest({ threadId: 1 }));
    const shown = await registers();
    assert.deepEqual([shown.r1, shown.z], ["17", "True"]);
    const memory = await client.variablesRequest({ variablesReference: 3, start: 6, count: 2 });
    assert.deepEqual(
      memory.body.variables.map(({ name, value, memoryReference }) => [
        name,
        value,
        memoryReference,
      ]),
      [
        ["[6]", "0", "0x0000C"],
        ["[7]", "5", "0x0000E"],
      ],
    );
    await assert.rejects(
      setVariable(1, "r1", "3"),
      /^Error: Inputs are given before the first word: go to step 0$/,
    );
    await stopAfter(client.customRequest("korin/goToStep", { step: 0 }));
    assert.equal(await setVariable(1, "r1", "40"), "40");
    assert.equal(
      ((await client.customRequest("korin/history")).body as { length: number }).length,
      0,
    );
  });

  test("a value the inputs do not take is refused with the module's reason", async () => {
    await launchStopped(painter);
    const cases: [number, string, string, RegExp][] = [
      [1, "r1", "70000", /'r1=70000'/],
      [2, "z", "maybe", /is not 0, 1, true or false/],
      [1, "page", "1", /unknown name 'page'/],
      [3, "[7]", "lots", /'lots' is no value from 0 to 65535/],
    ];
    for (const [reference, name, value, complaint] of cases) {
      await assert.rejects(setVariable(reference, name, value), complaint);
    }
  });
});

describe("conditions, logpoints and data breakpoints", () => {
  test("a condition and a hit count decide which pass stops", async () => {
    await launchStopped(painter);
    const cases: [DebugProtocol.SourceBreakpoint, string][] = [
      [{ line: 3, condition: "r1 == 5" }, "5"],
      [{ line: 3, condition: "[100] >= 3 && r2 == 100" }, "4"],
      [{ line: 3, hitCondition: "7" }, "7"],
      [{ line: 3, condition: "r1 > 2", hitCondition: ">= 2" }, "4"],
    ];
    for (const [breakpoint, r1] of cases) {
      await stopAfter(client.customRequest("korin/goToStep", { step: 0 }));
      await client.setBreakpointsRequest({ source: { path: painter }, breakpoints: [breakpoint] });
      const stopped = await stopAfter(client.continueRequest({ threadId: 1 }));
      assert.equal(stopped.body.reason, "breakpoint");
      assert.equal((await registers()).r1, r1, JSON.stringify(breakpoint));
    }
  });

  test("a condition that cannot be read leaves its line unverified with the reason", async () => {
    await launchStopped(painter);
    const { body } = await client.setBreakpointsRequest({
      source: { path: painter },
      breakpoints: [{ line: 3, condition: "r9 == 1" }],
    });
    assert.deepEqual(
      body.breakpoints.map(({ verified, message }) => [verified, message]),
      [[false, "Unknown value 'r9'"]],
    );
  });

  test("a logpoint logs its message with the values of its moment and does not stop", async () => {
    await launchStopped(painter);
    const output: string[] = [];
    client.on("output", (event: DebugProtocol.OutputEvent) => output.push(event.body.output));
    await client.setBreakpointsRequest({
      source: { path: painter },
      breakpoints: [
        { line: 3, logMessage: "r1={r1} [100]={[100]} {r9}", condition: "r1 <= 3" },
        { line: 4, condition: "r1 == 3" },
      ],
    });
    const stopped = await stopAfter(client.continueRequest({ threadId: 1 }));
    assert.equal(stopped.body.reason, "breakpoint");
    assert.equal(await line(), 4);
    assert.deepEqual(output, [
      "r1=1 [100]=0 {Unknown value 'r9'}\n",
      "r1=2 [100]=1 {Unknown value 'r9'}\n",
      "r1=3 [100]=2 {Unknown value 'r9'}\n",
    ]);
  });

  test("a data breakpoint stops after the store with the session's description", async () => {
    await launchStopped(painter);
    const memory = await client.variablesRequest({ variablesReference: 3, start: 100, count: 1 });
    const cases: [DebugProtocol.DataBreakpointInfoArguments, string, string][] = [
      [{ variablesReference: 3, name: memory.body.variables[0]!.name }, "100-100", "[100]"],
      [{ name: "[&64]" }, "100-100", "[100]"],
      [{ name: "0x000C8", asAddress: true, bytes: 4 }, "100-101", "[100] to [101]"],
    ];
    for (const [args, dataId, description] of cases) {
      const info = await client.dataBreakpointInfoRequest(args);
      assert.deepEqual([info.body.dataId, info.body.description], [dataId, description]);
    }
    const info = await client.dataBreakpointInfoRequest({ name: "[100]" });
    const set = await client.setDataBreakpointsRequest({
      breakpoints: [{ dataId: info.body.dataId!, condition: "3" }],
    });
    assert.equal(set.body.breakpoints[0]!.verified, true);
    const stopped = await stopAfter(client.continueRequest({ threadId: 1 }));
    assert.deepEqual(
      [stopped.body.reason, stopped.body.description],
      ["data breakpoint", "Stored 3 to [100]"],
    );
    assert.equal(await line(), 4);
    const refused = await client.dataBreakpointInfoRequest({ variablesReference: 1, name: "r1" });
    assert.equal(refused.body.dataId, null);
  });
});

describe("values", () => {
  test("the Variables show words in the form chosen", async () => {
    await launchStopped(painter, { given: { r1: 65535 } });
    const forms: [string, string][] = [
      ["dec", "65535"],
      ["hex", "0xFFFF"],
      ["bin", "1111111111111111"],
      ["signed", "-1"],
      ["grey", "255"],
    ];
    for (const [form, r1] of forms) {
      await client.customRequest("korin/valueForm", { form });
      assert.equal((await registers()).r1, r1, form);
    }
  });

  test("evaluate takes registers, data words and pixels, and says what it cannot read", async () => {
    await launchStopped(painter, { given: { r1: 7 } });
    for (let n = 0; n < 3; n++) {
      await stopAfter(client.nextRequest({ threadId: 1 }));
    }
    const cases: [string, string][] = [
      ["r1", "8"],
      ["[100]", "8"],
      ["r1 == 8", "1"],
      ["pixel 100 0", "8"],
    ];
    for (const [expression, result] of cases) {
      const { body } = await client.evaluateRequest({ expression, context: "watch" });
      assert.equal(body.result, result, expression);
    }
    const memory = await client.evaluateRequest({ expression: "[100]", context: "hover" });
    assert.equal(memory.body.memoryReference, "0x000C8");
    await assert.rejects(client.evaluateRequest({ expression: "loop" }), /Unknown value 'loop'/);
  });
});

describe("views", () => {
  test("disassemble shows the program's words with their lines, each address once", async () => {
    await launchStopped(countdown);
    const rows = async (instructionOffset: number, instructionCount: number) =>
      (
        await client.disassembleRequest({
          memoryReference: "0x000",
          instructionOffset,
          instructionCount,
        })
      ).body!.instructions.map((instruction) => [
        instruction.address,
        instruction.instruction,
        instruction.line,
      ]);
    assert.deepEqual(await rows(-1, 4), [
      ["0x000", "mov r0 #1", 1],
      ["0x001", "mov r1 #3", 2],
      ["0x002", "subs r1 r0 r1", 3],
    ]);
    assert.deepEqual(await rows(-50, 10), []);
    const end = await rows(14 * 256 - 2, 5);
    assert.deepEqual(
      end.map(([address]) => address),
      ["0xDFE", "0xDFF"],
    );
  });

  test("writeMemory sets data at step 0, also after going back to it, refused elsewhere", async () => {
    await launchStopped(countdown);
    const write = () =>
      writeMemory({
        memoryReference: "data",
        offset: 0x201,
        data: Buffer.from([0x7f]).toString("base64"),
      });
    await write();
    const read = await readMemory({ memoryReference: "data", offset: 0x200, count: 2 });
    assert.deepEqual([...Buffer.from(read.body!.data!, "base64")], [0x00, 0x7f]);
    await stopAfter(client.nextRequest({ threadId: 1 }));
    await assert.rejects(write(), /^Error: Inputs are given before the first word: go to step 0$/);
    await stopAfter(client.stepBackRequest({ threadId: 1 }));
    await write();
  });

  test("the LCD, its readout, and a click that travels back to a pixel's store", async () => {
    await launchStopped(countdown);
    await stopAfter(client.continueRequest({ threadId: 1 }));
    const lcd = (await client.customRequest("korin/lcd")).body as { pixels: string; step: number };
    const pixels = Buffer.from(lcd.pixels, "base64");
    assert.deepEqual([pixels.length, pixels[0x40], pixels[0x41]], [65536, 0x40, 255]);
    const readout = (await client.customRequest("korin/pixel", { x: 0x40, y: 0 })).body as {
      text: string;
    };
    assert.match(readout.text, /stored at step 10 by line 6/);

    const travelled = await stopAfter(
      client.customRequest("korin/travelToPixel", { x: 0x40, y: 0 }),
    );
    assert.equal(travelled.body.reason, "goto");
    assert.equal(await line(), 6);
    await assert.rejects(
      client.customRequest("korin/travelToPixel", { x: 0, y: 1 }),
      /Nothing was stored/,
    );
  });

  test("the picture of the word at PC follows the steps, in the editor's theme", async () => {
    await launchStopped(countdown);
    const picture = async (theme: "light" | "dark") =>
      ((await client.customRequest("korin/wordPicture", { theme })).body as { svg: string }).svg;
    const move = await picture("light");
    assert.match(move, /0:0  mov r0 #1[^]*r0 ← 1/);
    assert.match(move, /#ffffff/);
    for (let n = 0; n < 3; ++n) {
      await stopAfter(client.nextRequest({ threadId: 1 }));
    }
    const branch = await picture("dark");
    assert.match(branch, /0:3  bne loop/);
    assert.match(branch, /condition ne[^]*Z is 0: holds/);
    assert.match(branch, /PC ← 0:2/);
    assert.match(branch, /#1e1e1e/);
  });

  test("arguments of the wrong type or range are refused and the adapter goes on", async () => {
    await launchStopped(countdown);
    const cases: [string, Record<string, unknown>, string][] = [
      ["readMemory", { memoryReference: "data", offset: 0.5, count: 2 }, "'offset'"],
      ["readMemory", { memoryReference: "data", count: "5" }, "'count'"],
      ["readMemory", { memoryReference: "0x1F0 + 2", count: 2 }, "'memoryReference'"],
      ["writeMemory", { memoryReference: "data", offset: "5", data: "AA==" }, "'offset'"],
      ["writeMemory", { memoryReference: "data", offset: 0.5, data: "AA==" }, "'offset'"],
      ["writeMemory", { memoryReference: "data", data: 5 }, "'data'"],
      ["disassemble", { memoryReference: "program", instructionCount: -1 }, "'instructionCount'"],
      ["disassemble", { memoryReference: "program", instructionCount: 1.5 }, "'instructionCount'"],
      ["goto", { threadId: 1, targetId: "9" }, "'targetId'"],
      ["variables", { variablesReference: null }, "'variablesReference'"],
      [
        "setBreakpoints",
        { source: { path: countdown }, breakpoints: [{ line: "4" }] },
        "'breakpoints'",
      ],
      ["korin/goToStep", { step: 0.5 }, "'step'"],
      ["korin/pixel", { x: 256, y: 0 }, "'x'"],
      ["korin/travelToPixel", { x: 0 }, "'y'"],
      ["korin/wordPicture", { theme: "blue" }, "'theme'"],
    ];
    for (const [command, args, named] of cases) {
      await assert.rejects(client.send(command, args), (error: Error) =>
        error.message.startsWith(`${command}: ${named} takes `),
      );
    }
    const offset = await readMemory({ memoryReference: "data", offset: 1, count: 2 });
    assert.equal(offset.body!.address, "0x00001");
    assert.equal(await line(), 1);
  });

  test("disassemble gives at most the words program memory holds", async () => {
    await launchStopped(countdown);
    const { body } = await client.disassembleRequest({
      memoryReference: "program",
      instructionCount: 1e7,
    });
    assert.equal(body!.instructions.length, 14 * 256);
    assert.equal(body!.instructions[0]!.instruction, "mov r0 #1");
  });

  test("go to a step, and Jump to Cursor back and on through the run", async () => {
    await launchStopped(countdown);
    await stopAfter(client.continueRequest({ threadId: 1 }));
    await stopAfter(client.customRequest("korin/goToStep", { step: 2 }));
    assert.deepEqual([await line(), (await registers()).r1], [3, "3"]);
    await assert.rejects(client.customRequest("korin/goToStep", { step: 99 }), /no step 99/);

    const { body } = await client.gotoTargetsRequest({ source: { path: countdown }, line: 4 });
    const [back, on] = body.targets;
    await stopAfter(client.gotoRequest({ threadId: 1, targetId: on!.id }));
    assert.deepEqual([await line(), (await registers()).r1], [4, "2"]);
    await stopAfter(client.gotoRequest({ threadId: 1, targetId: on!.id }));
    assert.deepEqual([await line(), (await registers()).r1], [4, "1"]);
    await stopAfter(client.gotoRequest({ threadId: 1, targetId: back!.id }));
    assert.deepEqual([await line(), (await registers()).r1], [4, "2"]);
    const blank = await client.gotoTargetsRequest({ source: { path: countdown }, line: 8 });
    assert.deepEqual(blank.body.targets, []);
  });
});
