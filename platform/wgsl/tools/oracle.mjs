// Compares our accept/reject verdicts over the corpus with Dawn's WGSL
// compiler (Tint), shipped in the npm package `webgpu`. Not part of the test
// run. Usage, from a folder outside the tree:
//   npm install webgpu
//   node <tree>/platform/wgsl/tools/oracle.mjs <tree>/build/platform/wgsl/wgsl-check [CORPUS]
// Tint runs behind Dawn's null backend, which validates shaders like any other.
// Exit status 0 when every valid and invalid case agrees.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const corpus = process.argv[3] ?? join(here, '..', 'tests', 'corpus');
const checker = process.argv[2];
if (!checker) {
  console.error('usage: node oracle.mjs PATH/TO/wgsl-check');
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

async function tint(code) {
  device.pushErrorScope('validation');
  const module = device.createShaderModule({ code });
  const info = await module.getCompilationInfo();
  const scope = await device.popErrorScope();
  const errors = info.messages.filter((m) => m.type === 'error');
  if (errors.length === 0 && !scope) return { verdict: 'valid' };
  const first = errors[0];
  return {
    verdict: 'invalid',
    where: first ? `${first.lineNum}:${first.linePos}` : '',
    message: first ? first.message : scope.message,
  };
}

// Our side first: child processes do not mix with Dawn's threads.
const cases = [];
for (const dir of ['valid', 'invalid', 'unsupported']) {
  for (const name of readdirSync(join(corpus, dir)).filter((n) => n.endsWith('.wgsl')).sort()) {
    const file = join(corpus, dir, name);
    cases.push({
      dir,
      name,
      recorded: readFileSync(file, 'utf8').split('\n')[0].replace('// verdict: ', ''),
      source: execFileSync(checker, [file, '--preprocess']).toString(),
      ours: ours(file),
    });
  }
}

const require = createRequire(join(process.cwd(), 'package.json'));
const { create, globals } = await import(require.resolve('webgpu'));
Object.assign(globalThis, globals);
// Validation runs in Dawn's front end, so its null backend serves: lavapipe 22
// lacks features Dawn's Vulkan backend insists on. ORACLE_BACKEND=vulkan asks
// for the Vulkan backend instead.
const adapter = await create([`backend=${process.env.ORACLE_BACKEND ?? 'null'}`]).requestAdapter();
if (!adapter) {
  console.error('oracle: no GPU adapter (is a Vulkan driver such as lavapipe installed?)');
  process.exit(2);
}
// With shader-f16 the `enable f16` case is valid WGSL, as its verdict says.
const device = await adapter.requestDevice({ requiredFeatures: adapter.features.has('shader-f16') ? ['shader-f16'] : [] });

let disagreements = 0;
const rows = [];
{
  for (const { dir, name, recorded, source, ours: a } of cases) {
    const b = await tint(source);
    // Unsupported programs are valid WGSL: Tint should accept them.
    const agree = dir === 'unsupported' ? b.verdict === 'valid' : (a.verdict === 'valid') === (b.verdict === 'valid');
    if (!agree) disagreements += dir === 'unsupported' ? 0 : 1;
    // A case whose recorded verdict Tint contradicts is a fault in the corpus.
    const misfiled = (dir === 'invalid') !== (b.verdict === 'invalid');
    if (misfiled) disagreements += 1;
    rows.push(`${misfiled ? 'MISFILED' : agree ? 'agree   ' : 'DISAGREE'} ${dir}/${name}: recorded ${recorded}; ours ${a.verdict} ${a.where ?? ''}; tint ${b.verdict} ${b.where ?? ''}${b.message && !agree ? ' — ' + b.message.split('\n')[0] : ''}`);
  }
}
console.log(rows.join('\n'));
console.log(`\n${rows.length} cases, ${disagreements} disagreements on valid/invalid cases`);
process.exit(disagreements === 0 ? 0 : 1);
