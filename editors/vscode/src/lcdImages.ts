// The pictures a test file names, as grey levels for the core. VS Code reads the PNG pictures
// korin-cli writes (8-bit grey, 256 x 256); for any other picture it says that korin-cli test
// reads it, since converting colours is korin-cli's own.
const side = 256;

/** The 65536 grey levels of a picture file; throws "cannot read NAME: why" for another file. */
export async function lcdPixels(bytes: Uint8Array, name: string): Promise<Uint8Array> {
  // fast-png is an ECMAScript module; the bundle holds it.
  const { decode } = await import("fast-png");
  let picture;
  try {
    picture = decode(bytes);
  } catch (error) {
    throw new Error(`cannot read ${name}: not a PNG picture (${(error as Error).message})`);
  }
  if (picture.width !== side || picture.height !== side) {
    throw new Error(
      `cannot read ${name}: ${picture.width} x ${picture.height} pixels, not ${side} x ${side}`,
    );
  }
  if (picture.depth !== 8 || picture.channels !== 1 || picture.palette) {
    throw new Error(
      `cannot read ${name}: VS Code reads 8-bit grey PNG pictures; korin-cli test reads this one`,
    );
  }
  return Uint8Array.from(picture.data);
}
