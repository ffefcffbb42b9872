// src/web/korin.d.ts, the declaration the page and the extension import, against the built
// module: it compiles on its own; it names every class, member, function and constant the module
// has and nothing else, each function with the numbers of arguments the module takes; what the
// functions return has the shape declared; and its outcome names are those the module gives.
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
  const declared = declaredMembers(korinType());
  assert.deepEqual(sorted(declared), sorted(moduleMembers()));
});

/// Where a value departs from a declared type: [] when it has the type's shape, each object with
/// the properties declared (the optional ones may be missing) and no others.
function departures(value, type, path) {
  const F = ts.TypeFlags;
  if (type.isUnion()) {
    const each = type.types.map((member) => departures(value, member, path));
    return each.some((found) => found.length === 0) ? [] : each.flat();
  }
  const fits = (ok) =>
    ok ? [] : [`${path}: ${JSON.stringify(value)} is no ${checker.typeToString(type)}`];
  if (type.isLiteral() || type.flags & F.BooleanLiteral) {
    return fits(
      value ===
        (type.flags & F.BooleanLiteral ? checker.typeToString(type) === "true" : type.value),
    );
  }
  if (type.flags & (F.Void | F.Undefined)) return fits(value === undefined);
  if (type.flags & F.Null) return fits(value === null);
  if (type.flags & F.Number) return fits(typeof value === "number");
  if (type.flags & F.String) return fits(typeof value === "string");
  if (checker.isArrayType(type)) {
    if (!Array.isArray(value)) return fits(false);
    const [element] = checker.getTypeArguments(type);
    return value.flatMap((item, n) => departures(item, element, `${path}[${n}]`));
  }
  const name = type.getSymbol()?.name;
  if (name === "Uint8Array" || name === "Uint16Array")
    return fits(value instanceof globalThis[name]);
  if (typeof value !== "object" || value === null) return fits(false);
  const properties = checker.getPropertiesOfType(type);
  const found = properties.flatMap((property) => {
    const at = `${path}.${property.name}`;
    if (!(property.name in value)) {
      return property.flags & ts.SymbolFlags.Optional ? [] : [`${at} is missing`];
    }
    return departures(value[property.name], typeOf(property), at);
  });
  const declared = new Set(properties.map((property) => property.name));
  return [
    ...found,
    ...Object.keys(value)
      .filter((key) => !declared.has(key))
      .map((key) => `${path}.${key} is not declared`),
  ];
}

/// The type a member of a declared type returns.
function returnType(owner, member) {
  const property = checker.getPropertyOfType(owner, member);
  return typeOf(property).getCallSignatures()[0].getReturnType();
}

const korinType = () => checker.getDeclaredTypeOfSymbol(exported.get("Korin"));

test("what the module's functions return has the declared shape", () => {
  const program = " mov r1 #3\n mov r2 #7\nloop str r2 r1\n subs r1 r1 #1\n bne loop\nend b end\n";
  const tests = '[[case]]\nname = "paints"\nsteps = 100\nexpect.r1 = 1\nexpect.lcd = "white.png"\n';
  const white = new Uint8Array(65536).fill(255);
  const calls = {
    grade: () =>
      korin.grade(
        [{ name: "p", source: program }],
        tests,
        { "white.png": white },
        { lcdDiffs: true },
      ),
    testImages: () => korin.testImages(tests),
    testCases: () => korin.testCases(tests, "tests.toml"),
    classifyLine: () => korin.classifyLine("loop str r2 r1 ; comment"),
    hoverText: () => korin.hoverText(" subs r1 r1 #1", 2),
    mnemonicHelp: () => korin.mnemonicHelp("bne"),
    labelReferences: () => korin.labelReferences(program),
    parseAddress: () => korin.parseAddress("&1000"),
    disassemble: () => korin.disassemble([0, 1, 2]),
    disassemblySource: () => korin.disassemblySource([0, 1, 2]),
    sourceFromBytes: () => korin.sourceFromBytes(Uint8Array.of(65, 13, 10), "utf-8"),
    encodingHint: () =>
      [Uint8Array.of(0xc3, 0xa4), Uint8Array.of(65, 0), Uint8Array.of(65)].map((bytes) =>
        korin.encodingHint(bytes),
      ),
    sourceToBytes: () => korin.sourceToBytes("a\n"),
    parseGiven: () => [korin.parseGiven({ r1: 1 }), korin.parseGiven({ r9: 1 })],
    engines: () => korin.engines(),
    engine: () => korin.engine(),
    setEngine: () => [korin.setEngine(korin.engine()), korin.setEngine("turbo")],
  };
  const problems = Object.entries(calls).flatMap(([name, call]) => {
    const type = returnType(korinType(), name);
    const value = call();
    return Array.isArray(value) && !checker.isArrayType(type)
      ? value.flatMap((each) => departures(each, type, name))
      : departures(value, type, name);
  });
  assert.deepEqual(problems, []);
});

test("what a Workbench and a LiveCheck return has the declared shape", () => {
  const program = " mov r1 #3\n mov r2 #7\nloop str r2 r1\n subs r1 r1 #1\n bne loop\nend b end\n";
  const memberType = (cls) =>
    typeOf(checker.getPropertyOfType(korinType(), cls)).getConstructSignatures()[0].getReturnType();
  const problems = [];
  const check = (object, cls, name, ...args) => {
    const value = object[name](...args);
    problems.push(...departures(value, returnType(memberType(cls), name), `${cls}.${name}`));
  };
  withWorkbench((wb) => {
    check(wb, "Workbench", "assemble", " mov r1 #99999\n");
    check(wb, "Workbench", "assemble", program);
    for (const [name, ...args] of [
      ["setInput", "r5", 1],
      ["setPixel", 1, 2],
      ["loadLcd", new Uint8Array(65536)],
      ["writeData", 7, [1, 2]],
      ["setBreakpoint", 5, true],
      ["toggleBreakpoint", 4],
      ["breakpoints"],
      ["run", 4],
      ["step"],
      ["runToLine", 4, 100],
      ["stepBack"],
      ["goTo", 3],
      ["runBack"],
      ["clearBreakpoints"],
      ["pressRun"],
      ["runChunk", 3],
      ["controls"],
      ["runState"],
      ["advance"],
      ["endRun"],
      ["editLines", 6, 0, 1],
      ["position"],
      ["length"],
      ["state"],
      ["texts", "bin"],
      ["lcd"],
      ["outputFiles"],
      ["selectedLine"],
      ["changes"],
      ["labels"],
      ["hoverText", " bne loop", 2],
      ["programRows", 0, 3, "hex"],
      ["memoryRows", 1, 3, "dec"],
      ["readData", 0, 4],
      ["pixelReadout", 3, 0, "hex"],
      ["lastStore", 3],
      ["lastStore", 9],
      ["beforeLastStore", 3],
      ["beforeLastStore", 9],
      ["lastWordStore"],
      ["wordPicture", -1, "dark"],
      ["runCase", '[[case]]\nname = "a"\nsteps = 2\n', {}, "t.toml", 0],
      ["giveCase", '[[case]]\nname = "a"\ngiven.r1 = 2\n', {}, "t.toml", 0],
      ["reset"],
      // The session's members, and an assembly it refuses during a run.
      ["setSource", "program.txt"],
      ["setBreakpointsOf", "program.txt", [3, 7]],
      ["setBreakpointsOf", "other.txt", [3]],
      ["sessionBreakpoints"],
      ["setSpeed", 1000],
      ["beginRun", 0, false, 1000],
      ["slice"],
      ["view", "hex"],
      ["assemble", program],
      ["beginRunBack", 0],
      ["stop"],
      ["sessionStep"],
      ["sessionStepBack"],
      ["beginGoTo", 1],
      ["slice"],
      ["stop"],
      ["beginStepOut"],
      ["beginStepOver"],
      ["slice"],
      ["callStack"],
      ["carryOn"],
    ]) {
      check(wb, "Workbench", name, ...args);
    }
  });
  const live = new korin.LiveCheck();
  try {
    check(live, "LiveCheck", "check", program);
    check(live, "LiveCheck", "check", " mov r9 #1\n");
    check(live, "LiveCheck", "hoverText", "loop b loop", 6);
  } finally {
    live.delete();
  }
  assert.deepEqual(problems, []);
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
