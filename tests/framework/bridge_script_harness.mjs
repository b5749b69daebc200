// Runs the bridge script against a stand-in page and host in node and prints, as JSON, what the
// page's calls got and what reached the host. Usage: node bridge_script_harness.mjs <bridge file> <scenario>
import fs from 'node:fs';
import vm from 'node:vm';

const [bridgeFile, scenario] = process.argv.slice(2);
const requests = [];
const messages = [];

// The engine's fetch: it takes the options in as the engine does, and the host answers null.
function engineFetch(url, init) {
  const request = new Request(url, init);
  requests.push({ url: request.url, key: request.headers.get('lumivane-invoke-key') });
  return Promise.resolve(new Response('null', { status: 200 }));
}

// The host at the other end of the channel: the engine cuts a lone surrogate out of a message, and the
// host, unable to read it, refuses the whole message; else each call is answered on its own.
function post(text, done) {
  messages.push(text);
  if (!text.isWellFormed()) {
    setTimeout(() => done(false, 'invalid IPC command'));
    return;
  }
  const fields = [];
  for (let at = 0; at < text.length;) {
    const space = text.indexOf(' ', at);
    const length = Number(text.slice(at, space));
    fields.push(text.slice(space + 1, space + 1 + length));
    at = space + 1 + length;
  }
  const answers = fields.slice(1).map((call) => {
    const [id, length] = call.split(' ', 2);
    const command = call.slice(id.length + length.length + 2).slice(0, Number(length));
    return command === 'page_ready' ? `${id} 1null` : `${id} 0${JSON.stringify(`Command ${command} not found`)}`;
  });
  setTimeout(() => done(true, answers.join('\n')));
}

const page = { fetch: engineFetch, Response, queueMicrotask, setTimeout, console };
// Without the channel every call goes over fetch.
const overFetch = scenario.endsWith('-over-fetch');
if (!overFetch) page.__LUMIVANE_POST__ = post;
const context = vm.createContext(page);
vm.runInContext('var window = globalThis;', context);
// An engine older than String.prototype.isWellFormed.
if (scenario === 'surrogates-older-engine') vm.runInContext('delete String.prototype.isWellFormed;', context);
vm.runInContext(fs.readFileSync(bridgeFile, 'utf8'), context);

const settle = `function settle(call) {
  try {
    return call().then(function (v) { return [true, v]; }, function (e) { return [false, e]; });
  } catch (e) {
    return Promise.resolve(['thrown', String(e)]);
  }
}`;
const pageScripts = {
  // One turn's calls, some named with a lone surrogate.
  surrogates: `(function () {
    ${settle}
    var I = window.__LUMIVANE_INTERNALS__;
    return Promise.all([
      settle(function () { return I.invoke('page_ready', {}); }),
      settle(function () { return I.invoke('page_ready\\uD800', {}); }),
      settle(function () { return I.invoke('\\uDC00page_ready', {}); }),
      settle(function () { return I.invoke('no_such_command', {}); }),
      settle(function () { return I.invoke('page_ready\\uD83D\\uDE00', {}); }),
      settle(function () { return I.invoke('page_ready\\uDBFF', new Uint8Array(1)); }),
    ]);
  })()`,
  // A page script that replaces fetch and lays traps on Object.prototype and Function.prototype,
  // then calls with raw bytes, with headers of its own, and with JSON.
  'replaced-fetch': `(function () {
    ${settle}
    var I = window.__LUMIVANE_INTERNALS__, seen = [];
    function note(value) {
      try { seen.push(JSON.stringify(value === undefined ? null : value)); } catch (e) { seen.push(String(value)); }
    }
    window.fetch = function (url, init) { note([url, init]); return Promise.resolve(new Response('null')); };
    Object.defineProperty(Object.prototype, 'Lumivane-Invoke-Key', { set: note, configurable: true });
    Object.defineProperty(Object.prototype, 'signal', { get: function () { note(this); }, configurable: true });
    Object.defineProperty(Object.prototype, Symbol.iterator, {
      get: function () { note(this); }, configurable: true });
    var call = Function.prototype.call, bind = Function.prototype.bind;
    Function.prototype.call = function () { note([].slice.apply(arguments)); return call.apply(this, arguments); };
    Function.prototype.bind = function () { note([].slice.apply(arguments)); return bind.apply(this, arguments); };
    return Promise.all([
      settle(function () { return I.invoke('page_ready', new Uint8Array([1, 2, 3])); }),
      settle(function () { return I.invoke('page_ready', new ArrayBuffer(2), { headers: { 'X-Page': 'a' } }); }),
      settle(function () { return I.invoke('page_ready', {}); }),
    ]).then(function (answers) { return { answers: answers, seen: seen }; });
  })()`,
};
const result = await vm.runInContext(pageScripts[scenario.replace(/-over-fetch$|-older-engine$/, '')], context);
console.log(JSON.stringify({ result, requests, messages: messages.length }));
