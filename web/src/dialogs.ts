// Modal message boxes with the window's titles and texts and an OK button only.

function element<T extends HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

let queue: Promise<void> = Promise.resolve();

/// Whether a box is open: the window-wide keys wait until it is dismissed.
export function boxOpen(): boolean {
  return document.querySelector("dialog[open]") !== null;
}

function showBox(box: HTMLDialogElement): Promise<string> {
  return new Promise((resolve) => {
    box.addEventListener("close", () => resolve(box.returnValue), { once: true });
    box.returnValue = "";
    box.showModal();
  });
}

/// Shows a box after the boxes before it have been dismissed; resolves once it is dismissed.
export function tell(title: string, text: string): Promise<void> {
  queue = queue.then(async () => {
    element("messageTitle").textContent = title;
    element("messageText").textContent = text.replace(/\r\n/g, "\n");
    const previous = document.activeElement as HTMLElement | null;
    await showBox(element<HTMLDialogElement>("messageBox"));
    previous?.focus();
  });
  return queue;
}

/// A question with a choice of buttons, shown after the boxes before it as a message is;
/// resolves with the caption chosen, or the last one (the one that changes nothing) when the
/// box is closed with Escape. A question asked again right after the last one was answered
/// waits for that one's close event, which comes a task later: shown before it, the box would
/// take that late event as its own answer.
export function ask(title: string, text: string, buttons: string[]): Promise<string> {
  const answered = queue.then(async () => {
    const box = element<HTMLDialogElement>("askBox");
    element("askTitle").textContent = title;
    element("askText").textContent = text;
    const row = box.querySelector(".buttons")!;
    row.replaceChildren(
      ...buttons.map((caption, index) => {
        const button = document.createElement("button");
        button.value = caption;
        button.textContent = caption;
        button.autofocus = index === 0;
        return button;
      }),
    );
    const answer = await showBox(box);
    return answer || buttons[buttons.length - 1]!;
  });
  queue = answered.then(() => undefined);
  return answered;
}
