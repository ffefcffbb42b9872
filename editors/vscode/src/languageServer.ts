// The Korin language server on the WebAssembly core, over any connection: server.ts runs it under
// node over stdio for desktop VS Code, browserServer.ts in a web worker for VS Code for the Web.
import {
  CompletionItem,
  CompletionItemKind,
  Connection,
  Diagnostic,
  DiagnosticSeverity,
  DocumentSymbol,
  FoldingRange,
  FoldingRangeKind,
  Location,
  MarkupKind,
  Range,
  ResponseError,
  SemanticTokensBuilder,
  SymbolKind,
  TextDocuments,
  TextDocumentSyncKind,
  TextEdit,
} from "vscode-languageserver/lib/common/api";
import { TextDocument } from "vscode-languageserver-textdocument";
import type { AssembleReply } from "./assemble";
import type { OutputFiles, SpanKind } from "../../../src/web/korin";
import { SourceCore, sourceLines } from "./core";
import { listenForGrading } from "./gradeServer";
import {
  commentBlocks,
  completionPlace,
  formatLine,
  labelKey,
  labelOccurrences,
  takenLabel,
  Token,
  tokenAt,
  tokensOfText,
} from "./language";

/** Where "Korin: Assemble" puts the three files: beside the source. */
export interface OutputPlace {
  /** Why the files cannot go beside the source at `uri`; undefined when they can. */
  refused(uri: string): string | undefined;
  write(files: OutputFiles, uri: string): Promise<void>;
}

/** Serves the documents of `connection` with the core, until the connection ends. */
export function listen(
  connection: Connection,
  corePromise: Promise<SourceCore>,
  output: OutputPlace,
): void {
  const documents = new TextDocuments(TextDocument);

  /** The semantic token types, in the order of their indexes. */
  const tokenTypes = ["keyword", "variable", "number", "label", "comment"];
  const tokenModifiers = ["declaration"];
  const tokenType: Record<SpanKind, number> = {
    mnemonic: 0,
    register: 1,
    literal: 2,
    label: 3,
    labelReference: 3,
    ignored: 4,
  };

  const mnemonics = [
  "add", "sub", "and", "orr", "eor", "mov", "b", "bl", "lsl", "cmn", "cmp", "tst", "tor", "teq",
  "skp", "ret", "ldr", "str", "lsr", "ror", "swp", "swm", "equ", "nop", "org",
]; // prettier-ignore
  const registers = ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "pc"];

  /**
   * The largest document the server reads: far more than a program of 3 584 words with comments
   * takes, and small enough that checking it stays quick. A larger one gets one diagnostic.
   */
  const documentLimit = 1 << 20;

  /** The tokens of a document's text, kept until the text changes. */
  const tokenCache = new Map<string, { version: number; tokens: Token[] }>();

  async function tokensOf(document: TextDocument): Promise<Token[]> {
    if (document.getText().length > documentLimit) {
      return [];
    }
    const cached = tokenCache.get(document.uri);
    if (cached?.version === document.version) {
      return cached.tokens;
    }
    const tokens = tokensOfText(await corePromise, document.getText());
    tokenCache.set(document.uri, { version: document.version, tokens });
    return tokens;
  }

  function rangeOf(token: Token): Range {
    return Range.create(token.line, token.start, token.line, token.start + token.length);
  }

  connection.onInitialize(() => ({
    capabilities: {
      textDocumentSync: TextDocumentSyncKind.Incremental,
      hoverProvider: true,
      completionProvider: { triggerCharacters: [] },
      definitionProvider: true,
      referencesProvider: true,
      renameProvider: { prepareProvider: true },
      documentSymbolProvider: true,
      documentFormattingProvider: true,
      documentOnTypeFormattingProvider: { firstTriggerCharacter: "\n" },
      foldingRangeProvider: true,
      semanticTokensProvider: {
        legend: { tokenTypes, tokenModifiers },
        full: true,
      },
    },
  }));

  // The assembler's own message on its line, as Assemble reports it, a moment after typing stops.
  const checkDelayMs = 200;
  const pendingChecks = new Map<string, ReturnType<typeof setTimeout>>();

  function tooLarge(document: TextDocument): Diagnostic[] {
    const size = document.getText().length;
    if (size <= documentLimit) {
      return [];
    }
    return [
      {
        range: Range.create(0, 0, 0, 0),
        severity: DiagnosticSeverity.Error,
        source: "korin",
        message: `This source has ${size} characters; Korin checks sources of at most ${documentLimit}`,
      },
    ];
  }

  async function check(document: TextDocument): Promise<void> {
    const core = await corePromise;
    const refused = tooLarge(document);
    const diagnostics: Diagnostic[] =
      refused.length > 0
        ? refused
        : core.problems(document.getText()).map((problem) => ({
            range: Range.create(
              problem.line - 1,
              problem.start,
              problem.line - 1,
              problem.start + problem.length,
            ),
            severity: DiagnosticSeverity.Error,
            source: "korin",
            message: problem.message,
          }));
    if (documents.get(document.uri)?.version === document.version) {
      await connection.sendDiagnostics({
        uri: document.uri,
        version: document.version,
        diagnostics,
      });
    }
  }

  documents.onDidChangeContent(({ document }) => {
    clearTimeout(pendingChecks.get(document.uri));
    pendingChecks.set(
      document.uri,
      setTimeout(() => {
        pendingChecks.delete(document.uri);
        void check(document);
      }, checkDelayMs),
    );
  });

  documents.onDidClose(({ document }) => {
    clearTimeout(pendingChecks.get(document.uri));
    pendingChecks.delete(document.uri);
    tokenCache.delete(document.uri);
    void connection.sendDiagnostics({ uri: document.uri, diagnostics: [] });
  });

  connection.onHover(async ({ textDocument, position }) => {
    const document = documents.get(textDocument.uri);
    if (!document || document.getText().length > documentLimit) {
      return null;
    }
    const core = await corePromise;
    const text = document.getText();
    const help = core.hover(text, position.line + 1, position.character);
    if (!help) {
      return null;
    }
    const token = tokenAt(await tokensOf(document), position.line, position.character);
    return {
      contents: { kind: MarkupKind.PlainText, value: help },
      ...(token ? { range: rangeOf(token) } : {}),
    };
  });

  // Completion by position: mnemonics where the mnemonic goes, the labels after a branch,
  // registers then labels for the other operands, nothing in a comment or a new label's name.
  connection.onCompletion(async ({ textDocument, position }) => {
    const document = documents.get(textDocument.uri);
    if (!document) {
      return [];
    }
    const line = sourceLines(document.getText())[position.line] ?? "";
    const place = completionPlace(line, position.character);
    const core = await corePromise;
    const labels = new Map<string, CompletionItem>();
    for (const token of await tokensOf(document)) {
      if (token.kind === "label" && !labels.has(labelKey(token.text))) {
        labels.set(labelKey(token.text), { label: token.text, kind: CompletionItemKind.Reference });
      }
    }
    switch (place) {
      case "mnemonic":
        return mnemonics.map((name) => ({
          label: name,
          kind: CompletionItemKind.Keyword,
          documentation: core.mnemonicHelp(name),
        }));
      case "target":
        return [...labels.values()];
      case "operand":
        return [
          ...registers.map((name, index) => ({
            label: name,
            kind: CompletionItemKind.Variable,
            sortText: `0${index}`,
          })),
          ...[...labels.values()].map((item) => ({ ...item, sortText: `1${item.label}` })),
        ];
      case "label":
      case "none":
        return [];
    }
  });

  async function occurrences(uri: string, line: number, character: number) {
    const document = documents.get(uri);
    return document ? labelOccurrences(await tokensOf(document), line, character) : undefined;
  }

  connection.onDefinition(async ({ textDocument, position }) => {
    const found = await occurrences(textDocument.uri, position.line, position.character);
    return (found?.definitions ?? []).map((token) =>
      Location.create(textDocument.uri, rangeOf(token)),
    );
  });

  connection.onReferences(async ({ textDocument, position, context }) => {
    const found = await occurrences(textDocument.uri, position.line, position.character);
    const tokens = found
      ? [...(context.includeDeclaration ? found.definitions : []), ...found.references]
      : [];
    return tokens.map((token) => Location.create(textDocument.uri, rangeOf(token)));
  });

  connection.onPrepareRename(async ({ textDocument, position }) => {
    const document = documents.get(textDocument.uri);
    const token = document && tokenAt(await tokensOf(document), position.line, position.character);
    if (!token || (token.kind !== "label" && token.kind !== "labelReference")) {
      return null;
    }
    return { range: rangeOf(token), placeholder: token.text };
  });

  connection.onRenameRequest(async ({ textDocument, position, newName }) => {
    const found = await occurrences(textDocument.uri, position.line, position.character);
    if (!found) {
      return null;
    }
    const document = documents.get(textDocument.uri)!;
    const taken = takenLabel(await tokensOf(document), found.name, newName);
    const problem =
      (await corePromise).labelNameProblem(newName) ??
      (taken ? `'${newName}' is already a label (line ${taken.line + 1})` : undefined);
    if (problem) {
      throw new ResponseError(1, problem);
    }
    const edits = [...found.definitions, ...found.references].map((token) =>
      TextEdit.replace(rangeOf(token), newName),
    );
    return { changes: { [textDocument.uri]: edits } };
  });

  /**
   * The edits that lay out lines first to last (all of them when absent) as the examples are, or
   * none when the laid-out text would not assemble to the same words from the same lines.
   */
  async function layout(document: TextDocument, first = 0, last?: number): Promise<TextEdit[]> {
    const core = await corePromise;
    const text = document.getText();
    const lines = sourceLines(text);
    const edits: TextEdit[] = [];
    const laidOut = lines.map((line, index) => {
      if (index < first || index > (last ?? lines.length)) {
        return line;
      }
      const formatted = formatLine(core, line);
      if (formatted !== line) {
        edits.push(TextEdit.replace(Range.create(index, 0, index, line.length), formatted));
      }
      return formatted;
    });
    if (edits.length === 0 || core.assembledAs(text) !== core.assembledAs(laidOut.join("\n"))) {
      return [];
    }
    return edits;
  }

  connection.onDocumentFormatting(async ({ textDocument }) => {
    const document = documents.get(textDocument.uri);
    return document ? layout(document) : [];
  });

  // On typing Enter (with the editor's Format On Type) the line just ended is laid out.
  connection.onDocumentOnTypeFormatting(async ({ textDocument, position }) => {
    const document = documents.get(textDocument.uri);
    return document && position.line > 0
      ? layout(document, position.line - 1, position.line - 1)
      : [];
  });

  connection.onDocumentSymbol(async ({ textDocument }) => {
    const document = documents.get(textDocument.uri);
    if (!document) {
      return [];
    }
    const text = document.getText();
    const labels = (await corePromise).labels(text);
    return (await tokensOf(document))
      .filter((token) => token.kind === "label")
      .map((token): DocumentSymbol => {
        const label = labels.find((defined) => defined.line === token.line + 1);
        return {
          name: token.text,
          ...(label ? { detail: `address ${label.address}` } : {}),
          kind: SymbolKind.Constant,
          range: Range.create(
            token.line,
            0,
            token.line,
            sourceLines(text)[token.line]?.length ?? 0,
          ),
          selectionRange: rangeOf(token),
        };
      });
  });

  connection.onFoldingRanges(async ({ textDocument }) => {
    const document = documents.get(textDocument.uri);
    if (!document) {
      return [];
    }
    return commentBlocks(await tokensOf(document), document.lineCount).map(
      ({ start, end }): FoldingRange => ({
        startLine: start,
        endLine: end,
        kind: FoldingRangeKind.Comment,
      }),
    );
  });

  connection.languages.semanticTokens.on(async ({ textDocument }) => {
    const document = documents.get(textDocument.uri);
    const builder = new SemanticTokensBuilder();
    for (const token of document ? await tokensOf(document) : []) {
      builder.push(
        token.line,
        token.start,
        token.length,
        tokenType[token.kind],
        token.kind === "label" ? 1 : 0,
      );
    }
    return builder.build();
  });

  // "Korin: Assemble" for the editor: the document as it stands, its files beside it.
  connection.onRequest(
    "korin/assemble",
    async ({ textDocument }: { textDocument: { uri: string } }): Promise<AssembleReply> => {
      const document = documents.get(textDocument.uri);
      const refused = document
        ? output.refused(textDocument.uri)
        : "Save the source as a file first";
      if (!document || refused) {
        return { ok: false, line: 0, message: refused! };
      }
      const assembled = (await corePromise).assemble(document.getText());
      if (!assembled.ok) {
        return assembled;
      }
      try {
        await output.write(assembled.files, textDocument.uri);
      } catch (error) {
        return { ok: false, line: 0, message: (error as Error).message };
      }
      return { ok: true, words: assembled.words };
    },
  );

  listenForGrading(connection, corePromise);
  documents.listen(connection);
  connection.listen();
}
