// The LCD panel's page: paints the grey levels (address y * 256 + x is pixel (x, y)) at most once
// per animation frame, whatever the rate of frames the run sends.
import type { FromView, ToView } from "./messages";

declare function acquireVsCodeApi(): { postMessage(message: FromView): void };

const vscode = acquireVsCodeApi();
const canvas = document.getElementById("lcd") as HTMLCanvasElement;
const readout = document.getElementById("readout") as HTMLElement;
const stepLine = document.getElementById("step") as HTMLElement;
const hint = readout.textContent ?? "";
const context = canvas.getContext("2d") as CanvasRenderingContext2D;
const image = context.createImageData(256, 256);
let pending: string | undefined;

function paint(): void {
  if (pending === undefined) {
    return;
  }
  const grey = Uint8Array.from(atob(pending), (character) => character.charCodeAt(0));
  pending = undefined;
  for (let index = 0; index < grey.length; index++) {
    const level = grey[index] ?? 0;
    image.data.set([level, level, level, 255], index * 4);
  }
  context.putImageData(image, 0, 0);
}

window.addEventListener("message", (event: MessageEvent<ToView>) => {
  const message = event.data;
  if (message.type === "lcd") {
    if (pending === undefined) {
      requestAnimationFrame(paint);
    }
    pending = message.pixels;
    if (message.step !== undefined) {
      stepLine.textContent = `step ${message.step} of ${message.length ?? message.step}`;
    }
  } else if (message.type === "readout") {
    readout.textContent = message.text;
  } else {
    readout.textContent = hint;
    stepLine.textContent = "";
  }
});

function pixelAt(event: MouseEvent): { x: number; y: number } {
  const box = canvas.getBoundingClientRect();
  const clamp = (value: number) => Math.max(0, Math.min(255, Math.floor(value)));
  return {
    x: clamp(((event.clientX - box.left) * 256) / box.width),
    y: clamp(((event.clientY - box.top) * 256) / box.height),
  };
}

let lastHover = "";
canvas.addEventListener("mousemove", (event) => {
  const { x, y } = pixelAt(event);
  if (`${x},${y}` !== lastHover) {
    lastHover = `${x},${y}`;
    vscode.postMessage({ type: "hover", x, y });
  }
});
canvas.addEventListener("click", (event) => {
  vscode.postMessage({ type: "travel", ...pixelAt(event) });
});
