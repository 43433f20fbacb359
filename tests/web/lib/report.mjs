// The test's report: one line a check, the steps as headings, figures as "name value" lines,
// and the closing "N passed, N failed".
export const checks = [];
let failed = 0;

export function check(name, ok, detail = '') {
  checks.push({ name, ok: !!ok });
  if (!ok) failed++;
  console.log(`  ${ok ? 'ok  ' : 'FAIL'} ${name}${detail && (!ok || process.env.VERBOSE) ? `\n         ${detail}` : ''}`);
  return !!ok;
}
export const record = (facts, prefix = '') => facts.forEach((f) => check(prefix + f.name, f.ok, f.detail));
export const step = (title) => console.log(`\n== ${title}`);
export const note = (text) => console.log(`         ${text}`);
export const figure = (name, value) => console.log(`${name} ${value}`);
export const failures = () => failed;
export const summary = () => `${checks.length - failed} passed, ${failed} failed`;

// A step that cannot go on: its part stops there.
export class Stop extends Error {}
