import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { t } from '../core/i18n';
import { FakeServer, type FakeReply } from '../test/fake-server';
import { dismissToast, uiStore } from './ui-store';
import type { AccountUser } from '../core/account';
import { authStore, finishSignIn, PKCE_KEY, REAUTH_KEY, restoreSignIn, TOKENS_KEY, type AuthState } from './auth';
import { API_BASE_URL } from './config';

const TOKEN_URL = `${API_BASE_URL}/auth/token`;
const ANNA = { id: 'user_anna_01', email: 'anna@example.com', name: 'Anna', createdAt: 1_700_000_000_000 };
const BEN = { id: 'user_ben_002', email: 'ben@example.com', name: 'Ben', createdAt: 1_700_000_000_000 };
const session = (user: AccountUser = ANNA, n = 1) => ({ accessToken: `access-${n}`, refreshToken: `refresh-${n}`, user });
const SIGNED_OUT: AuthState = { status: 'signed_out', user: null, error: null };
const SIGNED_IN: AuthState = { status: 'signed_in', user: ANNA, error: null };

let logged: unknown[][];

beforeEach(() => {
  logged = [];
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation((...args) => void logged.push(args));
  }
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
  authStore.setState({ status: 'loading', user: null, error: null });
  dismissToast();
  // Codes, verifiers and tokens never reach the console.
  expect(JSON.stringify(logged)).not.toMatch(/secret|verifier-|access-|refresh-/);
});

interface Case {
  name: string;
  before: AuthState;
  verifier?: string;
  reauth?: string;
  reply?: FakeReply;
  state: AuthState;
  toast: string | null;
  exchanged: boolean;
  tokens: 'kept' | 'new' | 'none';
}

const CASES: Case[] = [
  { name: 'signed out, accepted', before: SIGNED_OUT, verifier: 'verifier-1', reply: { json: session(ANNA, 2) }, state: SIGNED_IN, toast: null, exchanged: true, tokens: 'new' },
  { name: 'signed out, no verifier', before: SIGNED_OUT, state: { ...SIGNED_OUT, error: t('auth.signInLinkNotForThisDevice') }, toast: null, exchanged: false, tokens: 'none' },
  {
    name: 'signed out, code refused',
    before: SIGNED_OUT,
    verifier: 'verifier-1',
    reply: { status: 400, json: { error: 'invalid_grant', message: 'This code has expired.' } },
    state: { ...SIGNED_OUT, error: t('main.signInFailed', { authError: 'This code has expired.' }) },
    toast: null,
    exchanged: true,
    tokens: 'none',
  },
  {
    name: 'signed out, refused without a message',
    before: SIGNED_OUT,
    verifier: 'verifier-1',
    reply: { status: 503, text: '' },
    state: { ...SIGNED_OUT, error: t('main.signInFailed', { authError: t('api.httpError', { status: 503 }) }) },
    toast: null,
    exchanged: true,
    tokens: 'none',
  },
  { name: 'signed out, no connection', before: SIGNED_OUT, verifier: 'verifier-1', reply: 'network-error', state: { ...SIGNED_OUT, error: t('api.network') }, toast: null, exchanged: true, tokens: 'none' },
  { name: 'signed out, answer not JSON', before: SIGNED_OUT, verifier: 'verifier-1', reply: { text: '<html>' }, state: { ...SIGNED_OUT, error: t('api.badResponse') }, toast: null, exchanged: true, tokens: 'none' },
  {
    name: 'signed out, answer without refresh token',
    before: SIGNED_OUT,
    verifier: 'verifier-1',
    reply: { json: { accessToken: 'access-2', user: ANNA } },
    state: { ...SIGNED_OUT, error: t('api.badResponse') },
    toast: null,
    exchanged: true,
    tokens: 'none',
  },
  { name: 'still loading counts as signed out', before: { status: 'loading', user: null, error: null }, verifier: 'verifier-1', reply: { json: session(ANNA, 2) }, state: SIGNED_IN, toast: null, exchanged: true, tokens: 'new' },
  { name: 'signed in, no verifier', before: SIGNED_IN, reauth: ANNA.id, state: SIGNED_IN, toast: t('auth.signInLinkNotForThisDevice'), exchanged: false, tokens: 'kept' },
  { name: 'signed in, no re-authentication pending', before: SIGNED_IN, verifier: 'verifier-1', state: SIGNED_IN, toast: t('auth.signInLinkNotForThisDevice'), exchanged: false, tokens: 'kept' },
  { name: "signed in, another user's re-authentication", before: SIGNED_IN, verifier: 'verifier-1', reauth: BEN.id, state: SIGNED_IN, toast: t('auth.signInLinkNotForThisDevice'), exchanged: false, tokens: 'kept' },
  { name: 'signed in, re-authenticated', before: SIGNED_IN, verifier: 'verifier-1', reauth: ANNA.id, reply: { json: session(ANNA, 2) }, state: SIGNED_IN, toast: t('auth.reauthConfirmed'), exchanged: true, tokens: 'new' },
  {
    name: 'signed in, re-authentication refused',
    before: SIGNED_IN,
    verifier: 'verifier-1',
    reauth: ANNA.id,
    reply: { status: 401, json: { error: 'invalid_grant', message: 'Wrong code' } },
    state: SIGNED_IN,
    toast: t('auth.reauthFailed', { message: 'Wrong code' }),
    exchanged: true,
    tokens: 'kept',
  },
  { name: "signed in, the code is another account's", before: SIGNED_IN, verifier: 'verifier-1', reauth: ANNA.id, reply: { json: session(BEN, 2) }, state: SIGNED_IN, toast: t('auth.signInLinkNotForThisDevice'), exchanged: true, tokens: 'kept' },
];

describe('finishSignIn', () => {
  it.each(CASES)('$name', async (c) => {
    authStore.setState(c.before);
    if (c.before.status === 'signed_in') localStorage.setItem(TOKENS_KEY, JSON.stringify(session(ANNA, 1)));
    if (c.verifier) localStorage.setItem(PKCE_KEY, c.verifier);
    if (c.reauth) localStorage.setItem(REAUTH_KEY, c.reauth);
    const server = new FakeServer().on('POST', TOKEN_URL, c.reply ?? { status: 500 }).install();

    await expect(finishSignIn('secret-code')).resolves.toBeUndefined();

    expect(authStore.getState()).toEqual(c.state);
    expect(uiStore.getState().toast?.text ?? null).toBe(c.toast);
    expect(localStorage.getItem(PKCE_KEY)).toBeNull();
    expect(localStorage.getItem(REAUTH_KEY)).toBeNull();
    expect(server.requests).toHaveLength(c.exchanged ? 1 : 0);
    if (c.exchanged) {
      expect(JSON.parse(server.requests[0].body!)).toEqual({ code: 'secret-code', verifier: 'verifier-1', redirectUri: `${location.origin}/auth/callback` });
    }
    const stored = localStorage.getItem(TOKENS_KEY);
    const expectedTokens = { kept: session(ANNA, 1), new: session(c.state.user ?? ANNA, 2), none: null }[c.tokens];
    expect(stored === null ? null : JSON.parse(stored)).toEqual(expectedTokens);
  });

  it('takes the verifier before its first wait, so of two links only the first exchanges', async () => {
    authStore.setState(SIGNED_OUT);
    localStorage.setItem(PKCE_KEY, 'verifier-1');
    const server = new FakeServer().on('POST', TOKEN_URL, { json: session(ANNA, 2) }).install();
    const first = finishSignIn('secret-code');
    expect(localStorage.getItem(PKCE_KEY)).toBeNull();
    const second = finishSignIn('secret-code');
    await Promise.all([first, second]);
    expect(server.requests).toHaveLength(1);
    expect(authStore.getState()).toEqual(SIGNED_IN);
  });
});

describe('restoreSignIn', () => {
  it.each<[string, string | null, AuthState]>([
    ['nothing stored', null, SIGNED_OUT],
    ['a stored sign-in', JSON.stringify(session()), SIGNED_IN],
    ['a record that is not JSON', '{"accessToken":', SIGNED_OUT],
    ['a record without a user id', JSON.stringify({ ...session(), user: { email: 'a@b.c' } }), SIGNED_OUT],
    ['a record without tokens', JSON.stringify({ user: ANNA }), SIGNED_OUT],
  ])('with %s', (_name, stored, state) => {
    if (stored !== null) localStorage.setItem(TOKENS_KEY, stored);
    restoreSignIn();
    expect(authStore.getState()).toEqual(state);
    if (state.status === 'signed_out') expect(localStorage.getItem(TOKENS_KEY)).toBeNull();
  });
});
