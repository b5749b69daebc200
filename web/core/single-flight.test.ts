import { describe, expect, it } from 'vitest';
import { singleFlight } from './single-flight';

/** A task whose runs the test ends by hand. */
function manualTask() {
  const runs: { finish: (value: number) => void; fail: (error: Error) => void }[] = [];
  const task = () =>
    new Promise<number>((resolve, reject) => {
      runs.push({ finish: resolve, fail: reject });
    });
  return { runs, task };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('singleFlight', () => {
  it('runs at most one repeat behind the run that is going, shared by every later caller', async () => {
    const { runs, task } = manualTask();
    const run = singleFlight(task);
    const first = run();
    const later = [run(), run(), run()];
    expect(runs).toHaveLength(1);
    expect(later[0]).toBe(later[1]);
    expect(later[1]).toBe(later[2]);
    runs[0].finish(1);
    await expect(first).resolves.toBe(1);
    await tick();
    expect(runs).toHaveLength(2);
    expect(run()).not.toBe(later[0]); // a call during the repeat queues the next one
    runs[1].finish(2);
    await expect(Promise.all(later)).resolves.toEqual([2, 2, 2]);
    await tick();
    runs[2].finish(3);
    await tick();
    expect(runs).toHaveLength(3);
  });

  it('starts afresh once everything has finished', async () => {
    const { runs, task } = manualTask();
    const run = singleFlight(task);
    const a = run();
    runs[0].finish(1);
    await a;
    await tick();
    const b = run();
    expect(runs).toHaveLength(2);
    runs[1].finish(2);
    await expect(b).resolves.toBe(2);
  });

  it("passes a failed run's error to its callers and still runs the repeat", async () => {
    const { runs, task } = manualTask();
    const run = singleFlight(task);
    const first = run();
    const repeat = run();
    runs[0].fail(new Error('offline'));
    await expect(first).rejects.toThrow('offline');
    await tick();
    runs[1].finish(7);
    await expect(repeat).resolves.toBe(7);
  });
});
