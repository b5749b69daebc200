// Draws every icon of the program from one mark (run by hand when the mark changes):
//   node tools/make_icons.mjs
// config/icons holds the packaging icons and the notification-area icon, web/public the page icons
// and the alternate app icons.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { encodePng } from './png.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');

// Each icon: top and bottom of its background gradient, and the colour of the tick.
const PACKAGING_COLOURS = ['#2563eb', '#2563eb', '#ffffff'];
const APP_ICON_COLOURS = {
  cobalt: ['#3b82f6', '#1d4ed8', '#ffffff'],
  founder: ['#f6d365', '#b8860b', '#ffffff'],
  violet: ['#a78bfa', '#6d28d9', '#ffffff'],
  forest: ['#4ade80', '#166534', '#ffffff'],
  rose: ['#fb7185', '#be123c', '#ffffff'],
  plum: ['#c084fc', '#701a75', '#ffffff'],
  ember: ['#fb923c', '#c2410c', '#ffffff'],
  slate: ['#94a3b8', '#334155', '#ffffff'],
  midnight: ['#334155', '#0b1120', '#93c5fd'],
  bronze: ['#d6a15e', '#7c4a1e', '#ffffff'],
  silver: ['#f1f5f9', '#94a3b8', '#334155'],
  platinum: ['#ffffff', '#cbd5e1', '#475569'],
  sapphire: ['#60a5fa', '#1e3a8a', '#ffffff'],
  emerald: ['#34d399', '#065f46', '#ffffff'],
  ruby: ['#f87171', '#9f1239', '#ffffff'],
  amethyst: ['#d8b4fe', '#7e22ce', '#ffffff'],
  diamond: ['#e0f2fe', '#38bdf8', '#0c4a6e'],
  trophy: ['#fde047', '#ca8a04', '#713f12'],
};

const DOCK_MARGIN = 49;

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const clamp01 = (v) => Math.min(1, Math.max(0, v));

// Signed distance to a rounded square centred in the canvas (negative inside).
function roundedSquare(x, y, c, half, r) {
  const qx = Math.abs(x - c) - (half - r);
  const qy = Math.abs(y - c) - (half - r);
  const ox = Math.max(qx, 0), oy = Math.max(qy, 0);
  return Math.hypot(ox, oy) + Math.min(Math.max(qx, qy), 0) - r;
}

function segment(px, py, ax, ay, bx, by) {
  const dx = bx - ax, dy = by - ay;
  const t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

/**
 * One icon as a PNG: a rounded square with a vertical gradient and a tick. `inset` leaves a fully
 * transparent margin around the square (the dock variant), `full` fills the canvas (the maskable
 * variant, whose corners are cut by the system), `underline` raises the tick over a pale line (the
 * notification-area icon, which reads as a list at tray size).
 */
function drawIcon(size, [top, bottom, mark], { inset = 0, full = false, underline = false } = {}) {
  const rgba = Buffer.alloc(size * size * 4);
  const c = size / 2;
  const half = full ? size : size / 2 - inset;
  const radius = full ? 0 : half * 0.45;
  const [t, b, m] = [hex(top), hex(bottom), hex(mark)];
  const side = 2 * Math.min(half, size / 2);
  const stroke = side * 0.085;
  const s = side / 100; // the tick is laid out on a 100-unit square
  const o = c - side / 2;
  const lift = underline ? 10 * s : 0;
  const tick = [
    [o + 28 * s, o + 52 * s - lift, o + 44 * s, o + 67 * s - lift],
    [o + 44 * s, o + 67 * s - lift, o + 73 * s, o + 35 * s - lift],
  ];
  const line = [o + 30 * s, o + 76 * s, o + 70 * s, o + 76 * s];
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const px = x + 0.5, py = y + 0.5;
      const d = full ? -1 : roundedSquare(px, py, c, half, radius);
      const cover = clamp01(0.5 - d);
      const k = clamp01((py - (c - half)) / (2 * half));
      let r = t[0] + (b[0] - t[0]) * k, g = t[1] + (b[1] - t[1]) * k, bl = t[2] + (b[2] - t[2]) * k;
      const dt = Math.min(...tick.map(([ax, ay, bx, by]) => segment(px, py, ax, ay, bx, by)));
      const markCover = clamp01(stroke - dt + 0.5);
      // The line is the mark's colour two thirds of the way from the background.
      const lineCover = underline ? 0.66 * clamp01(side * 0.045 - segment(px, py, ...line) + 0.5) : 0;
      const markOrLine = Math.max(markCover, lineCover);
      r += (m[0] - r) * markOrLine;
      g += (m[1] - g) * markOrLine;
      bl += (m[2] - bl) * markOrLine;
      const a = cover;
      const i = (y * size + x) * 4;
      rgba[i] = Math.round(r);
      rgba[i + 1] = Math.round(g);
      rgba[i + 2] = Math.round(bl);
      rgba[i + 3] = Math.round(a * 255);
    }
  }
  return encodePng(size, size, rgba);
}

// An .ico holding PNG images, each [size, png].
function ico(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(([s, png], k) => {
    const e = 6 + 16 * k;
    header[e] = s >= 256 ? 0 : s;
    header[e + 1] = s >= 256 ? 0 : s;
    header.writeUInt16LE(1, e + 4);
    header.writeUInt16LE(32, e + 6);
    header.writeUInt32LE(png.length, e + 8);
    header.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([header, ...images.map(([, p]) => p)]);
}

// An .icns holding PNG entries, each [type, png].
function icns(entries) {
  const entry = ([type, png]) => {
    const h = Buffer.alloc(8);
    h.write(type, 0, 'ascii');
    h.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([h, png]);
  };
  const body = Buffer.concat(entries.map(entry));
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii');
  head.writeUInt32BE(body.length + 8, 4);
  return Buffer.concat([head, body]);
}

function write(rel, data) {
  const file = join(ROOT, rel);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, data);
}

const png32 = drawIcon(32, PACKAGING_COLOURS);
const png128 = drawIcon(128, PACKAGING_COLOURS);
const png256 = drawIcon(256, PACKAGING_COLOURS);
write('config/icons/32x32.png', png32);
write('config/icons/128x128.png', png128);
write('config/icons/128x128@2x.png', png256);
write('config/icons/icon.ico', ico([[32, png32], [128, png128], [256, png256]]));
write('config/icons/icon.icns', icns([['ic07', png128], ['ic08', png256]]));
write('config/icons/tray-32x32.png', drawIcon(32, PACKAGING_COLOURS, { underline: true }));

const cobalt = APP_ICON_COLOURS.cobalt;
write('web/public/favicon-32.png', drawIcon(32, cobalt));
write('web/public/apple-touch-icon.png', drawIcon(180, cobalt, { full: true }));
write('web/public/icon-192.png', drawIcon(192, cobalt));
write('web/public/icon-512.png', drawIcon(512, cobalt));
write('web/public/icon-maskable-512.png', drawIcon(512, cobalt, { full: true }));
for (const [id, colours] of Object.entries(APP_ICON_COLOURS)) {
  write(`web/public/app-icons/${id}-64.png`, drawIcon(64, colours));
  write(`web/public/app-icons/${id}-512.png`, drawIcon(512, colours));
  // The window's icon: the square in the central 414 pixels, the 49-pixel margin left transparent.
  write(`web/public/app-icons/${id}-dock-512.png`, drawIcon(512, colours, { inset: DOCK_MARGIN }));
}
