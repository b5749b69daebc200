import type { ComponentChildren } from 'preact';

interface SetGroupProps {
  title?: string;
  note?: ComponentChildren;
  children: ComponentChildren;
}

/** A group of settings: an optional title, a card holding its rows, an optional note under it. */
export function SetGroup({ title, note, children }: SetGroupProps) {
  return (
    <section class="set-group">
      {title && <h3 class="set-group__title">{title}</h3>}
      <div class="set-group__card">{children}</div>
      {note && <p class="set-group__note">{note}</p>}
    </section>
  );
}
