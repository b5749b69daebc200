import { describe, expect, it, vi } from 'vitest';
import { fakePage } from './fake-page';
import { runPageScript } from './opening';

describe('runPageScript', () => {
  it('hands the script the page and the host internals', () => {
    const { page, internals } = fakePage();
    const script = vi.fn();
    runPageScript(script, page);
    expect(script).toHaveBeenCalledWith(page, internals);
  });

  it('does nothing in a page without host internals', () => {
    const { page } = fakePage();
    delete page.__LUMIVANE_INTERNALS__;
    const script = vi.fn();
    runPageScript(script, page);
    expect(script).not.toHaveBeenCalled();
  });
});
