// Addresses and ids fixed when the web application is built (VITE_* variables of the build).
// The host's content security policy must list every address used here.

const env = import.meta.env;

function setting(value: string | undefined, fallback: string): string {
  const trimmed = value?.trim();
  return trimmed ? trimmed.replace(/\/+$/, '') : fallback;
}

/** The product's REST API. */
export const API_BASE_URL = setting(env.VITE_LUMIVANE_API_URL, 'https://api.lumivane.app');

/** The product's website, which hands the Microsoft sign-in's answer on to the program. */
export const WEBSITE_URL = setting(env.VITE_LUMIVANE_WEBSITE_URL, 'https://lumivane.app');

/** The product's public client id at the Microsoft identity platform. */
export const MS_CLIENT_ID = setting(env.VITE_MS_CLIENT_ID, '7c1f5e2a-3b94-4d61-8a0e-52d9f4b6c3a8');

/** The Microsoft identity platform's authority for personal and work accounts. */
export const MS_AUTHORITY_URL = setting(env.VITE_MS_AUTHORITY_URL, 'https://login.microsoftonline.com/common/oauth2/v2.0');

/** Microsoft Graph. */
export const MS_GRAPH_URL = setting(env.VITE_MS_GRAPH_URL, 'https://graph.microsoft.com/v1.0');

/** Where the Microsoft sign-in returns to: the website's page, also for the desktop program. */
export const MS_REDIRECT_URI = `${WEBSITE_URL}/import/microsoft`;

/** The only permission the import asks for. */
export const MS_SCOPE = 'Tasks.Read';
