// The TextMate grammar of the VS Code extension tokenises the sample source
// with vscode-textmate and vscode-oniguruma (the libraries VS Code itself
// uses); every item listed in expect.txt must carry its scope.
// Usage: node grammar_test.js NODE_MODULES_DIR. Exits 77 (skipped) when the
// packages are not installed there.
'use strict';
const fs = require('fs');
const path = require('path');

const here = __dirname;
const root = path.resolve(here, '..', '..');
const modules = process.argv[2];
let vsctm, onig;
try {
  vsctm = require(path.join(modules, 'vscode-textmate'));
  onig = require(path.join(modules, 'vscode-oniguruma'));
} catch (e) {
  console.log('vscode-textmate or vscode-oniguruma not installed: skipped');
  process.exit(77);
}
const grammarPath = path.join(root, 'editors', 'vscode', 'syntaxes', 'krv.tmLanguage.json');
const wasm = fs.readFileSync(path.join(modules, 'vscode-oniguruma', 'release', 'onig.wasm')).buffer;
const onigLib = onig.loadWASM(wasm).then(() => ({
  createOnigScanner: (patterns) => new onig.OnigScanner(patterns),
  createOnigString: (s) => new onig.OnigString(s),
}));
const registry = new vsctm.Registry({
  onigLib,
  loadGrammar: async (scope) =>
    scope === 'source.krv' ? vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath) : null,
});

registry.loadGrammar('source.krv').then((grammar) => {
  const lines = fs.readFileSync(path.join(here, 'sample.asm'), 'utf8').split('\n');
  const tokens = [];
  let stack = vsctm.INITIAL;
  for (const line of lines) {
    const r = grammar.tokenizeLine(line, stack);
    tokens.push(r.tokens);
    stack = r.ruleStack;
  }
  let failed = 0, checked = 0;
  for (const row of fs.readFileSync(path.join(here, 'expect.txt'), 'utf8').split('\n')) {
    if (!row || row.startsWith('#')) continue;
    const [lineNo, text, scope] = row.split('\t');
    const n = Number(lineNo) - 1;
    const at = lines[n].indexOf(text);
    if (at < 0) {
      console.log(`FAIL line ${lineNo}: no "${text}" in the sample`);
      failed++;
      continue;
    }
    const end = at + text.length;
    const covering = tokens[n].filter((t) => t.startIndex < end && t.endIndex > at);
    const ok = covering.length > 0 && covering.every((t) => t.scopes.some((s) => s.startsWith(scope)));
    checked++;
    if (!ok) {
      failed++;
      console.log(`FAIL line ${lineNo} "${text}": expected ${scope}, got ` +
                  JSON.stringify(covering.map((t) => [lines[n].slice(t.startIndex, t.endIndex), t.scopes])));
    }
  }
  console.log(`${checked - failed} passed, ${failed} failed`);
  process.exit(failed === 0 && checked > 0 ? 0 : 1);
}).catch((e) => {
  console.log('FAIL: ' + e);
  process.exit(1);
});
