/** The listeners of state held apart from any component, called after each change. */
export interface Subscribers {
  /** Adds `listener`; returns the function that removes it. */
  subscribe(listener: () => void): () => void;
  /** Calls every listener subscribed when the call starts. */
  notify(): void;
}

export function createSubscribers(): Subscribers {
  const listeners = new Set<() => void>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    notify() {
      // A copy: listeners may subscribe or unsubscribe while they are called.
      for (const listener of [...listeners]) listener();
    },
  };
}
