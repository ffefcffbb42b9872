// The language server's side of the Test Explorer's requests (gradeRequests.ts): the test file
// read and graded on the core, its images decoded here.
import type { Connection } from "vscode-languageserver";
import type { SourceCore } from "./core";
import {
  fromBase64,
  type GradeParams,
  type GradeReply,
  type TestCasesParams,
  type TestCasesReply,
  toBase64,
} from "./gradeRequests";
import { lcdPixels } from "./lcdImages";

export function listenForGrading(connection: Connection, corePromise: Promise<SourceCore>): void {
  connection.onRequest(
    "korin/testCases",
    async ({ tests, testFile }: TestCasesParams): Promise<TestCasesReply> => {
      const core = await corePromise;
      const text = core.decode(fromBase64(tests));
      try {
        return {
          ok: true,
          cases: core.testCases(text, testFile),
          images: core.testImages(text, testFile),
        };
      } catch (error) {
        return { ok: false, message: (error as Error).message };
      }
    },
  );
  connection.onRequest(
    "korin/grade",
    async ({ program, tests, testFile, images }: GradeParams): Promise<GradeReply> => {
      const core = await corePromise;
      try {
        const source = program.text ?? core.decode(fromBase64(program.bytes ?? ""));
        const pixels = Object.fromEntries(
          await Promise.all(
            Object.entries(images).map(async ([name, file]) => [
              name,
              await lcdPixels(fromBase64(file), name),
            ]),
          ),
        );
        const [report] = core.grade(
          program.name,
          source,
          core.decode(fromBase64(tests)),
          testFile,
          pixels,
        );
        return {
          ok: true,
          cases: report!.tests.map(({ lcdDiff, lcdActual, ...rest }) => ({
            ...rest,
            ...(lcdDiff && { lcdDiff: toBase64(lcdDiff) }),
            ...(lcdActual && { lcdActual: toBase64(lcdActual) }),
          })),
        };
      } catch (error) {
        return { ok: false, message: (error as Error).message };
      }
    },
  );
}
