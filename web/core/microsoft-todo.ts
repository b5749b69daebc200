/** The Microsoft sign-in's answer as it comes back to the program. */
export interface MicrosoftReturn {
  code: string | null;
  state: string | null;
  error: string | null;
}

/** A To Do task as read from Microsoft Graph. */
export interface MsTodoTask {
  id: string;
  title: string;
  notes: string;
  done: boolean;
  /** 0 to 3 as the program counts priority: Graph's "high" is 3, "low" 1. */
  priority: 0 | 1 | 3;
  /** The due date as year-month-day, or null. */
  dueDate: string | null;
  completedAt: string | null;
  createdAt: string | null;
}

export interface MsTodoList {
  id: string;
  name: string;
  tasks: MsTodoTask[];
}

/** What the import read: the user's lists with their tasks. */
export interface MsTodoResult {
  lists: MsTodoList[];
  taskCount: number;
}

/** One page of a Graph collection. */
export interface GraphPage {
  value: unknown[];
  nextLink: string | null;
}

/** The import's return link ("import/microsoft", one trailing "/" ignored), else null. */
export function readMicrosoftDeepLink(url: URL): MicrosoftReturn | null {
  try {
    let where = url.host + url.pathname;
    if (where.endsWith('/')) where = where.slice(0, -1);
    if (where !== 'import/microsoft') return null;
    const params = url.searchParams;
    return { code: params.get('code'), state: params.get('state'), error: params.get('error') };
  } catch {
    return null;
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** Reads a page of a Graph collection; null when it is not one. */
export function readGraphPage(json: unknown): GraphPage | null {
  if (!isRecord(json) || !Array.isArray(json.value)) return null;
  const next = json['@odata.nextLink'];
  return { value: json.value, nextLink: typeof next === 'string' && next !== '' ? next : null };
}

/** Reads a To Do list's id and name; null without an id. */
export function readGraphList(value: unknown): { id: string; name: string } | null {
  if (!isRecord(value)) return null;
  const id = text(value.id);
  if (!id) return null;
  return { id, name: text(value.displayName)?.trim() ?? '' };
}

function readBody(body: Record<string, unknown>): string {
  const content = text(body.content) ?? '';
  if (text(body.contentType)?.toLowerCase() !== 'html') return content.trim();
  return content
    .replace(/<br\s*\/?>|<\/p>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/&nbsp;/g, ' ')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, '&')
    .trim();
}

/** Reads a To Do task; null without an id. Graph gives due dates as a local date-time. */
export function readGraphTask(value: unknown): MsTodoTask | null {
  if (!isRecord(value)) return null;
  const id = text(value.id);
  if (!id) return null;
  const body = isRecord(value.body) ? value.body : null;
  const due = isRecord(value.dueDateTime) ? text(value.dueDateTime.dateTime) : null;
  const dueDate = due && /^\d{4}-\d{2}-\d{2}/.test(due) ? due.slice(0, 10) : null;
  const completed = isRecord(value.completedDateTime) ? text(value.completedDateTime.dateTime) : null;
  const importance = text(value.importance);
  return {
    id,
    title: text(value.title)?.trim() ?? '',
    notes: body ? readBody(body) : '',
    done: value.status === 'completed',
    priority: importance === 'high' ? 3 : importance === 'low' ? 1 : 0,
    dueDate,
    completedAt: completed,
    createdAt: text(value.createdDateTime),
  };
}
