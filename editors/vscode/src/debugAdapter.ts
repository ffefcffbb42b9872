import { DebugSession } from "@vscode/debugadapter";
import { loadModule } from "./core";
import { KorinDebugSession } from "./debugSession";

// DAP over stdio: node debug-adapter.js. The module loads first, so that every request finds it;
// what the editor sends meanwhile waits on standard input.
void loadModule().then(() => DebugSession.run(KorinDebugSession));
