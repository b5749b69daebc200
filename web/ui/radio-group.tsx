import type { JSX } from 'preact';

export interface RadioOption<V> {
  value: V;
  label: string;
  /** Shows no text: the label is only read out and shown as a tooltip (colour swatches). */
  silent?: boolean;
  style?: JSX.CSSProperties;
}

export interface RadioGroupProps<V> {
  label: string;
  value: V;
  options: RadioOption<V>[];
  onChange: (value: V) => void;
  /** The group's class. */
  class: string;
  /** The class of each option; the chosen one adds the `--active` modifier. */
  optionClass: string;
}

/** A row of buttons of which one is chosen. */
export function RadioGroup<V>({ label, value, options, onChange, class: groupClass, optionClass }: RadioGroupProps<V>) {
  return (
    <div class={groupClass} role="radiogroup" aria-label={label}>
      {options.map((option) => {
        const checked = option.value === value;
        return (
          <button
            key={String(option.value)}
            type="button"
            role="radio"
            aria-checked={checked}
            aria-label={option.silent ? option.label : undefined}
            title={option.silent ? option.label : undefined}
            class={checked ? `${optionClass} ${optionClass}--active` : optionClass}
            style={option.style}
            onClick={() => onChange(option.value)}
          >
            {option.silent ? null : option.label}
          </button>
        );
      })}
    </div>
  );
}
