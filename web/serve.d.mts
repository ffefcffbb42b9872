import type { Server } from "node:http";
export function serve(
  root: string,
): Promise<{ server: Server & { bytesSent: number }; url: string }>;
