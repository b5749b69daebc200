import { describe, expect, it, vi } from 'vitest';
import { createVuntStore } from '../core/store/vunt-store';
import { CHIME_GAP_MS, createCompletionSounds, playChime } from './sound';

function setup() {
  const store = createVuntStore();
  let now = 1000;
  const chime = vi.fn();
  const sounds = createCompletionSounds(store.getState, chime, () => now);
  const habits = store.getState().habits as Record<string, unknown>;
  habits.water0000001 = { id: 'water0000001', createdAt: 1, updatedAt: 1, deleted: false, name: 'Water', icon: '', goal: 2, sortOrder: 0, archived: false };
  habits.gone00000001 = { id: 'gone00000001', createdAt: 1, updatedAt: 1, deleted: true, name: 'Gone', icon: '', goal: 1, sortOrder: 0, archived: false };
  return { store, chime, sounds, tick: (ms: number) => (now += ms) };
}

describe('playCompletionSound', () => {
  it('rings at most once per gap', () => {
    const { chime, sounds, tick } = setup();
    sounds.playCompletionSound();
    tick(CHIME_GAP_MS - 1);
    sounds.playCompletionSound();
    expect(chime).toHaveBeenCalledTimes(1);
    tick(1);
    sounds.playCompletionSound();
    expect(chime).toHaveBeenCalledTimes(2);
  });

  it('stays silent with the setting off', () => {
    const { store, chime, sounds } = setup();
    store.getState().updateSettings({ completionSound: false });
    sounds.playCompletionSound();
    expect(chime).not.toHaveBeenCalled();
  });

  it('never fails when the chime does', () => {
    const store = createVuntStore();
    const sounds = createCompletionSounds(store.getState, () => {
      throw new Error('no audio');
    });
    expect(() => sounds.playCompletionSound()).not.toThrow();
  });
});

describe('habitTickSound', () => {
  it.each([
    ['below the goal', 'water0000001', 0, 1],
    ['one short of the goal', 'water0000001', 1, 1],
    ['at the goal (the tap sets it back to 0)', 'water0000001', 2, 0],
    ['a deleted habit', 'gone00000001', 0, 0],
    ['a missing habit', 'nohabit00001', 0, 0],
    ['an inherited name', 'constructor', 0, 0],
  ])('%s', (_, id, taps, rings) => {
    const { store, chime, sounds, tick } = setup();
    for (let i = 0; i < taps; i++) store.getState().cycleHabit(id, '2025-06-10');
    sounds.habitTickSound(id, '2025-06-10');
    tick(CHIME_GAP_MS);
    expect(chime).toHaveBeenCalledTimes(rings);
  });
});

describe('playChime', () => {
  it('does nothing without Web Audio', () => {
    vi.stubGlobal('AudioContext', undefined);
    expect(() => playChime()).not.toThrow();
    vi.unstubAllGlobals();
  });
});
