import { describe, expect, it } from 'vitest';
import { createVuntStore } from '../store/vunt-store';
import { buildQuickAddInput } from './quick-add-input';

const NOW = new Date(2025, 5, 10, 15, 0).getTime();

function storeWithLists() {
  const store = createVuntStore();
  const home = store.getState().addList('Home')!;
  const old = store.getState().addList('Old')!;
  (store.getState().lists as Record<string, unknown>)[old.id] = { ...old, deleted: true };
  return { store, home, old };
}

describe('buildQuickAddInput', () => {
  it.each(['', '   ', '\n\t', 7 as unknown as string])('gives nothing for the blank line %j', (text) => {
    const { store } = storeWithLists();
    expect(buildQuickAddInput(store.getState(), text, { now: NOW })).toBeNull();
  });

  it("builds the panel's input: duration estimate taken, priority and list defaults", () => {
    const { store, home } = storeWithLists();
    store.getState().updateSettings({ defaultPriority: 2, defaultListId: home.id });
    const result = buildQuickAddInput(store.getState(), 'run for 30 min tomorrow #health', { estimates: true, now: NOW })!;
    expect(result.input).toEqual({
      title: 'run', listId: home.id, sectionId: null, due: { date: '2025-06-11', time: null }, deadline: null,
      recurrence: null, durationMinutes: 30, priority: 2, tags: ['health'],
    });
    expect(result.parsed.title).toBe('run');
  });

  it.each<[string, string, boolean | undefined, (ids: { home: string; old: string }) => string | null, string[]]>([
    ['an existing list, whatever its case', 'paint ~home', undefined, ({ home }) => home, ['Home', 'Old']],
    ['a new list, made', 'paint ~Garden', undefined, () => 'new', ['Garden', 'Home', 'Old']],
    ['a deleted list, made anew', 'paint ~old', undefined, () => 'new', ['Home', 'Old', 'old']],
    ['a new list when making lists is off', 'paint ~Garden', false, () => null, ['Home', 'Old']],
    ['no list', 'paint', undefined, () => null, ['Home', 'Old']],
  ])('resolves %s', (_, text, createLists, expected, names) => {
    const { store, home, old } = storeWithLists();
    const before = new Set(Object.keys(store.getState().lists));
    const { input } = buildQuickAddInput(store.getState(), text, { createLists, now: NOW })!;
    const made = Object.keys(store.getState().lists).find((id) => !before.has(id)) ?? null;
    const want = expected({ home: home.id, old: old.id });
    expect(input.listId).toBe(want === 'new' ? made : want);
    if (want === 'new') expect(made).not.toBeNull();
    expect(Object.values(store.getState().lists).map((l) => l.name).sort()).toEqual(names);
  });

  it('keeps the whole line as the title when the parser leaves none, and drops estimates unless asked', () => {
    const { store } = storeWithLists();
    const result = buildQuickAddInput(store.getState(), ' tomorrow for 1h ', { now: NOW })!;
    expect(result.parsed.title).toBe('');
    expect(result.input).toMatchObject({ title: 'tomorrow for 1h', durationMinutes: null, priority: 0 });
  });

  it('ignores a default list that no longer exists', () => {
    const { store, old } = storeWithLists();
    store.getState().updateSettings({ defaultListId: old.id });
    expect(buildQuickAddInput(store.getState(), 'paint', { now: NOW })!.input.listId).toBeNull();
  });
});
