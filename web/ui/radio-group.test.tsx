import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RadioGroup, type RadioOption } from './radio-group';

function mount(options: RadioOption<number>[], value: number, onChange = vi.fn()) {
  const root = document.createElement('div');
  document.body.append(root);
  act(() => render(<RadioGroup label="Priority" class="group" optionClass="opt" value={value} options={options} onChange={onChange} />, root));
  return { root, radios: [...root.querySelectorAll<HTMLButtonElement>('[role="radio"]')], onChange };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('RadioGroup', () => {
  it.each([
    ['the second option', 2, [false, true, false]],
    ['no option when the value is none of them', 7, [false, false, false]],
  ])('marks %s as chosen', (_name, value, checked) => {
    const { root, radios } = mount([{ value: 1, label: 'Low' }, { value: 2, label: 'Medium' }, { value: 3, label: 'High' }], value);
    expect(root.querySelector('[role="radiogroup"]')?.getAttribute('aria-label')).toBe('Priority');
    expect(radios.map((r) => r.getAttribute('aria-checked'))).toEqual(checked.map(String));
    expect(radios.map((r) => r.className)).toEqual(checked.map((c) => (c ? 'opt opt--active' : 'opt')));
    expect(radios.map((r) => r.textContent)).toEqual(['Low', 'Medium', 'High']);
  });

  it('reports the option clicked, even the chosen one', () => {
    const { radios, onChange } = mount([{ value: 0, label: 'None' }, { value: 1, label: 'Low' }], 0);
    act(() => radios[1]!.click());
    act(() => radios[0]!.click());
    expect(onChange.mock.calls).toEqual([[1], [0]]);
  });

  it('shows a silent option without text, naming it for the reader and the tooltip', () => {
    const { radios } = mount([{ value: 1, label: 'Blue', silent: true, style: { background: 'rgb(0, 0, 255)' } }, { value: 2, label: 'Two' }], 1);
    expect(radios[0]!.textContent).toBe('');
    expect(radios[0]!.getAttribute('aria-label')).toBe('Blue');
    expect(radios[0]!.title).toBe('Blue');
    expect(radios[0]!.style.background).toBe('rgb(0, 0, 255)');
    expect(radios[1]!.hasAttribute('aria-label')).toBe(false);
    expect(radios[1]!.hasAttribute('title')).toBe(false);
  });
});
