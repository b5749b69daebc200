import type { HostInternals } from '../internals';

export interface Call {
  cmd: string;
  args: unknown;
}

/**
 * A stand-in page for the scripts the host injects: a window that records its listeners, and
 * internals that record each call and answer it with `answer`.
 */
export function fakePage(answer: (cmd: string, args: unknown) => Promise<unknown> = () => Promise.resolve(null)) {
  const calls: Call[] = [];
  const listeners: Record<string, ((event: unknown) => void)[]> = {};
  const internals = {
    // A plain function: a mock would handle the promises it returns, hiding unhandled rejections.
    invoke(cmd: string, args?: unknown) {
      calls.push({ cmd, args });
      return answer(cmd, args);
    },
  } as unknown as HostInternals;
  const page = {
    __LUMIVANE_INTERNALS__: internals,
    location: { href: 'lumivane-app://localhost/index.html' },
    addEventListener(type: string, listener: (event: unknown) => void) {
      (listeners[type] ??= []).push(listener);
    },
  } as unknown as Window & Record<string, unknown>;
  const dispatch = (type: string, event: unknown) => {
    for (const listener of listeners[type] ?? []) listener(event);
  };
  return { page, internals, calls, dispatch };
}
