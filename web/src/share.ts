// A link that carries the source in its fragment, deflated and in base64url, so a teacher can
// hand out an exercise as a link. The fragment never reaches a server.

const kPrefix = "#source=";

async function pipe(
  bytes: Uint8Array<ArrayBuffer>,
  stream: CompressionStream | DecompressionStream,
) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

function toBase64Url(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) {
    text += String.fromCharCode(byte);
  }
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64Url(text: string): Uint8Array<ArrayBuffer> {
  const plain = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(plain, (c) => c.charCodeAt(0));
}

export async function shareLink(text: string, page: string): Promise<string> {
  const packed = await pipe(new TextEncoder().encode(text), new CompressionStream("deflate-raw"));
  return `${page.split("#")[0]}${kPrefix}${toBase64Url(packed)}`;
}

/// The source a link carries, or null when its fragment holds none (or a damaged one).
export async function sharedSource(hash: string): Promise<string | null> {
  if (!hash.startsWith(kPrefix)) {
    return null;
  }
  try {
    const bytes = fromBase64Url(hash.slice(kPrefix.length));
    const unpacked = await pipe(bytes, new DecompressionStream("deflate-raw"));
    return new TextDecoder("utf-8", { fatal: true }).decode(unpacked);
  } catch {
    return null;
  }
}
