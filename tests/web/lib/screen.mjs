// The PC's screen as the page shows it: the canvas's 640x480 backing store read back pixel for
// pixel, each pixel named by its colour in the PC's 16-colour palette, and the facts about the
// program's three pictures (try screen, reveal, About) that the session checks.
//
// Where things are was learnt from the program itself on the headless PC (vellmora-sim with
// `shot`), not from any picture made by hand.

export const WIDTH = 640;
export const HEIGHT = 480;

export const PALETTE = [
  ['black', 0x000000], ['blue', 0x0000aa], ['green', 0x00aa00], ['cyan', 0x00aaaa],
  ['red', 0xaa0000], ['magenta', 0xaa00aa], ['brown', 0xaa5500], ['light grey', 0xaaaaaa],
  ['dark grey', 0x555555], ['light blue', 0x5555ff], ['light green', 0x55ff55],
  ['light cyan', 0x55ffff], ['light red', 0xff5555], ['light magenta', 0xff55ff],
  ['yellow', 0xffff55], ['white', 0xffffff],
];
export const C = Object.fromEntries(PALETTE.map(([name], i) => [name.replace(' ', '_'), i]));
export const NOT_PC = 255;  // a pixel of a colour the PC does not have (or not opaque)

// Reads the canvas in the page, maps every pixel to its palette index there (a few hundred KB
// come back instead of a JSON array of 1.2 million numbers) and counts the strangers.
export async function snapshot(page) {
  const got = await page.evaluate((palette) => {
    const canvas = document.getElementById('screen');
    if (!canvas) return { error: 'no canvas#screen' };
    let g = canvas.getContext('2d');
    if (!g) {
      // A canvas drawn some other way: read what it shows through a copy.
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      g = copy.getContext('2d');
      g.drawImage(canvas, 0, 0);
    }
    const { width, height } = canvas;
    const d = g.getImageData(0, 0, width, height).data;
    const index = new Map(palette.map((rgb, i) => [rgb, i]));
    const out = new Uint8Array(width * height);
    const strangers = new Map();
    for (let p = 0, i = 0; p < out.length; p++, i += 4) {
      const rgb = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
      const k = d[i + 3] === 255 ? index.get(rgb) : undefined;
      if (k === undefined) {
        out[p] = 255;
        const key = `#${rgb.toString(16).padStart(6, '0')}/${d[i + 3]}`;
        strangers.set(key, (strangers.get(key) || 0) + 1);
      } else {
        out[p] = k;
      }
    }
    let bin = '';
    for (let p = 0; p < out.length; p += 0x8000) bin += String.fromCharCode.apply(null, out.subarray(p, p + 0x8000));
    return { width, height, pixels: btoa(bin), strangers: [...strangers].sort((a, b) => b[1] - a[1]).slice(0, 5) };
  }, PALETTE.map(([, rgb]) => rgb));
  if (got.error) throw new Error(got.error);
  return new Screen(got.width, got.height, Buffer.from(got.pixels, 'base64'), got.strangers);
}

export class Screen {
  constructor(width, height, pixels, strangers = []) {
    this.width = width;
    this.height = height;
    this.pixels = pixels;
    this.strangers = strangers;
  }
  at(x, y) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height) return NOT_PC;
    return this.pixels[y * this.width + x];
  }
  // The colours found in a rectangle, counted: { white: 120, red: 8 }.
  colours(x0, y0, x1, y1) {
    const n = {};
    for (let y = y0; y <= y1; y++)
      for (let x = x0; x <= x1; x++) {
        const name = colourName(this.at(x, y));
        n[name] = (n[name] || 0) + 1;
      }
    return n;
  }
  isBlank() {
    return this.pixels.every((p) => p === this.pixels[0]);
  }
  // A w x h block as text, one character per pixel: for messages and for comparing.
  block(x0, y0, w, h) {
    const rows = [];
    for (let y = y0; y < y0 + h; y++) {
      let row = '';
      for (let x = x0; x < x0 + w; x++) row += this.at(x, y) === C.white ? '.' : '#';
      rows.push(row);
    }
    return rows.join('/');
  }
}

export const colourName = (i) => (i === NOT_PC ? 'not a PC colour' : PALETTE[i][0]);
const names = (list) => list.map(colourName).join(', ');

// Every point of a circle of radius r around (cx, cy), one per degree.
function* around(cx, cy, r) {
  for (let deg = 0; deg < 360; deg++) {
    const a = (deg * Math.PI) / 180;
    yield [Math.round(cx + r * Math.cos(a)), Math.round(cy + r * Math.sin(a)), deg];
  }
}

// Every pixel strictly within radius r of (cx, cy).
function* disc(cx, cy, r) {
  for (let y = cy - r; y <= cy + r; y++)
    for (let x = cx - r; x <= cx + r; x++) if ((x - cx) ** 2 + (y - cy) ** 2 < r * r) yield [x, y];
}

// The layout, in screen pixels.
export const BALL = {
  drawn: [122, 166],   // the try screen's ball is drawn around here
  revealed: [123, 166],  // and the reveal's one pixel to the right, as is the hit test's centre
  radius: 115,           // strictly inside it, a click selects the ball
};
export const GLYPH_SCALE = 15;
export const REVEAL_GLYPH = [68, 121];  // top left of the revealed symbol, 120 x 120

// The chart: seven columns of 15 numbers, 99 at the top left down to 0; the symbol's 8x8 cell
// is 25 pixels right of its number.
export function chartCell(n) {
  const [column, row] = n >= 10 ? [Math.floor((99 - n) / 15), (99 - n) % 15] : [6, 9 - n];
  return { number: [260 + 50 * column, 30 + 20 * row], symbol: [285 + 50 * column, 30 + 20 * row] };
}
const MULTIPLES_OF_9 = [9, 18, 27, 36, 45, 54, 63, 72, 81];

// The symbol the chart shows for n, as text ('#' for ink).
export const chartSymbol = (s, n) => s.block(...chartCell(n).symbol, 8, 8);

// The whole chart's symbols, to tell one chart from the next.
export const chartSymbols = (s) => Array.from({ length: 100 }, (_, n) => chartSymbol(s, n)).join(' ');

// Checks are [name, ok, detail] triples; `facts` lists them for one picture.
function check(name, ok, detail = '') {
  return { name, ok: !!ok, detail };
}

function onlyPcColours(s) {
  return check('every pixel is one of the PC\'s 16 colours', s.strangers.length === 0,
    s.strangers.map(([c, n]) => `${n} x ${c}`).join(', '));
}

function pointsAre(name, s, points, allowed) {
  const wrong = points.filter(([x, y]) => !allowed.includes(s.at(x, y)));
  return check(name, wrong.length === 0,
    wrong.slice(0, 4).map(([x, y]) => `(${x},${y}) is ${colourName(s.at(x, y))}`).join('; '));
}

// Slashes: each pixel has the colour of the one up and to the right of it.
function slashes(s, pixels, colours) {
  let total = 0, broken = 0, first = null;
  const seen = new Set();
  for (const [x, y] of pixels) {
    const p = s.at(x, y);
    seen.add(p);
    total++;
    if (p !== s.at(x + 1, y - 1)) {
      broken++;
      first = first || `(${x},${y})`;
    }
  }
  const stray = [...seen].filter((p) => !colours.includes(p));
  const ok = broken === 0 && stray.length === 0 && colours.every((c) => seen.has(c));
  return { ok, detail: `${total} pixels, ${broken} off the slashes${first ? ` from ${first}` : ''}; colours ${names([...seen])}` };
}

// The rim: on every ray out of the centre, red somewhere between r0 and r1.
function rim(s, [cx, cy], r0, r1) {
  const missing = [];
  for (let deg = 0; deg < 360; deg += 3) {
    const a = (deg * Math.PI) / 180;
    let red = 0;
    for (let r = r0; r <= r1; r += 0.5) if (s.at(Math.round(cx + r * Math.cos(a)), Math.round(cy + r * Math.sin(a))) === C.red) red++;
    if (red < 2) missing.push(deg);
  }
  return check(`red rim at radius ${r0}-${r1} around (${cx},${cy})`, missing.length === 0,
    missing.length ? `no red at ${missing.slice(0, 8).join(', ')} degrees` : '');
}

const has = (counts, colour) => (counts[colourName(colour)] || 0) > 0;
const only = (counts, colours) => Object.keys(counts).every((k) => colours.map(colourName).includes(k));

// The facts that tell which picture is up; the others say whether it is right.
export const TRY_READY = ['white over most of the screen', 'the ball is filled with blue slashes on black'];
export const CHOICE_BAR = 'the choice bar: "Try again" with a green T, "Exit" with a red x';
export const ABOUT_READY = 'light grey around the card';

export function tryScreenFacts(s) {
  const [cx, cy] = BALL.drawn;
  const all = s.colours(0, 0, WIDTH - 1, HEIGHT - 1);
  const inside = slashes(s, disc(cx, cy, 105), [C.blue, C.black]);
  const numbers = [99, 85, 18, 10, 9, 0].map((n) => [n, s.colours(...chartCell(n).number, chartCell(n).number[0] + 15, chartCell(n).number[1] + 7)]);
  const symbols = Array.from({ length: 100 }, (_, n) => [n, s.colours(...chartCell(n).symbol, chartCell(n).symbol[0] + 7, chartCell(n).symbol[1] + 7)]);
  const ninth = MULTIPLES_OF_9.map((n) => chartSymbol(s, n));
  const line = (y) => s.colours(30, y, 300, y + 7);
  return [
    onlyPcColours(s),
    check('white over most of the screen', (all.white || 0) > 0.7 * WIDTH * HEIGHT, `${all.white || 0} white pixels`),
    pointsAre('white in the corners and around the chart', s, [[2, 2], [637, 2], [2, 477], [637, 477], [250, 100], [600, 320], [250, 300]], [C.white]),
    check('the ball is filled with blue slashes on black', inside.ok, inside.detail),
    rim(s, BALL.drawn, 108, 116),
    pointsAre('white just outside the rim', s, [...around(cx, cy, 119)], [C.white]),
    check('the chart\'s numbers are red', numbers.every(([, c]) => has(c, C.red) && only(c, [C.red, C.white])),
      numbers.map(([n, c]) => `${n}: ${JSON.stringify(c)}`).join('; ')),
    check('the chart\'s symbols are blue', symbols.every(([, c]) => only(c, [C.blue, C.white])),
      symbols.filter(([, c]) => !only(c, [C.blue, C.white])).slice(0, 3).map(([n, c]) => `${n}: ${JSON.stringify(c)}`).join('; ')),
    check('9, 18, ... 81 have one symbol in the chart', ninth.every((b) => b === ninth[0]),
      MULTIPLES_OF_9.map((n, i) => `${n}: ${ninth[i]}`).join('  ')),
    check('the instructions: red lines, then the blue example', has(line(329), C.red) && has(line(457), C.blue) && !has(line(457), C.red),
      `first line ${JSON.stringify(line(329))}, last ${JSON.stringify(line(457))}`),
  ];
}

// The ball after the click, before the symbol: white inside the red rim, on blue slashes.
export function emptyBallFacts(s) {
  const [cx, cy] = BALL.revealed;
  const inside = s.colours(cx - 75, cy - 75, cx + 75, cy + 75);
  return [
    check('the ball is white and empty', only(inside, [C.white]), JSON.stringify(inside)),
    rim(s, BALL.revealed, 110, 117),
  ];
}

// The reveal: the ball white with the symbol in red, 15 times its chart size; the screen blue
// slashes on black; the message and the choice bar.
export function revealFacts(s, symbol) {
  const [cx, cy] = BALL.revealed;
  const [gx, gy] = REVEAL_GLYPH;
  const rows = symbol.split('/');
  const wrong = [];
  for (let j = 0; j < 8; j++)
    for (let i = 0; i < 8; i++) {
      const want = rows[j][i] === '#' ? C.red : C.white;
      const c = s.colours(gx + GLYPH_SCALE * i, gy + GLYPH_SCALE * j, gx + GLYPH_SCALE * (i + 1) - 1, gy + GLYPH_SCALE * (j + 1) - 1);
      if (!(Object.keys(c).length === 1 && has(c, want))) wrong.push(`block (${i},${j}) ${JSON.stringify(c)}, wanted ${colourName(want)}`);
    }
  // Inside the ball, around the symbol's square: white.
  const around_glyph = [...disc(cx, cy, 109)].filter(([x, y]) => x < gx || y < gy || x >= gx + 8 * GLYPH_SCALE || y >= gy + 8 * GLYPH_SCALE);
  const backdrop = slashes(s, [...disc(600, 40, 30), ...disc(590, 420, 40), ...disc(40, 440, 30)], [C.blue, C.black]);
  const bar = { T: s.colours(65, 340, 81, 363), ry: s.colours(84, 340, 212, 371), x: s.colours(364, 348, 380, 363), message: s.colours(285, 92, 551, 270) };
  return [
    onlyPcColours(s),
    check('the symbol of 18 in the ball, 15 times its size', wrong.length === 0, wrong.slice(0, 3).join('; ')),
    pointsAre('white around the symbol inside the ball', s, around_glyph, [C.white]),
    rim(s, BALL.revealed, 110, 117),
    check('blue slashes on black around the ball', backdrop.ok, backdrop.detail),
    check(CHOICE_BAR,
      has(bar.T, C.green) && has(bar.ry, C.white) && has(bar.x, C.red) && !has(bar.ry, C.green), JSON.stringify(bar)),
    check('the message beside the ball is white', has(bar.message, C.white) && only(bar.message, [C.white, C.blue, C.black]), JSON.stringify(bar.message)),
  ];
}

// The About screen: a white card on light grey, the countdown in its box.
export const COUNTDOWN_BOX = [428, 168, 445, 185];
export function aboutFacts(s) {
  const card = s.colours(129, 89, 509, 389);
  const digit = s.colours(...COUNTDOWN_BOX);
  return [
    onlyPcColours(s),
    pointsAre(ABOUT_READY, s, [[2, 2], [637, 2], [2, 477], [637, 477], [60, 240], [580, 240], [320, 40], [320, 440]], [C.light_grey]),
    pointsAre('the card is white at its corners', s, [[131, 91], [507, 91], [131, 387], [507, 387]], [C.white]),
    check('blue writing on the card', has(card, C.blue) && only(card, [C.white, C.blue, C.red]), JSON.stringify(card)),
    check('a red digit counts down in the box', has(digit, C.red), JSON.stringify(digit)),
  ];
}
