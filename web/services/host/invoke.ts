import type { CommandArgs, CommandResult, HostCommand } from './commands';
import { getInternals } from './internals';

/** Thrown when a host command is called from a page the host did not open. */
export class NoHostError extends Error {
  constructor(cmd: string) {
    super(`no host for ${cmd}`);
    this.name = 'NoHostError';
  }
}

type InvokeRest<C extends HostCommand> = CommandArgs<C> extends undefined
  ? [args?: undefined, options?: { headers?: Record<string, string> }]
  : [args: CommandArgs<C>, options?: { headers?: Record<string, string> }];

/**
 * The one call point to the host: named arguments as JSON, or raw bytes with headers.
 * Rejects with the host's error value (normally a text).
 */
export function invoke<C extends HostCommand>(cmd: C, ...rest: InvokeRest<C>): Promise<CommandResult<C>> {
  const internals = getInternals();
  if (!internals) return Promise.reject(new NoHostError(cmd));
  const [args, options] = rest;
  return internals.invoke(cmd, args ?? {}, options) as Promise<CommandResult<C>>;
}
