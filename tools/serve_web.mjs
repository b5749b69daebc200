// Serves the built web application (web/dist, the same build the program embeds) as a website, with
// the pages' content security policy of the program adapted to a web origin and the headers of the
// build's _headers file.
// Usage: node serve_web.mjs [--host ADDRESS] [--port N] [dist folder]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { scriptHashSource, websitePolicy } from './web_policy.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.txt': 'text/plain',
  '.wasm': 'application/wasm',
  '.mp3': 'audio/mpeg',
  '.wav': 'audio/wav',
};

// The hosting platform's own files: they say how to serve, and are never served.
const HOSTING_FILES = new Set(['/_headers', '/_redirects']);

function usage(message) {
  process.stderr.write(`${message}\nusage: node tools/serve_web.mjs [--host ADDRESS] [--port N] [dist folder]\n`);
  process.exit(2);
}

function readArguments(argv) {
  const options = { host: '127.0.0.1', port: 8080, dist: path.join(repo, 'web', 'dist') };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--host' || arg === '--port') {
      const value = argv[++i];
      if (value === undefined) usage(`${arg} needs a value`);
      if (arg === '--host') options.host = value;
      else {
        if (!/^\d{1,5}$/.test(value) || Number(value) > 65535) usage(`not a port: ${value}`);
        options.port = Number(value);
      }
    } else if (arg.startsWith('-')) {
      usage(`unknown option ${arg}`);
    } else {
      options.dist = path.resolve(arg);
    }
  }
  return options;
}

function walk(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? walk(full) : e.isFile() ? [full] : [];
  });
}

/** The rules of a _headers file: a path pattern ("*" matches anything) and the headers under it. */
export function parseHeaderRules(text) {
  const rules = [];
  for (const line of text.split(/\r?\n/)) {
    if (!line.trim() || line.trim().startsWith('#')) continue;
    if (!/^\s/.test(line)) {
      const pattern = line.trim();
      const escaped = pattern.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&'));
      rules.push({ match: new RegExp(`^${escaped.join('.*')}$`), headers: [] });
      continue;
    }
    const colon = line.indexOf(':');
    if (colon < 0 || rules.length === 0) continue;
    rules[rules.length - 1].headers.push([line.slice(0, colon).trim(), line.slice(colon + 1).trim()]);
  }
  return rules;
}

function contentType(file) {
  return CONTENT_TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
}

/**
 * The file a request path names inside the root, or null. A page route (a path whose last part has
 * no extension) that names no file gets the application's page, as the build's _redirects asks; a
 * missing asset stays missing, so that no page is cached in its place.
 */
export function resolveFile(root, requestPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(requestPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return null;
  const normal = path.posix.normalize(`/${decoded}`);
  if (HOSTING_FILES.has(normal.replace(/\/+$/, ''))) return null;
  const candidates = [normal, path.posix.join(normal, 'index.html')];
  for (const candidate of candidates) {
    const full = path.join(root, candidate);
    try {
      // A link inside the build must not lead out of it.
      const real = fs.realpathSync(full);
      if (real !== root && !real.startsWith(root + path.sep)) continue;
      // Decided on the file itself: a trailing slash or a link can name it too.
      if (HOSTING_FILES.has(servedPath(root, real))) continue;
      if (fs.statSync(real).isFile()) return real;
    } catch {
      // not there
    }
  }
  const last = normal.slice(normal.lastIndexOf('/') + 1);
  if (normal.startsWith('/assets/') || last.includes('.')) return null;
  return path.join(root, 'index.html');
}

// A file of the build as the site names it: "/" and its path inside the root.
function servedPath(root, file) {
  return '/' + path.relative(root, file).split(path.sep).join('/');
}

/**
 * The headers the rules give the file served, matched on its own path inside the root: the request
 * may name it through escapes, dot segments or a page route. The rules' Content-Type wins over the
 * one the file's extension gives.
 */
export function headersFor(rules, root, file) {
  const served = servedPath(root, file);
  const headers = {};
  for (const rule of rules) {
    if (!rule.match.test(served)) continue;
    for (const [name, value] of rule.headers) headers[name] = value;
  }
  if (!Object.keys(headers).some((name) => name.toLowerCase() === 'content-type')) {
    headers['Content-Type'] = contentType(file);
  }
  return headers;
}

export function createServer({ dist, conf }) {
  const root = fs.realpathSync(dist);
  if (!fs.existsSync(path.join(root, 'index.html'))) {
    throw new Error(`no index.html in ${dist}: build the web application first (cd web && npm run build)`);
  }
  const hashes = walk(root)
    .filter((f) => /\.m?js$/.test(f))
    .sort()
    .map((f) => scriptHashSource(fs.readFileSync(f)));
  const policy = websitePolicy(conf, hashes);
  const headersFile = path.join(root, '_headers');
  const rules = fs.existsSync(headersFile) ? parseHeaderRules(fs.readFileSync(headersFile, 'utf8')) : [];

  return http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD', 'Content-Type': 'text/plain' });
      response.end('method not allowed\n');
      return;
    }
    const requestPath = (request.url ?? '/').split(/[?#]/, 1)[0] || '/';
    const file = requestPath.startsWith('/') ? resolveFile(root, requestPath) : null;
    if (!file) {
      response.writeHead(404, { 'Content-Type': 'text/plain', 'X-Content-Type-Options': 'nosniff' });
      response.end('not found\n');
      return;
    }
    const headers = headersFor(rules, root, file);
    if (file.endsWith('.html')) headers['Content-Security-Policy'] = policy;
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(500, { 'Content-Type': 'text/plain' });
        response.end('cannot read the file\n');
        return;
      }
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    });
  });
}

function main() {
  const options = readArguments(process.argv.slice(2));
  const conf = JSON.parse(fs.readFileSync(path.join(repo, 'config', 'lumivane.conf.json'), 'utf8'));
  let server;
  try {
    server = createServer({ dist: options.dist, conf });
  } catch (error) {
    process.stderr.write(`${error.message}\n`);
    process.exit(1);
  }
  server.on('error', (error) => {
    process.stderr.write(`cannot listen on ${options.host}:${options.port}: ${error.message}\n`);
    process.exit(1);
  });
  server.listen(options.port, options.host, () => {
    const { port } = server.address();
    const host = options.host.includes(':') ? `[${options.host}]` : options.host;
    process.stdout.write(`Serving ${options.dist} at http://${host}:${port}/\n`);
  });
  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
