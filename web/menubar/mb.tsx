import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { readFeed, type MenuBarCommand, type MenuBarFeed, type MenuBarRow } from '../core/menu-bar/feed';
import { listenMenuBar, type UnlistenFn } from '../services/host';
import { AppWindowIcon, CalendarIcon, CheckIcon, PlusIcon, RepeatIcon } from '../ui/icons';
import { applyFeedTheme, hidePanel, sendPanelCommand } from './panel-host';

/** How long a tick can be taken back before it is sent. */
export const PENDING_MS = 700;

/** A row's key names the occurrence shown: a repeating task that has moved on is a new row. */
const rowKey = (row: Pick<MenuBarRow, 'kind' | 'id' | 'due'>) => (row.due === undefined ? `${row.kind}:${row.id}` : `${row.kind}:${row.id}:${row.due}`);

function readMessage(payload: unknown): string | null {
  const message = payload && typeof payload === 'object' ? (payload as { message?: unknown }).message : null;
  return typeof message === 'string' && message ? message : null;
}

/** The panel's card: today's list from the main window's feed, with a quick-add field. */
export function MenuBarPanel() {
  const [feed, setFeed] = useState<MenuBarFeed | null>(null);
  const [text, setText] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [pending, setPending] = useState<ReadonlySet<string>>(new Set());
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  // Rows whose command has gone: until the next feed shows what it did, a press on them does nothing.
  const sent = useRef(new Set<string>());
  // The quick-add line handed to the main window and not yet answered; it stays in the field till then.
  const adding = useRef<string | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let live = true;
    const stops: UnlistenFn[] = [];
    const receive = (payload: unknown) => {
      const next = readFeed(payload);
      if (!next) return; // a feed of the wrong shape leaves the last good one
      applyFeedTheme(next.theme, next.lang);
      const keys = new Set(next.sections.flatMap((s) => s.rows.map(rowKey)));
      // A sent row loses its done look with the next feed; a row still waiting keeps it while it is listed.
      setPending((p) => new Set([...p].filter((k) => keys.has(k) && timers.current.has(k))));
      sent.current.clear();
      setFeed(next);
    };
    const added = (payload: unknown) => {
      setMessage(readMessage(payload));
      // The line was taken: the field empties unless the user has typed something else meanwhile.
      const line = adding.current;
      adding.current = null;
      if (line !== null) setText((current) => (current.trim() === line ? '' : current));
    };
    const onShown = () => {
      adding.current = null;
      setMessage(null);
      field.current?.focus();
      void sendPanelCommand({ kind: 'ready' });
    };
    void (async () => {
      for (const [event, handler] of [
        ['feed', receive],
        ['added', added],
        ['shown', onShown],
      ] as const) {
        try {
          const stop = await listenMenuBar(event, handler);
          if (live) stops.push(stop);
          else stop();
        } catch {
          // that event is lost; the others still work
        }
      }
      if (live) void sendPanelCommand({ kind: 'ready' });
    })();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') void hidePanel();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      live = false;
      for (const stop of stops) stop();
      window.removeEventListener('keydown', onKey);
      for (const timer of timers.current.values()) clearTimeout(timer);
      timers.current.clear();
    };
  }, []);

  const pressRow = (row: MenuBarRow) => {
    const key = rowKey(row);
    if (sent.current.has(key)) return;
    const running = timers.current.get(key);
    if (running !== undefined) {
      // The second press takes the tick back: nothing is sent.
      clearTimeout(running);
      timers.current.delete(key);
      setPending((p) => new Set([...p].filter((k) => k !== key)));
      return;
    }
    setPending((p) => new Set(p).add(key));
    timers.current.set(
      key,
      setTimeout(() => {
        timers.current.delete(key);
        sent.current.add(key);
        void sendPanelCommand(
          row.kind === 'habit' ? { kind: 'habit', id: row.id } : { kind: 'tick', id: row.id, ...(row.due !== undefined ? { due: row.due } : {}) },
        );
      }, PENDING_MS),
    );
  };

  const openRow = (row: MenuBarRow) => {
    const command: MenuBarCommand = row.kind === 'task' ? { kind: 'open', id: row.id } : { kind: 'open' };
    void sendPanelCommand(command);
  };

  const submitQuickAdd = (e: Event) => {
    e.preventDefault();
    const line = text.trim();
    // A second Enter before the main window has answered would add the line twice.
    if (!line || line === adding.current) return;
    adding.current = line;
    setMessage(null);
    void sendPanelCommand({ kind: 'add', text: line });
  };

  if (!feed) return <div class="mb" />;
  const hasRows = feed.sections.some((s) => s.rows.length > 0);

  return (
    <div class="mb">
      <header class="mb__head">
        <div class="mb__title">
          <h1>{feed.title}</h1>
          <span>{feed.date}</span>
        </div>
        <button
          type="button"
          class="mb__open"
          title={feed.strings.openApp}
          aria-label={feed.strings.openApp}
          onClick={() => void sendPanelCommand({ kind: 'open' })}
        >
          <AppWindowIcon size={17} />
        </button>
      </header>
      <form class="mb__add" onSubmit={submitQuickAdd}>
        <PlusIcon size={16} />
        <input
          ref={field}
          type="text"
          autoFocus
          value={text}
          placeholder={feed.strings.add}
          aria-label={feed.strings.add}
          onInput={(e) => setText((e.currentTarget as HTMLInputElement).value)}
        />
      </form>
      {message && <p class="mb__added">{message}</p>}
      <div class="mb__list">
        {!hasRows && <p class="mb__empty">{feed.empty}</p>}
        {feed.sections.map((section) => (
          <section key={section.key}>
            <h2>{section.title}</h2>
            {section.rows.map((row) => (
              <Row key={rowKey(row)} row={row} done={pending.has(rowKey(row))} markDone={feed.strings.markDone} onPress={pressRow} onOpen={openRow} />
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}

interface RowProps {
  row: MenuBarRow;
  done: boolean;
  markDone: string;
  onPress(row: MenuBarRow): void;
  onOpen(row: MenuBarRow): void;
}

function Row({ row, done, markDone, onPress, onOpen }: RowProps) {
  const colour = row.color ? ({ '--check-color': row.color } as JSX.CSSProperties) : undefined;
  return (
    <div class={`mb-row${done ? ' mb-row--done' : ''}`}>
      {row.kind === 'event' ? (
        <span class="mb-row__event" style={row.color ? { color: row.color } : undefined}>
          <CalendarIcon size={15} />
        </span>
      ) : (
        <button
          type="button"
          class={`check mb-row__check${row.kind === 'habit' ? ' mb-row__check--habit' : ''}${done ? ' check--on' : ''}`}
          style={colour}
          aria-label={markDone}
          aria-pressed={done}
          onClick={() => onPress(row)}
        >
          <CheckIcon size={11} strokeWidth={3} />
        </button>
      )}
      <button type="button" class="mb-row__title" onClick={() => onOpen(row)}>
        {row.icon && <span class="mb-row__emoji">{row.icon}</span>}
        {row.title}
      </button>
      {row.repeat && (
        <span class="mb-row__icon">
          <RepeatIcon size={12} />
        </span>
      )}
      {row.label && <span class={`mb-row__label mb-row__label--${row.tone}`}>{row.label}</span>}
    </div>
  );
}
