import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MenuBarFeed, MenuBarRow } from '../core/menu-bar/feed';
import { FakeHost } from '../test/fake-host';
import { MenuBarPanel, PENDING_MS } from './mb';

let host: FakeHost;
let root: HTMLElement;

const task = (id: string, fields: Partial<MenuBarRow> = {}): MenuBarRow => ({ kind: 'task', id, title: `Task ${id}`, label: null, tone: 'muted', color: null, repeat: false, ...fields });

function feedWith(rows: MenuBarRow[], fields: Partial<MenuBarFeed> = {}): MenuBarFeed {
  return {
    title: 'Today',
    date: 'Tuesday, Jun 10',
    sections: rows.length ? [{ key: 'today', title: 'Today', rows }] : [],
    empty: 'Your day is free.',
    strings: { add: 'Add a task for today', openApp: 'Open Lumivane', markDone: 'Mark as done' },
    theme: { mode: 'light', vars: { '--accent': '#2563eb' } },
    lang: 'en',
    ...fields,
  };
}

/** Commands the page sent, with the fake clock's time of each. */
const sent: { at: number; command: unknown }[] = [];

async function mount(): Promise<void> {
  host = new FakeHost('panel').install().handle('menu_bar_hide', () => null);
  host.handle('plugin:event|emit', (args) => {
    const { event, payload } = args as { event: string; payload: unknown };
    if (event === 'menubar:cmd') sent.push({ at: Date.now(), command: payload });
    return null;
  });
  root = document.createElement('div');
  document.body.append(root);
  act(() => render(<MenuBarPanel />, root));
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

async function deliver(event: string, payload: unknown): Promise<void> {
  await act(async () => {
    host.deliver(event, payload);
    await vi.advanceTimersByTimeAsync(0);
  });
}

async function wait(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const rows = () => [...root.querySelectorAll('.mb-row')] as HTMLElement[];
const rowNamed = (title: string) => rows().find((r) => r.querySelector('.mb-row__title')?.textContent?.endsWith(title))!;
const check = (title: string) => rowNamed(title).querySelector('.mb-row__check') as HTMLButtonElement;
const field = () => root.querySelector('.mb__add input') as HTMLInputElement;
const commands = () => sent.map((s) => s.command);

async function click(el: Element): Promise<void> {
  await act(async () => {
    (el as HTMLElement).click();
    await vi.advanceTimersByTimeAsync(0);
  });
}

async function type(text: string): Promise<void> {
  await act(async () => {
    field().value = text;
    field().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function submit(): Promise<void> {
  await act(async () => {
    (root.querySelector('.mb__add') as HTMLFormElement).dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    await vi.advanceTimersByTimeAsync(0);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2025, 5, 10, 15, 0) });
  sent.length = 0;
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  FakeHost.uninstall();
  vi.useRealTimers();
  document.documentElement.removeAttribute('style');
  document.documentElement.removeAttribute('data-theme');
});

describe('MenuBarPanel', () => {
  it('listens for its three events before it asks for the first feed, and shows nothing until one comes', async () => {
    await mount();
    const order = host.calls.map((c) => `${c.cmd} ${(c.args as { event?: string }).event ?? ''}`.trim());
    const ready = order.indexOf('plugin:event|emit menubar:cmd');
    for (const event of ['menubar:feed', 'menubar:added', 'menubar:shown']) expect(order.indexOf(`plugin:event|listen ${event}`)).toBeLessThan(ready);
    expect(commands()).toEqual([{ kind: 'ready' }]);
    expect(root.innerHTML).toBe('<div class="mb"></div>');
  });

  it('renders the feed with its sections and rows', async () => {
    await mount();
    await deliver('menubar:feed', {
      ...feedWith([]),
      sections: [
        { key: 'overdue', title: 'Overdue', rows: [task('t1', { label: 'Yesterday', tone: 'danger', color: '#ef4444', repeat: true })] },
        { key: 'today', title: 'Today', rows: [{ kind: 'event', id: 'e|2025-06-10', title: 'Review', label: '4:00 PM', tone: 'muted', color: '#22c55e' }] },
        { key: 'habits', title: 'Habits', rows: [{ kind: 'habit', id: 'h1', title: 'Water', label: '1/3', tone: 'muted', color: null, icon: '💧' }] },
      ],
    });
    expect([...root.querySelectorAll('.mb__list h2')].map((h) => h.textContent)).toEqual(['Overdue', 'Today', 'Habits']);
    expect(root.querySelector('.mb__title h1')?.textContent).toBe('Today');
    expect(root.querySelector('.mb__title span')?.textContent).toBe('Tuesday, Jun 10');
    expect(root.querySelector('.mb__open')?.getAttribute('aria-label')).toBe('Open Lumivane');
    expect(field().placeholder).toBe('Add a task for today');
    expect(root.querySelector('.mb__empty')).toBeNull();
    const [t, e, h] = rows();
    expect(t.querySelector('.mb-row__check')?.getAttribute('style')).toContain('--check-color: #ef4444');
    expect(t.querySelector('.mb-row__label')?.className).toBe('mb-row__label mb-row__label--danger');
    expect(t.querySelector('.mb-row__icon')).not.toBeNull();
    expect(e.querySelector('.mb-row__check')).toBeNull();
    expect(e.querySelector('.mb-row__event')).not.toBeNull();
    expect(h.querySelector('.mb-row__check')?.className).toBe('check mb-row__check mb-row__check--habit');
    expect(h.querySelector('.mb-row__emoji')?.textContent).toBe('💧');
    expect(h.querySelector('.mb-row__icon')).toBeNull();
  });

  it('shows the cheer line only when no section has a row', async () => {
    await mount();
    await deliver('menubar:feed', feedWith([]));
    expect(root.querySelector('.mb__empty')?.textContent).toBe('Your day is free.');
    await deliver('menubar:feed', feedWith([task('a')]));
    expect(root.querySelector('.mb__empty')).toBeNull();
  });

  it('sends one tick 700 ms after a press, and nothing when pressed again in time', async () => {
    await mount();
    await deliver('menubar:feed', feedWith([task('a'), task('b')]));
    await click(check('Task a'));
    expect(rowNamed('Task a').className).toBe('mb-row mb-row--done');
    expect(check('Task a').getAttribute('aria-pressed')).toBe('true');
    expect(check('Task a').classList.contains('check--on')).toBe(true);
    await wait(PENDING_MS - 1);
    await click(check('Task a'));
    expect(rowNamed('Task a').className).toBe('mb-row');
    await wait(PENDING_MS * 2);
    await click(check('Task b'));
    await wait(PENDING_MS);
    expect(commands()).toEqual([{ kind: 'ready' }, { kind: 'tick', id: 'b' }]);
    // Sent, and still shown as done until the next feed.
    expect(rowNamed('Task b').className).toBe('mb-row mb-row--done');
    await deliver('menubar:feed', feedWith([task('a'), task('b')]));
    expect(rowNamed('Task b').className).toBe('mb-row');
  });

  it("ticks the occurrence shown, once: a press after the tick went does nothing until the next feed", async () => {
    await mount();
    await deliver('menubar:feed', feedWith([task('d', { repeat: true, due: '2025-06-10' })]));
    await click(check('Task d'));
    await wait(PENDING_MS);
    await click(check('Task d'));
    await wait(PENDING_MS * 2);
    expect(rowNamed('Task d').className).toBe('mb-row mb-row--done');
    expect(commands().slice(1)).toEqual([{ kind: 'tick', id: 'd', due: '2025-06-10' }]);
    // The next feed shows the repeat moved on: that occurrence can be ticked in turn.
    await deliver('menubar:feed', feedWith([task('d', { repeat: true, due: '2025-06-11' })]));
    expect(rowNamed('Task d').className).toBe('mb-row');
    await click(check('Task d'));
    await wait(PENDING_MS);
    expect(commands().slice(2)).toEqual([{ kind: 'tick', id: 'd', due: '2025-06-11' }]);
  });

  it('a feed showing the task moved on while a tick waits drops its done look; the tick still names what was pressed', async () => {
    await mount();
    await deliver('menubar:feed', feedWith([task('d', { repeat: true, due: '2025-06-09' })]));
    await click(check('Task d'));
    await wait(300);
    await deliver('menubar:feed', feedWith([task('d', { repeat: true, due: '2025-06-10' })]));
    expect(rowNamed('Task d').className).toBe('mb-row');
    await wait(400);
    expect(commands().slice(1)).toEqual([{ kind: 'tick', id: 'd', due: '2025-06-09' }]);
  });

  it('sends a tick without a date for a row whose date is no date', async () => {
    await mount();
    await deliver('menubar:feed', feedWith([task('d', { due: 'soon' }), task('e', { due: 5 as never })]));
    await click(check('Task d'));
    await click(check('Task e'));
    await wait(PENDING_MS);
    expect(commands().slice(1)).toEqual([{ kind: 'tick', id: 'd' }, { kind: 'tick', id: 'e' }]);
  });

  it('a habit row already sent takes no second press before the next feed', async () => {
    await mount();
    const water: MenuBarRow = { kind: 'habit', id: 'h', title: 'Water', label: null, tone: 'muted', color: null };
    await deliver('menubar:feed', feedWith([water]));
    await click(check('Water'));
    await wait(PENDING_MS);
    await click(check('Water'));
    await wait(PENDING_MS);
    expect(commands().slice(1)).toEqual([{ kind: 'habit', id: 'h' }]);
    await deliver('menubar:feed', feedWith([water]));
    await click(check('Water'));
    await wait(PENDING_MS);
    expect(commands().slice(1)).toEqual([{ kind: 'habit', id: 'h' }, { kind: 'habit', id: 'h' }]);
  });

  it('times each row on its own: two presses 100 ms apart send two commands 100 ms apart', async () => {
    await mount();
    await deliver('menubar:feed', {
      ...feedWith([task('a')]),
      sections: [{ key: 'today', title: 'Today', rows: [task('a')] }, { key: 'habits', title: 'Habits', rows: [{ kind: 'habit', id: 'h', title: 'Water', label: null, tone: 'muted', color: null }] }],
    });
    const start = Date.now();
    await click(check('Task a'));
    await wait(100);
    await click(check('Water'));
    await wait(PENDING_MS);
    expect(sent.slice(1).map((s) => [s.at - start, s.command])).toEqual([
      [PENDING_MS, { kind: 'tick', id: 'a' }],
      [PENDING_MS + 100, { kind: 'habit', id: 'h' }],
    ]);
  });

  it('keeps a pending row pending through a feed that still lists it; a feed without it drops the look, not the command', async () => {
    await mount();
    await deliver('menubar:feed', feedWith([task('a'), task('b')]));
    await click(check('Task a'));
    await click(check('Task b'));
    await wait(300);
    await deliver('menubar:feed', feedWith([task('a')]));
    expect(rowNamed('Task a').className).toBe('mb-row mb-row--done');
    await wait(400);
    expect(commands().slice(1)).toEqual([{ kind: 'tick', id: 'a' }, { kind: 'tick', id: 'b' }]);
    await deliver('menubar:feed', feedWith([task('b')]));
    expect(rowNamed('Task b').className).toBe('mb-row');
  });

  it.each<[string, MenuBarRow, unknown]>([
    ['a task row opens its task', task('a'), { kind: 'open', id: 'a' }],
    ['an event row opens the main window', { kind: 'event', id: 'e|d', title: 'Review', label: null, tone: 'muted', color: null }, { kind: 'open' }],
    ['a habit row opens the main window', { kind: 'habit', id: 'h', title: 'Water', label: null, tone: 'muted', color: null }, { kind: 'open' }],
  ])('%s', async (_, row, command) => {
    await mount();
    await deliver('menubar:feed', feedWith([row]));
    await click(rows()[0].querySelector('.mb-row__title')!);
    await click(root.querySelector('.mb__open')!);
    expect(commands().slice(1)).toEqual([command, { kind: 'open' }]);
  });

  it('adds the trimmed line, clearing the message at once and the field once the main window took it; a line of spaces stays as it is', async () => {
    await mount();
    await deliver('menubar:feed', feedWith([]));
    await deliver('menubar:added', { message: 'Added "call mum"' });
    expect(root.querySelector('.mb__added')?.textContent).toBe('Added "call mum"');
    await type('   ');
    await submit();
    expect(field().value).toBe('   ');
    expect(commands()).toEqual([{ kind: 'ready' }]);
    await type('  call mum tomorrow ');
    await submit();
    expect(field().value).toBe('  call mum tomorrow ');
    expect(root.querySelector('.mb__added')).toBeNull();
    // A second Enter before the answer sends nothing.
    await submit();
    expect(commands().slice(1)).toEqual([{ kind: 'add', text: 'call mum tomorrow' }]);
    await deliver('menubar:added', { message: 'Added "call mum"' });
    expect(field().value).toBe('');
    expect(root.querySelector('.mb__added')?.textContent).toBe('Added "call mum"');
  });

  it('keeps a line the main window did not take, and text typed while a line was on its way', async () => {
    await mount();
    await deliver('menubar:feed', feedWith([]));
    await type('~Groceries tomorrow');
    await submit();
    await wait(5_000);
    expect(field().value).toBe('~Groceries tomorrow');
    // Shown again, the kept line can be sent again; changed, it can be sent at once.
    await deliver('menubar:shown', null);
    await submit();
    await type('~Groceries milk tomorrow');
    await submit();
    await type('~Groceries milk tomorrow and eggs');
    await deliver('menubar:added', { message: 'Added "milk"' });
    expect(field().value).toBe('~Groceries milk tomorrow and eggs');
    expect(commands().filter((c) => (c as { kind: string }).kind === 'add')).toEqual([
      { kind: 'add', text: '~Groceries tomorrow' },
      { kind: 'add', text: '~Groceries tomorrow' },
      { kind: 'add', text: '~Groceries milk tomorrow' },
    ]);
  });

  it('hides on Escape from the field; on showing again keeps the text, clears the message and asks for a feed', async () => {
    await mount();
    await deliver('menubar:feed', feedWith([]));
    await deliver('menubar:added', { message: 'Added "x"' });
    await type('half typed');
    field().focus();
    await act(async () => {
      field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(host.callsOf('menu_bar_hide')).toHaveLength(1);
    (document.activeElement as HTMLElement | null)?.blur();
    await deliver('menubar:shown', null);
    expect(field().value).toBe('half typed');
    expect(document.activeElement).toBe(field());
    expect(root.querySelector('.mb__added')).toBeNull();
    expect(commands()).toEqual([{ kind: 'ready' }, { kind: 'ready' }]);
  });

  it("takes the main window's theme and language, keeping a property the main window stopped setting", async () => {
    await mount();
    const html = document.documentElement;
    await deliver('menubar:feed', feedWith([], { theme: { mode: 'dark', vars: { '--accent': '#ff0000', '--accent-soft': 'pink' } }, lang: 'de' }));
    expect([html.getAttribute('data-theme'), html.style.colorScheme, html.lang, html.style.getPropertyValue('--accent')]).toEqual(['dark', 'dark', 'de', '#ff0000']);
    await deliver('menubar:feed', feedWith([], { theme: { mode: 'light', vars: { '--accent': '#00ff00' } }, lang: 'fr' }));
    expect([html.getAttribute('data-theme'), html.lang, html.style.getPropertyValue('--accent'), html.style.getPropertyValue('--accent-soft')]).toEqual(['light', 'fr', '#00ff00', 'pink']);
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['a text', 'feed'],
    ['a list', []],
    ['no sections', { ...feedWith([]), sections: undefined }],
    ['a row without an id', feedWith([{ ...task('x'), id: undefined as never }])],
    ['a row of an unknown kind', feedWith([{ ...task('x'), kind: 'script' as never }])],
    ['a section of an unknown key', { ...feedWith([]), sections: [{ key: 'all', title: 'All', rows: [] }] }],
    ['strings missing', { ...feedWith([]), strings: null }],
    ['no theme', { ...feedWith([]), theme: 5 }],
  ])('keeps the last good feed when one comes as %s', async (_, payload) => {
    await mount();
    await deliver('menubar:feed', feedWith([task('kept')]));
    await deliver('menubar:feed', payload);
    expect(rows().map((r) => r.querySelector('.mb-row__title')?.textContent)).toEqual(['Task kept']);
  });
});
