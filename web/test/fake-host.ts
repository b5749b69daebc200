import type { HostInternals } from '../services/host/internals';

type Handler = (args: unknown, options?: { headers?: Record<string, string> }) => unknown;

export interface FakeHostCall {
  cmd: string;
  args: unknown;
  headers?: Record<string, string>;
}

/**
 * A stand-in for the host with the same page-side surface: commands answer from handlers that a test
 * sets, and the event commands behave as the host's event system does for one page.
 */
export class FakeHost {
  readonly calls: FakeHostCall[] = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly callbacks = new Map<number, { fn: (value: unknown) => void; once: boolean }>();
  private readonly listeners = new Map<number, { event: string; handler: number }>();
  private nextId = 1;
  readonly internals: HostInternals;

  constructor(readonly label = 'main', readonly platform = 'linux') {
    this.internals = {
      invoke: async (cmd, args, options) => {
        this.calls.push({ cmd, args, headers: options?.headers });
        const handler = this.handlers.get(cmd);
        if (!handler) throw `command ${cmd} not found`;
        return handler(args, options);
      },
      transformCallback: (fn, once = false) => {
        const id = this.nextId++;
        this.callbacks.set(id, { fn, once });
        return id;
      },
      unregisterCallback: (id) => {
        this.callbacks.delete(id);
      },
      runCallback: (id, value) => {
        const cb = this.callbacks.get(id);
        if (!cb) return;
        if (cb.once) this.callbacks.delete(id);
        cb.fn(value);
      },
      metadata: { currentWindow: { label: this.label } },
      platform: this.platform,
    };
    this.handle('plugin:event|listen', (args) => {
      const { event, handler } = args as { event: string; handler: number };
      const id = this.nextId++;
      this.listeners.set(id, { event, handler });
      return id;
    });
    this.handle('plugin:event|unlisten', (args) => {
      this.listeners.delete((args as { eventId: number }).eventId);
      return null;
    });
    this.handle('plugin:event|emit', (args) => {
      const { event, payload } = args as { event: string; payload?: unknown };
      this.deliver(event, payload);
      return null;
    });
  }

  /** Sets the answer of a command; a handler that throws makes the call reject with what it threw. */
  handle(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  /** Calls of one command, in order. */
  callsOf(cmd: string): FakeHostCall[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  /** Delivers an event to every listener of this page, as the host does. */
  deliver(event: string, payload: unknown): void {
    for (const [id, l] of this.listeners) {
      if (l.event === event) this.internals.runCallback(l.handler, { event, id, payload });
    }
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length;
  }


  /** Puts this host's internals on the page. */
  install(): this {
    Object.defineProperty(window, '__LUMIVANE_INTERNALS__', { value: this.internals, configurable: true });
    return this;
  }

  /** Takes the internals off the page again (the web setting). */
  static uninstall(): void {
    delete (window as { __LUMIVANE_INTERNALS__?: unknown }).__LUMIVANE_INTERNALS__;
  }
}
