import type { ComponentType, FunctionComponent } from 'preact';
import { useEffect } from 'preact/hooks';
import { t } from '../core/i18n';
import { DataTab } from './data-tab';
import { GeneralTab } from './general-tab';
import { isDesktopHost } from '../services/host/bridge';
import { updaterStore } from '../services/updater';
import { ArrowUpCircleIcon, DatabaseIcon, SlidersIcon, XIcon } from './icons';
import { UpdateDot } from './update-dot';
import { UpdatesTab } from './updates-tab';
import { useUpdater } from './use-updater';
import { useUi } from './use-ui';

export interface SettingsTab {
  id: string;
  /** Catalogue key of the tab's label. */
  label: string;
  icon: FunctionComponent<{ size?: number }>;
  body: ComponentType;
  /** Marks the tab's navigation item with the update dot while this answers true. */
  dot?: () => boolean;
}

export type SettingsTabGroup = SettingsTab[];

/** The tabs of the dialog, in groups separated in the navigation. */
export function settingsTabGroups(): SettingsTabGroup[] {
  const groups: SettingsTabGroup[] = [
    [
      { id: 'general', label: 'settings.general', icon: SlidersIcon, body: GeneralTab },
      { id: 'data', label: 'settings.data', icon: DatabaseIcon, body: DataTab },
    ],
  ];
  // Updates come from the host: outside it there is nothing to update and no tab.
  if (isDesktopHost()) {
    groups.push([
      {
        id: 'updates',
        label: 'settings.updates',
        icon: ArrowUpCircleIcon,
        body: UpdatesTab,
        dot: () => updaterStore.getState().status === 'available',
      },
    ]);
  }
  return groups;
}

/** The settings dialog: the tab groups' navigation beside the open tab's body. */
export function SettingsDialog() {
  const open = useUi((s) => s.settingsTab);
  const openSettings = useUi((s) => s.openSettings);
  const close = useUi((s) => s.closeSettings);
  // The update dot follows the updater's status.
  useUpdater((s) => s.status);

  useEffect(() => {
    if (open === null) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, close]);

  if (open === null) return null;
  const groups = settingsTabGroups();
  const tabs = groups.flat();
  const current = tabs.find((tab) => tab.id === open) ?? tabs[0];
  const Body = current.body;

  return (
    <div class="settings-dialog__backdrop" onClick={(e) => e.target === e.currentTarget && close()}>
      <div class="settings-dialog" role="dialog" aria-modal="true" aria-label={t('common.settings')}>
        <nav class="settings-dialog__nav">
          <h2 class="settings-dialog__heading">{t('common.settings')}</h2>
          {groups.map((group, i) => (
            <ul class="settings-dialog__group" key={i}>
              {group.map((tab) => {
                const Icon = tab.icon;
                const active = tab.id === current.id;
                return (
                  <li key={tab.id}>
                    <button
                      type="button"
                      class={`settings-dialog__tab${active ? ' settings-dialog__tab--active' : ''}`}
                      aria-current={active ? 'page' : undefined}
                      onClick={() => openSettings(tab.id)}
                    >
                      <Icon size={16} />
                      <span>{t(tab.label)}</span>
                      {tab.dot?.() && <UpdateDot place="nav" />}
                    </button>
                  </li>
                );
              })}
            </ul>
          ))}
        </nav>
        <section class="settings-dialog__body">
          <header class="settings-dialog__title">
            <h2>{t(current.label)}</h2>
            <button type="button" class="settings-dialog__close" aria-label={t('common.close')} title={t('common.close')} onClick={close}>
              <XIcon size={16} />
            </button>
          </header>
          <Body />
        </section>
      </div>
    </div>
  );
}
