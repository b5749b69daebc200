// What the rest of the application may use of the host. The wire itself (invoke, events, the
// injected internals) stays inside this folder.
export * from './bridge';
export * from './commands';
export * from './menu-bar';
export * from './program';
export { NoHostError } from './invoke';
export type { HostEvent, UnlistenFn } from './events';
