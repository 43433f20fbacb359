// The first frame's figures: navigation to the page's first frame against a blank page with one
// canvas, a few loads of each in this run. A figure only, never a pass or a fail: the
// measurement with its spread over many runs is bench/sections/web.py (make bench-web).
import { step, figure, note } from '../lib/report.mjs';
import { measureFirstFrames, spread } from '../lib/first-frame.mjs';

export async function firstFrame(env) {
  step('The first frame (a figure, not judged)');
  const runs = Number(process.env.FIRST_FRAME_RUNS || 5);
  const got = await measureFirstFrames(env.browser, env.site, runs);
  const page = spread(got.page.map((r) => r.frame));
  const blank = spread(got.blank.map((r) => r.frame));
  note(`${runs} loads each; ms from the navigation's start, min / median / max`);
  note(`the page  ${page.min.toFixed(1)} / ${page.median.toFixed(1)} / ${page.max.toFixed(1)}`);
  note(`one canvas ${blank.min.toFixed(1)} / ${blank.median.toFixed(1)} / ${blank.max.toFixed(1)}`);
  figure('first_frame_ms', page.median.toFixed(1));
  figure('blank_first_frame_ms', blank.median.toFixed(1));
  figure('first_frame_ratio', (page.median / blank.median).toFixed(2));
}
