import { describe, expect, it } from 'vitest';
import { MAX_PARSED_LENGTH, parseQuickAdd, type QuickAddParse } from './quick-add';

// Tuesday 10 June 2025, 15:00 local time.
const NOW = new Date(2025, 5, 10, 15, 0).getTime();

function parse(text: string, locale = 'en'): Partial<QuickAddParse> {
  const r = parseQuickAdd(text, NOW, locale);
  // Only what was read; empty fields left out so that the table stays short.
  return Object.fromEntries(Object.entries(r).filter(([, v]) => v !== null && !(Array.isArray(v) && v.length === 0)));
}

describe('parseQuickAdd', () => {
  it.each<[string, string, Partial<QuickAddParse>]>([
    ['plain', 'call mum', { title: 'call mum' }],
    ['tomorrow', 'call mum tomorrow', { title: 'call mum', due: { date: '2025-06-11', time: null } }],
    ['weekday and time', 'dentist on friday at 3pm', { title: 'dentist', due: { date: '2025-06-13', time: '15:00' } }],
    ['a 24-hour time today', 'buy milk today 18:00', { title: 'buy milk', due: { date: '2025-06-10', time: '18:00' } }],
    ['a time already past goes to tomorrow', 'meeting at 9am', { title: 'meeting', due: { date: '2025-06-11', time: '09:00' } }],
    ['a month and day', 'call mum June 20', { title: 'call mum', due: { date: '2025-06-20', time: null } }],
    ['a past month and day is next year', 'renew passport March 3', { title: 'renew passport', due: { date: '2026-03-03', time: null } }],
    ['in n days', 'submit in 3 days', { title: 'submit', due: { date: '2025-06-13', time: null } }],
    ['numbers that are no date', 'Buy 2 apples', { title: 'Buy 2 apples' }],
    ['a bare amount of time is no date', 'study 2 hours', { title: 'study 2 hours' }],
    ['tags, each once', 'file taxes #Money #home #money', { title: 'file taxes', tags: ['Money', 'home'] }],
    ['a hash inside a word is text', 'C# course', { title: 'C# course' }],
    ['a list', 'paint fence ~Home', { title: 'paint fence', listName: 'Home' }],
    ['a quoted list', 'paint fence ~"Summer house" #diy', { title: 'paint fence', listName: 'Summer house', tags: ['diy'] }],
    ['one bang', 'pay bills !', { title: 'pay bills', priority: 1 }],
    ['three bangs', '!!! pay bills', { title: 'pay bills', priority: 3 }],
    ['a named priority', 'pay bills !medium', { title: 'pay bills', priority: 2 }],
    ['a bang at a word end is text', 'Congratulate Ana!', { title: 'Congratulate Ana!' }],
    ['a duration', 'run for 30 min', { title: 'run', durationMinutes: 30 }],
    ['hours and minutes', 'write report for 1h 30m tomorrow', { title: 'write report', durationMinutes: 90, due: { date: '2025-06-11', time: null } }],
    ['half an hour', 'tidy desk for half an hour', { title: 'tidy desk', durationMinutes: 30 }],
    // Words that read as no duration or repeat stay in the title, and are no date either.
    ['a duration over a week', 'study for 200 hours', { title: 'study for 200 hours' }],
    ['a duration of nothing', 'wait for 0 min tomorrow', { title: 'wait for 0 min', due: { date: '2025-06-11', time: null } }],
    ['a repeat too far apart', 'water cactus every 400 days', { title: 'water cactus every 400 days' }],
    ['a repeat of no days', 'check every 0 weeks', { title: 'check every 0 weeks' }],
    ['kept words keep their commas', 'every 0 days, for 0 min, friday', { title: 'every 0 days, for 0 min', due: { date: '2025-06-13', time: null } }],
    ['the line\'s own private-use characters', '\ue000 icon \ue001 for 200 hours', { title: '\ue000 icon \ue001 for 200 hours' }],
    ['every day from today', 'stretch every day', { title: 'stretch', recurrence: { freq: 'daily', interval: 1 }, due: { date: '2025-06-10', time: null } }],
    ['every other week', 'water plants every other week', { title: 'water plants', recurrence: { freq: 'weekly', interval: 2 }, due: { date: '2025-06-10', time: null } }],
    ['every weekday', 'standup every weekday at 9:30', { title: 'standup', recurrence: { freq: 'weekdays', interval: 1 }, due: { date: '2025-06-11', time: '09:30' } }],
    ['weekdays named', 'gym every monday and thursday', { title: 'gym', recurrence: { freq: 'weekly', interval: 1, weekdays: [1, 4] }, due: { date: '2025-06-12', time: null } }],
    ['monthly', 'pay rent monthly', { title: 'pay rent', recurrence: { freq: 'monthly', interval: 1 }, due: { date: '2025-06-10', time: null } }],
    ['every 3 months', 'change filter every 3 months', { title: 'change filter', recurrence: { freq: 'monthly', interval: 3 }, due: { date: '2025-06-10', time: null } }],
    ['nothing but a date', 'tomorrow', { due: { date: '2025-06-11', time: null } }],
    ['a stray comma left behind', 'call mum, tomorrow', { title: 'call mum', due: { date: '2025-06-11', time: null } }],
    ['everything at once', 'Plan trip ~Travel #family !! friday 10am for 2h', {
      title: 'Plan trip', listName: 'Travel', tags: ['family'], priority: 2, durationMinutes: 120, due: { date: '2025-06-13', time: '10:00' },
    }],
  ])('%s', (_, text, expected) => {
    expect(parse(text)).toEqual({ title: '', ...expected });
  });

  it.each<[string, string, string, Partial<QuickAddParse>]>([
    ['de', 'Mama morgen um 15 Uhr anrufen', 'Mama anrufen', { due: { date: '2025-06-11', time: '15:00' } }],
    ['fr', 'dentiste vendredi à 15h', 'dentiste', { due: { date: '2025-06-13', time: '15:00' } }],
    ['es', 'llamar a mamá mañana', 'llamar a mamá', { due: { date: '2025-06-11', time: null } }],
    ['it', 'chiamare mamma domani', 'chiamare mamma', { due: { date: '2025-06-11', time: null } }],
    ['nl', 'mama bellen morgen', 'mama bellen', { due: { date: '2025-06-11', time: null } }],
    ['pt-BR', 'ligar para mãe amanhã', 'ligar para mãe', { due: { date: '2025-06-11', time: null } }],
    ['ja', '明日 母に電話', '母に電話', { due: { date: '2025-06-11', time: null } }],
    ['vi', 'gọi mẹ ngày mai', 'gọi mẹ', { due: { date: '2025-06-11', time: null } }],
    ['de', 'call mum tomorrow', 'call mum', { due: { date: '2025-06-11', time: null } }],
    ['xx', 'call mum tomorrow', 'call mum', { due: { date: '2025-06-11', time: null } }],
  ])('reads dates in %s: %s', (locale, text, title, expected) => {
    expect(parse(text, locale)).toEqual({ title, ...expected });
  });

  it.each([
    ['empty', ''],
    ['spaces', '   '],
    ['not text', 42 as unknown as string],
    ['only marks', '#a ~b !!'],
  ])('yields an empty title for %s', (_, text) => {
    expect(parseQuickAdd(text, NOW).title).toBe('');
  });

  it('takes a line too long to read as its title, whole', () => {
    const long = `call mum tomorrow ${'x'.repeat(MAX_PARSED_LENGTH)}`;
    expect(parseQuickAdd(long, NOW)).toMatchObject({ title: long, due: null, tags: [] });
  });

  it('folds line breaks into spaces', () => {
    expect(parseQuickAdd('call\nmum\ttomorrow', NOW)).toMatchObject({ title: 'call mum', due: { date: '2025-06-11', time: null } });
  });
});
