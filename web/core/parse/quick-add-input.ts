import { getLocale } from '../i18n';
import { isPriority, mergeSettings, SETTINGS_ID, type List, type Settings } from '../model';
import type { TaskInput } from '../store/vunt-store';
import { ownRow } from '../store/tables';
import { parseQuickAdd, type QuickAddParse } from './quick-add';

/** What `buildQuickAddInput` reads of the store: the lists, the settings and the action that adds a list. */
export interface QuickAddState {
  lists: Record<string, List>;
  settings: Record<string, Settings>;
  addList(name: string): List | null;
}

export interface QuickAddOptions {
  /** Take a parsed duration estimate into the input; off by default. */
  estimates?: boolean;
  /** Make a list named in the text when none has that name; on by default. */
  createLists?: boolean;
  now?: number;
  /** The language of dates in the text; the interface language by default. */
  locale?: string;
  /** Give nothing, and make no list, for a line whose every word was read as something else. */
  titleRequired?: boolean;
}

export interface QuickAddResult {
  input: TaskInput;
  parsed: QuickAddParse;
}

/** The list of that name, not deleted, compared without regard to case. */
function listNamed(lists: Record<string, List>, name: string): List | undefined {
  const wanted = name.toLocaleLowerCase();
  return Object.values(lists).find((l) => !l.deleted && typeof l.name === 'string' && l.name.trim().toLocaleLowerCase() === wanted);
}

/**
 * The new-task input of a quick-add line, with what the parser read of it; null for a blank line
 * (and, with `titleRequired`, for a line that leaves no title). A
 * list named in the line is used, or made unless `createLists` is false; otherwise the default list.
 */
export function buildQuickAddInput(state: QuickAddState, text: string, options: QuickAddOptions = {}): QuickAddResult | null {
  if (typeof text !== 'string' || !text.trim()) return null;
  const parsed = parseQuickAdd(text, options.now ?? Date.now(), options.locale ?? getLocale());
  if (options.titleRequired && !parsed.title) return null;
  const settings = mergeSettings(ownRow(state.settings, SETTINGS_ID));

  let listId: string | null = null;
  if (parsed.listName) {
    const named = listNamed(state.lists, parsed.listName) ?? (options.createLists === false ? undefined : state.addList(parsed.listName) ?? undefined);
    listId = named?.id ?? null;
  }
  if (listId === null) {
    const fallback = ownRow(state.lists, settings.defaultListId);
    listId = fallback && !fallback.deleted ? fallback.id : null;
  }

  const input: TaskInput = {
    title: parsed.title || text.trim(),
    listId,
    sectionId: null,
    due: parsed.due,
    deadline: null,
    recurrence: parsed.recurrence,
    durationMinutes: options.estimates && parsed.durationMinutes ? parsed.durationMinutes : null,
    priority: parsed.priority ?? (isPriority(settings.defaultPriority) ? settings.defaultPriority : 0),
    tags: parsed.tags,
  };
  return { input, parsed };
}
