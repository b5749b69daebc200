import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLocale, t } from '../core/i18n';
import en from '../locales/en';
import de from '../locales/de';
import { FakeServer, type FakeReply } from '../test/fake-server';
import { ApiClient, ApiError, parseRetryAfter } from './api-client';

const BASE = 'http://127.0.0.1:8787';
const readThing = (json: unknown) =>
  typeof json === 'object' && json !== null && typeof (json as { name?: unknown }).name === 'string' ? (json as { name: string }) : null;

afterEach(() => {
  vi.unstubAllGlobals();
  setLocale('en', en);
});

describe('ApiClient', () => {
  it('sends JSON with the interface language and the bearer token where asked', async () => {
    setLocale('de', de);
    const server = new FakeServer().on('POST', `${BASE}/things`, { json: { name: 'a' } }).install();
    const client = new ApiClient({ baseUrl: `${BASE}/`, token: () => 'tok-1' });
    await expect(client.request({ method: 'POST', path: '/things', body: { n: 1 }, auth: true }, readThing)).resolves.toEqual({
      ok: true,
      value: { name: 'a' },
    });
    const [request] = server.requests;
    expect(request.body).toBe('{"n":1}');
    expect(request.headers).toMatchObject({
      'x-lumivane-language': 'de',
      'content-type': 'application/json',
      authorization: 'Bearer tok-1',
    });
  });

  it('sends no token on requests that do not ask for one', async () => {
    const server = new FakeServer().on('GET', `${BASE}/things`, { json: { name: 'a' } }).install();
    await new ApiClient({ baseUrl: BASE, token: () => 'tok-1' }).request({ method: 'GET', path: '/things' }, readThing);
    expect(server.requests[0].headers.authorization).toBeUndefined();
    expect(server.requests[0].headers['x-lumivane-language']).toBe('en');
  });

  it.each<[string, FakeReply, { status: number; code: string; message: string; retryAfterMs: number | null }]>([
    ['no connection', 'network-error', { status: 0, code: 'network', message: t('api.network'), retryAfterMs: null }],
    [
      'an error with code and message',
      { status: 503, json: { error: { code: 'maintenance', message: 'Back soon' } } },
      { status: 503, code: 'maintenance', message: 'Back soon', retryAfterMs: null },
    ],
    [
      'a flat error with a wait',
      { status: 429, json: { error: 'rate_limited', message: 'Slow down' }, headers: { 'retry-after': '120' } },
      { status: 429, code: 'rate_limited', message: 'Slow down', retryAfterMs: 120_000 },
    ],
    [
      'an error that is not JSON',
      { status: 502, text: '<html>Bad gateway</html>' },
      { status: 502, code: 'http_502', message: t('api.httpError', { status: 502 }), retryAfterMs: null },
    ],
    ['a success that is not JSON', { status: 200, text: 'OK' }, { status: 200, code: 'bad_response', message: t('api.badResponse'), retryAfterMs: null }],
    ['a success lacking fields', { status: 200, json: { nom: 'a' } }, { status: 200, code: 'bad_response', message: t('api.badResponse'), retryAfterMs: null }],
    ['an empty success', { status: 200, text: '' }, { status: 200, code: 'bad_response', message: t('api.badResponse'), retryAfterMs: null }],
  ])('fails with ApiError on %s', async (_name, reply, expected) => {
    new FakeServer().on('GET', `${BASE}/things`, reply).install();
    const result = await new ApiClient({ baseUrl: BASE }).request({ method: 'GET', path: '/things' }, readThing);
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(result.error).toBeInstanceOf(ApiError);
    expect({ ...result.error, message: result.error.message }).toMatchObject(expected);
  });

  it('gives up on a server that does not answer in time', async () => {
    vi.stubGlobal(
      'fetch',
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
    );
    const result = await new ApiClient({ baseUrl: BASE, timeoutMs: 5 }).request({ method: 'GET', path: '/things' }, readThing);
    expect(result).toMatchObject({ ok: false, error: { status: 0, code: 'network' } });
  });
});

describe('parseRetryAfter', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  it.each([
    ['120', 120_000],
    ['0', 0],
    ['Sun, 01 Mar 2026 12:00:30 GMT', 30_000],
    ['Sun, 01 Mar 2026 11:00:00 GMT', 0],
    ['soon', null],
    ['-5', null],
    [null, null],
  ])('%j gives %j', (value, expected) => {
    expect(parseRetryAfter(value, now)).toBe(expected);
  });
});
