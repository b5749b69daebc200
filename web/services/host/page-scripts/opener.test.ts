import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakePage } from './fake-page';
import { openerScript } from './opener';

interface Keys {
  button?: number;
  ctrl?: boolean;
  shift?: boolean;
  meta?: boolean;
  alt?: boolean;
  handled?: boolean;
}

const link = (href: string, target = '') => ({ tagName: 'A', href, target });
const span = { tagName: 'SPAN' };

/** Clicks along `path` (innermost first); says whether the page still follows the click and what was opened. */
function click(path: unknown[], keys: Keys = {}, answer?: Parameters<typeof fakePage>[0]) {
  const { page, calls, dispatch } = fakePage(answer);
  openerScript(page, page.__LUMIVANE_INTERNALS__!);
  const event = {
    button: keys.button ?? 0,
    ctrlKey: !!keys.ctrl,
    shiftKey: !!keys.shift,
    metaKey: !!keys.meta,
    altKey: !!keys.alt,
    defaultPrevented: !!keys.handled,
    composedPath: () => path,
    preventDefault() {
      this.defaultPrevented = true;
    },
  };
  dispatch('click', event);
  return {
    followed: !event.defaultPrevented || !!keys.handled,
    opened: calls.map((c) => (c.cmd === 'plugin:opener|open_url' ? (c.args as { url: string }).url : c.cmd)),
  };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the opener page script', () => {
  it.each<[string, unknown[], Keys, string[]]>([
    ['a web link for a new window', [span, link('https://lumivane.app/help', '_blank')], {}, ['https://lumivane.app/help']],
    ['a mail link with Ctrl', [link('mailto:a@b.c')], { ctrl: true }, ['mailto:a@b.c']],
    ['a telephone link with Shift', [link('tel:+123')], { shift: true }, ['tel:+123']],
    ['the innermost of two links', [link('https://inner.test', '_blank'), link('https://outer.test', '_blank')], {}, ['https://inner.test/']],
    ['a link whose tag name is in lower case', [{ tagName: 'a', href: 'http://x.test/', target: '_blank' }], {}, ['http://x.test/']],
  ])('sends %s to the system', (_name, path, keys, opened) => {
    expect(click(path, keys)).toEqual({ followed: false, opened });
  });

  it.each<[string, unknown[], Keys]>([
    ['a file link', [link('file:///home/u/a.pdf', '_blank')], {}],
    ['a link for the same window', [link('https://lumivane.app/help')], {}],
    ['a click with Meta', [link('https://x.test', '_blank')], { meta: true }],
    ['a click with Alt', [link('https://x.test', '_blank')], { alt: true }],
    ['a middle click', [link('https://x.test', '_blank')], { button: 1 }],
    ['a click the page handled', [link('https://x.test', '_blank')], { handled: true }],
    ['a relative link inside the program', [link('page.html', '_blank')], {}],
    ['a link with no address', [link('', '_blank')], {}],
    ['a click outside any link', [span, null], {}],
    ['an address that is no URL', [link('https://[bad', '_blank')], {}],
  ])('leaves %s to the page', (_name, path, keys) => {
    expect(click(path, keys)).toEqual({ followed: true, opened: [] });
  });

  it('reports a link the host refused to open on the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const out = click([link('https://x.test', '_blank')], {}, () => Promise.reject(new Error('not allowed')));
    expect(out.followed).toBe(false);
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith(new Error('not allowed')));
  });
});
