// The page's side of the worker that owns the machine.

import type { Reply, Request, View } from "./protocol";

type Asked = Extract<Request, { id: number }>;
type Without<T, K extends keyof T> = T extends unknown ? Omit<T, K> : never;

export interface MachineHooks {
  view(view: View): void;
  message(title: string, text: string): void;
}

export class MachineClient {
  private readonly worker: Worker;
  private nextId = 1;
  private readonly answers = new Map<number, (value: unknown) => void>();
  readonly ready: Promise<void>;

  constructor(hooks: MachineHooks) {
    this.worker = new Worker(new URL("./worker.js", import.meta.url), { type: "module" });
    this.ready = new Promise((resolve, reject) => {
      this.worker.onmessage = (event: MessageEvent<Reply>) => {
        const reply = event.data;
        switch (reply.type) {
          case "ready":
            resolve();
            break;
          case "failed":
            reject(new Error(reply.message));
            break;
          case "view":
            hooks.view(reply.view);
            break;
          case "message":
            hooks.message(reply.title, reply.text);
            break;
          case "answer":
            this.answers.get(reply.id)?.(reply.value);
            this.answers.delete(reply.id);
            break;
        }
      };
    });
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
