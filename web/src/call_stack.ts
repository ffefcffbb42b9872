// The Calls list: the open calls at a stop, innermost first, each with the line it stands at
// (PC in the innermost, the call it waits on in the others), the program's frame last.

import type { StackFrame } from "../../src/web/korin";

export function showCallStack(
  list: HTMLElement,
  calls: StackFrame[],
  selectLine: (line: number) => void,
): void {
  list.replaceChildren(
    ...calls.map((call) => {
      const item = document.createElement("li");
      item.textContent = call.line > 0 ? `${call.name}, line ${call.line}` : call.name;
      if (call.line > 0) {
        item.tabIndex = 0;
        item.addEventListener("click", () => selectLine(call.line));
        item.addEventListener("keydown", (event) => {
          if (event.key === "Enter") {
            selectLine(call.line);
          }
        });
      }
      return item;
    }),
  );
}
