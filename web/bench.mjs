// node bench.mjs SITE: the page's figures in headless chromium, side by side in one run: the run
// speed of the page against the bare module in a worker of the same browser, Stop latency at full
// speed, after 10 s of a run at 1000 words a second (with the rate it reached and the page's
// longest task meanwhile, also on a main thread four times slower) and during a Run Back over a
// long run, the bytes of a first load and the time until the page takes commands, on loopback;
// with bench_programs and korin-cli given, the six programs of bench_programs on each engine of
// the module in a worker against native korin-cli, side by side in the same run.
//
// node bench.mjs SITE [BENCH_PROGRAMS KORIN_CLI]
import { chromium } from "@playwright/test";
import { cliSpeed, moduleSpeed, printTable, programSources } from "../bench/programs_speed.mjs";
import { serve } from "./serve.mjs";

const site = process.argv[2] ?? "../build/web";
const [benchPrograms, cli] = process.argv.slice(3);
const kRunMs = 3000;
const kPacedMs = 10_000;
const kLongRunMs = 20_000;
const program = "        mov r1 #0\nloop    str r1 r1\n        add r1 r1 #1\n        b loop";

const { server, url } = await serve(site);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
});

async function freshPage() {
  // The bare module's worker comes from a blob, which the page's own Content-Security-Policy
  // refuses; the policy changes nothing the figures measure.
  const context = await browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  server.bytesSent = 0;
  await page.goto(url);
  await page.locator("body[data-ready]").waitFor({ state: "attached" });
  return { context, page };
}

// The bare module: the same protocol in a worker, chunks of 2^24 words, nothing else.
async function bareSpeed(page) {
  return page.evaluate(
    async ({ moduleUrl, source, ms }) => {
      const code = `
        import createKorin from ${JSON.stringify(moduleUrl)};
        const korin = await createKorin();
        const wb = new korin.Workbench();
        wb.assemble(${JSON.stringify(source)});
        wb.pressRun();
        let steps = 0;
        const start = performance.now();
        while (performance.now() - start < ${ms}) {
          steps += wb.runChunk(1 << 24).steps;
          wb.advance();
        }
        postMessage(steps / ((performance.now() - start) / 1000));`;
      const worker = new Worker(
        URL.createObjectURL(new Blob([code], { type: "text/javascript" })),
        {
          type: "module",
        },
      );
      return new Promise((done) => (worker.onmessage = (event) => done(event.data)));
    },
    {
      moduleUrl: new URL("korin.mjs", url).href,
      source: program.replace(/\n/g, "\r\n"),
      ms: kRunMs,
    },
  );
}

/// The six programs on each engine of the module in a worker, each for `ms`: { name: { engine:
/// words a second } }, and the module's engines.
async function workerProgramSpeeds(page, sources, ms) {
  return page.evaluate(
    async ({ moduleUrl, speedText, sources, ms }) => {
      const code = `
        import createKorin from ${JSON.stringify(moduleUrl)};
        const moduleSpeed = ${speedText};
        const korin = await createKorin();
        const sources = ${JSON.stringify(sources)};
        const figures = {};
        for (const [name, source] of Object.entries(sources)) {
          figures[name] = {};
          for (const engine of korin.engines()) {
            figures[name][engine] = moduleSpeed(korin, source, engine, ${ms});
          }
        }
        postMessage({ figures, engines: korin.engines() });`;
      const worker = new Worker(
        URL.createObjectURL(new Blob([code], { type: "text/javascript" })),
        { type: "module" },
      );
      return new Promise((done) => (worker.onmessage = (event) => done(event.data)));
    },
    { moduleUrl: new URL("korin.mjs", url).href, speedText: moduleSpeed.toString(), sources, ms },
  );
}

async function assemble(page) {
  await page.getByRole("textbox", { name: "Source" }).click();
  await page.keyboard.press("Control+A");
  await page.keyboard.insertText(program);
  await page.keyboard.press("F3");
  await page.getByRole("button", { name: "Run", exact: true }).waitFor();
  await page.waitForFunction(() => !document.getElementById("run").disabled);
}

/// Clicks Run or Stop and resolves with the milliseconds until the caption reads `caption`.
function clickUntil(page, caption) {
  return page.evaluate(
    (wanted) =>
      new Promise((done) => {
        const run = document.getElementById("run");
        const start = performance.now();
        const watch = new MutationObserver(() => {
          if (run.textContent === wanted) {
            watch.disconnect();
            done(performance.now() - start);
          }
        });
        watch.observe(run, { childList: true, subtree: true, characterData: true });
        run.click();
      }),
    caption,
  );
}

async function pageSpeed(page) {
  await assemble(page);
  const started = await page.evaluate(() => performance.now());
  await clickUntil(page, "Stop");
  await page.waitForTimeout(kRunMs);
  await clickUntil(page, "Run");
  const ended = await page.evaluate(() => performance.now());
  const steps = Number((await page.locator("#timelineStep").inputValue()) || 0);
  return steps / ((ended - started) / 1000);
}

async function stopLatencies(page) {
  const latencies = [];
  for (let n = 0; n < 10; ++n) {
    await clickUntil(page, "Stop");
    await page.waitForTimeout(150 + 37 * n);
    latencies.push(await clickUntil(page, "Run"));
  }
  return latencies.sort((a, b) => a - b);
}

async function setSpeed(page, wordsPerSecond) {
  await page.getByLabel("Speed", { exact: true }).selectOption(String(wordsPerSecond));
}

/// The number `pattern` finds in the timeline's caption.
async function captionNumber(page, pattern) {
  const text = await page.locator("#timelineCaption").textContent();
  return Number(pattern.exec(text ?? "")?.[1] ?? NaN);
}

/// Runs at 1000 words a second for kPacedMs with the Program tab open, then stops: the rate the
/// session reports, the Stop latency, and the longest task the page's main thread ran meanwhile.
async function pacedRun(page) {
  await setSpeed(page, 1000);
  await page.evaluate(() => {
    if (window.korinLongest === undefined) {
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          window.korinLongest = Math.max(window.korinLongest, entry.duration);
        }
      }).observe({ type: "longtask" });
    }
    window.korinLongest = 0;
  });
  await clickUntil(page, "Stop");
  await page.waitForTimeout(kPacedMs);
  const rate = await captionNumber(page, /, (\d+) words\/s$/);
  const latency = await clickUntil(page, "Run");
  const longest = await page.evaluate(() => window.korinLongest);
  await setSpeed(page, 0);
  return { rate, latency, longest };
}

/// A run of kLongRunMs at full speed, then Run Back stopped a second into it, three times: the
/// history's steps and the Stop latencies.
async function runBackStops(page) {
  await clickUntil(page, "Stop");
  await page.waitForTimeout(kLongRunMs);
  await clickUntil(page, "Run");
  const steps = await captionNumber(page, /of (\d+)$/);
  const latencies = [];
  for (let n = 0; n < 3; ++n) {
    await page.evaluate(() => document.getElementById("runBack").click());
    await page.waitForTimeout(1000);
    latencies.push(await clickUntil(page, "Run"));
  }
  return { steps, latencies };
}

const first = await freshPage();
const bytes = server.bytesSent;
const ready = await first.page.evaluate(
  () => performance.getEntriesByName("korin-ready")[0].startTime,
);
await first.context.close();

const { page } = await freshPage();
const bare = [];
const paged = [];
for (let round = 0; round < 2; ++round) {
  bare.push(await bareSpeed(page));
  paged.push(await pageSpeed(page));
}
// The six programs: the worker's figures and korin-cli's in turns.
const programs = {};
let engines = [];
if (benchPrograms && cli) {
  const sources = programSources(benchPrograms);
  for (let round = 0; round < 2; ++round) {
    const measured = await workerProgramSpeeds(page, sources, 300);
    engines = measured.engines;
    for (const [name, source] of Object.entries(sources)) {
      const figures = (programs[name] ??= {});
      const keep = (key, value) => (figures[key] = Math.max(figures[key] ?? 0, value));
      for (const engine of engines) keep(engine, measured.figures[name][engine]);
      keep("cli", cliSpeed(cli, source));
    }
  }
}
const latencies = await stopLatencies(page);
const paced = [];
for (let round = 0; round < 3; ++round) {
  paced.push(await pacedRun(page));
}
// The same on a main thread four times slower, as on a small laptop.
const cdp = await page.context().newCDPSession(page);
await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
const slow = await pacedRun(page);
await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
const back = await runBackStops(page);
await browser.close();
server.close();

const best = (values) => Math.max(...values);
const million = (value) => `${(value / 1e6).toFixed(1)} M words/s`;
console.log(
  `bare module in a worker: ${million(best(bare))} (runs: ${bare.map(million).join(", ")})`,
);
console.log(
  `the page (Run ... Stop): ${million(best(paged))} (runs: ${paged.map(million).join(", ")})`,
);
console.log(`page / bare: ${(best(paged) / best(bare)).toFixed(3)}`);
console.log(
  `Stop latency: median ${latencies[5].toFixed(1)} ms, worst ${latencies[9].toFixed(1)} ms of 10`,
);
console.log(
  `after ${kPacedMs / 1000} s at 1000 words/s: rate reached ${paced.map((p) => p.rate).join(", ")}; ` +
    `Stop latency ${paced.map((p) => `${p.latency.toFixed(1)} ms`).join(", ")}; ` +
    `longest main-thread task ${Math.max(...paced.map((p) => p.longest)).toFixed(0)} ms`,
);
console.log(
  `the same with the main thread 4 times slower: rate reached ${slow.rate}; Stop latency ` +
    `${slow.latency.toFixed(1)} ms; longest main-thread task ${slow.longest.toFixed(0)} ms`,
);
console.log(
  `Run Back over ${(back.steps / 1e9).toFixed(2)} x 10^9 steps, stopped after 1 s: ` +
    `Stop latency ${back.latencies.map((ms) => `${ms.toFixed(1)} ms`).join(", ")}`,
);
console.log(`first load: ${bytes} bytes; ready for commands after ${ready.toFixed(0)} ms`);
if (engines.length > 0) {
  console.log("");
  printTable("bench_programs in chromium's worker, 2 rounds", engines, programs);
}
