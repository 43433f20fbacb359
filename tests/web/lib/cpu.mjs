// CPU time of the browser's renderer processes, read from /proc: how much a page costs while
// it waits. Only renderers below the given process (this one, which started the browser) are
// counted, so other Chromiums on the machine do not mix in.
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';

let ticksPerSecond = 100;
try {
  ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;
} catch {
  // 100 on every Linux this runs on
}

function stat(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };  // utime + stime
}

export function rendererPids(ancestorPid) {
  const parent = new Map();
  const renderer = [];
  for (const p of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      parent.set(Number(p), stat(p).ppid);
      // Renderers rewrite their command line into one string; the browser's own UI has one too.
      const cmd = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8');
      if (cmd.includes('--type=renderer') && !cmd.includes('--top-chrome-webui')) renderer.push(Number(p));
    } catch {
      // gone meanwhile
    }
  }
  const descends = (pid) => {
    for (let p = pid, hops = 0; p > 1 && hops < 16; p = parent.get(p), hops++) if (p === ancestorPid) return true;
    return false;
  };
  return renderer.filter(descends);
}

// Percent of one core used by each renderer over `seconds`, and their sum.
export async function rendererCpu(ancestorPid, seconds) {
  const pids = rendererPids(ancestorPid);
  const ticks = () => pids.map((p) => {
    try {
      return stat(p).ticks;
    } catch {
      return NaN;
    }
  });
  const t0 = process.hrtime.bigint();
  const before = ticks();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = ticks();
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  const each = pids.map((pid, i) => ({ pid, percent: (100 * (after[i] - before[i])) / ticksPerSecond / wall }));
  return { each, total: each.reduce((sum, e) => sum + (Number.isFinite(e.percent) ? e.percent : 0), 0), wall };
}
