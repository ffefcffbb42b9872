// The page's side of the worker that owns the machine. A worker that dies (its memory exhausted,
// or ended by the browser) is replaced by a new one: each holds a lock of its own while it
// lives, so the page learns of its end however it came.

import { shareKorin } from "./korin";
import type { LineCount, StackFrame } from "../../src/web/korin";
import type { Reply, Request, View } from "./protocol";

type Asked = Extract<Request, { id: number }>;
type Without<T, K extends keyof T> = T extends unknown ? Omit<T, K> : never;

export interface MachineHooks {
  view(view: View): void;
  message(title: string, text: string): void;
  stopped(description: string): void;
  counts(lines: LineCount[]): void;
  calls(calls: StackFrame[]): void;
  /// The session refused a command; its text goes to the status line.
  refused(text: string): void;
  /// A new worker took the place of one that died; its machine holds no program yet.
  restarted(): void;
}

export class MachineClient {
  private worker!: Worker;
  private nextId = 1;
  private readonly answers = new Map<number, (value: unknown) => void>();
  readonly ready: Promise<void>;

  constructor(private readonly hooks: MachineHooks) {
    this.ready = this.start();
  }

  private start(): Promise<void> {
    // The lock's name tells this worker from the page's others, and from other tabs' workers.
    const life = `korin-machine-${crypto.randomUUID()}`;
    const worker = new Worker(new URL("./worker.js", import.meta.url), {
      type: "module",
      name: life,
    });
    this.worker = worker;
    // The worker gets the module the page fetched and compiled.
    shareKorin(worker);
    return new Promise((resolve, reject) => {
      worker.onmessage = (event: MessageEvent<Reply>) => {
        const reply = event.data;
        switch (reply.type) {
          case "ready":
            // The worker holds its lock from before it is ready: the page gets it once the
            // worker is gone.
            void navigator.locks.request(life, () => this.died(worker));
            resolve();
            break;
          case "failed":
            reject(new Error(reply.message));
            break;
          case "view":
            this.hooks.view(reply.view);
            break;
          case "message":
            this.hooks.message(reply.title, reply.text);
            break;
          case "stopped":
            this.hooks.stopped(reply.description);
            break;
          case "counts":
            this.hooks.counts(reply.lines);
            break;
          case "calls":
            this.hooks.calls(reply.calls);
            break;
          case "refused":
            this.hooks.refused(reply.text);
            break;
          case "answer":
            this.answers.get(reply.id)?.(reply.value);
            this.answers.delete(reply.id);
            break;
        }
      };
    });
  }

  private async died(worker: Worker): Promise<void> {
    if (worker !== this.worker) {
      return;
    }
    worker.terminate();
    // What was asked of the dead worker is never answered: the askers wait for nothing.
    this.answers.clear();
    await this.start();
    this.hooks.restarted();
  }

  send(request: Exclude<Request, Asked>, transfer: Transferable[] = []): void {
    this.worker.postMessage(request, transfer);
  }

  /// A request with an answer.
  ask<T>(request: Without<Asked, "id">, transfer: Transferable[] = []): Promise<T> {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.answers.set(id, resolve as (value: unknown) => void);
      this.worker.postMessage({ ...request, id }, transfer);
    });
  }
}
