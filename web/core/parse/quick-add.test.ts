import { describe, expect, it } from 'vitest';
import type { Recurrence } from '../model';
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

  // What people type, by interface language, and what they mean.
  const weekly = (...weekdays: number[]): Recurrence => ({ freq: 'weekly', interval: 1, ...(weekdays.length ? { weekdays } : {}) });
  const on = (date: string, time: string | null = null) => ({ date, time });
  it.each<[string, string, Partial<QuickAddParse>]>([
    // A word like weekly inside a title is no repeat; at the end of the line it is one.
    ['en', 'Write weekly report on Friday', { title: 'Write weekly report', due: on('2025-06-13') }],
    ['en', 'Daily standup notes', { title: 'Daily standup notes' }],
    ['en', 'Water the plants weekly', { title: 'Water the plants', recurrence: weekly(), due: on('2025-06-10') }],
    ['en', 'Water the plants weekly #garden', { title: 'Water the plants', tags: ['garden'], recurrence: weekly(), due: on('2025-06-10') }],
    ['en', 'Send the newsletter weekly on Friday', { title: 'Send the newsletter', recurrence: weekly(), due: on('2025-06-13') }],
    ['en', 'Stretch daily at 7pm', { title: 'Stretch', recurrence: { freq: 'daily', interval: 1 }, due: on('2025-06-10', '19:00') }],
    ['en', 'Invoice clients on weekdays', { title: 'Invoice clients', recurrence: { freq: 'weekdays', interval: 1 }, due: on('2025-06-10') }],
    // A repeat with a time starts on the repeat's first day.
    ['en', 'Team standup every monday at 10', { title: 'Team standup', recurrence: weekly(1), due: on('2025-06-16', '10:00') }],
    ['en', 'Review goals every friday at 16:00', { title: 'Review goals', recurrence: weekly(5), due: on('2025-06-13', '16:00') }],
    ['en', 'Stretch every day at 6pm', { title: 'Stretch', recurrence: { freq: 'daily', interval: 1 }, due: on('2025-06-10', '18:00') }],
    ['en', 'Stretch every day at 9am', { title: 'Stretch', recurrence: { freq: 'daily', interval: 1 }, due: on('2025-06-11', '09:00') }],
    ['en', 'Gym every tuesday at 8am', { title: 'Gym', recurrence: weekly(2), due: on('2025-06-17', '08:00') }],
    // A month alone is a name; with a day it is a date.
    ['en', 'Meeting with April about the launch', { title: 'Meeting with April about the launch' }],
    ['en', 'Call May on June 20', { title: 'Call May', due: on('2025-06-20') }],
    ['en', 'Call April at 10', { title: 'Call April', due: on('2025-06-11', '10:00') }],
    ['en', 'Renew passport April 3', { title: 'Renew passport', due: on('2026-04-03') }],
    ['en', 'Tax return 3 April', { title: 'Tax return', due: on('2026-04-03') }],
    // The word that introduces a date goes with it.
    ['en', 'Finish slides by Friday', { title: 'Finish slides', due: on('2025-06-13') }],
    ['en', 'Keep the stand until Friday', { title: 'Keep the stand', due: on('2025-06-13') }],
    ['en', 'Book hotel before tomorrow', { title: 'Book hotel', due: on('2025-06-11') }],
    ['en', 'Pick up parcel at 5pm', { title: 'Pick up parcel', due: on('2025-06-10', '17:00') }],

    ['de', 'Bericht bis Freitag schreiben', { title: 'Bericht schreiben', due: on('2025-06-13') }],
    ['de', 'Mama am Freitag um 17 Uhr anrufen', { title: 'Mama anrufen', due: on('2025-06-13', '17:00') }],
    ['de', 'Zahnarzt um 3 Uhr nachmittags', { title: 'Zahnarzt', due: on('2025-06-10', '15:00') }],
    ['de', 'Teammeeting jeden Montag um 10 Uhr', { title: 'Teammeeting', recurrence: weekly(1), due: on('2025-06-16', '10:00') }],
    ['de', 'Pflanzen gießen jede Woche', { title: 'Pflanzen gießen', recurrence: weekly(), due: on('2025-06-10') }],
    ['de', 'Müll rausbringen wöchentlich', { title: 'Müll rausbringen', recurrence: weekly(), due: on('2025-06-10') }],
    ['de', 'Wöchentlichen Bericht schreiben', { title: 'Wöchentlichen Bericht schreiben' }],
    ['de', 'Miete zahlen jeden Monat', { title: 'Miete zahlen', recurrence: { freq: 'monthly', interval: 1 }, due: on('2025-06-10') }],
    ['de', 'Rechnungen prüfen alle 2 Wochen', { title: 'Rechnungen prüfen', recurrence: { freq: 'weekly', interval: 2 }, due: on('2025-06-10') }],
    ['de', 'Treffen mit April', { title: 'Treffen mit April' }],

    ['fr', 'Appeler maman vendredi à 17h', { title: 'Appeler maman', due: on('2025-06-13', '17:00') }],
    ['fr', 'Dentiste vendredi à 3h de l\'après-midi', { title: 'Dentiste', due: on('2025-06-13', '15:00') }],
    ['fr', 'Dîner à 20 heures', { title: 'Dîner', due: on('2025-06-10', '20:00') }],
    ['fr', 'Rendre le rapport avant vendredi', { title: 'Rendre le rapport', due: on('2025-06-13') }],
    ['fr', 'Réunion chaque lundi à 10h', { title: 'Réunion', recurrence: weekly(1), due: on('2025-06-16', '10:00') }],
    ['fr', 'Arroser les plantes toutes les semaines', { title: 'Arroser les plantes', recurrence: weekly(), due: on('2025-06-10') }],
    ['fr', 'Sortir les poubelles tous les lundis et jeudis', { title: 'Sortir les poubelles', recurrence: weekly(1, 4), due: on('2025-06-12') }],

    ['es', 'Llamar a mamá el viernes a las 5 de la tarde', { title: 'Llamar a mamá', due: on('2025-06-13', '17:00') }],
    ['es', 'Terminar el informe para el viernes', { title: 'Terminar el informe', due: on('2025-06-13') }],
    ['es', 'Cena a las 21:30', { title: 'Cena', due: on('2025-06-10', '21:30') }],
    ['es', 'Desayuno con Ana mañana a las 9 de la mañana', { title: 'Desayuno con Ana', due: on('2025-06-11', '09:00') }],
    ['es', 'Reunión todos los lunes a las 10', { title: 'Reunión', recurrence: weekly(1), due: on('2025-06-16', '10:00') }],
    ['es', 'Regar las plantas cada semana', { title: 'Regar las plantas', recurrence: weekly(), due: on('2025-06-10') }],
    ['es', 'Sacar la basura semanalmente', { title: 'Sacar la basura', recurrence: weekly(), due: on('2025-06-10') }],
    ['es', 'Llamar a Abril', { title: 'Llamar a Abril' }],

    ['pt-BR', 'Ligar para a mãe sexta às 14h', { title: 'Ligar para a mãe', due: on('2025-06-13', '14:00') }],
    ['pt-BR', 'Dentista amanhã às 9h30', { title: 'Dentista', due: on('2025-06-11', '09:30') }],
    ['pt-BR', 'Jantar às 8 da noite', { title: 'Jantar', due: on('2025-06-10', '20:00') }],
    ['pt-BR', 'Reunião 16h', { title: 'Reunião', due: on('2025-06-10', '16:00') }],
    ['pt-BR', 'Entregar relatório até sexta', { title: 'Entregar relatório', due: on('2025-06-13') }],
    ['pt-BR', 'Comprar as 3 maçãs', { title: 'Comprar as 3 maçãs' }],
    ['pt-BR', 'Academia toda segunda às 7h', { title: 'Academia', recurrence: weekly(1), due: on('2025-06-16', '07:00') }],
    ['pt-BR', 'Regar as plantas todas as semanas', { title: 'Regar as plantas', recurrence: weekly(), due: on('2025-06-10') }],
    ['pt-BR', 'Correr todo dia às 7h', { title: 'Correr', recurrence: { freq: 'daily', interval: 1 }, due: on('2025-06-11', '07:00') }],
    ['pt-BR', 'Viajar toda a semana', { title: 'Viajar toda a semana' }],

    ['it', 'Chiamare la mamma venerdì alle 5 del pomeriggio', { title: 'Chiamare la mamma', due: on('2025-06-13', '17:00') }],
    ['it', 'Cena alle 20:30', { title: 'Cena', due: on('2025-06-10', '20:30') }],
    ['it', 'Consegnare la relazione entro venerdì', { title: 'Consegnare la relazione', due: on('2025-06-13') }],
    ['it', 'Palestra ogni lunedì alle 18', { title: 'Palestra', recurrence: weekly(1), due: on('2025-06-16', '18:00') }],
    ['it', 'Annaffiare le piante ogni settimana', { title: 'Annaffiare le piante', recurrence: weekly(), due: on('2025-06-10') }],

    ['nl', 'Mama bellen vrijdag om 5 uur \'s middags', { title: 'Mama bellen', due: on('2025-06-13', '17:00') }],
    ['nl', 'Verslag afmaken voor vrijdag', { title: 'Verslag afmaken', due: on('2025-06-13') }],
    ['nl', 'Sporten elke maandag om 19 uur', { title: 'Sporten', recurrence: weekly(1), due: on('2025-06-16', '19:00') }],
    ['nl', 'Planten water geven elke week', { title: 'Planten water geven', recurrence: weekly(), due: on('2025-06-10') }],
    ['nl', 'Vuilnis buitenzetten wekelijks', { title: 'Vuilnis buitenzetten', recurrence: weekly(), due: on('2025-06-10') }],

    ['vi', 'Gọi mẹ thứ sáu lúc 17h', { title: 'Gọi mẹ', due: on('2025-06-13', '17:00') }],
    ['vi', 'Ăn tối lúc 7h tối', { title: 'Ăn tối', due: on('2025-06-10', '19:00') }],
    ['vi', 'Ăn sáng với Lan', { title: 'Ăn sáng với Lan' }],
    ['vi', 'Học bài buổi tối', { title: 'Học bài', due: on('2025-06-10') }],
    ['vi', 'Nộp báo cáo trước thứ sáu', { title: 'Nộp báo cáo', due: on('2025-06-13') }],
    ['vi', 'Họp nhóm mỗi thứ hai lúc 9 giờ', { title: 'Họp nhóm', recurrence: weekly(1), due: on('2025-06-16', '09:00') }],
    ['vi', 'Tưới cây hàng tuần', { title: 'Tưới cây', recurrence: weekly(), due: on('2025-06-10') }],
    ['vi', 'Tưới cây mỗi tuần', { title: 'Tưới cây', recurrence: weekly(), due: on('2025-06-10') }],

    ['ja', '金曜日15時に母に電話', { title: '母に電話', due: on('2025-06-13', '15:00') }],
    ['ja', '夜7時に夕食', { title: '夕食', due: on('2025-06-10', '19:00') }],
    ['ja', '金曜日までにレポートを提出', { title: 'レポートを提出', due: on('2025-06-13') }],
    ['ja', '明日の会議の準備', { title: '会議の準備', due: on('2025-06-11') }],
    ['ja', '毎週月曜日10時に定例会議', { title: '定例会議', recurrence: weekly(1), due: on('2025-06-16', '10:00') }],
    ['ja', '毎週 植物に水をやる', { title: '植物に水をやる', recurrence: weekly(), due: on('2025-06-10') }],
    ['ja', '毎日 ストレッチ', { title: 'ストレッチ', recurrence: { freq: 'daily', interval: 1 }, due: on('2025-06-10') }],

    // English stays understood in every language.
    ['de', 'Team standup every monday at 10', { title: 'Team standup', recurrence: weekly(1), due: on('2025-06-16', '10:00') }],
    ['ja', 'Finish slides by Friday', { title: 'Finish slides', due: on('2025-06-13') }],
  ])('reads a %s line as meant: %s', (locale, text, expected) => {
    expect(parse(text, locale)).toEqual({ title: '', ...expected });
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
