import { formatDateLong } from './format';
import { getLocale, t } from './i18n';
import type { Task } from './model';
import type { TodayItems } from './today';

interface Section {
  heading: string;
  tasks: Task[];
  done: boolean;
  /** Overdue tasks carry their own date. */
  withDate: boolean;
}

function sections(items: TodayItems): Section[] {
  return [
    { heading: t('common.overdue'), tasks: items.overdue, done: false, withDate: true },
    { heading: t('common.today'), tasks: items.today, done: false, withDate: false },
    { heading: t('tasks.doneToday'), tasks: items.done, done: true, withDate: false },
  ].filter((s) => s.tasks.length > 0);
}

function when(task: Task, withDate: boolean, now: number): string {
  const parts: string[] = [];
  if (withDate && task.due?.date) parts.push(formatDateLong(task.due.date, now));
  if (task.due?.time) parts.push(task.due.time);
  return parts.join(' ');
}

/** The Today list as plain text: the date, then each non-empty section with its tasks. */
export function todayListText(items: TodayItems, today: string, now: number = Date.now()): string {
  const lines = [`${t('common.today')} · ${formatDateLong(today, now)}`];
  for (const section of sections(items)) {
    lines.push('', section.heading);
    for (const task of section.tasks) {
      const time = when(task, section.withDate, now);
      lines.push(`${section.done ? '✓' : '-'} ${task.title}${time ? ` (${time})` : ''}`);
    }
  }
  return lines.join('\n') + '\n';
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Text made safe to stand between tags and inside quoted attributes. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

const PRINT_STYLE = `
body { font: 14px/1.45 system-ui, sans-serif; color: #111; margin: 32px; }
h1 { font-size: 22px; margin: 0 0 2px; }
.date { color: #555; margin: 0 0 20px; }
h2 { font-size: 13px; text-transform: uppercase; letter-spacing: .04em; color: #555; margin: 18px 0 6px; }
ul { list-style: none; margin: 0; padding: 0; }
li { padding: 5px 0; border-bottom: 1px solid #ddd; display: flex; gap: 10px; }
.box { width: 12px; height: 12px; border: 1.5px solid #666; border-radius: 3px; flex: none; margin-top: 3px; }
.done .title { text-decoration: line-through; color: #777; }
.when { margin-left: auto; color: #555; white-space: nowrap; }
`;

/** The Today list as a printable HTML document; every text from the data is escaped. */
export function todayListHtml(items: TodayItems, today: string, now: number = Date.now()): string {
  const body = sections(items)
    .map((section) => {
      const rows = section.tasks
        .map((task) => {
          const time = when(task, section.withDate, now);
          return (
            `<li${section.done ? ' class="done"' : ''}><span class="box"></span>` +
            `<span class="title">${escapeHtml(task.title)}</span>` +
            (time ? `<span class="when">${escapeHtml(time)}</span>` : '') +
            '</li>'
          );
        })
        .join('');
      return `<h2>${escapeHtml(section.heading)}</h2><ul>${rows}</ul>`;
    })
    .join('');
  const title = `${t('common.today')} · ${formatDateLong(today, now)}`;
  return (
    `<!doctype html><html lang="${escapeHtml(getLocale())}"><head><meta charset="utf-8">` +
    `<title>${escapeHtml(title)}</title><style>${PRINT_STYLE}</style></head><body>` +
    `<h1>${escapeHtml(t('common.today'))}</h1><p class="date">${escapeHtml(formatDateLong(today, now))}</p>` +
    (body || `<p>${escapeHtml(t('tasks.emptyToday'))}</p>`) +
    '</body></html>'
  );
}
