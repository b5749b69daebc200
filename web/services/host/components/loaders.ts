// Component bindings are loaded on first use, so pages that never call them never fetch them.
export const loadOpener = () => import('./opener');
export const loadDeepLink = () => import('./deep-link');
export const loadProcess = () => import('./process');
export const loadApp = () => import('./app');
export const loadNotification = () => import('./notification');
export const loadDialog = () => import('./dialog');
export const loadFs = () => import('./fs');
export const loadPath = () => import('./path');
export const loadUpdater = () => import('./updater');
