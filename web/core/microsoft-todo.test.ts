import { describe, expect, it } from 'vitest';
import { readGraphPage, readGraphTask, readMicrosoftDeepLink } from './microsoft-todo';

describe('readMicrosoftDeepLink', () => {
  it.each([
    ['lumivane://import/microsoft?code=M.C5&state=d.abc', { code: 'M.C5', state: 'd.abc', error: null }],
    ['lumivane://import/microsoft/?code=M.C5&state=d.abc', { code: 'M.C5', state: 'd.abc', error: null }],
    ['lumivane://import/microsoft?error=access_denied', { code: null, state: null, error: 'access_denied' }],
    ['lumivane://import/microsoft', { code: null, state: null, error: null }],
    ['lumivane://import/microsoft//?code=x', null],
    ['lumivane://import/microsoft/more?code=x', null],
    ['lumivane://import/?code=x', null],
    ['lumivane://auth?code=x', null],
    ['https://lumivane.app/import/microsoft?code=x', null],
  ])('%s gives %j', (link, expected) => {
    expect(readMicrosoftDeepLink(new URL(link))).toEqual(expected);
  });
});

describe('Graph answers', () => {
  it.each([
    [{ value: [1], '@odata.nextLink': 'https://graph.microsoft.com/v1.0/next' }, { value: [1], nextLink: 'https://graph.microsoft.com/v1.0/next' }],
    [{ value: [] }, { value: [], nextLink: null }],
    [{ value: {} }, null],
    [[], null],
    [null, null],
  ])('page %j reads as %j', (json, expected) => {
    expect(readGraphPage(json)).toEqual(expected);
  });

  it.each([
    [
      'a full task',
      {
        id: 't1',
        title: ' Buy bread ',
        status: 'completed',
        importance: 'high',
        body: { content: 'Wholegrain', contentType: 'text' },
        dueDateTime: { dateTime: '2026-03-02T00:00:00.0000000', timeZone: 'UTC' },
        completedDateTime: { dateTime: '2026-03-01T09:00:00.0000000', timeZone: 'UTC' },
        createdDateTime: '2026-02-01T08:00:00Z',
      },
      {
        id: 't1',
        title: 'Buy bread',
        notes: 'Wholegrain',
        done: true,
        priority: 3,
        dueDate: '2026-03-02',
        completedAt: '2026-03-01T09:00:00.0000000',
        createdAt: '2026-02-01T08:00:00Z',
      },
    ],
    [
      'a bare task with HTML notes',
      { id: 't2', importance: 'low', body: { content: '<p>Ask&nbsp;<b>Ben</b> &amp; Anna</p>', contentType: 'html' }, dueDateTime: { dateTime: 'soon' } },
      { id: 't2', title: '', notes: 'Ask Ben & Anna', done: false, priority: 1, dueDate: null, completedAt: null, createdAt: null },
    ],
    ['a task without id', { title: 'x' }, null],
    ['not a task', 'x', null],
  ])('%s', (_name, json, expected) => {
    expect(readGraphTask(json)).toEqual(expected);
  });
});
