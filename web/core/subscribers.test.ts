import { describe, expect, it } from 'vitest';
import { createSubscribers } from './subscribers';

describe('createSubscribers', () => {
  it('calls each listener once per change, until it is removed', () => {
    const subs = createSubscribers();
    const calls: string[] = [];
    const stopA = subs.subscribe(() => calls.push('a'));
    subs.subscribe(() => calls.push('b'));
    subs.notify();
    stopA();
    stopA();
    subs.notify();
    expect(calls).toEqual(['a', 'b', 'b']);
  });

  it('calls a listener subscribed twice once', () => {
    const subs = createSubscribers();
    let calls = 0;
    const listener = () => calls++;
    subs.subscribe(listener);
    subs.subscribe(listener);
    subs.notify();
    expect(calls).toBe(1);
  });

  it('calls a listener added during a change from the next change on', () => {
    const subs = createSubscribers();
    const calls: string[] = [];
    const stop = subs.subscribe(() => {
      calls.push('first');
      stop();
      subs.subscribe(() => calls.push('late'));
    });
    subs.notify();
    subs.notify();
    expect(calls).toEqual(['first', 'late']);
  });

  it('still calls, for this change, a listener another one removes', () => {
    const subs = createSubscribers();
    const calls: string[] = [];
    subs.subscribe(() => {
      calls.push('first');
      stopSecond();
    });
    const stopSecond = subs.subscribe(() => calls.push('second'));
    subs.notify();
    subs.notify();
    expect(calls).toEqual(['first', 'second', 'first']);
  });
});
