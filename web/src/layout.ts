// The page's layout: which panes stand side by side at the window's width, the width of the
// source pane (a drag handle, also moved with the keyboard) and the editor's font size, both kept
// for next time, and the LCD at a whole number of screen pixels a machine pixel.

import type { EditorView } from "@codemirror/view";

const kWidthKey = "korin-source-width";
const kFontKey = "korin-editor-font";
/// In CSS pixels: the LCD's edge, and the least the source and the side panel get.
const kLcdEdge = 2;
const kSourceLeast = 320;
const kSideLeast = 340;
/// Below this width the panes stand in one column.
const kOneColumn = 560;
/// The source pane opens wide enough for the examples' lines with their comments.
const kColumns = 90;
/// The LCD's caption, readout, Save button and timeline, under and over the picture.
const kLcdAround = 170;
const kLcd = 256;
const kArrowStep = 16;

/// "wide": source, registers, LCD and side panel in a row; "beneath": the side panel under
/// them; "two": source and registers, the rest under them; "one": all in one column.
type Arrangement = "wide" | "beneath" | "two" | "one";

function kept(key: string): number | null {
  const value = Number(localStorage.getItem(key) ?? NaN);
  return Number.isFinite(value) && value > 0 ? value : null;
}

export class Layout {
  private readonly root = document.documentElement;
  private readonly bench = document.querySelector<HTMLElement>(".workbench")!;
  private readonly toolbar = document.querySelector<HTMLElement>(".toolbar")!;
  private readonly handle = document.getElementById("sourceHandle")!;
  private readonly font = document.getElementById("editorFont") as HTMLSelectElement;
  /// The width the student gave the source pane, or null for the default.
  private wanted = kept(kWidthKey);
  /// The width the source pane has now, and the most it can have.
  private width = 0;
  private most = 0;

  constructor(
    private readonly editor: EditorView,
    private readonly lcd: HTMLCanvasElement,
  ) {
    const size = kept(kFontKey);
    if (size !== null && [...this.font.options].some((option) => Number(option.value) === size)) {
      this.font.value = String(size);
    }
    this.setFont();
    this.font.addEventListener("change", () => {
      localStorage.setItem(kFontKey, this.font.value);
      this.setFont();
    });
    this.dragging();
    this.handle.addEventListener("keydown", (event) => this.key(event));
    this.handle.addEventListener("dblclick", () => this.keep(null));
    new ResizeObserver(() => this.arrange()).observe(this.toolbar);
    new ResizeObserver(() => this.arrange()).observe(this.bench);
    // The height, and the screen pixels a CSS pixel (the browser's zoom), change only the window.
    window.addEventListener("resize", () => this.arrange());
    this.arrange();
  }

  private setFont(): void {
    this.root.style.setProperty("--editor-font-size", `${this.font.value}px`);
    // The editor measures its lines again; the default width follows the letters' new width.
    this.editor.requestMeasure();
    requestAnimationFrame(() => this.arrange());
  }

  /// The width of kColumns columns of the editor's font, with its margins.
  private defaultWidth(): number {
    const gutters = this.editor.dom.querySelector(".cm-gutters")?.getBoundingClientRect().width;
    // The line's padding, the pane's edge and room for the scroll bar.
    return Math.ceil((gutters ?? 60) + kColumns * this.editor.defaultCharacterWidth + 30);
  }

  private arrange(): void {
    // The grid's own widths, from the style sheet.
    const style = getComputedStyle(this.bench);
    const stateWidth = parseFloat(style.getPropertyValue("--state-width"));
    const handleWidth = parseFloat(style.getPropertyValue("--handle-width"));
    const gap = parseFloat(style.columnGap);
    const room =
      this.bench.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const lcdLeast = kLcd + kLcdEdge;
    this.most = Math.floor(room - handleWidth - stateWidth - lcdLeast - 3 * gap);
    const width = Math.min(Math.max(this.wanted ?? this.defaultWidth(), kSourceLeast), this.most);
    const beside = room - width - handleWidth - stateWidth - 4 * gap;
    const arrangement: Arrangement =
      room < kOneColumn
        ? "one"
        : this.most < kSourceLeast
          ? "two"
          : beside - lcdLeast >= kSideLeast
            ? "wide"
            : "beneath";
    this.width = width;
    this.bench.dataset["layout"] = arrangement;
    this.root.style.setProperty("--toolbar-height", `${this.toolbar.offsetHeight}px`);
    this.bench.style.setProperty("--source-width", `${width}px`);
    this.handle.setAttribute("aria-valuemin", String(kSourceLeast));
    this.handle.setAttribute("aria-valuemax", String(Math.max(this.most, kSourceLeast)));
    this.handle.setAttribute("aria-valuenow", String(width));
    this.handle.setAttribute("aria-valuetext", `${width} pixels`);

    // The LCD's room: across its column (the whole width under the source in one or two
    // columns), and down the window under the toolbar.
    const across = {
      wide: beside - kSideLeast,
      beneath: beside + gap,
      two: room,
      one: room,
    }[arrangement];
    const down =
      window.innerHeight -
      (arrangement === "wide" || arrangement === "beneath" ? this.toolbar.offsetHeight : 0) -
      kLcdAround;
    this.fitLcd(across - kLcdEdge, down);
  }

  /// The LCD's size in CSS pixels: the largest that is a whole number of screen pixels a
  /// machine pixel, from 256 to 768 CSS pixels, that fits its room; 256 when none fits (not crisp
  /// at a zoom such as 150 %: the page scrolls rather), or the width there is when that is less,
  /// smoothed.
  private fitLcd(across: number, down: number): void {
    const ratio = window.devicePixelRatio || 1;
    const room = Math.min(across, down, 3 * kLcd);
    let size = kLcd;
    for (let scale = Math.ceil(ratio); (kLcd * scale) / ratio <= room; ++scale) {
      size = (kLcd * scale) / ratio;
    }
    const smooth = across < kLcd;
    this.lcd.classList.toggle("smooth", smooth);
    this.bench.style.setProperty("--lcd-size", `${smooth ? Math.max(across, 0) : size}px`);
  }

  /// Keeps the student's width (null: the default again) and lays the page out with it.
  private keep(width: number | null): void {
    this.wanted = width === null ? null : Math.min(Math.max(width, kSourceLeast), this.most);
    if (this.wanted === null) {
      localStorage.removeItem(kWidthKey);
    } else {
      localStorage.setItem(kWidthKey, String(this.wanted));
    }
    this.arrange();
  }

  private key(event: KeyboardEvent): void {
    const step = event.shiftKey ? 4 * kArrowStep : kArrowStep;
    const moves: Record<string, number> = {
      ArrowLeft: this.width - step,
      ArrowRight: this.width + step,
      Home: kSourceLeast,
      End: this.most,
    };
    const width = moves[event.key];
    if (width !== undefined) {
      event.preventDefault();
      this.keep(width);
    }
  }

  private dragging(): void {
    let start: { x: number; width: number } | null = null;
    this.handle.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) {
        return;
      }
      event.preventDefault();
      this.handle.setPointerCapture(event.pointerId);
      start = { x: event.clientX, width: this.width };
      this.handle.focus();
    });
    this.handle.addEventListener("pointermove", (event) => {
      if (start) {
        this.wanted = Math.min(
          Math.max(start.width + event.clientX - start.x, kSourceLeast),
          this.most,
        );
        this.arrange();
      }
    });
    const end = () => {
      if (start) {
        start = null;
        this.keep(this.wanted);
      }
    };
    this.handle.addEventListener("pointerup", end);
    this.handle.addEventListener("pointercancel", end);
  }
}
