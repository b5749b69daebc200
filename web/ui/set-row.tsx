import type { ComponentChildren } from 'preact';

interface SetRowProps {
  label: ComponentChildren;
  hint?: ComponentChildren;
  control?: ComponentChildren;
}

/** One setting: a label, an optional hint under it, an optional control at the row's end. */
export function SetRow({ label, hint, control }: SetRowProps) {
  return (
    <div class="set-row">
      <div class="set-row__text">
        <div class="set-row__label">{label}</div>
        {hint && <div class="set-row__hint">{hint}</div>}
      </div>
      {control !== undefined && <div class="set-row__control">{control}</div>}
    </div>
  );
}
