import { createSubscribers } from './subscribers';

/** A state holder with subscribers, for state that lives apart from any component. */
export interface SimpleStore<T> {
  getState(): T;
  setState(next: T): void;
  subscribe(listener: () => void): () => void;
}

export function createSimpleStore<T>(initial: T): SimpleStore<T> {
  let state = initial;
  const subscribers = createSubscribers();
  return {
    getState: () => state,
    setState(next) {
      state = next;
      subscribers.notify();
    },
    subscribe: subscribers.subscribe,
  };
}
