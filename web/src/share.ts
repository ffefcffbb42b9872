// A link that carries the source in its fragment, deflated and in base64url, so a teacher can
// hand out an exercise as a link. The fragment never reaches a server.

const kPrefix = "#source=";
/// The most a link's program may take unpacked: a program fills at most 3 584 words, so a
/// source beyond this is no exercise but a link made to exhaust the page.
export const kMostSharedBytes = 1 << 20;
/// Deflate packs at most about 1032 to 1 (and base64 adds a third): a longer fragment is
/// refused before anything is unpacked.
const kMostFragmentChars = 2 * kMostSharedBytes;

async function deflate(bytes: Uint8Array<ArrayBuffer>) {
  const piped = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate-raw"));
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
  const packed = await deflate(new TextEncoder().encode(text));
  return `${page.split("#")[0]}${kPrefix}${toBase64Url(packed)}`;
}

/// Unpacks at most kMostSharedBytes; null as soon as the stream gives more.
async function inflateCapped(bytes: Uint8Array<ArrayBuffer>): Promise<Uint8Array | null> {
  const reader = new Blob([bytes])
    .stream()
    .pipeThrough(new DecompressionStream("deflate-raw"))
    .getReader();
  const parts: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    total += value.length;
    if (total > kMostSharedBytes) {
      await reader.cancel();
      return null;
    }
    parts.push(value);
  }
  const whole = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

/// The source a link carries, or null when its fragment holds none (or a damaged one, or one
/// larger than kMostSharedBytes unpacked).
export async function sharedSource(hash: string): Promise<string | null> {
  if (!hash.startsWith(kPrefix) || hash.length - kPrefix.length > kMostFragmentChars) {
    return null;
  }
  try {
    const unpacked = await inflateCapped(fromBase64Url(hash.slice(kPrefix.length)));
    return unpacked && new TextDecoder("utf-8", { fatal: true }).decode(unpacked);
  } catch {
    return null;
  }
}
