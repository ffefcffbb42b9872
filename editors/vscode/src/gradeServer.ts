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

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** What is wrong with a request's params, or undefined: a client's bad request gets an answer. */
function paramsProblem(params: unknown, grade: boolean): string | undefined {
  if (
    !isRecord(params) ||
    typeof params.tests !== "string" ||
    typeof params.testFile !== "string"
  ) {
    return "params need the tests (base64) and testFile strings";
  }
  if (!grade) {
    return undefined;
  }
  const { program, images } = params;
  const text = (value: unknown) => value === undefined || typeof value === "string";
  if (!isRecord(program) || typeof program.name !== "string" || !text(program.bytes)) {
    return "program needs a name string and the bytes (base64) or text of the program";
  }
  if (!text(program.text) || (program.bytes === undefined) === (program.text === undefined)) {
    return "program needs either its bytes (base64) or its text";
  }
  if (!isRecord(images) || Object.values(images).some((file) => typeof file !== "string")) {
    return "images must map each image's name to its file's bytes (base64)";
  }
  return undefined;
}

export function listenForGrading(connection: Connection, corePromise: Promise<SourceCore>): void {
  connection.onRequest(
    "korin/testCases",
    async (params: TestCasesParams): Promise<TestCasesReply> => {
      const problem = paramsProblem(params, false);
      if (problem) {
        return { ok: false, message: `korin/testCases: ${problem}` };
      }
      const { tests, testFile } = params;
      const core = await corePromise;
      try {
        const text = core.decode(fromBase64(tests));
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
  connection.onRequest("korin/grade", async (params: GradeParams): Promise<GradeReply> => {
    const problem = paramsProblem(params, true);
    if (problem) {
      return { ok: false, message: `korin/grade: ${problem}` };
    }
    const { program, tests, testFile, images } = params;
    const core = await corePromise;
    try {
      const source = program.text ?? core.decode(fromBase64(program.bytes!));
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
  });
}
