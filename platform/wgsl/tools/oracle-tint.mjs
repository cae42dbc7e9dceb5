// Tint's verdict on one WGSL file, as one JSON line on standard output.
// Run by oracle.mjs from a folder where `npm install webgpu` was done.
import { readFileSync, writeSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const require = createRequire(join(process.cwd(), 'package.json'));
const { create, globals } = await import(require.resolve('webgpu'));
Object.assign(globalThis, globals);
const adapter = await create([`backend=${process.env.ORACLE_BACKEND ?? 'null'}`]).requestAdapter();
if (!adapter) {
  writeSync(1, JSON.stringify({ verdict: 'no-adapter' }) + '\n');
  process.exit(0);
}
// With shader-f16 the `enable f16` case is valid WGSL, as its verdict says.
const device = await adapter.requestDevice({
  requiredFeatures: adapter.features.has('shader-f16') ? ['shader-f16'] : [],
});
device.pushErrorScope('validation');
const module = device.createShaderModule({ code: readFileSync(process.argv[2], 'utf8') });
const info = await module.getCompilationInfo();
const scope = await device.popErrorScope();
const errors = info.messages.filter((m) => m.type === 'error');
const first = errors[0];
// Written synchronously: dawn.node may crash while the process exits.
writeSync(1, JSON.stringify(errors.length === 0 && !scope ? { verdict: 'valid' } : {
  verdict: 'invalid',
  where: first ? `${first.lineNum}:${first.linePos}` : '',
  message: first ? first.message : scope.message,
}) + '\n');
process.exit(0);
