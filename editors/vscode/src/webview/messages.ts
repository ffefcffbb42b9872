// The messages between the LCD panel and its page.
export type ToView =
  | { type: "lcd"; pixels: string; step?: number; length?: number }
  | { type: "readout"; text: string }
  | { type: "difference"; title: string; expected: string; actual: string }
  | { type: "ended" };

export type FromView =
  { type: "hover"; x: number; y: number } | { type: "travel"; x: number; y: number };
