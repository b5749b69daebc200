// Draws the program's packaging icons into config/icons (run by hand when the mark changes).
import fs from 'node:fs';
import path from 'node:path';
import { encodePng } from './png.mjs';

const out = process.argv[2] ?? path.join(path.dirname(new URL(import.meta.url).pathname), '../config/icons');
fs.mkdirSync(out, { recursive: true });

// A rounded cobalt square with a white tick, 4x4 supersampled.
function draw(size) {
  const rgba = Buffer.alloc(size * size * 4);
  const S = 4;
  const r = size * 0.22;
  const inside = (x, y) => {
    const cx = Math.min(Math.max(x, r), size - r), cy = Math.min(Math.max(y, r), size - r);
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
  };
  const segDist = (px, py, ax, ay, bx, by) => {
    const dx = bx - ax, dy = by - ay;
    const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
  };
  const w = size * 0.085;
  const tick = (x, y) =>
    segDist(x, y, size * 0.28, size * 0.52, size * 0.44, size * 0.68) <= w ||
    segDist(x, y, size * 0.44, size * 0.68, size * 0.74, size * 0.34) <= w;
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      let bg = 0, fg = 0;
      for (let sy = 0; sy < S; sy++)
        for (let sx = 0; sx < S; sx++) {
          const px = x + (sx + 0.5) / S, py = y + (sy + 0.5) / S;
          if (inside(px, py)) { bg++; if (tick(px, py)) fg++; }
        }
      const a = bg / (S * S), f = bg ? fg / bg : 0;
      const i = (y * size + x) * 4;
      rgba[i] = Math.round(0x25 + (255 - 0x25) * f);
      rgba[i + 1] = Math.round(0x63 + (255 - 0x63) * f);
      rgba[i + 2] = Math.round(0xeb + (255 - 0xeb) * f);
      rgba[i + 3] = Math.round(255 * a);
    }
  return encodePng(size, size, rgba);
}

const png32 = draw(32), png128 = draw(128), png256 = draw(256);
fs.writeFileSync(path.join(out, '32x32.png'), png32);
fs.writeFileSync(path.join(out, '128x128.png'), png128);
fs.writeFileSync(path.join(out, '128x128@2x.png'), png256);

// .ico holding PNG images
const images = [[32, png32], [128, png128], [256, png256]];
const header = Buffer.alloc(6 + 16 * images.length);
header.writeUInt16LE(0, 0); header.writeUInt16LE(1, 2); header.writeUInt16LE(images.length, 4);
let offset = header.length;
images.forEach(([s, png], k) => {
  const e = 6 + 16 * k;
  header[e] = s >= 256 ? 0 : s; header[e + 1] = s >= 256 ? 0 : s;
  header.writeUInt16LE(1, e + 4); header.writeUInt16LE(32, e + 6);
  header.writeUInt32LE(png.length, e + 8); header.writeUInt32LE(offset, e + 12);
  offset += png.length;
});
fs.writeFileSync(path.join(out, 'icon.ico'), Buffer.concat([header, ...images.map(([, p]) => p)]));

// .icns with 128 (ic07) and 256 (ic08) PNG entries
const entry = (type, png) => { const h = Buffer.alloc(8); h.write(type, 0, 'ascii'); h.writeUInt32BE(png.length + 8, 4); return Buffer.concat([h, png]); };
const body = Buffer.concat([entry('ic07', png128), entry('ic08', png256)]);
const icnsHead = Buffer.alloc(8); icnsHead.write('icns', 0, 'ascii'); icnsHead.writeUInt32BE(body.length + 8, 4);
fs.writeFileSync(path.join(out, 'icon.icns'), Buffer.concat([icnsHead, body]));
