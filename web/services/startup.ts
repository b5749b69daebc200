/**
 * The services the main window starts once the store is loaded, in this order. A name without a
 * starter is skipped; each starter is called once and its failure does not stop the others.
 */
export const SERVICE_ORDER = [
  'appIcon',
  'sync',
  'calendarFeeds',
  'assignmentNotices',
  'reminderNotifier',
  'deadlineNotices',
  'idleRelock',
  'sampleTasks',
  'updaterCheck',
  'menuBarBridge',
  'goalTaskUpkeep',
  'goalMoments',
  'persistentStorage',
  'pageAttributes',
  'usagePing',
  'deepLinks',
] as const;

export type ServiceName = (typeof SERVICE_ORDER)[number];
export type ServiceStarters = Partial<Record<ServiceName, () => unknown>>;

/** Starts the given services in the fixed order; returns the names started. */
export function startServices(starters: ServiceStarters, log: (message: string, error: unknown) => void = console.warn): ServiceName[] {
  const started: ServiceName[] = [];
  for (const name of SERVICE_ORDER) {
    const start = starters[name];
    if (!start) continue;
    try {
      const result = start();
      if (result instanceof Promise) result.catch((err) => log(`service ${name} failed`, err));
      started.push(name);
    } catch (err) {
      log(`service ${name} failed`, err);
    }
  }
  return started;
}
