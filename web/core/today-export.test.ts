import { describe, expect, it } from 'vitest';
import type { Task } from './model';
import type { TodayItems } from './today';
import { escapeHtml, todayListHtml, todayListText } from './today-export';

const NOW = new Date('2024-05-10T09:00:00').getTime();

function task(title: string, due: string | null, time: string | null = null, status: Task['status'] = 'open'): Task {
  return { id: title, title, status, due: due ? { date: due, time } : null } as Task;
}

const ITEMS: TodayItems = {
  overdue: [task('Pay rent', '2024-05-08')],
  today: [task('Call <Bob> & "Ann"', '2024-05-10', '09:30'), task('Walk', '2024-05-10')],
  done: [task('Read', '2024-05-10', null, 'done')],
};

describe('todayListText', () => {
  it('lists each non-empty section under its heading', () => {
    expect(todayListText(ITEMS, '2024-05-10', NOW)).toBe(
      [
        'Today · Friday, May 10',
        '',
        'Overdue',
        '- Pay rent (Wednesday, May 8)',
        '',
        'Today',
        '- Call <Bob> & "Ann" (09:30)',
        '- Walk',
        '',
        'Done today',
        '✓ Read',
        '',
      ].join('\n'),
    );
  });

  it('is only the date line for an empty day', () => {
    expect(todayListText({ overdue: [], today: [], done: [] }, '2024-05-10', NOW)).toBe('Today · Friday, May 10\n');
  });
});

describe('todayListHtml', () => {
  it('escapes every text from the data, so a title cannot add markup to the page', () => {
    const hostile = task('<img src=x onerror="alert(1)"><script>x()</script>', '2024-05-10');
    const html = todayListHtml({ overdue: [], today: [hostile], done: [] }, '2024-05-10', NOW);
    expect(html).not.toContain('<img');
    expect(html).not.toContain('<script');
    expect(html).toContain('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&lt;script&gt;x()&lt;/script&gt;');
    const doc = new DOMParser().parseFromString(html, 'text/html');
    expect(doc.querySelectorAll('li')).toHaveLength(1);
    expect(doc.querySelector('li .title')?.textContent).toBe(hostile.title);
  });

  it('is a whole document with the date, the sections and what is done', () => {
    const doc = new DOMParser().parseFromString(todayListHtml(ITEMS, '2024-05-10', NOW), 'text/html');
    expect(doc.documentElement.lang).toBe('en');
    expect(doc.querySelector('.date')?.textContent).toBe('Friday, May 10');
    expect([...doc.querySelectorAll('h2')].map((h) => h.textContent)).toEqual(['Overdue', 'Today', 'Done today']);
    expect(doc.querySelector('li.done .title')?.textContent).toBe('Read');
  });

  it('says the day is clear when nothing is listed', () => {
    const html = todayListHtml({ overdue: [], today: [], done: [] }, '2024-05-10', NOW);
    expect(html).toContain('Nothing left for today.');
  });

  it.each([
    ['a&b', 'a&amp;b'],
    [`'"<>`, '&#39;&quot;&lt;&gt;'],
    ['plain', 'plain'],
  ])('escapeHtml(%j) is %j', (text, escaped) => {
    expect(escapeHtml(text)).toBe(escaped);
  });
});
