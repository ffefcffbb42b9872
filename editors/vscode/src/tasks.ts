// The korin-cli task: "korin-cli asm" or "korin-cli test" on a source, its messages linked to the
// source by the $korin and $korin-test problem matchers the package contributes.
import * as path from "node:path";

export interface CliTaskDefinition {
  type: "korin-cli";
  command: "asm" | "test";
  /** The source file. */
  program: string;
  /** The test file of "test"; the source's name with .toml when absent. */
  tests?: string;
}

/** The arguments korin-cli takes for a task. */
export function cliArguments(task: CliTaskDefinition): string[] {
  if (task.command === "asm") {
    return ["asm", task.program];
  }
  const tests =
    task.tests ?? path.join(path.dirname(task.program), `${path.parse(task.program).name}.toml`);
  return ["test", task.program, "--tests", tests];
}

/** The problem matchers of each command. */
export function problemMatchers(task: CliTaskDefinition): string[] {
  return task.command === "asm" ? ["$korin"] : ["$korin", "$korin-test"];
}
