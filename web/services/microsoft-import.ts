import { t, type MessageParams } from '../core/i18n';
import {
  readGraphList,
  readGraphPage,
  readGraphTask,
  type GraphPage,
  type MicrosoftReturn,
  type MsTodoList,
  type MsTodoResult,
} from '../core/microsoft-todo';
import { createSimpleStore } from '../core/simple-store';
import { uiStore } from './ui-store';
import { MS_AUTHORITY_URL, MS_CLIENT_ID, MS_GRAPH_URL, MS_REDIRECT_URI, MS_SCOPE } from './config';
import { takeDeviceKey, type StorageArea } from './device-storage';
import { isDesktopHost } from './host/bridge';

/** The import's pending state: JSON {verifier, state}, written when the Microsoft sign-in starts. */
export const MS_IMPORT_KEY = 'lumivane.msImport';

export type MsImportStatus =
  | { status: 'idle' }
  | { status: 'reading'; count: number }
  | { status: 'ready'; result: MsTodoResult }
  | { status: 'error'; key: 'import.msCancelled' | 'import.msFailed'; params?: MessageParams };

export const msImportStore = createSimpleStore<MsImportStatus>({ status: 'idle' });

/** Stops a paging loop that a broken answer would never end. */
const MAX_PAGES = 1_000;

type Step<T> = { ok: true; value: T } | { ok: false; reason: string };

/** Where the pending state lives: the host keeps it across the browser round trip in local storage. */
function pendingArea(): StorageArea {
  return isDesktopHost() ? 'local' : 'session';
}

function takePending(): { verifier: string; state: string } | null {
  const raw = takeDeviceKey(MS_IMPORT_KEY, pendingArea());
  if (raw === null) return null;
  try {
    const json = JSON.parse(raw) as unknown;
    if (typeof json !== 'object' || json === null) return null;
    const { verifier, state } = json as Record<string, unknown>;
    if (typeof verifier !== 'string' || !verifier || typeof state !== 'string' || !state) return null;
    return { verifier, state };
  } catch {
    return null;
  }
}

/** The text of a Microsoft error answer: the identity platform's or Graph's own description. */
function describeFailure(status: number, json: unknown): string {
  if (typeof json === 'object' && json !== null) {
    const body = json as Record<string, unknown>;
    if (typeof body.error_description === 'string' && body.error_description.trim()) return body.error_description.trim();
    if (typeof body.error === 'object' && body.error !== null) {
      const message = (body.error as Record<string, unknown>).message;
      if (typeof message === 'string' && message.trim()) return message.trim();
    }
    if (typeof body.error === 'string' && body.error) return body.error;
  }
  return t('import.msHttpError', { status });
}

async function fetchJson(url: string, init: RequestInit): Promise<Step<unknown>> {
  let response: Response;
  let raw: string;
  try {
    response = await fetch(url, init);
    raw = await response.text();
  } catch {
    return { ok: false, reason: t('import.msNetwork') };
  }
  let json: unknown = null;
  let parsed = true;
  try {
    json = JSON.parse(raw);
  } catch {
    parsed = false;
  }
  if (!response.ok) return { ok: false, reason: describeFailure(response.status, parsed ? json : null) };
  if (!parsed) return { ok: false, reason: t('import.msBadResponse') };
  return { ok: true, value: json };
}

async function exchangeCode(code: string, verifier: string): Promise<Step<string>> {
  const form = new URLSearchParams({
    client_id: MS_CLIENT_ID,
    grant_type: 'authorization_code',
    code,
    redirect_uri: MS_REDIRECT_URI,
    code_verifier: verifier,
    scope: MS_SCOPE,
  });
  const answer = await fetchJson(`${MS_AUTHORITY_URL}/token`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: form.toString(),
  });
  if (!answer.ok) return answer;
  const token = (answer.value as Record<string, unknown> | null)?.access_token;
  if (typeof token !== 'string' || !token) return { ok: false, reason: t('import.msBadResponse') };
  return { ok: true, value: token };
}

/** Reads every page of a Graph collection, following @odata.nextLink on Graph only. */
async function readAll(path: string, token: string, onPage: (page: GraphPage) => void): Promise<Step<null>> {
  let url: string | null = MS_GRAPH_URL + path;
  for (let pages = 0; url !== null; pages++) {
    if (pages >= MAX_PAGES) return { ok: false, reason: t('import.msBadResponse') };
    const answer = await fetchJson(url, { headers: { authorization: `Bearer ${token}`, accept: 'application/json' } });
    if (!answer.ok) return answer;
    const page = readGraphPage(answer.value);
    if (!page) return { ok: false, reason: t('import.msBadResponse') };
    onPage(page);
    // The token must not travel anywhere but Graph, whatever a page names as its next one.
    if (page.nextLink !== null && !page.nextLink.startsWith(`${MS_GRAPH_URL}/`)) {
      return { ok: false, reason: t('import.msBadResponse') };
    }
    url = page.nextLink;
  }
  return { ok: true, value: null };
}

async function readTodo(token: string): Promise<Step<MsTodoResult>> {
  const lists: MsTodoList[] = [];
  const listsRead = await readAll('/me/todo/lists', token, (page) => {
    for (const item of page.value) {
      const list = readGraphList(item);
      if (list) lists.push({ ...list, tasks: [] });
    }
  });
  if (!listsRead.ok) return listsRead;
  let taskCount = 0;
  for (const list of lists) {
    const tasksRead = await readAll(`/me/todo/lists/${encodeURIComponent(list.id)}/tasks`, token, (page) => {
      for (const item of page.value) {
        const task = readGraphTask(item);
        if (!task) continue;
        list.tasks.push(task);
        taskCount++;
      }
      msImportStore.setState({ status: 'reading', count: taskCount });
    });
    if (!tasksRead.ok) return tasksRead;
  }
  return { ok: true, value: { lists, taskCount } };
}

/**
 * Takes the Microsoft sign-in's answer: shows the import on the settings dialog's data tab and reads
 * the user's To Do lists and tasks. The pending state is taken before anything is awaited, so a
 * repeated answer finds none. Always resolves.
 */
export async function finishMicrosoftImport(answer: MicrosoftReturn): Promise<void> {
  try {
    uiStore.getState().openSettings('data');
  } catch {
    // the dialog is a courtesy; the import goes on without it
  }
  const pending = takePending();
  try {
    if (answer.error) {
      msImportStore.setState(
        answer.error === 'access_denied'
          ? { status: 'error', key: 'import.msCancelled' }
          : { status: 'error', key: 'import.msFailed', params: { reason: answer.error } },
      );
      return;
    }
    if (!answer.code || !pending || answer.state !== pending.state) {
      msImportStore.setState({ status: 'idle' });
      return;
    }
    msImportStore.setState({ status: 'reading', count: 0 });
    const token = await exchangeCode(answer.code, pending.verifier);
    if (!token.ok) {
      msImportStore.setState({ status: 'error', key: 'import.msFailed', params: { reason: token.reason } });
      return;
    }
    const read = await readTodo(token.value);
    msImportStore.setState(
      read.ok ? { status: 'ready', result: read.value } : { status: 'error', key: 'import.msFailed', params: { reason: read.reason } },
    );
  } catch (err) {
    const reason = err instanceof Error && err.message ? err.message : t('api.unexpected');
    msImportStore.setState({ status: 'error', key: 'import.msFailed', params: { reason } });
  }
}
