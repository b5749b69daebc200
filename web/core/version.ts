/** The web application's own version. */
export const APP_VERSION = '1.5.3';
