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

function noAnswer(): { ok: false; error: ApiError } {
  return { ok: false, error: new ApiError(0, 'network', t('api.network')) };
}

/** A body as JSON, read as UTF-8 as `Response.text` reads it; an empty body, or one that is not JSON, is null. */
function parseBody(body: ArrayBuffer): { parsed: boolean; json: unknown } {
  const raw = new TextDecoder().decode(body);
  try {
    return { parsed: true, json: raw === '' ? null : JSON.parse(raw) };
  } catch {
    return { parsed: false, json: null };
  }
}

/** The failure an answer that is not ok stands for: the body's code and message where it gives them. */
function failureOf(response: Response, json: unknown): ApiError {
  const { code, message } = errorFromBody(response.status, json);
  return new ApiError(response.status, code, message, parseRetryAfter(response.headers.get('retry-after')));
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
    if (request.auth) this.addToken(headers);
    const answer = await this.exchange(request.path, {
      method: request.method,
      headers,
      body: request.body === undefined ? undefined : JSON.stringify(request.body),
    });
    if (!answer) return noAnswer();
    const { parsed, json } = parseBody(answer.body);
    if (!answer.response.ok) return { ok: false, error: failureOf(answer.response, json) };
    const value = parsed ? read(json) : null;
    if (value === null) return { ok: false, error: new ApiError(answer.response.status, 'bad_response', t('api.badResponse')) };
    return { ok: true, value };
  }

  /** Fetches a file's raw bytes (GET /files/<id>); the request carries only the bearer token. */
  async getBytes(path: string): Promise<ApiResult<Uint8Array>> {
    const headers: Record<string, string> = {};
    this.addToken(headers);
    const answer = await this.exchange(path, { method: 'GET', headers });
    if (!answer) return noAnswer();
    // An error page that is not JSON: the status alone speaks.
    if (!answer.response.ok) return { ok: false, error: failureOf(answer.response, parseBody(answer.body).json) };
    return { ok: true, value: new Uint8Array(answer.body) };
  }

  private addToken(headers: Record<string, string>): void {
    const token = this.token();
    if (token) headers.authorization = `Bearer ${token}`;
  }

  /** One request within the time limit, its body read within it too; null when no answer came. */
  private async exchange(path: string, init: RequestInit): Promise<{ response: Response; body: ArrayBuffer } | null> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), this.timeoutMs);
    try {
      const response = await fetch(this.baseUrl + path, { ...init, signal: controller.signal });
      return { response, body: await response.arrayBuffer() };
    } catch {
      return null;
    } finally {
      clearTimeout(timer);
    }
  }
}
