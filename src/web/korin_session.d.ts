// The session's part of the module's declaration (src/web/js_session.*): korin.d.ts re-exports
// this file, and its Korin has the members of SessionApi. The session's classes and their
// values are declared here.

/// The module's members that the session adds.
export interface SessionApi {}
