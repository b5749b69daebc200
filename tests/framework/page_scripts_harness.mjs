// Runs the components' page scripts against a minimal stand-in for a page and prints what they
// did as JSON lines. Usage: node page_scripts_harness.mjs <scripts file> <scenario>
import fs from 'node:fs';
import vm from 'node:vm';

const [scriptsFile, scenario] = process.argv.slice(2);
const calls = [];
const listeners = {};
const internals = Object.freeze({
  invoke(cmd, args) {
    calls.push({ cmd, args });
    if (cmd === 'plugin:notification|request_permission') return Promise.resolve('granted');
    if (cmd === 'plugin:dialog|message') return Promise.resolve(args.cancelLabel ? false : true);
    return Promise.resolve(null);
  },
});
const window = {
  __LUMIVANE_INTERNALS__: internals,
  location: { href: 'lumivane-app://localhost/index.html' },
  addEventListener(type, fn) { (listeners[type] ??= []).push(fn); },
};
const context = vm.createContext({ window, URL, console, Promise, Object, String });
vm.runInContext(fs.readFileSync(scriptsFile, 'utf8'), context);

function link(href, target = '') { return { tagName: 'A', href, target }; }
function click(path, keys = {}) {
  const event = {
    button: keys.button ?? 0, metaKey: !!keys.meta, altKey: !!keys.alt, ctrlKey: !!keys.ctrl,
    shiftKey: !!keys.shift, defaultPrevented: !!keys.handled,
    composedPath: () => path,
    preventDefault() { this.defaultPrevented = true; },
  };
  for (const fn of listeners.click ?? []) fn(event);
  return { followed: !event.defaultPrevented || !!keys.handled, opened: calls.splice(0).map((c) => c.args.url) };
}

const out = {};
if (scenario === 'clicks') {
  const span = { tagName: 'SPAN' };
  out.blankHttps = click([span, link('https://lumivane.app/help', '_blank')]);
  out.blankFile = click([link('file:///home/u/a.pdf', '_blank')]);
  out.sameWindow = click([link('https://lumivane.app/help')]);
  out.ctrl = click([link('mailto:a@b.c')], { ctrl: true });
  out.shift = click([link('tel:+123')], { shift: true });
  out.meta = click([link('https://x.test', '_blank')], { meta: true });
  out.alt = click([link('https://x.test', '_blank')], { alt: true });
  out.middle = click([link('https://x.test', '_blank')], { button: 1 });
  out.handled = click([link('https://x.test', '_blank')], { handled: true });
  out.nearest = click([link('https://inner.test', '_blank'), link('https://outer.test', '_blank')]);
  out.relative = click([link('page.html', '_blank')]);
  out.noLink = click([span]);
} else if (scenario === 'notification') {
  const N = window.Notification;
  out.before = N.permission;
  out.callsAtLoad = calls.length;
  out.asked = await N.requestPermission();
  out.after = N.permission;
  new N('Due', { body: 'Pay rent' });
  out.sent = calls.slice(1);
} else if (scenario === 'dialog') {
  window.alert('Saved');
  const answer = await window.confirm('Delete?');
  out.confirm = answer;
  out.calls = calls;
}
console.log(JSON.stringify(out));
