// The LCD panel's page: paints the grey levels (address y * 256 + x is pixel (x, y)) at most once
// per animation frame, whatever the rate of frames the run sends. A failed case's difference
// picture takes the LCD's place until the next LCD comes, laid out as the window's Tests tab
// lays it out: the expected LCD (differing pixels in red) beside the actual one, each at the
// largest whole factor that fits half the panel, and below them both again around the first
// difference, magnified.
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
const live = document.getElementById("live") as HTMLElement;
const difference = document.getElementById("difference") as HTMLElement;

/** The side of the magnified square around the first difference, in LCD pixels. */
const closeUp = 32;
const gap = 8;

function bytesOf(base64: string): Uint8Array {
  return Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
}

/** Paints 65536 pixels of `channels` bytes each (grey, or red, green and blue) onto a canvas. */
function paintPicture(id: string, pixels: Uint8Array, channels: number): ImageData {
  const canvas = document.getElementById(id) as HTMLCanvasElement;
  const picture = canvas.getContext("2d")!.createImageData(256, 256);
  for (let n = 0; n < 65536; ++n) {
    for (let c = 0; c < 3; ++c) {
      picture.data[n * 4 + c] = pixels[n * channels + (channels === 3 ? c : 0)] ?? 0;
    }
    picture.data[n * 4 + 3] = 255;
  }
  canvas.getContext("2d")!.putImageData(picture, 0, 0);
  return picture;
}

/** The first pixel in red, row by row. */
function firstMarked(rgb: Uint8Array): { x: number; y: number } {
  for (let n = 0; n < 65536; ++n) {
    if (rgb[n * 3] === 255 && rgb[n * 3 + 1] === 0 && rgb[n * 3 + 2] === 0) {
      return { x: n % 256, y: Math.floor(n / 256) };
    }
  }
  return { x: 0, y: 0 };
}

/** The first differing pixel, which the close-ups are around. */
let firstDifference = { x: 0, y: 0 };

/** Sizes the pictures for the panel's width: whole factors, or smaller than 1:1 when narrow. */
function layOut(): void {
  const half = Math.floor((document.body.clientWidth - gap) / 2);
  const side = half >= 256 ? Math.floor(half / 256) * 256 : Math.max(half, 1);
  const closeSide = Math.max(Math.floor(half / closeUp), 1) * closeUp;
  for (const id of ["expected", "actual"]) {
    const canvas = document.getElementById(id) as HTMLCanvasElement;
    canvas.style.width = canvas.style.height = `${side}px`;
    canvas.style.imageRendering = side < 256 ? "auto" : "pixelated";
  }
  for (const id of ["expectedCloseUp", "actualCloseUp"]) {
    const canvas = document.getElementById(id) as HTMLCanvasElement;
    canvas.style.width = canvas.style.height = `${closeSide}px`;
  }
  (document.getElementById("closeUpCaption") as HTMLElement).textContent =
    `Around column ${firstDifference.x}, row ${firstDifference.y}, ${closeSide / closeUp} times`;
}

function showDifference(title: string, expected: Uint8Array, actual: Uint8Array): void {
  (document.getElementById("differenceTitle") as HTMLElement).textContent = title;
  const pictures = [paintPicture("expected", expected, 3), paintPicture("actual", actual, 1)];
  firstDifference = firstMarked(expected);
  const left = Math.min(Math.max(firstDifference.x - closeUp / 2, 0), 256 - closeUp);
  const top = Math.min(Math.max(firstDifference.y - closeUp / 2, 0), 256 - closeUp);
  ["expectedCloseUp", "actualCloseUp"].forEach((id, n) => {
    const canvas = document.getElementById(id) as HTMLCanvasElement;
    canvas.getContext("2d")!.putImageData(pictures[n]!, -left, -top);
  });
  live.hidden = true;
  difference.hidden = false;
  layOut();
}
window.addEventListener("resize", layOut);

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
    live.hidden = false;
    difference.hidden = true;
    if (pending === undefined) {
      requestAnimationFrame(paint);
    }
    pending = message.pixels;
    if (message.step !== undefined) {
      stepLine.textContent = `step ${message.step} of ${message.length ?? message.step}`;
    }
  } else if (message.type === "difference") {
    showDifference(message.title, bytesOf(message.expected), bytesOf(message.actual));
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
