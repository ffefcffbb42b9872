import { DebugSession } from "@vscode/debugadapter";
import { KorinDebugSession } from "./debugSession";

// DAP over stdio: node debug-adapter.js
DebugSession.run(KorinDebugSession);
