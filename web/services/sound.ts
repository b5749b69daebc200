import { mergeSettings, SETTINGS_ID } from '../core/model';
import type { VuntState } from '../core/store/vunt-store';
import { ownRow } from '../core/store/tables';
import { store } from './store';

/** Chimes closer together than this are one chime: ticking several rows at once rings once. */
export const CHIME_GAP_MS = 90;

type AudioContextClass = typeof AudioContext;

let context: AudioContext | null = null;

/** A short rising two-note chime through Web Audio; nothing where Web Audio is missing or refused. */
export function playChime(): void {
  try {
    const Context: AudioContextClass | undefined =
      globalThis.AudioContext ?? (globalThis as { webkitAudioContext?: AudioContextClass }).webkitAudioContext;
    if (!Context) return;
    context ??= new Context();
    const ctx = context;
    // A context made without a user gesture starts suspended.
    if (ctx.state === 'suspended') ctx.resume().catch(() => {});
    const start = ctx.currentTime + 0.01;
    for (const [frequency, delay] of [
      [880, 0],
      [1318.5, 0.08],
    ]) {
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'sine';
      osc.frequency.setValueAtTime(frequency, start + delay);
      gain.gain.setValueAtTime(0.0001, start + delay);
      gain.gain.exponentialRampToValueAtTime(0.16, start + delay + 0.015);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + delay + 0.32);
      osc.connect(gain).connect(ctx.destination);
      osc.start(start + delay);
      osc.stop(start + delay + 0.34);
    }
  } catch {
    // a sound is never worth a failure
  }
}

export interface CompletionSounds {
  playCompletionSound(): void;
  habitTickSound(habitId: string, date: string): void;
}

export function createCompletionSounds(
  getState: () => Pick<VuntState, 'settings' | 'habits' | 'habitLogs'>,
  chime: () => void = playChime,
  clock: () => number = () => performance.now(),
): CompletionSounds {
  let last = Number.NEGATIVE_INFINITY;

  function playCompletionSound(): void {
    try {
      if (!mergeSettings(ownRow(getState().settings, SETTINGS_ID)).completionSound) return;
      const now = clock();
      if (now - last < CHIME_GAP_MS) return;
      last = now;
      chime();
    } catch {
      // never fails its caller
    }
  }

  function habitTickSound(habitId: string, date: string): void {
    try {
      const state = getState();
      const habit = ownRow(state.habits, habitId);
      if (!habit || habit.deleted) return;
      let count = 0;
      for (const log of Object.values(state.habitLogs)) {
        if (!log.deleted && log.habitId === habit.id && log.date === date) count = Math.max(count, log.count);
      }
      // The tap that follows a reached goal sets the count back to 0: no chime for that.
      if (count >= Math.max(1, habit.goal)) return;
      playCompletionSound();
    } catch {
      // never fails its caller
    }
  }

  return { playCompletionSound, habitTickSound };
}

const sounds = createCompletionSounds(store.getState);

/** Plays the completion chime when the setting is on, at most once per 90 ms. */
export const playCompletionSound = (): void => sounds.playCompletionSound();

/** The chime for a tap on a habit, unless that tap only sets a reached goal back to 0. */
export const habitTickSound = (habitId: string, date: string): void => sounds.habitTickSound(habitId, date);
