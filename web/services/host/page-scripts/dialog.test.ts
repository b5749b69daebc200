import { describe, expect, it } from 'vitest';
import { dialogScript } from './dialog';
import { fakePage } from './fake-page';

function loaded(answer?: Parameters<typeof fakePage>[0]) {
  const fake = fakePage(answer);
  dialogScript(fake.page, fake.page.__LUMIVANE_INTERNALS__!);
  return fake;
}

describe('the dialog page script', () => {
  it.each([
    ['a text', 'Saved', 'Saved'],
    ['nothing', undefined, ''],
    ['null', null, 'null'],
    ['a number', 42, '42'],
  ])('shows alert() of %s as a message box', (_name, message, shown) => {
    const { page, calls } = loaded();
    expect(page.alert(message)).toBeUndefined();
    expect(calls).toEqual([{ cmd: 'plugin:dialog|message', args: { message: shown } }]);
  });

  it('keeps a refused alert() from surfacing as an unhandled rejection', async () => {
    const { page } = loaded(() => Promise.reject(new Error('not allowed')));
    const unhandled: unknown[] = [];
    const note = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', note);
    page.alert('Saved');
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off('unhandledRejection', note);
    expect(unhandled).toEqual([]);
  });

  it.each([
    ['OK', true],
    ['Cancel', false],
  ])('answers confirm() with the box: %s', async (_button, ok) => {
    const { page, calls } = loaded(() => Promise.resolve(ok));
    await expect(page.confirm('Delete?') as unknown as Promise<boolean>).resolves.toBe(ok);
    expect(calls).toEqual([
      { cmd: 'plugin:dialog|message', args: { message: 'Delete?', okLabel: 'OK', cancelLabel: 'Cancel' } },
    ]);
  });

  it('passes a refused confirm() on to the page', async () => {
    const { page } = loaded(() => Promise.reject(new Error('not allowed')));
    await expect(page.confirm() as unknown as Promise<boolean>).rejects.toThrow('not allowed');
  });
});
