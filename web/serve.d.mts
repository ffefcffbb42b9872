import type { Server } from "node:http";
export function serve(
  root: string,
  options?: { cacheControl?: string },
): Promise<{ server: Server & { bytesSent: number; requests: string[] }; url: string }>;
