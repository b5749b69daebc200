/**
 * Runs `task` one at a time. A call while a run is going queues one repeat that starts when that run
 * ends; further calls meanwhile share that repeat instead of queuing more.
 */
export function singleFlight<T>(task: () => Promise<T>): () => Promise<T> {
  let running: Promise<T> | null = null;
  let queued: Promise<T> | null = null;

  const start = (): Promise<T> => {
    const run = (async () => task())();
    running = run;
    const clear = () => {
      if (running === run) running = null;
    };
    run.then(clear, clear);
    return run;
  };

  return () => {
    if (queued) return queued;
    if (!running) return start();
    const repeat = running
      .then(
        () => undefined,
        () => undefined,
      )
      .then(() => {
        queued = null;
        return start();
      });
    queued = repeat;
    return repeat;
  };
}
