// src/web/korin.d.ts, the declaration the page and the extension import, against the built
// module: it compiles on its own; it names every class, member, function and constant the module
// has and nothing else, each function with the numbers of arguments the module takes; and its
// outcome names are those the module gives.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join } from "node:path";
import { test } from "node:test";
import { korin, repository, withWorkbench } from "./support.mjs";

// The page's TypeScript reads the declaration, as the page's and the extension's builds do.
const ts = (() => {
  try {
    return createRequire(join(repository, "web/package.json"))("typescript");
  } catch {
    throw new Error("web/node_modules has no typescript: make web installs the page's packages");
  }
})();
const file = join(repository, "src/web/korin.d.ts");
const program = ts.createProgram([file], {
  strict: true,
  noEmit: true,
  target: ts.ScriptTarget.ES2022,
  lib: ["lib.es2022.d.ts"],
  types: [],
});
const checker = program.getTypeChecker();
const exported = new Map(
  checker
    .getExportsOfModule(checker.getSymbolAtLocation(program.getSourceFile(file)))
    .map((symbol) => [symbol.name, symbol]),
);

function typeOf(symbol) {
  return checker.getTypeOfSymbolAtLocation(
    symbol,
    symbol.valueDeclaration ?? symbol.declarations[0],
  );
}

/// The numbers of arguments the signatures take, optional ones left out or not.
function declaredArities(signatures) {
  const arities = new Set();
  for (const signature of signatures) {
    const parameters = signature.getParameters().map((p) => p.valueDeclaration);
    const required = parameters.filter((p) => !p.questionToken && !p.initializer).length;
    for (let n = required; n <= parameters.length; ++n) arities.add(n);
  }
  return [...arities].sort();
}

/// What the declaration says of each member of a type: { name: arities } for a function,
/// { name: { class: members } } for a constructor, { name: "number" } and so on for a value.
function declaredMembers(type) {
  const members = {};
  for (const property of checker.getPropertiesOfType(type)) {
    const propertyType = typeOf(property);
    const constructs = propertyType.getConstructSignatures();
    const calls = propertyType.getCallSignatures();
    if (constructs.length > 0) {
      members[property.name] = { class: declaredMembers(constructs[0].getReturnType()) };
    } else if (calls.length > 0) {
      members[property.name] = declaredArities(calls);
    } else {
      members[property.name] = checker.typeToString(propertyType);
    }
  }
  return members;
}

/// The numbers of arguments an embind function takes: one for each of its overloads.
function arities(fn) {
  const counts = fn.overloadTable
    ? Object.keys(fn.overloadTable).filter((key) => /^\d+$/.test(key))
    : [fn.argCount ?? fn.length];
  return counts.map(Number).sort();
}

/// The members of a class's objects, its own and those embind gives every object.
function classMembers(cls) {
  const members = {};
  for (
    let proto = cls.prototype;
    proto !== Object.prototype;
    proto = Object.getPrototypeOf(proto)
  ) {
    for (const name of Object.getOwnPropertyNames(proto)) {
      if (name !== "constructor" && !(name in members)) members[name] = arities(proto[name]);
    }
  }
  return members;
}

/// What the module registered: embind marks its classes and functions with an argument count or
/// an overload table; its constants are the module's only numbers.
function moduleMembers() {
  const members = {};
  for (const [name, value] of Object.entries(korin)) {
    if (typeof value === "number") {
      members[name] = "number";
    } else if (
      typeof value === "function" &&
      (Object.hasOwn(value, "argCount") || value.overloadTable)
    ) {
      members[name] =
        "isAliasOf" in value.prototype ? { class: classMembers(value) } : arities(value);
    }
  }
  return members;
}

const sorted = (members) =>
  Object.fromEntries(
    Object.entries(members)
      .sort(([a], [b]) => a.localeCompare(b))
      .map(([name, value]) => [name, value.class ? { class: sorted(value.class) } : value]),
  );

test("the declaration compiles on its own", () => {
  const problems = ts
    .getPreEmitDiagnostics(program)
    .map((d) => ts.flattenDiagnosticMessageText(d.messageText, "\n"));
  assert.deepEqual(problems, []);
});

test("the declaration names the module's classes, members, functions and constants", () => {
  const declared = declaredMembers(checker.getDeclaredTypeOfSymbol(exported.get("Korin")));
  assert.deepEqual(sorted(declared), sorted(moduleMembers()));
});

/// The string literals of an exported union type.
function unionOf(name) {
  const type = checker.getDeclaredTypeOfSymbol(exported.get(name));
  return (type.isUnion() ? type.types : [type]).map((t) => t.value).sort();
}

test("a run ends with one of the declared outcomes, and each can happen", () => {
  const loop = " mov r1 #1\nloop add r1 r1 #1\n b loop\n";
  const outcomes = [
    [loop, 0],
    [loop, 2],
    [" mov r1 #3\nend b end\n", 0],
    [" mov r1 #3\n equ #&e1c0\n", 0],
  ].map(([source, breakpoint]) =>
    withWorkbench((wb) => {
      wb.assemble(source);
      if (breakpoint) wb.setBreakpoint(breakpoint, true);
      return wb.run(10).outcome;
    }),
  );
  assert.deepEqual(outcomes.sort(), unionOf("Outcome"));
});

test("a graded case ends with one of the declared outcomes, and each can happen", () => {
  const loop = " mov r1 #1\nloop add r1 r1 #1\n b loop\n";
  const outcomes = [
    ["end b end\n", ""],
    [loop, "steps = 10\n"],
    [" equ #&e1c0\n", ""],
    [loop, "steps = 1_000_000_000_000\ntimeout = 0.05\n"],
  ].map(([source, keys]) => {
    const [report] = korin.grade([{ name: "p", source }], `[[case]]\nname = "c"\n${keys}`);
    return report.tests[0].outcome;
  });
  assert.deepEqual(outcomes.sort(), unionOf("CaseOutcome"));
});
