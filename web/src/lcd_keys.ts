// The LCD for the keyboard: the arrow keys move a cursor pixel, whose readout the page shows as
// it shows the one under the mouse, and Enter (or Space) does what a click on the pixel does.

const kSide = 256;

/// The pixel under the mouse, as an address (row * 256 + column), or null off the picture.
export function pixelAt(canvas: HTMLCanvasElement, event: MouseEvent): number | null {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor(
    ((event.clientX - box.left - canvas.clientLeft) * kSide) / canvas.clientWidth,
  );
  const y = Math.floor(
    ((event.clientY - box.top - canvas.clientTop) * kSide) / canvas.clientHeight,
  );
  return x >= 0 && x < kSide && y >= 0 && y < kSide ? y * kSide + x : null;
}

export interface LcdCursorHooks {
  /// The pixel the readout describes from now on (null: none).
  point(address: number | null): void;
  /// Enter on the cursor's pixel.
  choose(address: number): void;
}

const kMoves: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

export class LcdCursor {
  private x = 0;
  private y = 0;
  /// Whether the keyboard moved the cursor last (not the mouse).
  private keyed = false;

  constructor(
    canvas: HTMLCanvasElement,
    private readonly mark: HTMLElement,
    private readonly readout: HTMLElement,
    private readonly hooks: LcdCursorHooks,
  ) {
    canvas.addEventListener("keydown", (event) => this.key(event));
    canvas.addEventListener("focus", () => {
      // A click focuses the LCD too; the cursor shows only when the keyboard brought the focus.
      if (canvas.matches(":focus-visible")) {
        this.show();
      }
    });
    canvas.addEventListener("blur", () => {
      this.mark.hidden = true;
      if (this.keyed) {
        this.keyed = false;
        this.hooks.point(null);
      }
    });
    // The readout is heard as the keys move the cursor, not as the mouse passes over pixels.
    canvas.addEventListener("mousemove", () => {
      this.keyed = false;
      this.readout.setAttribute("aria-live", "off");
    });
  }

  /// Puts the cursor on a pixel (the one clicked), so the keys go on from there.
  moveTo(address: number): void {
    this.x = address % kSide;
    this.y = Math.floor(address / kSide);
    if (!this.mark.hidden) {
      this.place();
    }
  }

  private get address(): number {
    return this.y * kSide + this.x;
  }

  private key(event: KeyboardEvent): void {
    if (event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const move = kMoves[event.key];
    if (move) {
      event.preventDefault();
      const by = event.shiftKey ? 16 : 1;
      this.x = Math.min(Math.max(this.x + move[0] * by, 0), kSide - 1);
      this.y = Math.min(Math.max(this.y + move[1] * by, 0), kSide - 1);
      this.show();
    } else if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      this.show();
      this.hooks.choose(this.address);
    }
  }

  private show(): void {
    this.keyed = true;
    this.readout.setAttribute("aria-live", "polite");
    this.place();
    this.hooks.point(this.address);
  }

  private place(): void {
    // In shares of the frame, which is the canvas with its edge: it follows the LCD's scale.
    this.mark.style.left = `calc(1px + (100% - 2px) * ${this.x / kSide})`;
    this.mark.style.top = `calc(1px + (100% - 2px) * ${this.y / kSide})`;
    this.mark.hidden = false;
  }
}
