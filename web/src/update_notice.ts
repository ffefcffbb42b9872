// The service worker and the notice of a new version. A new build of the site installs beside
// the running one and waits (sw.ts); the page then shows a notice with a Reload button, and
// Reload lets the new version take over and loads the page again. The editor's text is kept in
// the browser on every change (storage.ts), so it survives the reload.

declare const KORIN_VERSION: string;

/// How often an open page asks whether a new version is out; browsers also ask at every visit.
const kCheckEveryMs = 60 * 60 * 1000;

/// Registers the service worker and shows the notice whenever a new version waits.
export function registerServiceWorker(): void {
  document.documentElement.dataset["version"] = KORIN_VERSION;
  if (!("serviceWorker" in navigator) || location.protocol === "file:") {
    return;
  }
  navigator.serviceWorker.register("sw.js").then(watchForUpdates, () => {
    // Without a service worker the page still works; it just needs the network.
  });
}

function watchForUpdates(registration: ServiceWorkerRegistration): void {
  const notice = document.getElementById("updateNotice")!;
  const reload = document.getElementById("updateReload") as HTMLButtonElement;
  let asked = false;

  // A version that waits while another one serves this page.
  const offer = () => {
    if (registration.waiting && navigator.serviceWorker.controller) {
      notice.hidden = false;
    }
  };
  offer();
  registration.addEventListener("updatefound", () => {
    const installing = registration.installing;
    installing?.addEventListener("statechange", () => {
      if (installing.state === "installed") {
        offer();
      }
    });
  });

  reload.addEventListener("click", () => {
    asked = true;
    reload.disabled = true;
    if (registration.waiting) {
      registration.waiting.postMessage({ type: "korin-update" });
    } else {
      // Another page of the site has let it take over already.
      void reloadKept();
    }
  });
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    if (asked) {
      void reloadKept();
    }
  });
  setInterval(() => void registration.update().catch(() => undefined), kCheckEveryMs);
}

/// Reloads once the editor's last change is kept (storage.ts marks the body while it writes).
async function reloadKept(): Promise<void> {
  for (let waited = 0; document.body.dataset["kept"] === "false" && waited < 2000; waited += 50) {
    await new Promise((done) => setTimeout(done, 50));
  }
  location.reload();
}
