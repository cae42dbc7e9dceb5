// Compares our accept/reject verdicts over the corpus with Dawn's WGSL
// compiler (Tint), shipped in the npm package `webgpu`. Not part of the test
// run. Usage, from a folder outside the tree:
//   npm install webgpu
//   node <tree>/platform/wgsl/tools/oracle.mjs <tree>/build/platform/wgsl/wgsl-check [CORPUS]
// Tint runs behind Dawn's null backend, which validates shaders like any
// other (lavapipe 22 lacks features Dawn's Vulkan backend insists on;
// ORACLE_BACKEND=vulkan asks for it anyway). Exit status 0 when every case
// agrees: valid and invalid ones with Tint and with their recorded verdict,
// unsupported ones by Tint accepting them. Each shader goes to Tint in a
// process of its own (oracle-tint.mjs): dawn.node does not always survive a
// long run in one process, and it does not mix with child processes.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const checker = process.argv[2];
const corpus = process.argv[3] ?? join(here, '..', 'tests', 'corpus');
if (!checker) {
  console.error('usage: node oracle.mjs PATH/TO/wgsl-check [CORPUS]');
  process.exit(2);
}

function ours(file) {
  try {
    execFileSync(checker, [file], { stdio: 'pipe' });
    return { verdict: 'valid' };
  } catch (e) {
    const out = e.stdout.toString();
    const m = out.match(/^(\d+):(\d+):/m);
    return { verdict: out.split('\n')[0], where: m ? `${m[1]}:${m[2]}` : '' };
  }
}

function tint(code) {
  const file = join(tmpdir(), `wgsl-oracle-${process.pid}.wgsl`);
  writeFileSync(file, code);
  for (let attempt = 0; attempt < 3; ++attempt) {
    let out;
    try {
      out = execFileSync(process.execPath, [join(here, 'oracle-tint.mjs'), file], {
        stdio: ['ignore', 'pipe', 'ignore'],
        timeout: 30000,
      });
    } catch (e) {
      out = e.stdout;  // a crash on exit after the verdict was written
    }
    const line = (out ?? '').toString().split('\n').find((l) => l.startsWith('{'));
    if (line) return JSON.parse(line);
    // A crash of dawn.node before its verdict says nothing about the shader: try again.
  }
  return { verdict: 'crashed' };
}

let disagreements = 0;
const rows = [];
for (const dir of ['valid', 'invalid', 'unsupported']) {
  for (const name of readdirSync(join(corpus, dir)).filter((n) => n.endsWith('.wgsl')).sort()) {
    const file = join(corpus, dir, name);
    const recorded = readFileSync(file, 'utf8').split('\n')[0].replace('// verdict: ', '');
    const source = execFileSync(checker, [file, '--preprocess']).toString();
    const a = ours(file);
    const b = tint(source);
    if (b.verdict === 'no-adapter') {
      console.error('oracle: no adapter from dawn.node');
      process.exit(2);
    }
    // Unsupported programs are valid WGSL: Tint should accept them.
    const agree = dir === 'unsupported' ? b.verdict === 'valid' : (a.verdict === 'valid') === (b.verdict === 'valid');
    // A case whose recorded verdict Tint contradicts is a fault in the corpus.
    const misfiled = (dir === 'invalid') !== (b.verdict === 'invalid');
    if (!agree || misfiled) disagreements += 1;
    const label = misfiled ? 'MISFILED' : agree ? 'agree   ' : 'DISAGREE';
    const detail = b.message && (!agree || misfiled) ? ` — ${b.message.split('\n')[0]}` : '';
    rows.push(`${label} ${dir}/${name}: recorded ${recorded}; ours ${a.verdict} ${a.where ?? ''}; tint ${b.verdict} ${b.where ?? ''}${detail}`);
  }
}
console.log(rows.join('\n'));
console.log(`\n${rows.length} cases, ${disagreements} disagreements`);
process.exit(disagreements === 0 ? 0 : 1);
