import { getLocale, t } from '../core/i18n';
import { API_BASE_URL } from './config';

/** A failed request to the product's server. Status 0 with code "network" when no answer came. */
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    /** How long the server asked us to wait before trying again, when it said so. */
    readonly retryAfterMs: number | null = null,
  ) {
    super(message);
    this.name = 'ApiError';
  }
}

export type ApiResult<T> = { ok: true; value: T } | { ok: false; error: ApiError };

/** Turns the answer's JSON into the caller's record, or null when it lacks what the caller needs. */
export type ApiReader<T> = (json: unknown) => T | null;

export interface ApiClientOptions {
  baseUrl?: string;
  /** The bearer token for requests that need one. */
  token?: () => string | null;
  timeoutMs?: number;
}

export interface ApiRequest {
  method: 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
  path: string;
  body?: unknown;
  /** Sends the bearer token; off for the sign-in requests themselves. */
  auth?: boolean;
}

export const API_TIMEOUT_MS = 30_000;

/** Reads a Retry-After header: whole seconds or an HTTP date. */
export function parseRetryAfter(value: string | null, now = Date.now()): number | null {
  if (value === null) return null;
  const trimmed = value.trim();
  if (/^\d+$/.test(trimmed)) return Number(trimmed) * 1000;
  // Only an HTTP date counts; Date.parse would take "-5" for a year.
  if (!/^[A-Za-z]{3}, /.test(trimmed)) return null;
  const at = Date.parse(trimmed);
  return Number.isNaN(at) ? null : Math.max(0, at - now);
}

function errorFromBody(status: number, json: unknown): { code: string; message: string } {
  let code = `http_${status}`;
  let message = '';
  if (typeof json === 'object' && json !== null) {
    const body = json as Record<string, unknown>;
    const nested = typeof body.error === 'object' && body.error !== null ? (body.error as Record<string, unknown>) : null;
    const rawCode = nested?.code ?? body.code ?? (typeof body.error === 'string' ? body.error : undefined);
    const rawMessage = nested?.message ?? body.message;
    if (typeof rawCode === 'string' && rawCode) code = rawCode;
    if (typeof rawMessage === 'string') message = rawMessage.trim();
  }
  return { code, message: message || t('api.httpError', { status }) };
}

/** The product's REST API: JSON bodies, the interface language on every request, typed failures. */
export class ApiClient {
  private readonly baseUrl: string;
  private readonly token: () => string | null;
  private readonly timeoutMs: number;

  constructor(options: ApiClientOptions = {}) {
    this.baseUrl = (options.baseUrl ?? API_BASE_URL).replace(/\/+$/, '');
    this.token = options.token ?? (() => null);
    this.timeoutMs = options.timeoutMs ?? API_TIMEOUT_MS;
  }

  async request<T>(request: ApiRequest, read: ApiReader<T>): Promise<ApiResult<T>> {
    const headers: Record<string, string> = { accept: 'application/json', 'x-lumivane-language': getLocale() };
    if (request.body !== undefined) headers['content-type'] = 'application/json';
    if (request.auth) {
      const token = this.token();
      if (token) headers.authorization = `Bearer ${token}`;
    }
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), this.timeoutMs);
    let response: Response;
    let raw: string;
    try {
      response = await fetch(this.baseUrl + request.path, {
        method: request.method,
        headers,
        body: request.body === undefined ? undefined : JSON.stringify(request.body),
        signal: controller.signal,
      });
      raw = await response.text();
    } catch {
      return { ok: false, error: new ApiError(0, 'network', t('api.network')) };
    } finally {
      clearTimeout(timer);
    }

    let json: unknown;
    let parsed = true;
    try {
      json = raw === '' ? null : JSON.parse(raw);
    } catch {
      parsed = false;
    }
    if (!response.ok) {
      const { code, message } = errorFromBody(response.status, parsed ? json : null);
      const retryAfterMs = parseRetryAfter(response.headers.get('retry-after'));
      return { ok: false, error: new ApiError(response.status, code, message, retryAfterMs) };
    }
    const value = parsed ? read(json) : null;
    if (value === null) return { ok: false, error: new ApiError(response.status, 'bad_response', t('api.badResponse')) };
    return { ok: true, value };
  }

  /** Fetches a file's raw bytes (GET /files/<id>); the request carries only the bearer token. */
  async getBytes(path: string): Promise<ApiResult<Uint8Array>> {
    const headers: Record<string, string> = {};
    const token = this.token();
    if (token) headers.authorization = `Bearer ${token}`;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), this.timeoutMs);
    let response: Response;
    let body: ArrayBuffer;
    try {
      response = await fetch(this.baseUrl + path, { method: 'GET', headers, signal: controller.signal });
      body = await response.arrayBuffer();
    } catch {
      return { ok: false, error: new ApiError(0, 'network', t('api.network')) };
    } finally {
      clearTimeout(timer);
    }
    if (!response.ok) {
      let json: unknown = null;
      try {
        json = JSON.parse(new TextDecoder().decode(body));
      } catch {
        // an error page that is not JSON: the status alone speaks
      }
      const { code, message } = errorFromBody(response.status, json);
      return { ok: false, error: new ApiError(response.status, code, message, parseRetryAfter(response.headers.get('retry-after'))) };
    }
    return { ok: true, value: new Uint8Array(body) };
  }
}
