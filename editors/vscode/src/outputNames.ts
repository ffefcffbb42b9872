// The names of the three files of an assembly, as korin-cli asm writes them.
export const outputNames = {
  progH: "progH.bin",
  progL: "progL.bin",
  progbin: "progbin.txt",
} as const;
