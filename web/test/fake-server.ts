import { vi } from 'vitest';

export interface FakeRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string | null;
}

export type FakeReply =
  | { status?: number; json?: unknown; text?: string; headers?: Record<string, string> }
  | 'network-error';

type Responder = FakeReply | ((request: FakeRequest) => FakeReply | Promise<FakeReply>);

/**
 * A stand-in for the servers the web application talks to: `fetch` answers from routes a test sets
 * (method and full address, query included) and every request is recorded. Unknown routes get 404.
 */
export class FakeServer {
  readonly requests: FakeRequest[] = [];
  private readonly routes = new Map<string, Responder>();

  on(method: string, url: string, reply: Responder): this {
    this.routes.set(`${method} ${url}`, reply);
    return this;
  }

  requestsTo(url: string): FakeRequest[] {
    return this.requests.filter((r) => r.url === url);
  }

  install(): this {
    vi.stubGlobal('fetch', async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
      const headers: Record<string, string> = {};
      new Headers(init.headers).forEach((value, key) => (headers[key] = value));
      const request: FakeRequest = {
        method: (init.method ?? 'GET').toUpperCase(),
        url,
        headers,
        body: typeof init.body === 'string' ? init.body : null,
      };
      this.requests.push(request);
      const route = this.routes.get(`${request.method} ${url}`);
      const reply = typeof route === 'function' ? await route(request) : (route ?? { status: 404, json: { error: 'not_found' } });
      if (reply === 'network-error') throw new TypeError('Failed to fetch');
      const text = reply.text ?? (reply.json === undefined ? '' : JSON.stringify(reply.json));
      return new Response(text, { status: reply.status ?? 200, headers: reply.headers });
    });
    return this;
  }
}
