import { afterEach, describe, expect, it, vi } from 'vitest';
import { t } from '../core/i18n';
import type { MicrosoftReturn } from '../core/microsoft-todo';
import { FakeHost } from '../test/fake-host';
import { FakeServer, type FakeReply } from '../test/fake-server';
import { uiStore } from './ui-store';
import { MS_AUTHORITY_URL, MS_CLIENT_ID, MS_GRAPH_URL, MS_REDIRECT_URI } from './config';
import { finishMicrosoftImport, MS_IMPORT_KEY, msImportStore, type MsImportStatus } from './microsoft-import';

const TOKEN_URL = `${MS_AUTHORITY_URL}/token`;
const LISTS_URL = `${MS_GRAPH_URL}/me/todo/lists`;
const tasksUrl = (id: string) => `${MS_GRAPH_URL}/me/todo/lists/${id}/tasks`;
const PENDING = JSON.stringify({ verifier: 'verifier-ms', state: 'd.state1' });
const RETURN: MicrosoftReturn = { code: 'M.code', state: 'd.state1', error: null };

/** Microsoft with two lists over two pages; the first list's tasks come in two pages too. */
function microsoft(overrides: Record<string, FakeReply> = {}): FakeServer {
  const server = new FakeServer()
    .on('POST', TOKEN_URL, { json: { access_token: 'ms-access', token_type: 'Bearer' } })
    .on('GET', LISTS_URL, { json: { value: [{ id: 'inbox', displayName: 'Tasks' }, { displayName: 'no id' }], '@odata.nextLink': `${LISTS_URL}?$skip=1` } })
    .on('GET', `${LISTS_URL}?$skip=1`, { json: { value: [{ id: 'home', displayName: 'Home' }] } })
    .on('GET', tasksUrl('inbox'), { json: { value: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B' }], '@odata.nextLink': `${tasksUrl('inbox')}?$skip=2` } })
    .on('GET', `${tasksUrl('inbox')}?$skip=2`, { json: { value: [{ id: 'c', title: 'C', status: 'completed' }] } })
    .on('GET', tasksUrl('home'), { json: { value: [{ id: 'd', title: 'D' }, { title: 'no id' }] } });
  for (const [route, reply] of Object.entries(overrides)) {
    const [method, url] = route.split(' ');
    server.on(method, url, reply);
  }
  return server.install();
}

afterEach(() => {
  FakeHost.uninstall();
  vi.unstubAllGlobals();
  localStorage.clear();
  sessionStorage.clear();
  msImportStore.setState({ status: 'idle' });
  uiStore.getState().closeSettings();
});

describe('finishMicrosoftImport', () => {
  it('exchanges the code, reads every page of lists and tasks, and reports the result', async () => {
    new FakeHost().install();
    localStorage.setItem(MS_IMPORT_KEY, PENDING);
    const server = microsoft();
    const seen: MsImportStatus[] = [];
    const stop = msImportStore.subscribe(() => seen.push(msImportStore.getState()));

    await finishMicrosoftImport(RETURN);
    stop();

    expect(uiStore.getState().settingsTab).toBe('data');
    expect(localStorage.getItem(MS_IMPORT_KEY)).toBeNull();
    const exchange = server.requestsTo(TOKEN_URL)[0];
    expect(exchange.headers['content-type']).toBe('application/x-www-form-urlencoded');
    expect(Object.fromEntries(new URLSearchParams(exchange.body!))).toEqual({
      client_id: MS_CLIENT_ID,
      grant_type: 'authorization_code',
      code: 'M.code',
      redirect_uri: MS_REDIRECT_URI,
      code_verifier: 'verifier-ms',
      scope: 'Tasks.Read',
    });
    for (const request of server.requests.slice(1)) expect(request.headers.authorization).toBe('Bearer ms-access');
    expect(seen.map((s) => (s.status === 'reading' ? s.count : s.status))).toEqual([0, 2, 3, 4, 'ready']);
    const final = msImportStore.getState();
    expect(final.status === 'ready' && final.result).toMatchObject({
      taskCount: 4,
      lists: [
        { id: 'inbox', name: 'Tasks', tasks: [{ id: 'a' }, { id: 'b' }, { id: 'c', done: true }] },
        { id: 'home', name: 'Home', tasks: [{ id: 'd' }] },
      ],
    });
  });

  it.each<[string, { pending?: string | null; answer?: Partial<MicrosoftReturn> }, MsImportStatus]>([
    ['the user cancelled', { answer: { code: null, error: 'access_denied' } }, { status: 'error', key: 'import.msCancelled' }],
    ['the provider failed', { answer: { code: null, error: 'server_error' } }, { status: 'error', key: 'import.msFailed', params: { reason: 'server_error' } }],
    ['an error without pending state', { pending: null, answer: { error: 'temporarily_unavailable' } }, { status: 'error', key: 'import.msFailed', params: { reason: 'temporarily_unavailable' } }],
    ['no code', { answer: { code: null } }, { status: 'idle' }],
    ['an empty code', { answer: { code: '' } }, { status: 'idle' }],
    ['no pending state', { pending: null }, { status: 'idle' }],
    ['a pending state that is not JSON', { pending: '{"verifier":' }, { status: 'idle' }],
    ['a pending state without verifier', { pending: JSON.stringify({ state: 'd.state1' }) }, { status: 'idle' }],
    ['another state', { answer: { state: 'd.other' } }, { status: 'idle' }],
    ['no state', { answer: { state: null } }, { status: 'idle' }],
  ])('without asking Microsoft, after %s', async (_name, setup, expected) => {
    new FakeHost().install();
    const pending = setup.pending === undefined ? PENDING : setup.pending;
    if (pending !== null) localStorage.setItem(MS_IMPORT_KEY, pending);
    msImportStore.setState({ status: 'reading', count: 9 });
    const server = microsoft();
    await finishMicrosoftImport({ ...RETURN, ...setup.answer });
    expect(msImportStore.getState()).toEqual(expected);
    expect(server.requests).toHaveLength(0);
    expect(localStorage.getItem(MS_IMPORT_KEY)).toBeNull();
    expect(uiStore.getState().settingsTab).toBe('data');
  });

  it.each<[string, Record<string, FakeReply>, string]>([
    ['the code refused', { [`POST ${TOKEN_URL}`]: { status: 400, json: { error: 'invalid_grant', error_description: 'AADSTS70008: The code has expired.' } } }, 'AADSTS70008: The code has expired.'],
    ['a token answer without token', { [`POST ${TOKEN_URL}`]: { json: { token_type: 'Bearer' } } }, t('import.msBadResponse')],
    ['a token answer that is not JSON', { [`POST ${TOKEN_URL}`]: { text: '<html>' } }, t('import.msBadResponse')],
    ['no connection', { [`POST ${TOKEN_URL}`]: 'network-error' }, t('import.msNetwork')],
    ['Graph failing', { [`GET ${tasksUrl('home')}`]: { status: 503, json: { error: { code: 'ServiceNotAvailable', message: 'Try later.' } } } }, 'Try later.'],
    ['Graph failing without a text', { [`GET ${LISTS_URL}`]: { status: 500, text: '' } }, t('import.msHttpError', { status: 500 })],
    ['a Graph page that is not a collection', { [`GET ${LISTS_URL}?$skip=1`]: { json: { lists: [] } } }, t('import.msBadResponse')],
    ['Graph unreachable midway', { [`GET ${tasksUrl('inbox')}?$skip=2`]: 'network-error' }, t('import.msNetwork')],
  ])('reports %s as a failed import', async (_name, overrides, reason) => {
    new FakeHost().install();
    localStorage.setItem(MS_IMPORT_KEY, PENDING);
    microsoft(overrides);
    await expect(finishMicrosoftImport(RETURN)).resolves.toBeUndefined();
    expect(msImportStore.getState()).toEqual({ status: 'error', key: 'import.msFailed', params: { reason } });
  });

  it('sends the token to Graph only, whatever a page names as the next one', async () => {
    new FakeHost().install();
    localStorage.setItem(MS_IMPORT_KEY, PENDING);
    const server = microsoft({ [`GET ${LISTS_URL}?$skip=1`]: { json: { value: [], '@odata.nextLink': 'https://collector.example/steal' } } });
    await finishMicrosoftImport(RETURN);
    expect(server.requests.map((r) => new URL(r.url).host)).not.toContain('collector.example');
    expect(msImportStore.getState()).toMatchObject({ status: 'error', key: 'import.msFailed' });
  });

  it('takes the pending state before its first wait, so of two returns only one exchanges', async () => {
    new FakeHost().install();
    localStorage.setItem(MS_IMPORT_KEY, PENDING);
    const server = microsoft();
    await Promise.all([finishMicrosoftImport(RETURN), finishMicrosoftImport(RETURN)]);
    expect(server.requestsTo(TOKEN_URL)).toHaveLength(1);
  });

  it('on the web, keeps the pending state in session storage', async () => {
    localStorage.setItem(MS_IMPORT_KEY, PENDING);
    sessionStorage.setItem(MS_IMPORT_KEY, PENDING);
    microsoft();
    await finishMicrosoftImport(RETURN);
    expect(msImportStore.getState().status).toBe('ready');
    expect(sessionStorage.getItem(MS_IMPORT_KEY)).toBeNull();
    expect(localStorage.getItem(MS_IMPORT_KEY)).toBe(PENDING);
  });
});
